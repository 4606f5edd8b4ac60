/*
 * Runs one file read on a pool thread and hands the finished log to the caller. Start launches
 * Read, whose result the future watcher keeps for GetOutcome, and TakeLog gives the rows away once
 * that outcome allows it.
 */
#include "app/LogFileLoad.h"

#include "log/DaliItemModel.h"
#include "log/DaliLogFile.h"

#include <QtConcurrent>

LogFileLoad::LogFileLoad(const DaliItemModel& source, Kind kind, const QString& path,
                         const QList<DaliProvider*>& providers, QObject* parent)
    : QObject(parent), kind(kind), path(path), providers(providers), log(source.CreateDetachedLog())
{
    connect(&watcher, &QFutureWatcher<Outcome>::finished, this, &LogFileLoad::finished);
}

LogFileLoad::~LogFileLoad()
{
    // The worker uses this object's members, so they may not go before it has ended.
    Cancel();
    watcher.waitForFinished();
}

void LogFileLoad::Start()
{
    // A second call does nothing, nor does a call without a detached log.
    if (started || !log)
        return;
    started = true;
    watcher.setFuture(QtConcurrent::run([this] { return Read(); }));
}

LogFileLoad::Outcome LogFileLoad::Read()
{
    DaliLogFile file(log.get());
    file.SetCancelFlag(&cancelRequested);
    // Direct: the worker is the only thread that emits these.
    connect(&file, &DaliLogFile::LoadProgressChanged, [this](int percent) { progress.store(percent); });
    connect(&file, &DaliLogFile::ErrorOccured, [this](const QString& message) {
        const std::lock_guard<std::mutex> lock(errorsMutex);
        errors.append(message);
    });
    const bool read = kind == LmAdminLog ? file.ImportLmAdminLog(path) : file.Load(path, providers);
    entriesRead.store(file.EntriesRead());
    // Checked before the result, so a cancelled read is not reported as damaged or failed.
    if (file.WasCancelled())
        return Cancelled;
    if (read)
        return Loaded;
    // A read that fails after 12 entries is Damaged and keeps them; with 0 entries it is Failed.
    return file.EntriesRead() > 0 ? Damaged : Failed;
}

LogFileLoad::Outcome LogFileLoad::GetOutcome() const
{
    if (!started || !watcher.isFinished())
        return Running;
    // A cancel that came after the last record still discards the file.
    return cancelRequested.load() ? Cancelled : watcher.result();
}

QStringList LogFileLoad::Errors() const
{
    const std::lock_guard<std::mutex> lock(errorsMutex);
    return errors;
}

std::unique_ptr<DaliItemModel> LogFileLoad::TakeLog()
{
    const Outcome outcome = GetOutcome();
    if (outcome != Loaded && outcome != Damaged)
        return nullptr;
    return std::move(log);
}

void LogFileLoad::Cancel()
{
    cancelRequested.store(true);
}
