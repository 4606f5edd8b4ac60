/*
 * Implements one node of the rule tree: its own test of a log entry, the texts and icons that show
 * it in a table, the limits on which kinds may nest, and the destruction of whole trees. A test
 * hands the entry to the node's conditions and then applies the inversion; the children are not
 * asked here. ColumnText and ColumnPixmap map a column number to the text and icon methods, which
 * read the current fields on each call. The child methods change only the list of pointers, so the
 * caller keeps the parent pointers in step and decides when a node is destroyed.
 */
#include "log/DaliRule.h"

#include "telegram/IconProvider.h"

#include <QObject>
#include <QSet>

namespace {

const QPixmap& NullPixmap()
{
    // The icon methods return references, so the empty pixmap has to outlive the call; one static
    // instance serves them all.
    static const QPixmap none;
    return none;
}

const QPixmap& Icon(const char* name)
{
    return IconProvider::Instance().Pixmap(QLatin1String(name));
}

} // namespace

DaliRule::DaliRule(DaliRule* parentRule) : parent(parentRule) {}

// The children are plain pointers and survive their parent; DestroyTrees is the way to delete a
// node together with what lies below it.
DaliRule::~DaliRule() = default;

// The comparison is an exclusive or: conditions that fail on an inverted node give false != true,
// which is a match. The conditions answer false for a null entry, so an inverted node turns that
// into a match as well.
bool DaliRule::Matches(const DaliCommandEntry* entry) const
{
    return conditions.Matches(entry) != inverted;
}

// For entries that are not commands. Conditions that test the frame fail here before the inversion
// is applied, so an inverted rule with such a condition matches these entries.
bool DaliRule::MatchesText(const DaliLogEntry* entry) const
{
    return conditions.MatchesText(entry, false) != inverted;
}

// Picks the command test when there is a command and the text test otherwise, with the same result
// as Matches or MatchesText. The texts must belong to this very entry, since they are searched in
// place of its own.
bool DaliRule::OwnTest(const DaliCommandEntry* command, const DaliLogEntry* entry,
                       DaliRuleConditions::EntryTexts* texts) const
{
    if (command)
        return conditions.Matches(command, texts) != inverted;
    return conditions.MatchesText(entry, false, texts) != inverted;
}

QString DaliRule::FilterText() const
{
    return conditions.text;
}

// A negative number means any number of that type: a group of -1 reads "Any group", a group of 5
// "Group 5". The broadcast forms have no number to show.
QString DaliRule::AddressText() const
{
    using AT = DaliRuleConditions::AddressType;
    const int value = conditions.address;
    switch (conditions.addressType) {
    case AT::ShortAddress:
        return value < 0 ? QObject::tr("Any SA") : QObject::tr("SA %1").arg(value);
    case AT::Group:
        return value < 0 ? QObject::tr("Any group") : QObject::tr("Group %1").arg(value);
    case AT::Broadcast:
        return QObject::tr("Broadcast");
    case AT::BroadcastUnaddressed:
        return QObject::tr("Unaddressed");
    case AT::Special:
        return value < 0 ? QObject::tr("Any special") : QObject::tr("Special %1").arg(value);
    default:
        return QString();
    }
}

QString DaliRule::CommandTypeText() const
{
    using CT = DaliRuleConditions::CommandType;
    switch (conditions.commandType) {
    case CT::Command:
        return QObject::tr("Command");
    case CT::CommandGroup:
        return QObject::tr("Command group");
    case CT::Special:
        return QObject::tr("Special");
    case CT::Query:
        return QObject::tr("Query");
    case CT::Configuration:
        return QObject::tr("Configuration");
    case CT::Event:
        return QObject::tr("Event");
    case CT::BackwardFrame:
        return QObject::tr("Backward frame");
    default:
        return QString();
    }
}

