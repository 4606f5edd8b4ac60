#include "log/DaliLogFile.h"

#include "bus/ProviderDataRegistry.h"
#include "bus/ProviderSpecificData.h"
#include "log/IDaliLogFileModel.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliErrorEntry.h"
#include "telegram/DaliTextEntry.h"
#include "telegram/PauseEntry.h"

#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QTimeZone>
#include <QtEndian>

#include <algorithm>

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

bool IsType(qint32 type, int first, int last)
{
    return type >= first && type <= last;
}

// The header and the provider readers of the file being read, and the reading of one record.
class RecordReader
{
public:
    RecordReader(QDataStream& stream, QIODevice& device) : stream(stream), device(device) {}

    // The entry of a record whose type was read, or null for a type that is not a record type.
    DaliLogEntry* Read(qint32 type)
    {
        if (IsType(type, DaliLogFile::CommandFirst, DaliLogFile::CommandLast))
            return ReadCommand(type);
        DaliLogEntry* entry = nullptr;
        if (IsType(type, DaliLogFile::ErrorFirst, DaliLogFile::ErrorLast)) {
            qint32 unused = 0;
            stream >> unused;
            entry = new DaliErrorEntry(ReadTime(), type);
        } else if (type == DaliLogFile::Pause) {
            bool paused = false;
            bool resumed = false;
            stream >> paused >> resumed;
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
            entry->lineTag = quint16(tag);
        }
        return entry;
    }

    // Reads the header word and the provider list; false for a version that is not supported.
    bool ReadHeader(const QList<DaliProvider*>& providers, int* fileVersion)
    {
        qint32 word = 0;
        stream >> word;
        if (word >= 0 && word <= 2) {
            // The oldest files start with the type of their first record.
            device.seek(0);
            stream.resetStatus();
            *fileVersion = -1;
            return true;
        }
        version = int(quint32(word) >> 16);
        flags = int(word & 0xFFFF);
        *fileVersion = version;
        if (version > DaliLogFile::WrittenVersion)
            return false;
        stream.setVersion(version < 2 ? OldStreamVersion : FileStreamVersion);
        hasLineTags = version >= 5;
        hasRawBitRecords = version >= 6;
        hasProviderIndexes = flags & DaliLogFile::HasProviderList;
        if (hasProviderIndexes) {
            const QStringList names = ReadNames();
            readers = ProviderDataRegistry::Instance().Resolve(names, providers);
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

    DaliLogEntry* ReadCommand(int type)
    {
        quint8 bytes[MaxRecordRawBytes] = {};
        int bitCount = 0;
        quint32 frame = 0;
        const bool raw = type == RawBits && hasRawBitRecords;
        if (raw) {
            quint8 count = 0;
            stream >> count;
            bitCount = count;
            const int byteCount = (bitCount + 7) / 8;
            if (stream.readRawData(reinterpret_cast<char*>(bytes), byteCount) != byteCount)
                stream.setStatus(QDataStream::ReadPastEnd);
        } else {
            stream >> frame;
        }
        const QDateTime timestamp = ReadTime();

        DaliLogEntry* entry = nullptr;
        if (hasProviderIndexes) {
            qint32 index = 0;
            stream >> index;
            if (index >= 1)
                entry = ReadProviderRecord(index, raw, bytes, bitCount, type, frame, timestamp);
        }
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
        const qint64 start = device.pos();
        const qint64 size = device.size();
        qint64 end = size;
        const QByteArray head = device.peek(4);
        if (head.size() == 4) {
            const qint32 length = qFromBigEndian<qint32>(head.constData());
            end = std::min(size, start + 4 + std::max<qint64>(0, length));
        }
        DaliLogEntry* entry = nullptr;
        if (index <= readers.size()) {
            const ProviderRecordReader& reader = readers.at(index - 1);
            entry = raw ? reader.readRaw(stream, bitCount ? bytes : nullptr, bitCount, type, timestamp)
                        : reader.read(stream, type, frame, timestamp);
        }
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
    QList<ProviderRecordReader> readers;
};

} // namespace

DaliLogFile::DaliLogFile(IDaliLogFileModel* model) : root(model ? model->RootEntry() : nullptr), model(model)
{
}

DaliLogFile::~DaliLogFile() = default;

bool DaliLogFile::Load(const QString& path, const QList<DaliProvider*>& providers)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Parsed from memory: the many small reads of a record cost far less there than through the file. A
    // file too large for one byte array is read from the disk.
    if (file.size() <= InMemoryLimit) {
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

    const qint64 size = device.size();
    lastProgress = 0;
    model->BeginLoad();
    while (!stream.atEnd()) {
        qint32 type = 0;
        stream >> type;
        DaliLogEntry* entry = reader.Read(type);
        if (!entry) {
            emit ErrorOccured(tr("The log file contains unknown entry type %1.").arg(type));
            model->EndLoad();
            return false;
        }
        model->AddLoadedEntry(entry);
        if (size > 0)
            ReportProgress(int(device.pos() * 100 / size));
    }
    model->EndLoad();
    return true;
}

bool DaliLogFile::Save(const QString& path, const ExportOptions* options, int format)
{
    Q_UNUSED(options)
    if (format != Binary)
        return false;

    // Built in memory and written in one go, so that a failure is known with its reason, and the target is
    // replaced only when every byte is on the disk.
    QByteArray bytes;
    {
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
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        emit ErrorOccured(tr("The log file %1 could not be written: %2").arg(path, file.errorString()));
        file.cancelWriting();
        return false;
    }
    return true;
}

bool DaliLogFile::WriteBinary(QDataStream& stream, int format)
{
    if (format != Binary)
        return false;
    QStringList names;
    CollectProviderNames(root, names);
    WriteHeader(stream, names);
    return WriteEntries(stream, root, names);
}

void DaliLogFile::WriteHeader(QDataStream& stream, const QStringList& providerNames)
{
    stream.setVersion(FileStreamVersion);
    const qint32 flags = providerNames.isEmpty() ? AlwaysSet : AlwaysSet | HasProviderList;
    stream << qint32(WrittenVersion << 16 | flags);
    if (!providerNames.isEmpty())
        stream << providerNames;
}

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
        WriteEntries(stream, entry->children.at(i), providerNames);
        if (isRoot)
            ReportProgress(int(qint64(i) * 100 / count));
    }
    return stream.status() == QDataStream::Ok;
}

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

void DaliLogFile::ReportProgress(int percent)
{
    if (percent == lastProgress)
        return;
    lastProgress = percent;
    emit LoadProgressChanged(percent);
}
