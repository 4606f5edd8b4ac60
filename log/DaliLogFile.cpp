/*
 * Reads and writes the binary log format, exports a log as text, CSV or HTML, and imports LmAdmin
 * logs. Loading decodes a header and then one record at a time, handing each entry to the model
 * between BeginLoad and EndLoad. Saving walks the tree below root, a parent before its children,
 * and writes either flat binary records or formatted rows. The record reader and the record writer
 * must agree field for field, because the fields carry no marks of their own. Progress, cancelling
 * and the previous command's time are members shared by the recursive calls, so the order in which
 * entries are visited matters.
 */
#include "log/DaliLogFile.h"

#include "bus/ProviderDataRegistry.h"
#include "bus/ProviderSpecificData.h"
#include "log/DaliLogExport.h"
#include "log/DaliLogStore.h"
#include "log/ExportOptions.h"
#include "log/IDaliLogFileModel.h"
#include "log/LmAdminLog.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliErrorEntry.h"
#include "telegram/DaliTextEntry.h"
#include "telegram/PauseEntry.h"

#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <QTimeZone>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Stream versions: format versions 2 and later use Qt 5.4's, 0 and 1 Qt 4.6's.
constexpr int FileStreamVersion = QDataStream::Qt_5_4;
constexpr int OldStreamVersion = QDataStream::Qt_4_6;

// The largest file that is read into memory before it is parsed.
constexpr qint64 InMemoryLimit = qint64(1) << 30;

// A raw-bit record holds up to 255 bits.
constexpr int MaxRecordRawBytes = 32;

// Qt cannot write a date-time in a time zone it does not know (it crashes), and such a time is invalid
// anyway: it is kept as a null time, in the file as in the log.
QDateTime Storable(const QDateTime& time)
{
    if (time.timeSpec() == Qt::TimeZone && !time.timeZone().isValid())
        return QDateTime();
    return time;
}

// Both ends belong to the range.
bool IsType(qint32 type, int first, int last)
{
    return type >= first && type <= last;
}

// The header and the provider readers of the file being read, and the reading of one record.
class RecordReader
{
public:
    // The stream must read straight from this device: the code below seeks and peeks on the device
    // and expects the stream to go on from there.
    RecordReader(QDataStream& stream, QIODevice& device) : stream(stream), device(device) {}

    // The entry of a record whose type was read, or null for a type that is not a record type.
    DaliLogEntry* Read(qint32 type)
    {
        // Commands leave here because ReadCommand reads its own line tag together with a quality
        // byte; the tag code at the end of this method is for the other types.
        if (IsType(type, DaliLogFile::CommandFirst, DaliLogFile::CommandLast))
            return ReadCommand(type);
        DaliLogEntry* entry = nullptr;
        if (IsType(type, DaliLogFile::ErrorFirst, DaliLogFile::ErrorLast)) {
            // WriteRecord puts a zero word here. It has to be consumed, or the time after it would
            // be read four bytes too early.
            qint32 unused = 0;
            stream >> unused;
            entry = new DaliErrorEntry(ReadTime(), type);
        } else if (type == DaliLogFile::Pause) {
            bool paused = false;
            bool resumed = false;
            stream >> paused >> resumed;
            // The two times are read into variables first because C++ does not fix the order in
            // which arguments are evaluated. With several ReadTime calls in one constructor call,
            // start, end and timestamp could change places. The one call left in the argument list
            // is the last field of the record before the tag.
            const QDateTime start = ReadTime();
            const QDateTime end = ReadTime();
            bool automatic = false;
            stream >> automatic;
            entry = new PauseEntry(paused, resumed, start, end, automatic ? 1 : 0, ReadTime());
        } else if (IsType(type, DaliLogFile::StatusFirst, DaliLogFile::StatusLast)) {
            entry = new DaliStatusEntry(ReadTime(), type);
        } else if (IsType(type, DaliLogFile::TextFirst, DaliLogFile::TextLast)) {
            QString text;
            stream >> text;
            entry = new DaliTextEntry(ReadTime(), type, text);
        } else {
            return nullptr;
        }
        if (hasLineTags) {
            qint16 tag = 0;
            stream >> tag;
            // The tag is stored signed and used unsigned; the cast restores the upper half of the
            // range, so a stored -25536 becomes 40000.
            entry->lineTag = quint16(tag);
        }
        return entry;
    }

