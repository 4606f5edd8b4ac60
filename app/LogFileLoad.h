#pragma once

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

class DaliItemModel;
class DaliProvider;

// Reads a log file into a log of its own (DaliItemModel::CreateDetachedLog) on a worker thread, so that
// the window stays responsive and the log it shows stays as it was until the file has been read; the
// window then takes the rows over (DaliItemModel::AdoptLog). A file that fails part way (damaged, cut
// short) gives the rows read before the fault; a cancelled read, or one that fails before its first
// row, leaves nothing behind.
//
// Threads: the worker fills the detached log and writes the progress (an atomic) and the error messages
// (under a mutex); the rest, finished() included, belongs to the GUI thread. The providers read their own
// records of the file on the worker, and the provider data registry is looked up there; both stay as they
// are while it runs (providers register their kinds at start-up, before any file is opened, and the
// window's progress dialog keeps the user from changing the configuration meanwhile).
class LogFileLoad : public QObject
{
    Q_OBJECT

public:
    enum Kind { DaliLog, LmAdminLog };
    // Damaged: the file failed part way, after EntriesRead() rows, which are kept.
    enum Outcome { Running, Loaded, Damaged, Failed, Cancelled };

    // The detached log is made from `log` here, on the GUI thread.
    LogFileLoad(const DaliItemModel& log, Kind kind, const QString& path, const QList<DaliProvider*>& providers,
                QObject* parent = nullptr);
    // Cancels a load still running and waits for its worker.
    ~LogFileLoad() override;

    void Start();
    bool IsRunning() const { return started && !watcher.isFinished(); }
    Outcome GetOutcome() const;
    // Percent of the file read.
    int Progress() const { return progress.load(std::memory_order_relaxed); }
    // What the reader reported, in order.
    QStringList Errors() const;
    // The entries the reader made, once it has finished.
    int EntriesRead() const { return entriesRead.load(); }
    // The rows read, once the outcome is Loaded or Damaged; null otherwise and after the first call.
    std::unique_ptr<DaliItemModel> TakeLog();

signals:
    void finished();

public slots:
    // The worker stops at the next record; the outcome becomes Cancelled.
    void Cancel();

private:
    Outcome Read();

    const Kind kind;
    const QString path;
    const QList<DaliProvider*> providers;
    std::unique_ptr<DaliItemModel> log;
    QFutureWatcher<Outcome> watcher;
    bool started = false;
    std::atomic<bool> cancelRequested{false};
    std::atomic<int> progress{0};
    std::atomic<int> entriesRead{0};
    mutable std::mutex errorsMutex;
    QStringList errors;
};
