/*
 * Turns log entries into the rows of a plain text, CSV or HTML export, together with the headers
 * around them. Each row function takes a Row, which carries the entry with its index, settling
 * time, delta and command data, and appends to the caller's string. TimeTexts holds the translated
 * time texts, so one object can serve all rows of an export. HTML rows also collect the
 * definitions, anchors and icons they use in HtmlLists; HtmlTrailer needs these lists after the
 * last row, so that the links in the rows find their targets.
 */
#include "log/DaliLogExport.h"

#include "bus/DaliBitTimings.h"
#include "bus/ProviderSpecificData.h"
#include "log/DaliItemModel.h"
#include "log/ExportOptions.h"
#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliCommandEntryText.h"
#include "telegram/DaliErrorEntry.h"
#include "telegram/DaliParser.h"
#include "telegram/DaliSettlingTimeClass.h"
#include "telegram/DefinitionTypes.h"
#include "telegram/HexText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSet>

#include <memory>

namespace DaliLogExport {

namespace {

const char* const ProductName = "Tarvex";
const QLatin1String EntryIcons(":/Entries/");
// Bounds the priority texts that TimeTexts loads. ClassifySettlingTime has to stay below it, since
// AppendToolTip reads the long text with at(), which takes no index outside the list.
constexpr int SettlingClasses = 10;
// The same bound for the quality texts: QualityClass has to give 0 to 4.
constexpr int QualityClasses = 5;

QString Tr(const char* text)
{
    // The texts are looked up in the translation context of DaliLogFile, so a literal passed here
    // has to match its entry there to the letter; one without a translation comes back as it is.
    return QCoreApplication::translate("DaliLogFile", text);
}

// Left-aligned in at least `width` characters; cut to exactly `width` when `cut`.
void AppendPadded(QString& out, const QString& text, int width, bool cut = false)
{
    if (cut && text.size() > width) {
        out.append(text.leftRef(width));
        return;
    }
    out.append(text);
    if (text.size() < width)
        out.append(QString(width - text.size(), QLatin1Char(' ')));
}

void AppendSpaces(QString& out, int count)
{
    // A count of zero or less adds nothing. The text rows rely on this when a value is already
    // wider than its column.
    for (int i = 0; i < count; ++i)
        out.append(QLatin1Char(' '));
}

void AppendCell(QString& out, const QString& text)
{
    out.append(QLatin1String("<td>"));
    AppendEscaped(out, text);
    out.append(QLatin1String("</td>"));
}

void AppendCsvField(QString& out, const QString& text)
{
    // The separator goes in front of the field, so the first field of a row, the index, is written
    // without this function.
    out.append(QLatin1Char(';'));
    out.append(QuoteCsvField(text));
}

void AppendIconImage(QString& out, const QString& name)
{
    out.append(QLatin1String("<img width=\"16\" height=\"16\" src=\""));
    // The name comes without a suffix, as IconFileName returns it; ".png" is added only here.
    AppendEscaped(out, name);
    out.append(QLatin1String(".png\" />"));
}

} // namespace

// Splits the text once into literal and placeholder pieces, so that Append need not search it for
// each row. "Priority: %1" becomes the literal "Priority: " and a piece for argument 0.
Template::Template(const QString& text)
{
    Piece literal;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1) >= QLatin1Char('1')
            && text.at(i + 1) <= QLatin1Char('9')) {
            if (!literal.text.isEmpty())
                pieces.append(literal);
            literal = Piece();
            Piece argument;
            argument.argument = text.at(i + 1).unicode() - '1';
            // The placeholder's own text is kept, because Append writes it when the caller gives
            // too few arguments.
            argument.text = text.mid(i, 2);
            pieces.append(argument);
            // Skips the digit. Only one digit belongs to a placeholder, so "%12" is argument 0
            // followed by the literal "2".
            ++i;
            continue;
        }
        literal.text.append(c);
    }
    if (!literal.text.isEmpty())
        pieces.append(literal);
}

void Template::Append(QString& out, const QString* arguments, int count) const
{
    // Arguments are copied without being searched, so a "%2" inside a value stays as it is, unlike
    // with chained QString::arg calls.
    for (const Piece& piece : pieces)
        out.append(piece.argument >= 0 && piece.argument < count ? arguments[piece.argument] : piece.text);
}

