/*
 * Sends command entries for a bus function and repeats a send that did not leave, within a short
 * time window. SendAndWait does the work and blocks the calling thread meanwhile; SendTwiceAndWait
 * only adds a flag. The texts go to the queue held at that moment, so SetEntryQueue takes effect
 * from the next text on.
 */
#include "bus/DaliFunction.h"

#include "bus/IDaliCommunication.h"
#include "bus/ReceivedEntryQueue.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliTextEntry.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

namespace {

// Both times count from the start of the first send, not from its failure.
constexpr qint64 FirstRetryMs = 20;
constexpr qint64 LastRetryMs = 100;

} // namespace

// The signal is looked up by its text, so a change to its signature would leave the function
// unconnected without any error.
DaliFunction::DaliFunction(IDaliCommunication* communication, QObject* parent)
    : Function(parent), communication(communication)
{
    // Only bus interfaces report their connection; the forwarding provider has no such signal.
    if (communication &&
        communication->metaObject()->indexOfSignal("ConnectionStatusChanged(DaliProvider::ConnectionStatus)") >= 0)
        connect(communication, SIGNAL(ConnectionStatusChanged(DaliProvider::ConnectionStatus)), this,
                SLOT(OnConnectionStatusChanged(DaliProvider::ConnectionStatus)));
}

std::shared_ptr<ReceivedEntryQueue> DaliFunction::EntryQueue() const
{
    return entryQueue.Get();
}

void DaliFunction::SetEntryQueue(std::shared_ptr<ReceivedEntryQueue> queue)
{
    entryQueue.Set(std::move(queue));
}

void DaliFunction::OnConnectionStatusChanged(DaliProvider::ConnectionStatus status)
{
    Q_UNUSED(status)
}

int DaliFunction::DefaultRetryCount() const
{
    return 0;
}

SendResult DaliFunction::SendAndWait(const DaliCommandEntry* entry, int retryCount, int flags)
{
    if (retryCount < 0)
        retryCount = DefaultRetryCount();
    SendResult result;
    // This is the answer when there is no communication or no entry.
    result.status = SendResult::SendFailed;
    if (!communication || !entry)
        return result;
    QElapsedTimer clock;
    clock.start();
    // Attempt 0 is the send itself, so a retryCount of 2 allows three sends. If the first fails
    // after 5 ms, the retry waits until 20 ms; if it took 120 ms, its failure is returned without
    // another send.
    for (int attempt = 0;; ++attempt) {
        if (attempt > 0) {
            AddInfoText(tr("Retrying sending %1...").arg(entry->ColumnText(DaliEntryColumn::Entry)));
            while (clock.elapsed() < FirstRetryMs)
                QThread::msleep(1);
            if (clock.elapsed() > LastRetryMs)
                return result;
        }
        result = communication->SendEntry(entry, flags);
        if (result.Left() || attempt >= retryCount)
            return result;
    }
}

SendResult DaliFunction::SendTwiceAndWait(const DaliCommandEntry* entry, int retryCount)
{
    // Bit 0 of the flags asks for the frame twice, as DaliSciProvider::Send reads it.
    return SendAndWait(entry, retryCount, 1);
}

void DaliFunction::AddInfoText(const QString& text)
{
    AddText(DaliTextSeverity::Information, text);
}

void DaliFunction::AddWarningText(const QString& text)
{
    AddText(DaliTextSeverity::Warning, text);
}

void DaliFunction::AddErrorText(const QString& text)
{
    AddText(DaliTextSeverity::Error, text);
}

void DaliFunction::AddText(int severity, const QString& text)
{
    // Goes straight to the queue with no provider as source, so the entry gets no line tag from
    // AddEntry.
    EntryQueue()->Push(nullptr, std::make_unique<DaliTextEntry>(QDateTime::currentDateTime(), severity, text));
}
