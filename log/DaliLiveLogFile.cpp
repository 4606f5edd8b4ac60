/*
 * Keeps a live log on disk: entries are encoded into one reused buffer and written straight to the
 * open file. AppendEntry drives the normal path through NamesMissing, Encode and WriteBytes. Once
 * an open or a write fails, Fail sets the failing state and records collect in waiting, until a
 * retry or StartNewFile opens a file if needed, writes the backlog and calls Resume. StartNewFile
 * has to run once before entries are taken, since it fixes the provider names that the header and
 * the records are encoded with.
 */
#include "log/DaliLiveLogFile.h"

#include "bus/ProviderDataRegistry.h"
#include "bus/ProviderSpecificData.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliTextEntry.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int MaxNameAttempts = 10000;

// WriteEntries without its progress and stream checks, which an in-memory record of one entry needs
// neither of; it is asked for every received entry.
void WriteSubtree(QDataStream& stream, const DaliLogEntry* entry, const QStringList& names)
{
    DaliLogFile::WriteRecord(stream, entry, names);
    for (const DaliLogEntry* child : entry->children)
        WriteSubtree(stream, child, names);
}

} // namespace

// recordStream writes through recordBuffer into recordBytes, so the three members have to stay
// declared in that order: the later ones are built on the earlier.
DaliLiveLogFile::DaliLiveLogFile(IDaliLogFileModel* model)
    : DaliLogFile(model), recordBuffer(&recordBytes), recordStream(&recordBuffer)
{
    recordBytes.reserve(512);
    recordBuffer.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    // Every file of format version 6 is at the stream version of Qt 5.4.
    recordStream.setVersion(QDataStream::Qt_5_4);
}

DaliLiveLogFile::~DaliLiveLogFile()
{
    CloseFile();
}

// The stamp ends at the seconds, so files started within one second differ by n alone. The parts
// go in with a single arg call, so a percent sign in the folder is left as it is.
QString DaliLiveLogFile::FileName(const QString& folder, const QDateTime& time, int n)
{
    const QString stamp = time.toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss"));
    const QString suffix = n > 1 ? QStringLiteral("-%1").arg(n) : QString();
    return QStringLiteral("%1/%2-LiveLog-%3%4.dali").arg(folder, QCoreApplication::applicationName(), stamp, suffix);
}

std::unique_ptr<DaliLogEntry> DaliLiveLogFile::StatusEntry(bool writing, const QString& message)
{
    const int severity = writing ? DaliTextSeverity::Information : DaliTextSeverity::Error;
    return std::make_unique<DaliTextEntry>(QDateTime::currentDateTime(), severity, message);
}

void DaliLiveLogFile::SetFolder(const QString& newFolder)
{
    folder = newFolder;
    if (!file && !folder.isEmpty())
        StartNewFile();
}

qint64 DaliLiveLogFile::FileSize() const
{
    return file ? committedSize : -1;
}

void DaliLiveLogFile::StartNewFile()
{
    if (!namesFixed) {
        CollectProviderNames(root, providerNames);
        for (const QString& name : ProviderDataRegistry::BuiltInTypeNames()) {
            if (!providerNames.contains(name))
                providerNames.append(name);
        }
        // Set even if no file can be opened below, so that AppendEntry takes entries from now on
        // and lets them wait.
        namesFixed = true;
    }
    // The old file goes first: if the next one cannot be opened, file stays null and AppendEntry
    // knows that it has to open one.
    CloseFile();
    if (OpenNextFile() && (waiting.isEmpty() || WriteWaiting()) && failing)
        Resume();
}

bool DaliLiveLogFile::OpenNextFile()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Also when no file can be opened, so that the age rule does not try again at every flush.
    startTime = now;
    if (folder.isEmpty()) {
        Fail(tr("No folder is set for the live log files."));
        return false;
    }
    auto next = std::make_unique<QFile>();
    for (int n = 1; n <= MaxNameAttempts; ++n) {
        next->setFileName(FileName(folder, now, n));
        if (next->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            break;
        // When the open fails and no such file exists, the name was not taken but something else
        // is wrong, such as a missing folder, and a higher number would not help.
        if (!next->exists())
            break;
    }
    filePath = next->fileName();
    if (!next->isOpen()) {
        Fail(tr("The live log file %1 could not be created: %2").arg(filePath, next->errorString()));
        return false;
    }
    file = std::move(next);
    committedSize = 0;
    startTime = QFileInfo(*file).lastModified();

    // The header stays in pendingHeader until it is written in full. After a failure WriteWaiting
    // writes it ahead of the records, so the file still starts with it.
    pendingHeader.clear();
    QDataStream stream(&pendingHeader, QIODevice::WriteOnly);
    WriteHeader(stream, providerNames);
    if (!WriteBytes(pendingHeader.constData(), pendingHeader.size()))
        return false;
    pendingHeader.clear();
    return true;
}