// Translates everything up front, so an object keeps the language that was set when it was built.
TimeTexts::TimeTexts()
    : toolTip(DaliItemModel::tr("Timestamp: %1<br/>Delta time: %2%3%4%5")),
      settlingPart(DaliItemModel::tr("<br/>Settling time: %1")), priorityPart(DaliItemModel::tr("<br/>Priority: %1"))
{
    for (int i = 0; i < SettlingClasses; ++i) {
        priorityShort.append(DaliItemModel::PriorityShortText(i));
        priorityLong.append(DaliItemModel::PriorityLongText(i));
    }
    for (int i = 0; i < QualityClasses; ++i)
        quality.append(DaliItemModel::QualityText(i));
}

void TimeTexts::AppendPriorityShort(QString& out, int settlingClass) const
{
    // value() gives an empty string for a class outside the list, so nothing is added then.
    out.append(priorityShort.value(settlingClass));
}

void TimeTexts::AppendSettling(QString& out, quint32 settling) const
{
    // Zero stands for no settling time and adds nothing, not even the unit. A value of 13500
    // microseconds gives "+13.500ms".
    if (settling == 0)
        return;
    out.append(QLatin1Char('+'));
    AppendMilliseconds(out, settling);
    out.append(QLatin1String("ms"));
}

void TimeTexts::AppendDelta(QString& out, qint64 delta) const
{
    // Only the plus is added here, since AppendMilliseconds writes the minus itself: 2500 gives
    // "+2.500ms" and -2500 gives "-2.500ms".
    if (delta >= 0)
        out.append(QLatin1Char('+'));
    AppendMilliseconds(out, delta);
    out.append(QLatin1String("ms"));
}

// Timestamp goes into the HTML as it is, so the caller has to escape it first.
void TimeTexts::AppendToolTip(QString& out, const QString& timestamp, quint32 settling, qint64 delta,
                              bool withPriority, bool withQuality) const
{
    // Parts that do not apply stay empty strings. All five are still passed to the template, so
    // their placeholders vanish instead of showing as "%3" or "%4".
    QString arguments[5];
    arguments[0] = timestamp;
    AppendDelta(arguments[1], delta);
    if (settling != 0) {
        QString text;
        AppendSettling(text, settling);
        settlingPart.Append(arguments[2], &text, 1);
    }
    if (withPriority)
        priorityPart.Append(arguments[3], &priorityLong.at(ClassifySettlingTime(settling)), 1);
    if (withQuality) {
        arguments[4] = QStringLiteral("<br/>(");
        arguments[4].append(quality.at(DaliItemModel::QualityClass(delta)));
        arguments[4].append(QLatin1Char(')'));
    }
    toolTip.Append(out, arguments, 5);
}

// Copies the stretches between special characters in one piece instead of character by character.
// For a<b it appends "a", then "&lt;", then the rest "b". Both quote characters are replaced too,
// so the result also fits inside an attribute value.
void AppendEscaped(QString& out, const QString& text)
{
    const QChar* begin = text.constData();
    const QChar* end = begin + text.size();
    const QChar* plain = begin;
    for (const QChar* c = begin; c != end; ++c) {
        const char16_t u = c->unicode();
        const char* entity = nullptr;
        switch (u) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\'':
            entity = "&#39;";
            break;
        default:
            // Goes on with the next character of the loop, not the switch; the plain stretch just
            // grows.
            continue;
        }
        out.append(plain, int(c - plain));
        out.append(QLatin1String(entity));
        plain = c + 1;
    }
    // The stretch after the last special character, or the whole text when there was none.
    out.append(plain, int(end - plain));
}

// Writes microseconds as milliseconds with exactly three decimals and no unit: -1005 becomes "-",
// "1", "." and "005".
void AppendMilliseconds(QString& out, qint64 microseconds)
{
    if (microseconds < 0)
        out.append(QLatin1Char('-'));
    // Negated as an unsigned number, because the lowest qint64 has no positive counterpart and
    // negating it as signed would overflow.
    const quint64 magnitude = microseconds < 0 ? 0 - quint64(microseconds) : quint64(microseconds);
    TextAppend::Decimal(out, qint64(magnitude / 1000));
    const int fraction = int(magnitude % 1000);
    out.append(QLatin1Char('.'));
    // The digits are written one by one to keep leading zeros: a fraction of 5 has to read "005",
    // not "5".
    out.append(QLatin1Char(char('0' + fraction / 100)));
    out.append(QLatin1Char(char('0' + fraction / 10 % 10)));
    out.append(QLatin1Char(char('0' + fraction % 10)));
}