// Joins the instance and the feature condition into one text. Type Instance with number 3 and the
// feature type Feature gives "Instance 3 (Feature)"; without an instance type the feature text
// stands alone.
QString DaliRule::InstanceText() const
{
    using IT = DaliRuleConditions::InstanceAddressType;
    const int featureType = conditions.featureType;
    const QString& featureText = DaliRuleConditions::InstanceFeatureTypeText(featureType);
    if (conditions.instanceType == IT::Any)
        return featureType == DaliRuleConditions::InstanceFeatureType::Any ? QString() : featureText;

    const QString& kindText = DaliRuleConditions::InstanceAddressTypeText(conditions.instanceType);
    QString base;
    if (conditions.instanceType == IT::Device || conditions.instanceType == IT::Broadcast)
        base = kindText;
    else if (conditions.instance < 0)
        base = QObject::tr("Any %1").arg(kindText);
    else
        base = QObject::tr("%2 %1").arg(QString::number(conditions.instance), kindText);

    if (featureType != DaliRuleConditions::InstanceFeatureType::Any)
        return QObject::tr("%1 (%2)").arg(base, featureText);
    return base;
}

QString DaliRule::LinesText() const
{
    return conditions.LinesText();
}

QString DaliRule::ActionText() const
{
    switch (action) {
    case MarkEntry:
        return QObject::tr("Mark %1").arg(markColor.Name());
    case Filter:
        return QObject::tr("Filter entry");
    default:
        return QString();
    }
}

const QPixmap& DaliRule::TextIcon() const
{
    return NullPixmap();
}

const QPixmap& DaliRule::AddressIcon() const
{
    if (conditions.addressType == DaliRuleConditions::AddressType::Any)
        return NullPixmap();
    return DaliRuleConditions::AddressTypeIcon(conditions.addressType);
}

const QPixmap& DaliRule::CommandTypeIcon() const
{
    if (conditions.commandType == DaliRuleConditions::CommandType::Any)
        return NullPixmap();
    return DaliRuleConditions::CommandTypeIcon(conditions.commandType);
}

const QPixmap& DaliRule::InstanceIcon() const
{
    if (conditions.instanceType == DaliRuleConditions::InstanceAddressType::Any)
        return NullPixmap();
    return DaliRuleConditions::InstanceAddressTypeIcon(conditions.instanceType);
}

const QPixmap& DaliRule::ActionIcon() const
{
    switch (action) {
    case MarkEntry:
        return markColor.IconPixmap();
    case Filter:
        return Icon(":/Icons/Filter");
    default:
        return NullPixmap();
    }
}

const QPixmap& DaliRule::KindIcon() const
{
    switch (kind) {
    case Default:
        return Icon(":/Rules/Default");
    case Container:
        return Icon(":/Rules/Container");
    case And:
        return Icon(":/Rules/And");
    case Or:
        return Icon(":/Rules/Or");
    default:
        return NullPixmap();
    }
}

const QPixmap& DaliRule::StandardsIcon() const
{
    using S = DaliRuleConditions::Standard;
    const int mask = conditions.standards;
    if (!mask)
        return NullPixmap();
    QStringList names;
    if (mask & S::Dali)
        names.append(QStringLiteral(":/Entries/Dali"));
    if (mask & S::EDali)
        names.append(QStringLiteral(":/Entries/eD"));
    if (mask & S::Dali103)
        names.append(QStringLiteral(":/Entries/Dali103"));
    // The mask can be set and still yield no name, because the bits for DALI-FW and backward
    // frames have no icon in this column.
    if (names.isEmpty())
        return NullPixmap();
    return IconProvider::Instance().CompositePixmap(names.join(QLatin1Char(';')), true);
}

// Decides the nesting for AppendChild and InsertChild: a container takes any kind, an And or Or
// node anything but a container, and a simple rule stays a leaf.
bool DaliRule::CanContain(int childKind) const
{
    switch (kind) {
    case Container:
        return true;
    case And:
    case Or:
        return childKind != Container;
    default:
        return false;
    }
}

