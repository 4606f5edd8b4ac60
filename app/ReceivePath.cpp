/*
 * Entries arrive through Receive, directly or by way of DrainEntryQueue, and wait in a vector that
 * Flush hands to the log model. Receive compares the monotonic clock with lastFlushMs, which Flush
 * sets at its end, to choose between flushing at once and starting the single-shot timer again. A
 * second timer runs CheckIdle, which measures idle time by the wall clock and flushes before it
 * opens a pause, since waiting entries may end the idle time. The user's pause only stops the
 * queueing; the bus indicator and the status text go on.
 */
#include "app/ReceivePath.h"

#include "app/BusActivityIndicator.h"
#include "bus/ReceivedEntryQueue.h"
#include "log/DaliItemModel.h"
#include "log/LogConfiguration.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliTextEntry.h"
#include "telegram/PauseEntry.h"

#include <QElapsedTimer>

ReceivePath::ReceivePath(QObject* parent) : QObject(parent)
{
    flushTimer.setSingleShot(true);
    flushTimer.setInterval(FlushDelayMs);
    connect(&flushTimer, &QTimer::timeout, this, &ReceivePath::OnFlushTimer);
    pauseTimer.setInterval(PauseCheckMs);
    connect(&pauseTimer, &QTimer::timeout, this, &ReceivePath::CheckIdle);

    // The lambda shares ownership of the started timer, so the timer lives as long as any copy of
    // the clock function.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    monotonicClock = [started] { return started->elapsed(); };
    wallClock = [] { return QDateTime::currentDateTime(); };
}

// Defaulted here and not in the header, where DaliLogEntry is only declared: destroying the
// waiting entries needs the complete type.
ReceivePath::~ReceivePath() = default;

void ReceivePath::SetClocks(std::function<qint64()> monotonic, std::function<QDateTime()> wall)
{
    monotonicClock = std::move(monotonic);
    wallClock = std::move(wall);
}

void ReceivePath::SetLog(DaliItemModel* logModel)
{
    model = logModel;
}

void ReceivePath::SetEntryQueue(const std::shared_ptr<ReceivedEntryQueue>& queueToDrain)
{
    // Without this, signals of the former queue would go on triggering drains, and setting the
    // same queue twice would connect it twice.
    if (entryQueue)
        disconnect(entryQueue.get(), nullptr, this, nullptr);
    entryQueue = queueToDrain;
    if (!entryQueue)
        return;
    // Queued also when a provider pushes on the GUI thread: the log is never changed inside a push.
    connect(entryQueue.get(), &ReceivedEntryQueue::EntriesWaiting, this, &ReceivePath::DrainEntryQueue,
            Qt::QueuedConnection);
    // A signal emitted before the connection was made never reached this object, so entries
    // already waiting get a drain of their own.
    if (entryQueue->Count() > 0)
        QMetaObject::invokeMethod(this, &ReceivePath::DrainEntryQueue, Qt::QueuedConnection);
}

void ReceivePath::DrainEntryQueue()
{
    // A queued call can still arrive after the queue was set to null.
    if (!entryQueue)
        return;
    for (ReceivedEntryQueue::Item& item : entryQueue->TakeAll())
        Receive(std::move(item.entry));
}

QString ReceivePath::StatusText(const DaliLogEntry& entry)
{
    // One arg call fills both places in a single pass, so a "%2" inside the first value is not
    // taken for a place marker.
    return QStringLiteral("<table><tr><td><img src=\"%1\"></td><td>%2</td></tr></table>")
        .arg(entry.ColumnIconPath(DaliEntryColumn::Name).toHtmlEscaped(),
             entry.ColumnText(DaliEntryColumn::Name).toHtmlEscaped());
}

void ReceivePath::Receive(std::unique_ptr<DaliLogEntry> entry)
{
    if (!entry || !model)
        return;
    // Any entry ends an open automatic pause, also while the user has paused receiving.
    if (model->IsPaused(PauseLine))
        model->EndPause(PauseLine);

    if (entry->IsCommand()) {
        const int frameType = static_cast<const DaliCommandEntry*>(entry.get())->frameType;
        if (busIndicator) {
            // A DaliForward frame records 2 and then 1, an EDaliForward frame 2 and then 0, and a
            // BackwardFrame nothing.
            if (frameType != BackwardFrame)
                busIndicator->RecordTelegram(2);
            if (frameType == DaliForward)
                busIndicator->RecordTelegram(1);
            else if (frameType == EDaliForward)
                busIndicator->RecordTelegram(0);
        }
    } else if (dynamic_cast<const DaliTextEntry*>(entry.get())) {
        emit statusTextChanged(StatusText(*entry));
    }

    // Tested only here, so that pauses end and the indicator and status text are served during the
    // user's pause too; the entry itself is destroyed on return.
    if (!receiving)
        return;

    const qint64 now = monotonicClock();
    queue.push_back(std::move(entry));
    // With the last flush at 1000, an entry at 1300 starts the timer for 1500, one at 1450 moves
    // it to 1650, and one at 1660 would flush at once. A clock reading below lastFlushMs, possible
    // after SetClocks, also flushes at once.
    if (lastFlushMs >= 0 && now >= lastFlushMs && now - lastFlushMs < FlushWindowMs)
        flushTimer.start();
    else
        Flush();
}