QString Title()
{
    // Built at the first call and kept, so a language change after that does not reach the title.
    static const QString title = Tr("%ApplicationName% log").replace(QLatin1String("%ApplicationName%"),
                                                                     QLatin1String(ProductName));
    return title;
}

QString IconsFolder()
{
    return QStringLiteral("%1-Icons").arg(QLatin1String(ProductName));
}

// Maps an icon resource to its name in the export's icon folder: ":/Entries/DaliNo" gives the
// folder, a slash and "DaliNo". A path outside the prefix, or the bare prefix, gives an empty
// string, which callers take as no icon.
QString IconFileName(const QString& resourcePath)
{
    if (!resourcePath.startsWith(EntryIcons) || resourcePath.size() == EntryIcons.size())
        return QString();
    return IconsFolder() + QLatin1Char('/') + resourcePath.midRef(EntryIcons.size());
}

// The way back from IconFileName, to find the resource behind a collected icon name; a name
// outside the icon folder gives an empty string.
QString IconResource(const QString& iconName)
{
    const QString prefix = IconsFolder() + QLatin1Char('/');
    return iconName.startsWith(prefix) ? EntryIcons + iconName.midRef(prefix.size()) : QString();
}

QString TimeText(const DaliLogEntry* entry, bool compact)
{
    const QString text = entry->CompactColumnText(DaliEntryColumn::Timestamp, compact);
    // A command whose timestamp column is empty still gets a time, made from its stored timestamp;
    // other entries keep the empty text.
    return text.isEmpty() && entry->IsCommand() ? DaliLogEntry::TimeText(entry->timestamp) : text;
}

QString TextHeader(const QDateTime& now)
{
    return QStringLiteral("------ %1 [%2] ------\n").arg(Title(), now.toString(Qt::TextDate));
}

// Writes one line of fixed-width columns. Name and additional data are cut to their width, while
// the other texts are only padded, so a long one pushes the rest of its line to the right.
void AppendTextRow(QString& out, const Row& row, const ExportOptions& options, const TimeTexts& times,
                   int indexWidth)
{
    const DaliLogEntry* entry = row.entry;
    // The row is appended to text that may already hold other rows, so widths are measured from a
    // remembered position and not from the start of the string.
    const int start = out.size();
    TextAppend::Decimal(out, row.index);
    const int digits = out.size() - start;
    // Right-aligns the index by putting blanks in front of it: index 42 with a width of 5 gets
    // three. A longer index is left whole.
    if (digits < indexWidth)
        out.insert(start, QString(indexWidth - digits, QLatin1Char(' ')));
    out.append(QLatin1Char(' '));
    AppendPadded(out, entry->ColumnText(DaliEntryColumn::Entry), 8);
    out.append(QLatin1Char(' '));
    AppendPadded(out, entry->CompactColumnText(DaliEntryColumn::Address, true), 6);
    out.append(QLatin1Char(' '));
    AppendPadded(out, entry->CompactColumnText(DaliEntryColumn::Instance, true), 5);
    out.append(QLatin1Char(' '));
    AppendPadded(out, entry->CompactColumnText(DaliEntryColumn::Name, true), 32, true);
    out.append(QLatin1Char(' '));
    AppendPadded(out, entry->CompactColumnText(DaliEntryColumn::AdditionalData, true), 12, true);

    out.append(QLatin1Char(' '));
    const int time = out.size();
    if (options.IsTimestampFormat(ExportOptions::Timestamp)) {
        AppendPadded(out, TimeText(entry, true), 12);
    } else if (options.IsTimestampFormat(ExportOptions::SettlingTime)) {
        if (row.settling != 0) {
            times.AppendPriorityShort(out, ClassifySettlingTime(row.settling));
            out.append(QLatin1String(" ("));
            const int settling = out.size();
            times.AppendSettling(out, row.settling);
            // Pads inside the parentheses, so that the closing one lines up from row to row; the
            // column as a whole is then filled to 20 characters.
            AppendSpaces(out, 14 - (out.size() - settling));
            out.append(QLatin1Char(')'));
        }
        // Also fills the column when there is no settling time, so that the line and extended
        // columns stay in place.
        AppendSpaces(out, 20 - (out.size() - time));
    } else {
        // A delta of zero is left blank, as in the CSV and HTML rows.
        if (row.delta != 0)
            times.AppendDelta(out, row.delta);
        AppendSpaces(out, 12 - (out.size() - time));
    }
    if (options.HasColumn(ExportOptions::Line)) {
        out.append(QLatin1Char(' '));
        AppendPadded(out, entry->CompactColumnText(DaliEntryColumn::Line, true), 3);
    }
    if (options.HasColumn(ExportOptions::Extended)) {
        out.append(QLatin1Char(' '));
        if (row.data)
            out.append(entry->CompactColumnText(DaliEntryColumn::Extended, true));
    }
    out.append(QLatin1String("\r\n"));
}

