/*
 * Reads a text log with one telegram per line and separated columns. The caller first classifies
 * lines to find the header or the first data line, then LayoutFor derives the separator and column
 * positions from it, and ParseLine turns each data line into an entry with that Layout. Nothing is
 * kept between calls, so the Layout is all that links the header to the lines after it. Lines that
 * don't fit are reported through the result, without an entry.
 */
#include "log/LmAdminLog.h"

#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliErrorEntry.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>

namespace LmAdminLog {

namespace {

// Looks the text up under the context "DaliLogFile", so translations have to be filed under that
// name.
QString Tr(const char* text)
{
    return QCoreApplication::translate("DaliLogFile", text);
}

// Does not check the length: the caller makes sure that from + count lies within the text.
bool IsDigit(const QString& text, int from, int count)
{
    for (int i = from; i < from + count; ++i) {
        if (!text.at(i).isDigit())
            return false;
    }
    return true;
}

enum class Kind { None, Forward, EDali, Answer, ReceiveError };

Kind KindOf(const QString& type)
{
    if (type == QLatin1String("DALI"))
        return Kind::Forward;
    if (type == QLatin1String("eD") || type == QLatin1String("eDALI"))
        return Kind::EDali;
    if (type == QLatin1String("DALI_R") || type == QLatin1String("eD_R") || type == QLatin1String("eDALI_R"))
        return Kind::Answer;
    if (type == QLatin1String("Receive ERROR!") || type == QLatin1String("Stat2"))
        return Kind::ReceiveError;
    return Kind::None;
}

// Text that is not a hexadecimal number gives 0, so it does not reject the line.
quint8 HexByte(const QString& text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    return ok ? quint8(value) : 0;
}

} // namespace

int Layout::Highest() const
{
    return std::max({date, time, count, line, type, rawData});
}

// Wants a date like 2021:03:15 and at least one more character after it. The length test comes
// first because it protects the accesses behind it.
bool IsDataLine(const QString& line)
{
    return line.size() >= 11 && IsDigit(line, 0, 4) && line.at(4) == QLatin1Char(':') && IsDigit(line, 5, 2)
        && line.at(7) == QLatin1Char(':') && IsDigit(line, 8, 2);
}

Shape Classify(const QString& line)
{
    if (line.startsWith(QLatin1String("Index")))
        return Shape::IndexHeader;
    if (line.startsWith(QLatin1String("Date")))
        return Shape::DateHeader;
    return IsDataLine(line) ? Shape::DataLine : Shape::Undecided;
}

// Strips spaces around the separators but keeps those at the start and end of the whole line.
// Callers that mind the trailing ones remove them themselves, as LayoutFor and ParseLine do.
QStringList Split(const QString& line, QChar separator)
{
    QStringList fields = line.split(separator);
    const int last = fields.size() - 1;
    for (int i = 0; i <= last; ++i) {
        QString& field = fields[i];
        int begin = 0;
        int end = field.size();
        if (i > 0) {
            while (begin < end && field.at(begin) == QLatin1Char(' '))
                ++begin;
        }
        if (i < last) {
            while (end > begin && field.at(end - 1) == QLatin1Char(' '))
                --end;
        }
        if (begin > 0 || end < field.size())
            field = field.mid(begin, end - begin);
    }
    return fields;
}

// On false the error is set and the layout may be half filled, so it must not be used. A data line
// in place of a header keeps the default layout.
bool LayoutFor(const QString& line, Shape shape, Layout* layout, QString* error)
{
    *layout = Layout();
    if (shape == Shape::Undecided) {
        *error = Tr("No header line and no data line was found before the first empty line.");
        return false;
    }
    if (shape == Shape::DataLine)
        return true;
    if (shape == Shape::IndexHeader) {
        if (line.size() < 6) {
            *error = Tr("The header line names no separator after \"Index\".");
            return false;
        }
        // The character right after "Index" is the separator: "Index;Date" gives a semicolon. A
        // header starting with "Date" keeps the default one.
        layout->separator = line.at(5);
    }
    const QChar separator = layout->separator;
    if (separator != QLatin1Char(';') && separator != QLatin1Char(',') && separator != QLatin1Char('\t')) {
        *error = Tr("The columns are separated by \"%1\", not by a semicolon, a comma or a tab.").arg(separator);
        return false;
    }
    QStringList names = Split(line, separator);
    names.last() = names.last().trimmed();
    const struct
    {
        const char* name;
        int* position;
    } columns[] = {{"Date", &layout->date}, {"Time", &layout->time},   {"Cnt", &layout->count},
                   {"Line", &layout->line}, {"Type", &layout->type}, {"RawData", &layout->rawData}};
    // Names must match exactly, including case; of duplicates the first counts. Other columns are
    // allowed and ignored.
    for (const auto& column : columns) {
        *column.position = names.indexOf(QLatin1String(column.name));
        if (*column.position < 0) {
            *error = Tr("The header line has no column \"%1\".").arg(QLatin1String(column.name));
            return false;
        }
    }
    layout->hasHeader = true;
    return true;
}

LineResult ParseLine(const QString& text, const Layout& layout, std::unique_ptr<DaliLogEntry>* entry)
{
    int end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    const QStringList fields = Split(end < text.size() ? text.left(end) : text, layout.separator);
    // With 6 as the highest position, a line needs at least seven fields. This keeps the accesses
    // by column below within bounds.
    if (fields.size() <= layout.Highest())
        return LineResult::Skipped;
    const Kind kind = KindOf(fields.at(layout.type));
    if (kind == Kind::None)
        return LineResult::Skipped;
    const QStringList raw = fields.at(layout.rawData).split(QLatin1Char(' '));
    // The raw data has to be three bytes and an H, as in "00 FF 05 H", also for types that use
    // fewer bytes or none.
    if (raw.size() != 4 || raw.at(3) != QLatin1String("H"))
        return LineResult::Skipped;

    bool isNumber = false;
    const qint64 number = fields.at(layout.line).toLongLong(&isNumber);
    if (isNumber && (number < 0 || number > MaxBusLine))
        return LineResult::LineOutOfRange;
    const int busLine = isNumber ? int(number) : 0;

    const QDate date = QDate::fromString(fields.at(layout.date), QStringLiteral("yyyy:MM:dd"));
    const QTime time = QTime::fromString(fields.at(layout.time), QStringLiteral("hh:mm:ss"));
    const QDateTime timestamp(date, time, Qt::LocalTime);
    const quint8 b0 = HexByte(raw.at(0));
    const quint8 b1 = HexByte(raw.at(1));
    const quint8 b2 = HexByte(raw.at(2));

    // A forward frame takes the last two bytes, an answer the last one. An eDALI frame joins all
    // three, the first highest: "C1 00 FE H" becomes 0xC100FE.
    switch (kind) {
    case Kind::Forward:
        entry->reset(new DaliCommandEntry(b1, b2, timestamp));
        break;
    case Kind::EDali:
        entry->reset(new DaliCommandEntry(quint32(b0) << 16 | quint32(b1) << 8 | b2, int(EDaliForward), timestamp));
        break;
    case Kind::Answer:
        entry->reset(new DaliCommandEntry(quint32(b2), int(BackwardFrame), timestamp));
        break;
    default:
        entry->reset(new DaliErrorEntry(timestamp, GenericError));
        break;
    }
    (*entry)->lineTag = DaliLineTag::ForLine(busLine);
    return LineResult::Entry;
}

} // namespace LmAdminLog