// A null child or a kind that may not be nested here is ignored without notice, so a caller that
// must know asks CanContain first. The child's parent pointer is not touched.
void DaliRule::AppendChild(DaliRule* child)
{
    if (child && CanContain(child->kind))
        children.append(child);
}

void DaliRule::InsertChild(int index, DaliRule* child)
{
    // The index is clamped, not refused: with three children, 9 appends and -1 inserts at the
    // front.
    if (child && CanContain(child->kind))
        children.insert(qBound(0, index, children.size()), child);
}

void DaliRule::MoveChild(int from, int to)
{
    if (from >= 0 && from < children.size() && to >= 0 && to < children.size())
        children.move(from, to);
}

// Only unlinks the child, which stays alive with its parent pointer unchanged; a bad index does
// nothing.
void DaliRule::RemoveChildAt(int index)
{
    if (index >= 0 && index < children.size())
        children.removeAt(index);
}

// A new kind has to fit in both directions: the parent must accept it, and the node must be able
// to keep the children it already has. Turning an Or node that holds children into a simple rule
// is refused, as a simple rule has none.
bool DaliRule::CanChangeKind(int newKind) const
{
    if (parent) {
        if (parent->kind == And || parent->kind == Or) {
            if (newKind == Container)
                return false;
        } else if (parent->kind != Container) {
            return false;
        }
    }
    switch (newKind) {
    case Default:
        return children.isEmpty();
    case And:
    case Or:
        for (const DaliRule* child : children) {
            if (child->kind == Container)
                return false;
        }
        return true;
    case Container:
        return true;
    default:
        return false;
    }
}

// True only for a node that is active itself but has an inactive ancestor. The walk goes up while
// the parents are active: an active leaf in an active group inside an inactive container gives
// true at the second step, and reaching the root gives false.
bool DaliRule::IsDisabledByAncestor() const
{
    if (!active || !parent)
        return false;
    if (!parent->active)
        return true;
    return parent->IsDisabledByAncestor();
}

QString DaliRule::ColumnText(int column) const
{
    switch (column) {
    case 2:
        return inverted ? QObject::tr("Inverted") : QString();
    case 4:
        return FilterText();
    case 5:
        return AddressText();
    case 6:
        return CommandTypeText();
    case 7:
        return InstanceText();
    case 8:
        return LinesText();
    case 9:
        return ActionText();
    default:
        return QString();
    }
}

const QPixmap& DaliRule::ColumnPixmap(int column) const
{
    switch (column) {
    case 0:
        return KindIcon();
    case 1:
        if (!active)
            return NullPixmap();
        return IsDisabledByAncestor() ? Icon(":/Rules/ActiveDisabled") : Icon(":/Rules/Active");
    case 2:
        return inverted ? Icon(":/Rules/Inverted") : NullPixmap();
    case 3:
        return StandardsIcon();
    case 4:
        return conditions.isRegularExpression ? Icon(":/Icons/Regex") : TextIcon();
    case 5:
        return AddressIcon();
    case 6:
        return CommandTypeIcon();
    case 7:
        return InstanceIcon();
    case 9:
        return ActionIcon();
    default:
        return NullPixmap();
    }
}

// Collects every reachable node first and deletes afterwards, since a node's child list cannot be
// read once it is gone. The explicit work list keeps deep trees off the call stack.
void DaliRule::DestroyTrees(const QList<DaliRule*>& rules)
{
    QSet<DaliRule*> nodes;
    QList<DaliRule*> pending = rules;
    while (!pending.isEmpty()) {
        DaliRule* node = pending.takeLast();
        // Skipping known nodes lets the input name both a parent and its child, and also ends the
        // walk should the links form a loop.
        if (!node || nodes.contains(node))
            continue;
        nodes.insert(node);
        pending.append(node->children);
    }
    qDeleteAll(nodes);
}