// Quotes a field only when it holds a separator, a quote or a line break, and doubles the quotes
// inside: a;"b" becomes "a;""b""". Other text is returned unchanged.
QString QuoteCsvField(const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == ';' || u == '"' || u == '\n' || u == '\r') {
            QString quoted = text;
            quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
            return QLatin1Char('"') + quoted + QLatin1Char('"');
        }
    }
    return text;
}

QString CsvHeader(const ExportOptions& options)
{
    QString header = QStringLiteral("#");
    // The order has to match the fields that AppendCsvRow writes; nothing else ties the two
    // together.
    for (const char* title : {"Entry", "Address", "Instance", "Name", "Additional data", "Timestamp", "Priority",
                              "Settling time", "Delta time"})
        AppendCsvField(header, Tr(title));
    if (options.HasColumn(ExportOptions::Line))
        AppendCsvField(header, Tr("Line"));
    if (options.HasColumn(ExportOptions::Extended))
        AppendCsvField(header, Tr("Extended"));
    // Two titles stand over a varying number of fields: the count, then each timing and each bit
    // in a field of its own.
    if (options.HasColumn(ExportOptions::BitTimings)) {
        AppendCsvField(header, Tr("Bit timings count"));
        AppendCsvField(header, Tr("Bit timings and values"));
    }
    header.append(QLatin1Char('\n'));
    return header;
}

void AppendCsvRow(QString& out, const Row& row, const ExportOptions& options)
{
    const DaliLogEntry* entry = row.entry;
    TextAppend::Decimal(out, row.index);
    AppendCsvField(out, entry->ColumnText(DaliEntryColumn::Entry));
    AppendCsvField(out, entry->CompactColumnText(DaliEntryColumn::Address, true));
    AppendCsvField(out, entry->CompactColumnText(DaliEntryColumn::Instance, true));
    AppendCsvField(out, entry->CompactColumnText(DaliEntryColumn::Name, true));
    AppendCsvField(out, entry->CompactColumnText(DaliEntryColumn::AdditionalData, true));
    AppendCsvField(out, TimeText(entry, true));
    // The separators of priority, settling time and delta time are written even when the value is
    // zero and left out, or later fields would move into the wrong column. Priority is the class
    // number here, not its text.
    out.append(QLatin1Char(';'));
    if (row.settling != 0)
        TextAppend::Decimal(out, ClassifySettlingTime(row.settling));
    out.append(QLatin1Char(';'));
    if (row.settling != 0)
        AppendMilliseconds(out, row.settling);
    out.append(QLatin1Char(';'));
    if (row.delta != 0)
        AppendMilliseconds(out, row.delta);
    if (options.HasColumn(ExportOptions::Line))
        AppendCsvField(out, entry->ColumnText(DaliEntryColumn::Line));
    if (options.HasColumn(ExportOptions::Extended))
        AppendCsvField(out, row.data ? entry->CompactColumnText(DaliEntryColumn::Extended, true) : QString());
    // Rows without data end before these fields. That shifts nothing, because they are the last
    // ones. A row with data also has to carry its command, whose bits are written after the
    // timings.
    if (options.HasColumn(ExportOptions::BitTimings) && row.data) {
        DaliBitTimings timings;
        row.data->GetBitTimings(&timings);
        out.append(QLatin1Char(';'));
        // The count comes first, so a reader of the row can tell where the timings end and the
        // bits begin.
        TextAppend::Decimal(out, timings.timings.size());
        for (const quint16 timing : timings.timings) {
            out.append(QLatin1Char(';'));
            TextAppend::Decimal(out, timing);
        }
        for (const QChar bit : DaliCommandEntryText::BinaryText(*row.command)) {
            // The blanks in the binary text only group the bits and get no field.
            if (bit == QLatin1Char(' '))
                continue;
            out.append(QLatin1Char(';'));
            out.append(bit);
        }
    }
    out.append(QLatin1String("\r\n"));
}