    // Reads the header word and the provider list; false for a version that is not supported.
    bool ReadHeader(const QList<DaliProvider*>& providers, int* fileVersion)
    {
        // A read from an empty file leaves 0 here, so an empty file takes the branch for the
        // oldest files. The status reset there clears the read error, and the file loads as a log
        // without entries.
        qint32 word = 0;
        stream >> word;
        if (word >= 0 && word <= 2) {
            // The oldest files start with the type of their first record.
            device.seek(0);
            stream.resetStatus();
            *fileVersion = -1;
            // Version, flags and the three has... members keep their initial zero and false, so
            // records of such a file are read without line tags, raw bytes or provider indexes.
            return true;
        }
        // The version is in the upper sixteen bits, the flags in the lower: 0x00050003 gives
        // version 5 and flags 3. The unsigned cast keeps a word with its top bit set from giving a
        // negative version; 0x80000000 gives 32768, which the check below refuses.
        version = int(quint32(word) >> 16);
        flags = int(word & 0xFFFF);
        *fileVersion = version;
        if (version > DaliLogFile::WrittenVersion)
            return false;
        // This has to come before the provider names and the records, since the stream version
        // decides how Qt decodes types such as QDateTime.
        stream.setVersion(version < 2 ? OldStreamVersion : FileStreamVersion);
        hasLineTags = version >= 5;
        hasRawBitRecords = version >= 6;
        // This stays true even when the readers are cleared below: the records still carry an
        // index and provider bytes, which must be stepped over.
        hasProviderIndexes = flags & DaliLogFile::HasProviderList;
        if (hasProviderIndexes) {
            const QStringList names = ReadNames();
            readers = ProviderDataRegistry::Instance().Resolve(names, providers);
            // Records name a provider by its position in this list, so a list with gaps could pair
            // a record with the wrong reader. One unresolved name therefore drops all readers, and
            // the commands are built from their frames alone. A damaged list also returns true
            // here; ReadStream finds it by the stream status.
            if (readers.size() != names.size() || stream.status() != QDataStream::Ok) {
                readers.clear();
                qDebug() << "WARNING: Could not find all providers specified in the log!";
            }
        }
        return true;
    }

private:
    QDateTime ReadTime()
    {
        QDateTime time;
        stream >> time;
        return Storable(time);
    }

