#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

#include <memory>

class DaliLiveLogFile;
class DaliLogEntry;
class IDaliLogFileModel;

// Live logging as the log drives it: the live log file while logging is on, and the decisions when the
// next file starts (by size, by age, once a day at a time of day). The live log file starts a file by
// itself only when an entry names a provider its header lacks.
//
// GUI thread only.
class DaliLiveLogging
{
public:
    DaliLiveLogging();
    ~DaliLiveLogging();

    DaliLiveLogFile* File() const { return file.get(); }
    // Creates the live log file on the model unless there is one, and returns it when it is new, so that
    // its signals can be connected before it writes.
    DaliLiveLogFile* Create(IDaliLogFileModel* model);
    // A folder other than the file's is set on it, which starts the first file.
    void UseFolder(const QString& folder);
    void Stop();
    void Write(DaliLogEntry* entry);

    // With a live log file, each starts a new file when its rule says so.
    void CutBySize(int kb);
    void CutByAge(int hours, const QDateTime& now);
    void CutAtTime(const QTime& at, const QTime& now);

    // A file of that many bytes (-1: none open) is over the limit of kb kilobytes of 1000 bytes.
    static bool OverSize(qint64 size, int kb);
    // A file started at start is older than hours at now; a file never started is not.
    static bool OverAge(const QDateTime& start, const QDateTime& now, int hours);
    // now lies in the five seconds after at (exclusive at both ends), counted across midnight.
    static bool InCutWindow(const QTime& now, const QTime& at);

private:
    std::unique_ptr<DaliLiveLogFile> file;
    bool clockCutDone = false;
};