QString HtmlHead(const QDateTime& now)
{
    QString heading;
    // Escaped once, then used for both the title and the h1 heading.
    AppendEscaped(heading, QStringLiteral("%1 - [%2]").arg(Title(), now.toString(Qt::TextDate)));
    QString head = QStringLiteral("<html>\n<head>\n  <meta charset=\"utf-8\">\n  <title>");
    head.append(heading);
    head.append(QLatin1String(
        "</title>\n"
        "  <style>\n"
        "    tr:nth-child(1) { background-color: #c2c2c2; }\n"
        "    tr:nth-child(even) { background-color: #f2f2f2; }\n"
        "    .CellWithTooltip span { display: none; color: #000; text-decoration: none; }\n"
        "    .CellWithTooltip:hover span { display: block; position: absolute; background-color: #f2f2f2; "
        "border: 1px solid #c2c2c2; margin: 2px 10px;}\n"
        "  </style>\n"
        "</head>\n"
        "<body>\n"
        "  <h1>"));
    head.append(heading);
    head.append(QLatin1String("</h1>\n"));
    return head;
}

QString HtmlTableHeader(const ExportOptions& options, bool withImages)
{
    QString header = QStringLiteral("<table><tr><th>#</th>");
    // With images, a text column of a row takes two cells, the icon and the text, so its title has
    // to span both.
    const auto cell = [&header](const char* title, bool wide) {
        header.append(QLatin1String(wide ? "<th colspan=\"2\">" : "<th>"));
        AppendEscaped(header, Tr(title));
        header.append(QLatin1String("</th>"));
    };
    // These are the five columns for which AppendHtmlRow writes an icon cell; a change to one list
    // needs the same change in the other.
    for (const char* title : {"Entry", "Address", "Instance", "Name", "Additional data"})
        cell(title, withImages);
    // Only one time column is shown, the one the options choose, and it has no icon cell.
    cell(options.IsTimestampFormat(ExportOptions::Timestamp)   ? "Timestamp"
             : options.IsTimestampFormat(ExportOptions::DeltaTime) ? "Delta time"
                                                                   : "Settling time",
         false);
    if (options.HasColumn(ExportOptions::Line))
        cell("Line", false);
    if (options.HasColumn(ExportOptions::Extended))
        cell("Extended", false);
    header.append(QLatin1String("</tr>\n"));
    return header;
}

