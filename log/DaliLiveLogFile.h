#pragma once

#include "log/DaliLogFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <memory>

class QFile;

// The open .dali file of live logging: each received entry is written and on the disk before the next one
// arrives, and the log model starts a new file for each cut (by size, by age, at a time of day). Files are
// named "<folder>/<application>-LiveLog-<yyyy-MM-dd-hh-mm-ss>.dali"; a name that is taken gets "-2",
// "-3", ... before the suffix, so no file is ever overwritten.
//
// The header of every file names the provider kinds whose records any reader of the program can read,
// besides those of the log when the first file starts, so provider data is kept from the first telegram
// on. An entry whose provider the header lacks starts a new file whose header names it.
//
// Writing never reports success for bytes that are not on the disk. When a write fails (a full disk, a
// folder that went away) the part of the record that was written is cut off again, ErrorOccured and
// WriteStatusChanged say so once, and the entries wait in memory (up to MaxWaitingBytes; later ones are
// counted as missing). Each later append, at most once per retry interval, tries again: the same file
// when it is still there, else a new file once the folder can take one. GUI thread only.
class DaliLiveLogFile : public DaliLogFile
{
    Q_OBJECT

public:
    static constexpr qint64 MaxWaitingBytes = qint64(64) << 20;

    explicit DaliLiveLogFile(IDaliLogFileModel* model);
    ~DaliLiveLogFile() override;

    // Starts the first file unless one exists; with a file open, the folder applies from the next file.
    // An empty folder starts nothing.
    void SetFolder(const QString& folder);
    const QString& Folder() const { return folder; }
    // When the current file was started; null before the first file.
    QDateTime StartTime() const { return startTime; }
    // Bytes of the current file that are on the disk; -1 when no file is open.
    qint64 FileSize() const;
    // The current file's path; empty before the first file.
    const QString& FilePath() const { return filePath; }
    const QStringList& ProviderNames() const { return providerNames; }

    // Closes the current file and opens the next one. The first file fixes the provider names.
    void StartNewFile();
    // Writes the records of the entry and its children; true when they, and every entry that was waiting,
    // are on the disk. Writes nothing before the first file.
    bool AppendEntry(DaliLogEntry* entry);

    bool IsWriting() const { return !failing; }
    int WaitingEntries() const { return waitingEntries; }
    // Milliseconds between two attempts to write again after a failure; 1000 by default.
    void SetRetryInterval(int milliseconds) { retryInterval = milliseconds; }

    // The name of a file started at `time`, with "-<n>" before the suffix for n above 1.
    static QString FileName(const QString& folder, const QDateTime& time, int n = 1);
    // The log entry that tells of a WriteStatusChanged: an error text when writing stopped, else an
    // information text.
    static std::unique_ptr<DaliLogEntry> StatusEntry(bool writing, const QString& message);

signals:
    // Writing stopped (false, with the reason) or went on again (true, with what was caught up).
    void WriteStatusChanged(bool writing, const QString& message);

private:
    bool OpenNextFile();
    void CloseFile();
    // Writes bytes after the last complete record; on a failure the file keeps only complete records.
    bool WriteBytes(const char* data, qint64 size);
    // The records of the entry and its subtree, in recordBytes; returns their size.
    qint64 Encode(const DaliLogEntry* entry);
    void Wait(qint64 size);
    bool WriteWaiting();
    void Fail(const QString& message);
    void Resume();
    bool NamesMissing(const DaliLogEntry* entry, QStringList* missing) const;

    std::unique_ptr<QFile> file;
    QString folder;
    QString filePath;
    QDateTime startTime;
    QStringList providerNames;
    bool namesFixed = false;
    qint64 committedSize = 0;
    QByteArray pendingHeader; // of the current file, until it is on the disk

    // Every record is encoded into this one buffer, so an append allocates nothing.
    QByteArray recordBytes;
    QBuffer recordBuffer;
    QDataStream recordStream;

    bool failing = false;
    QByteArray waiting;
    int waitingEntries = 0;
    int missingEntries = 0;
    int retryInterval = 1000;
    QElapsedTimer sinceAttempt;
};
