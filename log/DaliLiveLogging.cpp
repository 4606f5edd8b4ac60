/*
 * Owns the live log file while logging is on and asks it for the next file when a limit is passed.
 * Create must come before UseFolder, which in turn starts the first file; without a file the cuts
 * and Write do nothing.
 */
#include "log/DaliLiveLogging.h"

#include "log/DaliLiveLogFile.h"

namespace {

constexpr qint64 MsecsPerDay = 86400000;
constexpr qint64 CutWindowMsecs = 5000;

} // namespace

DaliLiveLogging::DaliLiveLogging() = default;

DaliLiveLogging::~DaliLiveLogging() = default;

DaliLiveLogFile* DaliLiveLogging::Create(IDaliLogFileModel* model)
{
    if (file)
        return nullptr;
    file = std::make_unique<DaliLiveLogFile>(model);
    return file.get();
}

void DaliLiveLogging::UseFolder(const QString& folder)
{
    if (file && file->Folder() != folder)
        file->SetFolder(folder);
}

void DaliLiveLogging::Stop()
{
    file.reset();
}

void DaliLiveLogging::Write(DaliLogEntry* entry)
{
    if (file)
        file->AppendEntry(entry);
}

bool DaliLiveLogging::OverSize(qint64 size, int kb)
{
    return size > qint64(kb) * 1000;
}

bool DaliLiveLogging::OverAge(const QDateTime& start, const QDateTime& now, int hours)
{
    // In milliseconds, so that no limit can overflow the date.
    return start.isValid() && start.msecsTo(now) > qint64(hours) * 3600 * 1000;
}

bool DaliLiveLogging::InCutWindow(const QTime& now, const QTime& at)
{
    // Adding a day before the modulo keeps the difference positive across midnight: at 23:59:58
    // and now 00:00:01 give 1000 - 86398000 + 86400000 = 3000, inside the window.
    const qint64 after = (qint64(now.msecsSinceStartOfDay()) - at.msecsSinceStartOfDay() + MsecsPerDay) % MsecsPerDay;
    return after > 0 && after < CutWindowMsecs;
}

void DaliLiveLogging::CutBySize(int kb)
{
    if (file && OverSize(file->FileSize(), kb))
        file->StartNewFile();
}

void DaliLiveLogging::CutByAge(int hours, const QDateTime& now)
{
    if (file && OverAge(file->StartTime(), now, hours))
        file->StartNewFile();
}

void DaliLiveLogging::CutAtTime(const QTime& at, const QTime& now)
{
    if (!file)
        return;
    if (!InCutWindow(now, at)) {
        // Being outside the window arms the next cut, so repeated calls inside it start one file
        // only.
        clockCutDone = false;
        return;
    }
    if (!clockCutDone) {
        file->StartNewFile();
        clockCutDone = true;
    }
}