    // A string list whose count is checked against the bytes left, so that a damaged count allocates
    // nothing.
    QStringList ReadNames()
    {
        quint32 count = 0;
        stream >> count;
        QStringList names;
        // Each string takes at least the four bytes of its length. With 10 bytes left, a count of
        // 3 needs 12 and is refused. The 64-bit product cannot wrap for a huge count.
        if (qint64(count) * 4 > device.size() - device.pos()) {
            stream.setStatus(QDataStream::ReadCorruptData);
            return names;
        }
        for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
            QString name;
            stream >> name;
            names.append(name);
        }
        return names;
    }

    // Reads a command in the order in which WriteRecord writes it: frame or raw bits, time,
    // provider index with its record, then tag and quality. Which parts are present depends on the
    // header. When the stream fails on the way an entry is still returned, and ReadStream discards
    // it after checking the status.
    DaliLogEntry* ReadCommand(int type)
    {
        quint8 bytes[MaxRecordRawBytes] = {};
        int bitCount = 0;
        quint32 frame = 0;
        // Before version 6 a raw-bit record held a plain frame word like the other commands. That
        // word is read to keep the position, but the entry is then built from zero bits.
        const bool raw = type == RawBits && hasRawBitRecords;
        if (raw) {
            quint8 count = 0;
            stream >> count;
            bitCount = count;
            // Rounded up to whole bytes: 17 bits take 3 bytes, and the largest count, 255, takes
            // 32, which just fills the array.
            const int byteCount = (bitCount + 7) / 8;
            if (stream.readRawData(reinterpret_cast<char*>(bytes), byteCount) != byteCount)
                stream.setStatus(QDataStream::ReadPastEnd);
        } else {
            stream >> frame;
        }
        const QDateTime timestamp = ReadTime();

        DaliLogEntry* entry = nullptr;
        // The index counts from 1, and 0 means that no provider record follows.
        if (hasProviderIndexes) {
            qint32 index = 0;
            stream >> index;
            if (index >= 1)
                entry = ReadProviderRecord(index, raw, bytes, bitCount, type, frame, timestamp);
        }
        // Reached without provider data, for a provider that has no reader, and when a reader
        // returned null, so the frame is kept in each of these cases. For a backward frame the top
        // byte of the stored word is passed on: 0x5A000000 gives 0x5A.
        if (!entry) {
            if (type == RawBits)
                entry = new DaliCommandEntry(bytes, quint8(bitCount), timestamp);
            else
                entry = new DaliCommandEntry(type == BackwardFrame ? frame >> 24 : frame, type, timestamp);
        }
        if (hasLineTags) {
            qint16 tag = 0;
            quint8 quality = 0;
            stream >> tag >> quality;
            entry->lineTag = quint16(tag);
            // A provider's reader may return an entry that is not a command. The quality byte is
            // read before this test in either case, so that the next record starts at the right
            // place.
            if (entry->IsCommand())
                static_cast<DaliCommandEntry*>(entry)->timingQuality = quality;
        }
        return entry;
    }

    // The provider builds the entry from its record; whatever it read, the stream goes on after the
    // record as its leading byte count gives it. Records of a provider that is not known are skipped.
    DaliLogEntry* ReadProviderRecord(int index, bool raw, const quint8* bytes, int bitCount, int type,
                                     quint32 frame, const QDateTime& timestamp)
    {
        // The end is worked out before the provider reads anything. With start at 100 and a
        // leading count of 20 it is 100 + 4 + 20 = 124. A negative count is taken as 0, and an end
        // past the device is cut to its size, as it is when fewer than four bytes are left.
        const qint64 start = device.pos();
        const qint64 size = device.size();
        qint64 end = size;
        const QByteArray head = device.peek(4);
        if (head.size() == 4) {
            // Big-endian is QDataStream's default byte order. The bytes are peeked, not read, so
            // the provider's reader still finds the count at the front of its record.
            const qint32 length = qFromBigEndian<qint32>(head.constData());
            end = std::min(size, start + 4 + std::max<qint64>(0, length));
        }
        DaliLogEntry* entry = nullptr;
        if (index <= readers.size()) {
            const ProviderRecordReader& reader = readers.at(index - 1);
            entry = raw ? reader.readRaw(stream, bitCount ? bytes : nullptr, bitCount, type, timestamp)
                        : reader.read(stream, type, frame, timestamp);
        }
        // The reader may have stopped early or run too far. Inside the file its read error is
        // dropped, as the next field is at a known place. At the end of the file the status is
        // kept, so that a record cut off there is still reported as such.
        if (device.pos() != end) {
            device.seek(end);
            if (end < size)
                stream.resetStatus();
        }
        return entry;
    }

    QDataStream& stream;
    QIODevice& device;
    int version = 0;
    int flags = 0;
    bool hasLineTags = false;
    bool hasRawBitRecords = false;
    bool hasProviderIndexes = false;
    // In the order of the header's names; a record's index minus one is the position here. Empty
    // when a name could not be resolved.
    QList<ProviderRecordReader> readers;
};

} // namespace

// The root is asked for once, here. Without one, a binary save writes the header and no records.
// Loading and importing call the model directly and so need one.
DaliLogFile::DaliLogFile(IDaliLogFileModel* model) : root(model ? model->RootEntry() : nullptr), model(model)
{
}

DaliLogFile::~DaliLogFile() = default;

// A file that cannot be opened gives false without an ErrorOccured; the faults found after that
// are signalled by ReadStream.
bool DaliLogFile::Load(const QString& path, const QList<DaliProvider*>& providers)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Parsed from memory: the many small reads of a record cost far less there than through the file. A
    // file too large for one byte array is read from the disk.
    if (file.size() <= InMemoryLimit) {
        // When fewer bytes arrive than the file reports, the partial array is not parsed; the file
        // is rewound and read from the disk instead.
        QByteArray bytes = file.readAll();
        if (bytes.size() == file.size()) {
            file.close();
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
            QDataStream stream(&buffer);
            return ReadStream(stream, buffer, providers);
        }
        file.seek(0);
    }
    QDataStream stream(&file);
    return ReadStream(stream, file, providers);
}