void DaliLiveLogFile::CloseFile()
{
    if (file)
        file->close();
    file.reset();
}

bool DaliLiveLogFile::WriteBytes(const char* data, qint64 size)
{
    if (!file) {
        Fail(tr("The live log file %1 is not open.").arg(filePath));
        return false;
    }
    // A file whose folder was removed takes the bytes but keeps them nowhere.
    if (!QFileInfo::exists(filePath)) {
        CloseFile();
        Fail(tr("The live log file %1 no longer exists; its folder may have been removed.").arg(filePath));
        return false;
    }
    const qint64 written = file->write(data, size);
    if (written == size) {
        committedSize += size;
        return true;
    }
    // The reason is read first, because unsetError clears it. If 20 bytes of a 50-byte record
    // reach a file of 100 bytes, the file is then cut from 120 back to 100.
    const QString reason = file->errorString();
    file->unsetError();
    // Only complete records stay, so the file still opens as a log.
    file->resize(committedSize);
    file->seek(committedSize);
    Fail(tr("The live log file %1 could not be written: %2").arg(filePath, reason));
    return false;
}

qint64 DaliLiveLogFile::Encode(const DaliLogEntry* entry)
{
    // The buffer is rewound but not shortened, so bytes of a longer earlier record may follow the
    // new one; only the returned size tells where it ends.
    recordBuffer.seek(0);
    WriteSubtree(recordStream, entry, providerNames);
    return recordBuffer.pos();
}

bool DaliLiveLogFile::NamesMissing(const DaliLogEntry* entry, QStringList* missing) const
{
    QStringList names;
    if (entry->IsCommand()) {
        if (const ProviderSpecificData* data = static_cast<const DaliCommandEntry*>(entry)->ProviderData()) {
            if (!data->ProviderName().isEmpty())
                names.append(data->ProviderName());
        }
    }
    CollectProviderNames(entry, names);
    for (const QString& name : names) {
        if (!providerNames.contains(name) && !missing->contains(name))
            missing->append(name);
    }
    return !missing->isEmpty();
}

bool DaliLiveLogFile::AppendEntry(DaliLogEntry* entry)
{
    if (!entry || !namesFixed)
        return false;
    // Waiting records were encoded for the names of now, so the names change only when none wait.
    QStringList missing;
    if (waiting.isEmpty() && NamesMissing(entry, &missing)) {
        providerNames.append(missing);
        StartNewFile();
    }
    const qint64 size = Encode(entry);
    if (!failing && waiting.isEmpty()) {
        if (WriteBytes(recordBytes.constData(), size))
            return true;
        Wait(size);
        return false;
    }
    // Queued before the retry, so that the new entry follows the older ones in the file.
    Wait(size);
    if (retryInterval > 0 && sinceAttempt.isValid() && sinceAttempt.elapsed() < retryInterval)
        return false;
    if (!file) {
        sinceAttempt.start();
        if (!OpenNextFile())
            return false;
    }
    if (!WriteWaiting())
        return false;
    Resume();
    return true;
}

void DaliLiveLogFile::Wait(qint64 size)
{
    if (waiting.size() + size > MaxWaitingBytes) {
        ++missingEntries;
        return;
    }
    waiting.append(recordBytes.constData(), int(size));
    ++waitingEntries;
}

// On success the records are still in waiting; the callers then run Resume, which clears it, or
// the next retry would write them twice.
bool DaliLiveLogFile::WriteWaiting()
{
    sinceAttempt.start();
    if (!pendingHeader.isEmpty()) {
        if (!WriteBytes(pendingHeader.constData(), pendingHeader.size()))
            return false;
        pendingHeader.clear();
    }
    return WriteBytes(waiting.constData(), waiting.size());
}

void DaliLiveLogFile::Fail(const QString& message)
{
    sinceAttempt.start();
    // Only the first failure of a run is told; later ones just restart the retry clock.
    if (failing)
        return;
    failing = true;
    emit ErrorOccured(message);
    emit WriteStatusChanged(false, message);
}

void DaliLiveLogFile::Resume()
{
    QString message = tr("Live logging goes on in %1; %n waiting entries were written.", nullptr, waitingEntries)
                          .arg(filePath);
    if (missingEntries > 0)
        message += QLatin1Char(' ')
            + tr("%n entries could not be kept while writing failed and are missing from the live log files.",
                 nullptr, missingEntries);
    waiting.clear();
    waitingEntries = 0;
    missingEntries = 0;
    failing = false;
    emit WriteStatusChanged(true, message);
}