void ReceivePath::OnFlushTimer()
{
    Flush();
}

void ReceivePath::Flush()
{
    // The timer may fire after a direct flush has emptied the queue; then no signal is emitted and
    // lastFlushMs stays.
    if (queue.empty())
        return;
    if (!model) {
        queue.clear();
        return;
    }
    emit flushStarting();

    if (logConfiguration && logConfiguration->LiveLoggingIsEnabled()) {
        model->StartLiveLogging(logConfiguration->LogFileFolder());
        if (logConfiguration->TestCutFileMode(LogConfiguration::CutBySize))
            model->CutLiveLogFileBySize(logConfiguration->CutEveryKB());
        if (logConfiguration->TestCutFileMode(LogConfiguration::CutByAge))
            model->CutLiveLogFileByAge(logConfiguration->CutEveryHours());
        if (logConfiguration->TestCutFileMode(LogConfiguration::CutAtTime))
            model->CutLiveLogFileAtTime(logConfiguration->CutAClock());
        // Must come before the entries go to the model, because the pointers held here are given
        // away there.
        for (const std::unique_ptr<DaliLogEntry>& entry : queue)
            model->WriteToLiveLog(entry.get());
    }

    // 50 entries still go in one by one, 51 as a block.
    if (queue.size() > size_t(BulkThreshold)) {
        model->AddEntries(std::move(queue));
    } else {
        for (std::unique_ptr<DaliLogEntry>& entry : queue)
            model->AddEntry(entry.release(), false);
    }
    // The vector now holds null pointers or is in a moved-from state; clearing makes it empty in
    // both cases.
    queue.clear();

    // The filtered view follows the rows the limits remove; filtering the whole log anew after every
    // flush would cost more than the flush itself.
    if (logConfiguration && logConfiguration->TestKeepEntriesMode(LogConfiguration::KeepByCount))
        model->LimitEntryCount(logConfiguration->KeepLastEntries());
    if (logConfiguration && logConfiguration->TestKeepEntriesMode(LogConfiguration::KeepByAge))
        model->LimitEntryAge(logConfiguration->KeepLastHours());

    emit flushFinished();
    // Read after the work, so a slow flush does not use up its own window.
    lastFlushMs = monotonicClock();
}

void ReceivePath::SetPaused(bool paused)
{
    if (paused) {
        // Queued while receiving is still true, or Receive would drop the pause entry; the flush
        // then brings it into the log without waiting for the timer.
        Receive(std::make_unique<PauseEntry>(true, 0, wallClock()));
        Flush();
        receiving = false;
    } else {
        // Must be set first, or Receive would discard the resume entry.
        receiving = true;
        Receive(std::make_unique<PauseEntry>(false, 0, wallClock()));
        Flush();
    }
}

void ReceivePath::SetAutoPause(bool on)
{
    autoPause = on;
    if (on) {
        pauseTimer.start();
        return;
    }
    pauseTimer.stop();
    if (model)
        model->EndAllPauses();
}

// An entry stamped 12:00:00.000 that lasts 20 ms gives 6980 at 12:00:07.000. Through qAbs, a wall
// clock set back behind the entry counts the distance as idle time.
qint64 ReceivePath::IdleMilliseconds(const DaliLogEntry& lastEntry, const QDateTime& now)
{
    // Full date-times, so an idle time across midnight is measured as it was.
    return qAbs(lastEntry.timestamp.msecsTo(now)) - lastEntry.Duration();
}

void ReceivePath::CheckIdle()
{
    if (!model || !receiving || model->IsPaused(PauseLine) || !model->LastEntry())
        return;
    if (IdleMilliseconds(*model->LastEntry(), wallClock()) <= IdleThresholdMs)
        return;
    Flush();
    // What the flush added may be the last entry now.
    const DaliLogEntry* last = model->LastEntry();
    // The pause starts where the last entry ended, not at the time of this check.
    if (IdleMilliseconds(*last, wallClock()) > IdleThresholdMs)
        model->BeginPause(PauseLine, last->timestamp.addMSecs(last->Duration()));
}