// Once BeginLoad has been called, each way out must call EndLoad. Entries read before a fault or a
// cancel have already been handed to the model by then. A cancel returns false without an error
// signal.
bool DaliLogFile::ReadStream(QDataStream& stream, QIODevice& device, const QList<DaliProvider*>& providers)
{
    RecordReader reader(stream, device);
    int version = 0;
    if (!reader.ReadHeader(providers, &version)) {
        emit ErrorOccured(tr("The version in the file is not supported in this version of the software. "
                             "Latest supported file format version is %1, but the file uses file format "
                             "version %2.")
                              .arg(WrittenVersion)
                              .arg(version));
        return false;
    }
    // Catches a header that broke off or a provider list that failed its count check; ReadHeader
    // itself returns false just for the version.
    if (stream.status() != QDataStream::Ok) {
        emit ErrorOccured(tr("The header of the log file is damaged."));
        return false;
    }

    const qint64 size = device.size();
    lastProgress = 0;
    entriesRead = 0;
    model->BeginLoad();
    while (!stream.atEnd()) {
        qint32 type = 0;
        stream >> type;
        // A record that cannot be read whole (a file cut inside it, a stray byte at the end) is not made
        // into an entry: the load stops after the records before it.
        std::unique_ptr<DaliLogEntry> entry(stream.status() == QDataStream::Ok ? reader.Read(type) : nullptr);
        // The status is tested before the null entry, because a failed read also leaves the entry
        // null and would otherwise be reported as an unknown type.
        if (stream.status() != QDataStream::Ok) {
            emit ErrorOccured(tr("The log file ends inside a record; it was cut short or is damaged."));
            model->EndLoad();
            return false;
        }
        if (!entry) {
            emit ErrorOccured(tr("The log file contains unknown entry type %1.").arg(type));
            model->EndLoad();
            return false;
        }
        // Ownership leaves the unique_ptr here; until this point an early return deletes the
        // entry.
        model->AddLoadedEntry(entry.release());
        ++entriesRead;
        if (size > 0)
            ReportProgress(int(device.pos() * 100 / size));
        if (Cancelling()) {
            model->EndLoad();
            return false;
        }
    }
    model->EndLoad();
    return true;
}

// Latches the request: once the flag has been seen set, this goes on returning true even if the
// flag is cleared, as nothing here resets the member. Relaxed order is enough because the flag
// announces no other data.
bool DaliLogFile::Cancelling()
{
    if (cancelFlag && cancelFlag->load(std::memory_order_relaxed))
        cancelled = true;
    return cancelled;
}

bool DaliLogFile::Save(const QString& path, const ExportOptions* options, int format)
{
    // Relies on Binary being the lowest format value and Csv the highest. For Binary the options
    // are not used.
    if (format < Binary || format > Csv)
        return false;
    if (format != Binary) {
        // QSaveFile writes to a temporary file, and commit puts it in place of the target, so a
        // failed export leaves an existing file as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            emit ErrorOccured(tr("The log file %1 could not be written: %2").arg(path, file.errorString()));
            return false;
        }
        QTextStream stream(&file);
        // Must be set before the first text goes out, as it decides how the characters become
        // bytes.
        stream.setCodec("UTF-8");
        const bool exported = ExportText(stream, options, format, path);
        // QTextStream holds text in a buffer of its own. It must reach the file before the status
        // is tested and the file committed, or the end of the export would be missing.
        stream.flush();
        if (!exported || stream.status() != QTextStream::Ok || !file.commit()) {
            emit ErrorOccured(tr("The log file %1 could not be written: %2").arg(path, file.errorString()));
            file.cancelWriting();
            return false;
        }
        return true;
    }

    // Built in memory and written in one go, so that a failure is known with its reason, and the target is
    // replaced only when every byte is on the disk.
    QByteArray bytes;
    {
        // The inner scope ends the stream and the buffer before the byte array is used for the
        // file.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        QDataStream stream(&buffer);
        if (!WriteBinary(stream, format)) {
            emit ErrorOccured(
                tr("The log file %1 could not be written: %2").arg(path, tr("the log is too large to be saved")));
            return false;
        }
    }
    QSaveFile file(path);
    // The order matters: commit runs only after the whole array has been accepted, since a short
    // write stops the chain.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        emit ErrorOccured(tr("The log file %1 could not be written: %2").arg(path, file.errorString()));
        file.cancelWriting();
        return false;
    }
    return true;
}

// The names are collected before anything is written, because the header lists them and each
// command record refers to its provider by the position in that list.
bool DaliLogFile::WriteBinary(QDataStream& stream, int format)
{
    if (format != Binary)
        return false;
    QStringList names;
    CollectProviderNames(root, names);
    WriteHeader(stream, names);
    return WriteEntries(stream, root, names);
}

