/*
 * Turns the parser's definition tables into the rows of a list: which definitions appear, and the
 * label, icon and filter match of each. ListedDefinitions collects pointers, and the other
 * functions take one definition at a time and keep no state. Label and icon are chosen by the same
 * order of tests: eDALI first, then a device type of the definition's group, then the remaining
 * standards.
 */
#include "tools/DefinitionListRows.h"

#include "telegram/DaliParser.h"
#include "tools/SendCommandFrame.h"

using namespace Definitions;

namespace {

void AppendTable(QList<const DaliCommand*>& list, const CommandTable& table)
{
    // The list points at the table's own elements, so it is valid only as long as the parser keeps
    // these tables unchanged.
    for (const DaliCommand& definition : table.commands)
        list.append(&definition);
}

} // namespace

QList<const DaliCommand*> ListedDefinitions(const DaliParser& parser)
{
    QList<const DaliCommand*> list;
    list.append(&parser.DapcCommand(false));
    AppendTable(list, parser.DaliTable());
    // The counter is an int because a quint8 would wrap from 255 to 0 and the loop would never
    // end. Device types without a table give null and add no rows.
    for (int deviceType = 0; deviceType <= 255; ++deviceType) {
        if (const CommandTable* table = parser.DeviceTypeTable(quint8(deviceType)))
            AppendTable(list, *table);
    }
    for (int classNumber = 0; classNumber < 16; ++classNumber)
        AppendTable(list, parser.EDaliTable(classNumber));
    for (int nameSpace = 0; nameSpace < 3; ++nameSpace)
        AppendTable(list, parser.Dali2Table(nameSpace));
    AppendTable(list, parser.DaliFwTable());
    return list;
}

QVariant DefinitionRowLabel(const DaliCommand& definition)
{
    const int command = DecimalTextValue(definition.command);
    if (definition.standard == Standard::EDali) {
        const QString classText = definition.group ? definition.group->classOrInstance : QString();
        const QString name = QStringLiteral("E%1").arg(definition.number);
        // Number 300 becomes "C1:E300" for class text "1", but plain "E300" for "all".
        return classText == QLatin1String("all") ? name : QStringLiteral("C%1:%2").arg(classText, name);
    }
    // Tested before the standards below, so a group with a device type decides the label: type 6
    // and number 224 give "DT6:224".
    if (definition.group && definition.group->deviceType >= 0)
        return QStringLiteral("DT%1:%2").arg(definition.group->deviceType).arg(definition.number);
    if (definition.standard == Standard::Dali103) {
        const QString& instance = definition.instance;
        if (instance == QLatin1String("254"))
            return QStringLiteral("D%1").arg(command);
        // Instance type 0 is left out of the label: command 5 reads "I5" for type 0 and "I3:5" for
        // type 3.
        if (instance == QLatin1String("instance"))
            return definition.instanceType == 0 ? QStringLiteral("I%1").arg(command)
                                                : QStringLiteral("I%1:%2").arg(definition.instanceType).arg(command);
        if (instance == QLatin1String("feature") || instance == QLatin1String("249"))
            return QStringLiteral("F%1").arg(command);
        if (definition.number != 0)
            return QString::number(definition.number);
        // Address 197 and instance 5 give "2:5", since (197 - 193) / 2 is 2. A negative instance
        // value is shown as 0.
        const int instanceNumber = DecimalTextValue(instance);
        return QStringLiteral("%1:%2")
            .arg((DecimalTextValue(definition.address) - 193) / 2)
            .arg(instanceNumber >= 0 ? instanceNumber : 0);
    }
    if (definition.standard == Standard::Dali105)
        return QStringLiteral("FW%1").arg(definition.op2);
    return definition.number;
}

const QPixmap& DefinitionRowIcon(const DaliParser& parser, const DaliCommand& definition)
{
    if (definition.standard == Standard::EDali) {
        const QString classText = definition.group ? definition.group->classOrInstance : QString();
        bool ok = false;
        const int classNumber = classText.toInt(&ok, 10);
        // A class text that is no number, such as "all", or a missing group takes the icon of
        // class 15.
        return parser.EDaliCommandIcon(definition.number, ok ? classNumber : 15);
    }
    if (definition.group && definition.group->deviceType >= 0)
        return parser.DeviceTypeCommandIcon(definition.number, definition.group->deviceType);
    if (definition.standard == Standard::Dali103 || definition.standard == Standard::Dali105)
        return parser.CommandIcon(&definition);
    return parser.DaliCommandIcon(definition.number);
}

bool DefinitionMatchesFilter(const DaliCommand& definition, const QString& filterText)
{
    if (filterText.isEmpty())
        return true;
    if (definition.DisplayName(false).contains(filterText, Qt::CaseInsensitive) ||
        definition.DisplayName(true).contains(filterText, Qt::CaseInsensitive))
        return true;
    // A text that found no name can still match as a whole number: "5" matches number 5 but not
    // 50. Text that is not a decimal int fails here.
    bool ok = false;
    const int number = filterText.toInt(&ok, 10);
    return ok && (definition.number == number || DecimalTextValue(definition.command) == number);
}

QString StandardIconName(int standard)
{
    switch (standard) {
    case Standard::Dali:
        return QStringLiteral(":/Entries/Dali");
    case Standard::EDali:
        return QStringLiteral(":/Entries/eD");
    case Standard::Dali103:
        return QStringLiteral(":/Entries/Dali103");
    case Standard::Dali105:
        return QStringLiteral(":/Entries/Dali105");
    default:
        return QString();
    }
}
