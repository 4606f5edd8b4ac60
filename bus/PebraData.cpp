/*
 * Turns the timing measurement of one frame into display texts, icons and a log-file record. The
 * values arrive from a live report or, through ReadRecord, from a stream, and end in one packed
 * record. The violation index steers the display: at 0 or above the frame counts as a timing
 * error, while an invalid or raw frame without one gets a warning. Write and ReadRecord must keep
 * the same field order and length rule, since one reads what the other wrote.
 */
#include "bus/PebraData.h"

#include "bus/ProviderSpecificEntries.h"
#include "bus/link/QuenorTelegram.h"
#include "telegram/IconProvider.h"

#include <QCoreApplication>
#include <QDataStream>

#include <algorithm>

namespace {

const char* const ErrorIcon = ":/Entries/DaliError";
const char* const WarningIcon = ":/Entries/Warning";

// The context has to match the one in the QT_TRANSLATE_NOOP marks below; otherwise the lookup
// fails and the untranslated text is returned.
QString Tr(const char* text)
{
    return QCoreApplication::translate("PebraProvider", text);
}

// The cells that the data speaks for in a frame it explains: "Entry" and "Name", and "---" as address.
QString ExplainedColumn(int column, const char* entryText, const char* nameText)
{
    if (column == DaliEntryColumn::Entry)
        return Tr(entryText);
    if (column == DaliEntryColumn::Address)
        return QStringLiteral("---");
    if (column == DaliEntryColumn::Name)
        return Tr(nameText);
    return QString();
}

} // namespace

PebraData::PebraData() = default;

PebraData::PebraData(const QuenorReport& report, int index)
    : packed(report.bitTimings, std::min(int(report.timingCount), int(MaxTimings)), qint32(report.settlingTime), index)
{
}

// A negative count becomes 0 and a count of 100 becomes 83, so the packed record stays within
// MaxTimings.
PebraData::PebraData(int settling, int count, const quint16* values, int index)
    : packed(values, std::max(0, std::min(count, int(MaxTimings))), settling, index)
{
}

void PebraData::SetSettlingTime(int settlingTime)
{
    Repack(settlingTime, packed.ViolationIndex());
}

void PebraData::SetViolationIndex(int violationIndex)
{
    Repack(packed.SettlingTime(), violationIndex);
}

void PebraData::Repack(int settlingTime, int violationIndex)
{
    // The timings are unpacked into their own vector before packed is replaced. Other copies of
    // this data that share the old record keep their values.
    QVector<quint16> values;
    packed.AppendTo(values);
    packed = PackedBitTimings(values.constData(), values.size(), settlingTime, violationIndex);
}

QString PebraData::Text(const DaliCommandEntry* entry, int column) const
{
    // Extended is left out here because the next test fills it with the index, and does so for a
    // rejected frame of any type.
    if (entry->frameType == InvalidFrame && IsRejected() && column != DaliEntryColumn::Extended)
        return ExplainedColumn(column, QT_TRANSLATE_NOOP("PebraProvider", "Error"),
                               QT_TRANSLATE_NOOP("PebraProvider", "Bit timing violation"));
    if (column == DaliEntryColumn::Extended && IsRejected())
        return Tr("Violation at index %1").arg(ViolationIndex());
    return QString();
}

bool PebraData::ShowsWarning(const DaliCommandEntry* entry, int column) const
{
    // Requiring a frame that was not rejected keeps the warning and the error icon from competing
    // for the same cell.
    return column == DaliEntryColumn::Entry && !IsRejected()
        && (entry->frameType == InvalidFrame || entry->frameType == RawBits) && !entry->customCommand;
}

const QPixmap& PebraData::Pixmap(const DaliCommandEntry* entry, int column) const
{
    if (column == DaliEntryColumn::Entry && IsRejected())
        return IconProvider::Instance().Pixmap(ErrorIcon);
    if (ShowsWarning(entry, column))
        return IconProvider::Instance().Pixmap(WarningIcon);
    return IconProvider::NullPixmap();
}

QString PebraData::ToolTip(const DaliCommandEntry* entry, int column) const
{
    if (entry->frameType != InvalidFrame || IsRejected())
        return QString();
    return ExplainedColumn(
        column, QT_TRANSLATE_NOOP("PebraProvider", "Not a valid DALI telegram"),
        QT_TRANSLATE_NOOP("PebraProvider",
                          "The telegram is a valid Manchester telegram, but not a valid DALI telegram."));
}

QString PebraData::IconPath(const DaliCommandEntry* entry, int column) const
{
    if (column == DaliEntryColumn::Entry && IsRejected())
        return QString::fromLatin1(ErrorIcon);
    if (ShowsWarning(entry, column))
        return QString::fromLatin1(WarningIcon);
    return QString();
}

bool PebraData::Write(QDataStream& stream) const
{
    const int count = packed.Count();
    // The length counts what follows it: three 4-byte numbers and 2 bytes for each timing, so 3
    // timings give 18.
    stream << qint32(2 * count + 12) << qint32(packed.SettlingTime()) << qint32(count);
    packed.ForEach([&stream](quint16 value) { stream << qint16(value); });
    stream << qint32(packed.ViolationIndex());
    return true;
}

bool PebraData::GetBitTimings(DaliBitTimings* timings) const
{
    if (!timings)
        return false;
    timings->settlingTime = packed.SettlingTime();
    packed.AppendTo(timings->timings);
    return true;
}

int PebraData::SettlingTime() const
{
    return packed.SettlingTime();
}

QString PebraData::ProviderName() const
{
    return Name();
}

bool PebraData::ReadRecord(QDataStream& stream, PebraData& data)
{
    qint32 length = 0;
    stream >> length;
    if (length < 12)
        return false;
    qint32 settling = 0;
    qint32 count = 0;
    stream >> settling >> count;
    // Must come before the loop, because count decides how far the fixed array is filled. Ten
    // timings need a length of at least 32.
    if (count < 0 || count > MaxTimings || length < 2 * count + 12)
        return false;
    quint16 values[MaxTimings] = {};
    for (int i = 0; i < count; ++i) {
        // Timings are stored as signed numbers and cast back: 40000 is written as -25536 and
        // becomes 40000 again.
        qint16 value = 0;
        stream >> value;
        values[i] = quint16(value);
    }
    qint32 index = -1;
    stream >> index;
    // One check covers all the reads, since QDataStream keeps its first error. Assigning data
    // after it means that a record cut short changes nothing.
    if (stream.status() != QDataStream::Ok)
        return false;
    data = PebraData(settling, count, values, index);
    return true;
}

DaliLogEntry* PebraData::ReadEntry(QDataStream& stream, int frameType, quint32 frame, const QDateTime& timestamp)
{
    auto* entry = new ProviderSpecificDaliCommandEntry<PebraData>(frameType == BackwardFrame ? frame >> 24 : frame,
                                                                  frameType, timestamp);
    // The result is ignored on purpose of keeping the frame: with a refused record the entry is
    // still returned, holding the data it was built with.
    ReadRecord(stream, entry->data);
    return entry;
}

DaliLogEntry* PebraData::ReadRawEntry(QDataStream& stream, const quint8* bytes, int bitCount,
                                      const QDateTime& timestamp)
{
    // The bit count is passed as one byte, so 300 is limited to 255 instead of wrapping to 44.
    auto* entry = new ProviderSpecificDaliCommandEntry<PebraData>(
        bytes, quint8(std::max(0, std::min(bitCount, 255))), RawBits, timestamp);
    ReadRecord(stream, entry->data);
    return entry;
}