// The flag is set exactly when the list is not empty, and WriteRecord uses the same test for its
// index field. If the two differed, a reader would take the index for the next field or the other
// way round.
void DaliLogFile::WriteHeader(QDataStream& stream, const QStringList& providerNames)
{
    stream.setVersion(FileStreamVersion);
    const qint32 flags = providerNames.isEmpty() ? AlwaysSet : AlwaysSet | HasProviderList;
    stream << qint32(WrittenVersion << 16 | flags);
    if (!providerNames.isEmpty())
        stream << providerNames;
}

// Writes the entry and then its children, depth first. The fields written by WriteRecord itself
// give no parent or depth, so the order is what remains of the tree. WriteRecord's result is not
// used: an entry of a class it does not know adds no bytes, and its children are still written.
bool DaliLogFile::WriteEntries(QDataStream& stream, DaliLogEntry* entry, const QStringList& providerNames)
{
    if (!entry)
        return stream.status() == QDataStream::Ok;
    WriteRecord(stream, entry, providerNames);
    const bool isRoot = entry == root;
    const int count = entry->children.size();
    if (isRoot)
        lastProgress = 0;
    for (int i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        // A failure further down shows in the stream status, which ends the loop at each level.
        WriteEntries(stream, entry->children.at(i), providerNames);
        if (isRoot)
            ReportProgress(int(qint64(i) * 100 / count));
    }
    return stream.status() == QDataStream::Ok;
}

// The counterpart of RecordReader::Read and ReadCommand. A change to the fields or their order
// must be made on both sides and tied to a format version, or existing files would be misread.
bool DaliLogFile::WriteRecord(QDataStream& stream, const DaliLogEntry* entry, const QStringList& providerNames)
{
    if (entry->IsCommand()) {
        const auto* command = static_cast<const DaliCommandEntry*>(entry);
        stream << qint32(command->frameType);
        if (command->frameType == RawBits) {
            const int bits = command->RawBitCount();
            stream << quint8(bits);
            for (int i = 0; i < (bits + 7) / 8; ++i)
                stream << command->RawByte(i);
        } else {
            stream << qint32(command->frameValue);
        }
        stream << Storable(command->timestamp);
        if (!providerNames.isEmpty()) {
            const ProviderSpecificData* data = command->ProviderData();
            // indexOf gives -1 for a name that is not in the list, so adding 1 makes it 0, the
            // value for no provider data. With the names A and B, data of B gets 2. An empty
            // provider name is never collected and so gets 0, and its data is not written.
            const int index = data ? int(providerNames.indexOf(data->ProviderName())) + 1 : 0;
            stream << qint32(index);
            if (index > 0)
                data->Write(stream);
        }
        stream << qint16(command->lineTag) << qint8(command->timingQuality);
        return true;
    }
    if (const auto* pause = dynamic_cast<const PauseEntry*>(entry)) {
        stream << qint32(Pause) << pause->paused << pause->resumed << Storable(pause->StartTime())
               << Storable(pause->EndTime()) << bool(pause->automatic) << Storable(pause->timestamp);
    } else if (const auto* text = dynamic_cast<const DaliTextEntry*>(entry)) {
        // Every severity but warning and error shows as information, and is stored as such.
        const int severity = IsType(text->code, TextFirst, TextLast) ? text->code : int(DaliTextSeverity::Information);
        stream << qint32(severity) << text->text << Storable(text->timestamp);
    } else if (const auto* status = dynamic_cast<const DaliStatusEntry*>(entry)) {
        stream << qint32(status->code) << Storable(status->timestamp);
    } else if (const auto* error = dynamic_cast<const DaliErrorEntry*>(entry)) {
        // A code without a text of its own shows as a generic error, and is stored as one.
        const int code = IsType(error->code, ErrorFirst, ErrorLast) ? error->code : int(GenericError);
        stream << qint32(code) << qint32(0) << Storable(error->timestamp);
    } else {
        return false;
    }
    stream << qint16(entry->lineTag);
    return true;
}

// Looks at the children and not at the entry passed in, which is the root on the first call. Names
// are kept in the order of first use, without duplicates or empty ones; that order fixes the
// indexes in the records.
void DaliLogFile::CollectProviderNames(const DaliLogEntry* entry, QStringList& names)
{
    if (!entry)
        return;
    for (const DaliLogEntry* child : entry->children) {
        if (child->IsCommand()) {
            if (const ProviderSpecificData* data = static_cast<const DaliCommandEntry*>(child)->ProviderData()) {
                const QString name = data->ProviderName();
                if (!name.isEmpty() && !names.contains(name))
                    names.append(name);
            }
        }
        CollectProviderNames(child, names);
    }
}