namespace {

void AddIcon(QStringList& iconNames, const QString& name)
{
    // Keeps each name once, in the order of first use, and ignores entries without an icon.
    if (!name.isEmpty() && !iconNames.contains(name))
        iconNames.append(name);
}

// The icon cell in front of a text cell of the image export.
void AppendIconCell(QString& out, const DaliLogEntry* entry, int column, QStringList& iconNames)
{
    const QString name = IconFileName(entry->ColumnIconPath(column));
    // The cell is written even without an icon, because the header's two-column titles count on
    // it.
    out.append(QLatin1String("<td>"));
    if (!name.isEmpty()) {
        AddIcon(iconNames, name);
        AppendIconImage(out, name);
    }
    out.append(QLatin1String("</td>"));
}

// The definitions an entry was decoded with: those of the log model that holds it.
const DaliParser* ParserOf(const DaliLogEntry* entry)
{
    // Gives null when the entry's navigator is unset or is not a DaliItemModel; anchors then fall
    // back to PatternAnchorName unless a parser seen earlier holds the definition.
    const auto* model = dynamic_cast<const DaliItemModel*>(entry->navigator);
    return model ? model->Parser() : nullptr;
}

void AppendTimeCell(QString& out, const Row& row, const ExportOptions& options, const TimeTexts& times,
                    bool compact)
{
    const DaliLogEntry* entry = row.entry;
    if (options.IsTimestampFormat(ExportOptions::Timestamp)) {
        AppendCell(out, TimeText(entry, compact));
        return;
    }
    const bool settling = options.IsTimestampFormat(ExportOptions::SettlingTime);
    // Zero means there is no value to show, so the cell stays empty and gets no tooltip.
    if ((settling && row.settling == 0) || (!settling && row.delta == 0)) {
        out.append(QLatin1String("<td></td>"));
        return;
    }
    QString time;
    // The tooltip shows the full time, not the compact one, and is escaped here because
    // AppendToolTip inserts it as it is.
    AppendEscaped(time, TimeText(entry, false));
    out.append(QLatin1String("<td class=\"CellWithTooltip\">"));
    QString text;
    if (settling) {
        times.AppendPriorityShort(text, ClassifySettlingTime(row.settling));
        text.append(QLatin1String(" ("));
        times.AppendSettling(text, row.settling);
        text.append(QLatin1Char(')'));
    } else {
        times.AppendDelta(text, row.delta);
    }
    AppendEscaped(out, text);
    out.append(QLatin1String("<span>"));
    // The tooltip names the priority in the settling time format; in the delta time format it
    // names the quality instead, and only for commands.
    times.AppendToolTip(out, time, row.settling, row.delta, settling, !settling && row.command);
    out.append(QLatin1String("</span></td>"));
}

} // namespace

// Appends one table row and records in lists what the row refers to. The same lists have to be
// passed for all rows of an export, since they decide whether a definition is used for the first
// time and keep its anchor name.
void AppendHtmlRow(QString& out, const Row& row, const ExportOptions& options, const TimeTexts& times,
                   bool withImages, HtmlLists& lists)
{
    const DaliLogEntry* entry = row.entry;
    // The image export shows the full texts; the one without images uses the compact ones.
    const bool compact = !withImages;
    const Definitions::DaliCommand* definition = row.command ? row.command->definition : nullptr;
    const auto icon = [&](int column) {
        if (withImages)
            AppendIconCell(out, entry, column, lists.iconNames);
    };

    out.append(QLatin1String("<tr><td>"));
    TextAppend::Decimal(out, row.index);
    out.append(QLatin1String("</td>"));
    icon(DaliEntryColumn::Entry);
    AppendCell(out, entry->ColumnText(DaliEntryColumn::Entry));
    icon(DaliEntryColumn::Address);
    AppendCell(out, entry->CompactColumnText(DaliEntryColumn::Address, compact));
    icon(DaliEntryColumn::Instance);
    AppendCell(out, entry->CompactColumnText(DaliEntryColumn::Instance, compact));
    icon(DaliEntryColumn::Name);
    bool firstUse = false;
    if (definition) {
        // The anchor name is worked out at a definition's first use and then taken from the hash,
        // so later links to the same definition are identical.
        auto anchor = lists.anchors.find(definition);
        if (anchor == lists.anchors.end()) {
            firstUse = true;
            const DaliParser* parser = ParserOf(entry);
            // DefinitionAnchors goes through all definitions of a parser, so it is built again
            // only when an entry comes from another parser than the last one.
            if (parser && parser != lists.anchorsParser) {
                lists.anchorsParser = parser;
                lists.parserAnchors = std::make_shared<const DefinitionAnchors>(*parser);
            }
            QString name = lists.parserAnchors ? lists.parserAnchors->Name(definition) : QString();
            // A definition the parser does not hold, or one without a parser, gets the name made
            // from its pattern alone.
            if (name.isEmpty())
                name = PatternAnchorName(*definition);
            QString escaped;
            AppendEscaped(escaped, name);
            // Stored in escaped form, so that this link and HtmlTrailer can both append it without
            // further treatment.
            anchor = lists.anchors.insert(definition, escaped);
        }
        out.append(QLatin1String("<td><a href=\"#"));
        out.append(anchor.value());
        out.append(QLatin1String("\">"));
        AppendEscaped(out, entry->CompactColumnText(DaliEntryColumn::Name, compact));
        out.append(QLatin1String("</a></td>"));
    } else {
        AppendCell(out, entry->CompactColumnText(DaliEntryColumn::Name, compact));
    }
    icon(DaliEntryColumn::AdditionalData);
    AppendCell(out, entry->CompactColumnText(DaliEntryColumn::AdditionalData, compact));
    AppendTimeCell(out, row, options, times, compact);
    if (options.HasColumn(ExportOptions::Line))
        AppendCell(out, entry->ColumnText(DaliEntryColumn::Line));
    if (options.HasColumn(ExportOptions::Extended)) {
        out.append(QLatin1String("<td>"));
        if (row.data) {
            // Data with HTML of its own (the signal levels with their text) fills the cell with it.
            const QString placeholder = QStringLiteral("%1");
            // ExtendedHtml starts from a bare placeholder. Its result is used only if it returns
            // true and has changed the text; otherwise the cell gets the escaped column text.
            QString html = placeholder;
            if (row.data->ExtendedHtml(html, row.command, withImages ? 3 : 2, lists.usedDefinitions, lists.iconNames)
                && html != placeholder)
                out.append(html);
            else
                AppendEscaped(out, entry->CompactColumnText(DaliEntryColumn::Extended, true));
        }
        out.append(QLatin1String("</td>"));
    }
    out.append(QLatin1String("</tr>\n"));

    // The list holds non-const pointers, so the const has to go; HtmlTrailer only reads through
    // them.
    auto* used = const_cast<Definitions::DaliCommand*>(definition);
    // ExtendedHtml may have put the definition in the list already, so the first use alone is not
    // enough to keep it from appearing twice. A first use implies a definition, and with it a
    // command, so row.command can be read below.
    if (firstUse && !lists.usedDefinitions.contains(used)) {
        lists.usedDefinitions.append(used);
        const QString iconName = IconFileName(row.command->iconPath);
        if (withImages && !iconName.isEmpty()) {
            // Remembered per definition, because the trailer has only the definition and no longer
            // the command that carried the icon path.
            lists.definitionIcons.insert(definition, iconName);
            AddIcon(lists.iconNames, iconName);
        }
    }
    // Error entries add this icon by name, whether or not a cell of the row shows it.
    if (withImages && dynamic_cast<const DaliErrorEntry*>(entry))
        AddIcon(lists.iconNames, IconsFolder() + QLatin1String("/DaliNo"));
}

