#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class BusActivityIndicator;
class DaliItemModel;
class DaliLogEntry;
class LogConfiguration;
class ReceivedEntryQueue;

// The one gate through which every received telegram, every entry of an addressing function and every
// script message reaches the log. Entries wait in a queue that is flushed 200 ms after the last one
// arrived, or at once when the last flush lies 500 ms or more back, so a steady stream shows at least
// twice a second and a single telegram after a quiet time shows at once. A flush writes the live log,
// adds the entries to the log (more than 50 as one row insertion), and applies the count and age limits.
// It also keeps the user's pause and the automatic pause of an idle bus.
//
// GUI thread only. Providers' reader threads reach it through the shared ReceivedEntryQueue, which it
// drains here.
class ReceivePath : public QObject
{
    Q_OBJECT

public:
    static constexpr int FlushWindowMs = 500;
    static constexpr int FlushDelayMs = 200;
    static constexpr int BulkThreshold = 50;
    static constexpr int PauseCheckMs = 500;
    static constexpr qint64 IdleThresholdMs = 6400;
    // The line of entries tied to no bus line; pauses are kept for it alone.
    static constexpr quint16 PauseLine = 0;

    explicit ReceivePath(QObject* parent = nullptr);
    // Entries still waiting are discarded.
    ~ReceivePath() override;

    // Null until the log exists; entries that arrive before are discarded.
    void SetLog(DaliItemModel* model);
    void SetLogConfiguration(LogConfiguration* configuration) { logConfiguration = configuration; }
    void SetBusIndicator(BusActivityIndicator* indicator) { busIndicator = indicator; }
    // Drains the queue on the GUI thread whenever entries are waiting in it.
    void SetEntryQueue(const std::shared_ptr<ReceivedEntryQueue>& queue);

    // Takes ownership.
    void Receive(std::unique_ptr<DaliLogEntry> entry);
    void Flush();
    // The user's pause: a pause entry is the last entry before it, a resume entry the first after it.
    void SetPaused(bool paused);
    void SetAutoPause(bool on);
    // Every 500 ms while auto-pause is on: an idle time above 6400 ms becomes an open automatic pause.
    void CheckIdle();
    // Takes everything waiting in the entry queue.
    void DrainEntryQueue();

    bool IsReceiving() const { return receiving; }
    bool IsAutoPause() const { return autoPause; }
    int WaitingCount() const { return int(queue.size()); }
    bool IsFlushPending() const { return flushTimer.isActive(); }
    bool IsPauseTimerActive() const { return pauseTimer.isActive(); }

    // Clocks for tests: milliseconds of a monotonic clock for the flush windows, the wall clock for
    // timestamps and idle times.
    void SetClocks(std::function<qint64()> monotonic, std::function<QDateTime()> wall);

    // The rich text of the status label for a text entry; the entry's text is escaped.
    static QString StatusText(const DaliLogEntry& entry);
    // The milliseconds that the bus has been idle since the last entry ended.
    static qint64 IdleMilliseconds(const DaliLogEntry& lastEntry, const QDateTime& now);

signals:
    // A text entry arrived; the window shows html in its status text label for a while.
    void statusTextChanged(const QString& html);
    // Around the work of a flush: the window switches its view's updates off and, afterwards, on again
    // and scrolls to the end when auto-scroll is on.
    void flushStarting();
    void flushFinished();

private:
    void OnFlushTimer();

    DaliItemModel* model = nullptr;
    LogConfiguration* logConfiguration = nullptr;
    BusActivityIndicator* busIndicator = nullptr;
    std::shared_ptr<ReceivedEntryQueue> entryQueue;

    std::vector<std::unique_ptr<DaliLogEntry>> queue;
    QTimer flushTimer;
    QTimer pauseTimer;
    bool receiving = true;
    bool autoPause = true;
    qint64 lastFlushMs = -1; // -1: no flush yet

    std::function<qint64()> monotonicClock;
    std::function<QDateTime()> wallClock;
};