// Signals changes only, so a long log does not send a signal per record. As callers start from
// lastProgress 0, a first 0 percent is not signalled.
void DaliLogFile::ReportProgress(int percent)
{
    if (percent == lastProgress)
        return;
    lastProgress = percent;
    emit LoadProgressChanged(percent);
}

bool DaliLogFile::ExportText(QTextStream& stream, const ExportOptions* options, int format, const QString& path)
{
    if (format <= Binary || format > Csv)
        return false;
    const ExportOptions defaults;
    const ExportOptions& chosen = options ? *options : defaults;
    const QDateTime now = QDateTime::currentDateTime();
    const bool html = format == Html || format == HtmlWithImages;
    QList<Definitions::DaliCommand*> usedDefinitions;
    QStringList iconNames;
    // Members left from an earlier export would otherwise put old icons and anchors into this one,
    // and give its first command a delta to the last command of that export.
    definitionIcons.clear();
    definitionAnchors.clear();
    previousTimestamp = QDateTime();
    lastProgress = 0;

    if (format == Text) {
        stream << DaliLogExport::TextHeader(now);
        // The width is the number of digits in the highest row index: 120 rows end at index 119,
        // so 3. With one row or none it is 0.
        const int last = root ? root->children.size() - 1 : 0;
        indexWidth = last > 0 ? QString::number(last).size() : 0;
    } else if (format == Csv) {
        stream << DaliLogExport::CsvHeader(chosen);
    } else {
        stream << DaliLogExport::HtmlHead(now) << DaliLogExport::HtmlTableHeader(chosen, format == HtmlWithImages);
    }
    const bool written = FormatExportRow(stream, root, &chosen, format, usedDefinitions, iconNames);
    // The trailer has to follow the rows, because writing them fills the definitions, icons and
    // anchors that it lists.
    if (html)
        stream << DaliLogExport::HtmlTrailer(usedDefinitions, format == HtmlWithImages, definitionIcons,
                                             definitionAnchors);
    if (format != HtmlWithImages)
        return written;
    // Without a path there is no folder to put the icons in. The document itself is already in the
    // stream at this point.
    if (path.isEmpty())
        return false;
    CopyIcons(path, iconNames);
    return written;
}

// What stays the same through the recursion. The members refer to locals of FormatExportRow, so a
// context must not outlive that call.
struct DaliLogFile::ExportContext
{
    const ExportOptions& options;
    int format;
    DaliLogExport::HtmlLists& lists;
    const DaliLogExport::TimeTexts& times;
};

// Exports the entry with everything below it; a null entry counts as success. An entry with a
// parent gets its row index from its place among the siblings, and 0 if it is not found there.
bool DaliLogFile::FormatExportRow(QTextStream& stream, DaliLogEntry* entry, const ExportOptions* options, int format,
                                  QList<Definitions::DaliCommand*>& usedDefinitions, QStringList& iconNames)
{
    if (format <= Binary || format > Csv)
        return false;
    if (!entry)
        return true;
    const ExportOptions defaults;
    DaliLogExport::HtmlLists lists{usedDefinitions, iconNames, definitionIcons, definitionAnchors};
    const DaliLogExport::TimeTexts times;
    ExportContext context{options ? *options : defaults, format, lists, times};
    const int index = entry->parent ? int(entry->parent->children.indexOf(entry)) : 0;
    // previousTimestamp may still hold a time from before this call, but its value in milliseconds
    // is not carried over, so it is worked out again when first needed.
    previousMSecsKnown = false;
    ExportRows(stream, entry, std::max(0, index), context);
    return stream.status() == QTextStream::Ok;
}