// Closes the log table and lists the used definitions, each with the anchor that the links in the
// rows point to. It has to get the same anchors the rows were written with.
QString HtmlTrailer(const QList<Definitions::DaliCommand*>& usedDefinitions, bool withImages,
                    const QHash<const Definitions::DaliCommand*, QString>& definitionIcons,
                    const QHash<const Definitions::DaliCommand*, QString>& anchors)
{
    QString out = QStringLiteral("</table>\n<h1>");
    AppendEscaped(out, Tr("Used command definitions"));
    out.append(QLatin1String("</h1>\n<table valign=\"top\"><tr><th>Index</th><th></th><th colspan=\"2\">Name</th>"
                             "<th>Description</th></tr>\n"));
    for (const Definitions::DaliCommand* definition : usedDefinitions) {
        out.append(QLatin1String("<tr valign=\"top\"><td><a name=\""));
        const auto anchor = anchors.constFind(definition);
        // Stored names are already escaped. A definition that came into the list without a row
        // linking to it has none and gets its pattern name, escaped here.
        if (anchor != anchors.constEnd())
            out.append(anchor.value());
        else
            AppendEscaped(out, PatternAnchorName(*definition));
        out.append(QLatin1String("\"/>"));
        TextAppend::Decimal(out, definition->number);
        out.append(QLatin1String("</td><td>"));
        const QString icon = definitionIcons.value(definition);
        if (withImages && !icon.isEmpty())
            AppendIconImage(out, icon);
        out.append(QLatin1String("</td><td></td>"));
        AppendCell(out, definition->DisplayName());
        AppendCell(out, definition->description);
        out.append(QLatin1String("</tr>\n"));
    }
    out.append(QLatin1String("</table>\n</body></html>\n"));
    return out;
}

