#include "log/DaliLogExport.h"

#include "bus/DaliBitTimings.h"
#include "bus/ProviderSpecificData.h"
#include "log/DaliItemModel.h"
#include "log/ExportOptions.h"
#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliCommandEntryText.h"
#include "telegram/DaliErrorEntry.h"
#include "telegram/DaliSettlingTimeClass.h"
#include "telegram/DefinitionTypes.h"
#include "telegram/HexText.h"

#include <QCoreApplication>
#include <QDateTime>

namespace DaliLogExport {

namespace {

const char* const ProductName = "Tarvex";
const QLatin1String EntryIcons(":/Entries/");

QString Tr(const char* text)
{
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

// Milliseconds with exactly three decimals.
QString Milliseconds(double microseconds)
{
    return QString::number(microseconds / 1000.0, 'f', 3);
}

QString Escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

void AppendCell(QString& out, const QString& html)
{
    out.append(QLatin1String("<td>"));
    out.append(html);
    out.append(QLatin1String("</td>"));
}

void AppendCsvField(QString& out, const QString& text)
{
    out.append(QLatin1Char(';'));
    out.append(QuoteCsvField(text));
}

QString SettlingCellText(const Row& row)
{
    return QStringLiteral("%1 (%2)").arg(DaliItemModel::PriorityShortText(ClassifySettlingTime(row.settling)),
                                         DaliItemModel::SettlingText(int(row.settling)));
}

} // namespace

QString Title()
{
    static const QString title = Tr("%ApplicationName% log").replace(QLatin1String("%ApplicationName%"),
                                                                     QLatin1String(ProductName));
    return title;
}

QString IconsFolder()
{
    return QStringLiteral("%1-Icons").arg(QLatin1String(ProductName));
}

QString IconFileName(const QString& resourcePath)
{
    if (!resourcePath.startsWith(EntryIcons) || resourcePath.size() == EntryIcons.size())
        return QString();
    return IconsFolder() + QLatin1Char('/') + resourcePath.midRef(EntryIcons.size());
}

QString IconResource(const QString& iconName)
{
    const QString prefix = IconsFolder() + QLatin1Char('/');
    return iconName.startsWith(prefix) ? EntryIcons + iconName.midRef(prefix.size()) : QString();
}

QString TimeText(const DaliLogEntry* entry, bool compact)
{
    const QString text = entry->CompactColumnText(DaliEntryColumn::Timestamp, compact);
    return text.isEmpty() && entry->IsCommand() ? DaliLogEntry::TimeText(entry->timestamp) : text;
}

QString TextHeader(const QDateTime& now)
{
    return QStringLiteral("------ %1 [%2] ------\n").arg(Title(), now.toString(Qt::TextDate));
}

void AppendTextRow(QString& out, const Row& row, const ExportOptions& options, int indexWidth)
{
    const DaliLogEntry* entry = row.entry;
    const QString index = QString::number(row.index);
    if (index.size() < indexWidth)
        out.append(QString(indexWidth - index.size(), QLatin1Char(' ')));
    out.append(index);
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
    if (options.IsTimestampFormat(ExportOptions::Timestamp)) {
        AppendPadded(out, TimeText(entry, true), 12);
    } else if (options.IsTimestampFormat(ExportOptions::SettlingTime)) {
        QString settling;
        if (row.settling != 0) {
            settling = DaliItemModel::PriorityShortText(ClassifySettlingTime(row.settling));
            settling.append(QLatin1String(" ("));
            AppendPadded(settling, DaliItemModel::SettlingText(int(row.settling)), 14);
            settling.append(QLatin1Char(')'));
        }
        AppendPadded(out, settling, 20);
    } else {
        AppendPadded(out, row.delta != 0 ? DaliItemModel::DeltaText(row.delta) : QString(), 12);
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
    for (const char* title : {"Entry", "Address", "Instance", "Name", "Additional data", "Timestamp", "Priority",
                              "Settling time", "Delta time"})
        AppendCsvField(header, Tr(title));
    if (options.HasColumn(ExportOptions::Line))
        AppendCsvField(header, Tr("Line"));
    if (options.HasColumn(ExportOptions::Extended))
        AppendCsvField(header, Tr("Extended"));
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
    out.append(QLatin1Char(';'));
    if (row.settling != 0)
        TextAppend::Decimal(out, ClassifySettlingTime(row.settling));
    out.append(QLatin1Char(';'));
    if (row.settling != 0)
        out.append(Milliseconds(double(row.settling)));
    out.append(QLatin1Char(';'));
    if (row.delta != 0)
        out.append(Milliseconds(double(row.delta)));
    if (options.HasColumn(ExportOptions::Line))
        AppendCsvField(out, entry->ColumnText(DaliEntryColumn::Line));
    if (options.HasColumn(ExportOptions::Extended))
        AppendCsvField(out, row.data ? entry->CompactColumnText(DaliEntryColumn::Extended, true) : QString());
    if (options.HasColumn(ExportOptions::BitTimings) && row.data) {
        DaliBitTimings timings;
        row.data->GetBitTimings(&timings);
        out.append(QLatin1Char(';'));
        TextAppend::Decimal(out, timings.timings.size());
        for (const quint16 timing : timings.timings) {
            out.append(QLatin1Char(';'));
            TextAppend::Decimal(out, timing);
        }
        for (const QChar bit : DaliCommandEntryText::BinaryText(*row.command)) {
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
    const QString heading = Escaped(QStringLiteral("%1 - [%2]").arg(Title(), now.toString(Qt::TextDate)));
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
    const QLatin1String open(withImages ? "<th colspan=\"2\">" : "<th>");
    for (const char* title : {"Entry", "Address", "Instance", "Name", "Additional data"}) {
        header.append(open);
        header.append(Escaped(Tr(title)));
        header.append(QLatin1String("</th>"));
    }
    const char* time = options.IsTimestampFormat(ExportOptions::Timestamp)
        ? "Timestamp"
        : options.IsTimestampFormat(ExportOptions::DeltaTime) ? "Delta time" : "Settling time";
    header.append(QStringLiteral("<th>%1</th>").arg(Escaped(Tr(time))));
    if (options.HasColumn(ExportOptions::Line))
        header.append(QStringLiteral("<th>%1</th>").arg(Escaped(Tr("Line"))));
    if (options.HasColumn(ExportOptions::Extended))
        header.append(QStringLiteral("<th>%1</th>").arg(Escaped(Tr("Extended"))));
    header.append(QLatin1String("</tr>\n"));
    return header;
}

namespace {

void AddIcon(QStringList& iconNames, const QString& name)
{
    if (!name.isEmpty() && !iconNames.contains(name))
        iconNames.append(name);
}

// The icon cell in front of a text cell of the image export.
void AppendIconCell(QString& out, const DaliLogEntry* entry, int column, QStringList& iconNames)
{
    const QString name = IconFileName(entry->ColumnIconPath(column));
    out.append(QLatin1String("<td>"));
    if (!name.isEmpty()) {
        AddIcon(iconNames, name);
        out.append(QLatin1String("<img width=\"16\" height=\"16\" src=\""));
        out.append(Escaped(name));
        out.append(QLatin1String(".png\" />"));
    }
    out.append(QLatin1String("</td>"));
}

void AppendTimeCell(QString& out, const Row& row, const ExportOptions& options, bool compact)
{
    const DaliLogEntry* entry = row.entry;
    if (options.IsTimestampFormat(ExportOptions::Timestamp)) {
        AppendCell(out, Escaped(TimeText(entry, compact)));
        return;
    }
    const bool settling = options.IsTimestampFormat(ExportOptions::SettlingTime);
    if ((settling && row.settling == 0) || (!settling && row.delta == 0)) {
        out.append(QLatin1String("<td></td>"));
        return;
    }
    const QString time = Escaped(TimeText(entry, false));
    out.append(QLatin1String("<td class=\"CellWithTooltip\">"));
    if (settling) {
        out.append(Escaped(SettlingCellText(row)));
        out.append(QLatin1String("<span>"));
        out.append(DaliItemModel::TimestampToolTip(time, int(row.settling), row.delta, true, false));
    } else {
        out.append(Escaped(DaliItemModel::DeltaText(row.delta)));
        out.append(QLatin1String("<span>"));
        out.append(DaliItemModel::TimestampToolTip(time, int(row.settling), row.delta, false, row.command));
    }
    out.append(QLatin1String("</span></td>"));
}

} // namespace

void AppendHtmlRow(QString& out, const Row& row, const ExportOptions& options, bool withImages, HtmlLists& lists)
{
    const DaliLogEntry* entry = row.entry;
    const bool compact = !withImages;
    const Definitions::DaliCommand* definition = row.command ? row.command->definition : nullptr;
    const auto icon = [&](int column) {
        if (withImages)
            AppendIconCell(out, entry, column, lists.iconNames);
    };

    out.append(QLatin1String("<tr>"));
    AppendCell(out, QString::number(row.index));
    icon(DaliEntryColumn::Entry);
    AppendCell(out, Escaped(entry->ColumnText(DaliEntryColumn::Entry)));
    icon(DaliEntryColumn::Address);
    AppendCell(out, Escaped(entry->CompactColumnText(DaliEntryColumn::Address, compact)));
    icon(DaliEntryColumn::Instance);
    AppendCell(out, Escaped(entry->CompactColumnText(DaliEntryColumn::Instance, compact)));
    icon(DaliEntryColumn::Name);
    QString name = Escaped(entry->CompactColumnText(DaliEntryColumn::Name, compact));
    if (definition)
        name = QStringLiteral("<a href=\"#") + Escaped(DefinitionAnchorName(definition)) + QStringLiteral("\">")
            + name + QStringLiteral("</a>");
    AppendCell(out, name);
    icon(DaliEntryColumn::AdditionalData);
    AppendCell(out, Escaped(entry->CompactColumnText(DaliEntryColumn::AdditionalData, compact)));
    AppendTimeCell(out, row, options, compact);
    if (options.HasColumn(ExportOptions::Line))
        AppendCell(out, Escaped(entry->ColumnText(DaliEntryColumn::Line)));
    if (options.HasColumn(ExportOptions::Extended)) {
        QString extended;
        if (row.data) {
            extended = Escaped(entry->CompactColumnText(DaliEntryColumn::Extended, true));
            // Data with HTML of its own (a table of signal levels) shows it below its text.
            QString html = QStringLiteral("%1");
            if (row.data->ExtendedHtml(html, row.command, withImages ? 3 : 2, lists.usedDefinitions, lists.iconNames))
                extended.append(html);
        }
        AppendCell(out, extended);
    }
    out.append(QLatin1String("</tr>\n"));

    if (definition) {
        auto* used = const_cast<Definitions::DaliCommand*>(definition);
        if (!lists.usedDefinitions.contains(used)) {
            lists.usedDefinitions.append(used);
            const QString iconName = IconFileName(row.command->iconPath);
            if (withImages && !iconName.isEmpty()) {
                lists.definitionIcons.insert(definition, iconName);
                AddIcon(lists.iconNames, iconName);
            }
        }
    }
    if (withImages && dynamic_cast<const DaliErrorEntry*>(entry))
        AddIcon(lists.iconNames, IconsFolder() + QLatin1String("/DaliNo"));
}

QString HtmlTrailer(const QList<Definitions::DaliCommand*>& usedDefinitions, bool withImages,
                    const QHash<const Definitions::DaliCommand*, QString>& definitionIcons)
{
    QString out = QStringLiteral("</table>\n<h1>");
    out.append(Escaped(Tr("Used command definitions")));
    out.append(QLatin1String("</h1>\n<table valign=\"top\"><tr><th>Index</th><th></th><th colspan=\"2\">Name</th>"
                             "<th>Description</th></tr>\n"));
    for (const Definitions::DaliCommand* definition : usedDefinitions) {
        out.append(QLatin1String("<tr valign=\"top\"><td><a name=\""));
        out.append(Escaped(DefinitionAnchorName(definition)));
        out.append(QLatin1String("\"/>"));
        TextAppend::Decimal(out, definition->number);
        out.append(QLatin1String("</td><td>"));
        const QString icon = definitionIcons.value(definition);
        if (withImages && !icon.isEmpty()) {
            out.append(QLatin1String("<img width=\"16\" height=\"16\" src=\""));
            out.append(Escaped(icon));
            out.append(QLatin1String(".png\" />"));
        }
        out.append(QLatin1String("</td><td></td>"));
        AppendCell(out, Escaped(definition->DisplayName()));
        AppendCell(out, Escaped(definition->description));
        out.append(QLatin1String("</tr>\n"));
    }
    out.append(QLatin1String("</table>\n</body></html>\n"));
    return out;
}

QString DefinitionAnchorName(const Definitions::DaliCommand* definition)
{
    if (!definition)
        return QString();
    const QString groupText = definition->group ? definition->group->classOrInstance : QString();
    return QStringLiteral("Def_%1_%2_%3").arg(definition->address, definition->command, groupText);
}

} // namespace DaliLogExport