void DaliLogFile::ExportRows(QTextStream& stream, DaliLogEntry* entry, int index, ExportContext& context)
{
    const bool isRoot = entry == root;
    const DaliCommandEntry* command = entry->IsCommand() ? static_cast<const DaliCommandEntry*>(entry) : nullptr;
    // Each timestamp is taken to the epoch once, not once for either end of a delta.
    qint64 msecs = 0;
    bool msecsKnown = false;
    if (!isRoot) {
        const DaliLogEntry* parent = entry->parent;
        const DaliCommandEntry* parentCommand =
            parent && parent->IsCommand() ? static_cast<const DaliCommandEntry*>(parent) : nullptr;
        // Repeated frames and the answer of a query sequence are part of their parent's row.
        const bool skipped = command && parentCommand
            && ((command->frameType == parentCommand->frameType && command->frameValue == parentCommand->frameValue)
                || command->frameType == BackwardFrame);
        // A skipped entry still runs through the code after this block: its time becomes the
        // previous one, and its children are visited. The next command's delta therefore counts
        // from the repeat or answer, not from the row that shows it.
        if (!skipped) {
            DaliLogExport::Row row;
            row.entry = entry;
            row.command = command;
            row.data = command ? command->ProviderData() : nullptr;
            row.index = index;
            row.settling = row.data ? quint32(row.data->SettlingTime()) : 0;
            if (command && previousTimestamp.isValid() && command->timestamp.isValid()) {
                // For commands A, B and C in a row, A has no predecessor and converts nothing, B
                // converts both A and itself, and C converts just itself, reusing B's value.
                if (!previousMSecsKnown)
                    previousMSecs = previousTimestamp.toMSecsSinceEpoch();
                msecs = command->timestamp.toMSecsSinceEpoch();
                msecsKnown = true;
                row.delta = DaliLogStore::DeltaMicroseconds(previousMSecs, msecs);
            }
            // The Append functions add to the text they are given, so the previous row must be
            // removed first.
            rowText.resize(0);
            if (context.format == Text)
                DaliLogExport::AppendTextRow(rowText, row, context.options, context.times, indexWidth);
            else if (context.format == Csv)
                DaliLogExport::AppendCsvRow(rowText, row, context.options);
            else
                DaliLogExport::AppendHtmlRow(rowText, row, context.options, context.times,
                                             context.format == HtmlWithImages, context.lists);
            stream << rowText;
        }
    }
    // Set after the row has used the old value and before the children are visited, so that a
    // first child's delta counts from its parent. An entry that is not a command clears the time,
    // and the command after it has no delta.
    previousTimestamp = command ? entry->timestamp : QDateTime();
    previousMSecs = msecs;
    previousMSecsKnown = msecsKnown;

    const QList<DaliLogEntry*>& children = entry->children;
    const int count = children.size();
    if (isRoot)
        lastProgress = 0;
    for (int i = 0; i < count; ++i) {
        ExportRows(stream, children.at(i), i, context);
        if (isRoot)
            ReportProgress(int(qint64(i) * 100 / count));
    }
}

// The names already contain the icon folder, so "Tarvex-Icons/LightOn" becomes
// Tarvex-Icons/LightOn.png beside the exported file. That folder must exist before the first copy.
void DaliLogFile::CopyIcons(const QString& path, const QStringList& iconNames)
{
    QDir folder = QFileInfo(path).absoluteDir();
    folder.mkpath(DaliLogExport::IconsFolder());
    const int count = iconNames.size();
    for (int k = 0; k < count; ++k) {
        const QString& name = iconNames.at(k);
        const QString target = folder.absoluteFilePath(name + QLatin1String(".png"));
        // QFile::copy does not overwrite, so an icon from an earlier export has to be removed
        // first.
        if (QFile::exists(target))
            QFile::remove(target);
        // Resource files are read-only, and so would their copies be.
        if (QFile::copy(DaliLogExport::IconResource(name), target))
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
        // Counting from k + 1 lets the last icon reach 100: four icons give 25, 50, 75 and 100.
        // Without icons the loop does not run, so there is no division by zero.
        ReportProgress(int(qint64(k + 1) * 100 / count));
    }
}

QString DaliLogFile::DefinitionAnchorName(const Definitions::DaliCommand* definition, const DaliParser* parser)
{
    return DaliLogExport::DefinitionAnchorName(definition, parser);
}

QString DaliLogFile::QuoteCsvField(const QString& text)
{
    return DaliLogExport::QuoteCsvField(text);
}

namespace {

// Reads the lines of a text file without ever holding more than one bounded line.
class LineReader
{
public:
    // The two extra bytes are for the line feed and the terminating zero that readLine adds. With
    // a limit of 100 the buffer has 102 bytes and takes a line of 100 and its line feed. A small
    // file gets a buffer of its own size plus two.
    explicit LineReader(QFile& file)
        : file(file), buffer(size_t(std::min<qint64>(LmAdminLog::MaxLineLength, file.size()) + 2))
    {
    }

    enum Result { Line, End, TooLong, Failed };