namespace {

// Every definition the parser holds, in an order that only the definitions decide: the tables one
// after the other, each by key, with the DAPC records beside their tables.
QVector<const Definitions::DaliCommand*> HeldDefinitions(const DaliParser& parser)
{
    // Holds pointers to the parser's own definitions, so the list is of use only while the parser
    // lives and its tables stay unchanged.
    QVector<const Definitions::DaliCommand*> held;
    const auto addTable = [&held](const Definitions::CommandTable& table) {
        for (const Definitions::DaliCommand& definition : table.commands)
            held.append(&definition);
    };
    // A DAPC record that no file gave stays empty and is no definition.
    const auto addDapc = [&held](const Definitions::DaliCommand& dapc) {
        if (!dapc.address.isEmpty())
            held.append(&dapc);
    };
    // The order matters beyond the listing: DefinitionAnchors gives out numbered names in this
    // order, so another order could swap the anchors of definitions that share a pattern.
    addTable(parser.DaliTable());
    addDapc(parser.DapcCommand(false));
    // Tables are asked for only by the device types the parser lists, since the returned pointer
    // is used without a check.
    for (quint8 deviceType : parser.DeviceTypes())
        addTable(*parser.DeviceTypeTable(deviceType));
    for (int classNumber = 0; classNumber < 16; ++classNumber)
        addTable(parser.EDaliTable(classNumber));
    addDapc(parser.DapcCommand(true));
    for (int nameSpace = 0; nameSpace < 4; ++nameSpace)
        addTable(parser.Dali2Table(nameSpace));
    addTable(parser.DaliFwTable());
    return held;
}

} // namespace

// Gives each held definition a name of its own in two passes. With the pattern names P, P and Q
// and the numbers 5, 5 and 7, the first pass keeps Q, and the second makes P_5 for the first P and
// P_5_2 for the other.
DefinitionAnchors::DefinitionAnchors(const DaliParser& parser)
{
    const QVector<const Definitions::DaliCommand*> held = HeldDefinitions(parser);
    QVector<QString> patternNames;
    patternNames.reserve(held.size());
    QHash<QString, int> uses;
    for (const Definitions::DaliCommand* definition : held) {
        patternNames.append(PatternAnchorName(*definition));
        // Counts how many definitions share a pattern name; operator[] starts a new name at zero.
        ++uses[patternNames.last()];
    }
    names.reserve(held.size());
    // The pattern names that stand alone are taken first, so that no name made below can be one of them.
    QSet<QString> taken;
    for (int i = 0; i < held.size(); ++i) {
        if (uses.value(patternNames.at(i)) == 1) {
            names.insert(held.at(i), patternNames.at(i));
            taken.insert(patternNames.at(i));
        }
    }
    for (int i = 0; i < held.size(); ++i) {
        if (uses.value(patternNames.at(i)) == 1)
            continue;
        // The command number usually tells definitions of one pattern apart and keeps the name
        // tied to the definition instead of to its position.
        const QString numbered = patternNames.at(i) + QLatin1Char('_') + QString::number(held.at(i)->number);
        QString name = numbered;
        // Reached when the numbered name is taken as well; the counter starts at 2 and rises until
        // a name is free.
        for (int count = 2; taken.contains(name); ++count)
            name = numbered + QLatin1Char('_') + QString::number(count);
        names.insert(held.at(i), name);
        taken.insert(name);
    }
}

QString DefinitionAnchors::Name(const Definitions::DaliCommand* definition) const
{
    // Looks the definition up by its address, not its content, so a copy of a held definition is
    // not found and gives an empty string.
    return names.value(definition);
}

// Builds a name from address, command and group text alone, so several definitions can share it;
// DefinitionAnchors exists to separate them. A definition without a group ends in an underscore.
QString PatternAnchorName(const Definitions::DaliCommand& definition)
{
    const QString groupText = definition.group ? definition.group->classOrInstance : QString();
    // All three parts go in with one arg call, so a percent sign within a part is not taken for a
    // placeholder.
    return QStringLiteral("Def_%1_%2_%3").arg(definition.address, definition.command, groupText);
}

QString DefinitionAnchorName(const Definitions::DaliCommand* definition, const DaliParser* parser)
{
    if (!definition)
        return QString();
    // Builds the anchors of the whole parser for a single name. That suits a single lookup; for
    // many, keep one DefinitionAnchors, as AppendHtmlRow does. The name is returned unescaped.
    const QString name = parser ? DefinitionAnchors(*parser).Name(definition) : QString();
    return name.isEmpty() ? PatternAnchorName(*definition) : name;
}

} // namespace DaliLogExport