    // The next line without its line end.
    Result Next(QString* line)
    {
        if (file.atEnd())
            return End;
        const qint64 read = file.readLine(buffer.data(), qint64(buffer.size()));
        if (read < 0)
            return Failed;
        qint64 length = read;
        // A piece without a line feed is a whole line only at the end of the file, where the last
        // line may lack one; elsewhere the buffer was too short for it.
        const bool complete = length > 0 && buffer[size_t(length - 1)] == '\n';
        if (!complete && !file.atEnd())
            return TooLong;
        if (complete)
            --length;
        // A carriage return is dropped as well: "abc\r\n" goes from 5 bytes to 4 and then 3.
        if (length > 0 && buffer[size_t(length - 1)] == '\r')
            --length;
        *line = QString::fromLocal8Bit(buffer.data(), int(length));
        ++number;
        return Line;
    }

    // The number of the last line returned, counted from 1. A line that failed is not counted, so
    // a message about it adds 1.
    int LineNumber() const { return number; }

private:
    QFile& file;
    std::vector<char> buffer;
    int number = 0;
};

} // namespace

// Works in two passes over one reader: lines are read until one shows the shape of the log, then
// the rest is parsed with the layout for it. Lines before the deciding one are not parsed. An
// empty line ends either pass like the end of the file.
bool DaliLogFile::ImportLmAdminLog(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        emit ErrorOccured(tr("The LmAdmin log %1 could not be opened: %2").arg(path, file.errorString()));
        return false;
    }
    LineReader reader(file);
    const auto refuse = [this, &path](const QString& reason) {
        emit ErrorOccured(tr("The file %1 could not be imported as an LmAdmin log: %2").arg(path, reason));
        return false;
    };
    const auto readFault = [&](LineReader::Result result) {
        return result == LineReader::TooLong
            ? tr("line %1 is longer than %2 bytes; the file is damaged or is not an LmAdmin log.")
                  .arg(QString::number(reader.LineNumber() + 1), QString::number(LmAdminLog::MaxLineLength))
            : file.errorString();
    };

    QString line;
    LmAdminLog::Shape shape = LmAdminLog::Shape::Undecided;
    for (;;) {
        const LineReader::Result result = reader.Next(&line);
        if (result == LineReader::TooLong || result == LineReader::Failed)
            return refuse(readFault(result));
        if (result == LineReader::End || line.isEmpty())
            break;
        shape = LmAdminLog::Classify(line);
        if (shape != LmAdminLog::Shape::Undecided)
            break;
    }
    LmAdminLog::Layout layout;
    QString reason;
    if (!LmAdminLog::LayoutFor(line, shape, &layout, &reason))
        return refuse(reason);

    const qint64 size = file.size();
    int refusedLines = 0;
    int firstRefused = 0;
    QString fault;
    lastProgress = 0;
    entriesRead = 0;
    model->BeginLoad();
    // Without a header the line that decided the layout is itself data and is parsed before
    // another is read. With a header it is dropped, and the loop starts by reading the next line.
    bool more = !layout.hasHeader;
    for (;;) {
        if (!more) {
            const LineReader::Result result = reader.Next(&line);
            if (result == LineReader::TooLong || result == LineReader::Failed) {
                fault = readFault(result);
                break;
            }
            if (result == LineReader::End || line.isEmpty())
                break;
        }
        more = false;
        std::unique_ptr<DaliLogEntry> entry;
        if (LmAdminLog::ParseLine(line, layout, &entry) == LmAdminLog::LineResult::LineOutOfRange && !refusedLines++)
            firstRefused = reader.LineNumber();
        if (entry) {
            model->AddLoadedEntry(entry.release());
            ++entriesRead;
        }
        if (size > 0)
            ReportProgress(int(file.pos() * 100 / size));
        if (Cancelling()) {
            model->EndLoad();
            return false;
        }
    }
    model->EndLoad();

    // A read fault fails the import although the entries before it have gone to the model.
    if (!fault.isEmpty()) {
        emit ErrorOccured(tr("The LmAdmin log %1 could not be read to its end: %2").arg(path, fault));
        return false;
    }
    // Refused lines are reported, but the import still succeeds. The arg call with several strings
    // replaces its markers in one pass, so a path containing "%2" is not filled in by mistake.
    if (refusedLines > 0) {
        emit ErrorOccured(tr("%n line(s) of the LmAdmin log %1 name a bus line outside 0 to %2 and were not "
                             "imported; the first is line %3.",
                             nullptr, refusedLines)
                              .arg(path, QString::number(LmAdminLog::MaxBusLine), QString::number(firstRefused)));
    }
    return true;
}
