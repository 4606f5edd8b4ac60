/*
 * Shows a tree of rules to Qt's views, edits it, keeps it in a file and answers how log entries
 * are coloured and filtered. The root is hidden and stands behind the invalid index; a separate
 * find rule lives beside the tree. A change of rows is announced, made, counted by Changed and
 * only then ended, so that a view reacting to the end gets a snapshot of the new rules. Evaluation
 * asks such a snapshot, which is rebuilt once the generation has moved.
 */
#include "log/DaliRuleItemModel.h"

#include "log/DaliRuleDataStream.h"

#include <QBrush>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPalette>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString& RulesFileName()
{
    static const QString name = QStringLiteral("rules.rules");
    return name;
}

} // namespace

DaliRuleItemModel::DaliRuleItemModel(QObject* parent)
    : QAbstractItemModel(parent), m_root(new DaliRule), m_findRule(new DaliRule)
{
    m_root->kind = DaliRule::Container;
    m_root->name = tr("Root");
    m_findRule->name = tr("Find highlighting rule");
}

DaliRuleItemModel::~DaliRuleItemModel()
{
    DaliRule::DestroyTrees(m_retired + QList<DaliRule*>{m_root, m_findRule});
}

// Keeps a removed node allocated until the destructor, because a QModelIndex or the parent pointer
// of another node may still point to it, and InTree follows such pointers. Null is ignored.
void DaliRuleItemModel::Retire(DaliRule* rule)
{
    if (rule)
        m_retired.append(rule);
}

DaliRule* DaliRuleItemModel::RuleFromIndex(const QModelIndex& index) const
{
    if (!index.isValid())
        return m_root;
    return static_cast<DaliRule*>(index.internalPointer());
}

// Gives -1 for null, for the root and for a removed node, which is missing from the list of the
// parent it still points to.
int DaliRuleItemModel::RowOf(const DaliRule* rule) const
{
    if (!rule || !rule->parent)
        return -1;
    return rule->parent->children.indexOf(const_cast<DaliRule*>(rule));
}

// Builds the index from the top down by recursion over the parents. An invalid result is
// ambiguous, as it stands both for the root and for a node outside the tree; code that announces
// rows therefore asks InTree first.
QModelIndex DaliRuleItemModel::IndexOfRule(DaliRule* rule) const
{
    if (!rule || rule == m_root)
        return QModelIndex();
    const int row = RowOf(rule);
    if (row < 0)
        return QModelIndex();
    const QModelIndex parentIndex = IndexOfRule(rule->parent);
    // A node below a rule that has left the tree has no index.
    if (rule->parent != m_root && !parentIndex.isValid())
        return QModelIndex();
    return index(row, 0, parentIndex);
}

// Climbs from the node to the root and checks at each step that the parent still lists it. The
// root itself is in the tree; null and the find rule are not.
bool DaliRuleItemModel::InTree(const DaliRule* rule) const
{
    for (; rule != m_root; rule = rule->parent) {
        // A removed node keeps its parent pointer but is no longer in the parent's list.
        if (!rule || !rule->parent || !rule->parent->children.contains(const_cast<DaliRule*>(rule)))
            return false;
    }
    return true;
}

DaliRule* DaliRuleItemModel::AddRule(DaliRule* parentRule)
{
    DaliRule* target = parentRule ? parentRule : m_root;
    if (!target->CanContain(DaliRule::Default))
        return nullptr;
    const int row = target->children.size();
    // A rule below the find rule or a removed node is added without signals: the invalid index of
    // such a parent would tell the views that a top level row had appeared.
    const bool shown = InTree(target);
    if (shown)
        beginInsertRows(IndexOfRule(target), row, row);
    auto* rule = new DaliRule(target);
    target->AppendChild(rule);
    Changed();
    if (shown)
        endInsertRows();
    return rule;
}

void DaliRuleItemModel::RemoveRule(DaliRule* rule)
{
    const int row = RowOf(rule);
    if (row < 0)
        return;
    const bool shown = InTree(rule->parent);
    if (shown)
        beginRemoveRows(IndexOfRule(rule->parent), row, row);
    rule->parent->RemoveChildAt(row);
    Changed();
    if (shown)
        endRemoveRows();
    Retire(rule);
}

void DaliRuleItemModel::MoveUp(DaliRule* rule)
{
    const int row = RowOf(rule);
    if (row < 1)
        return;
    const bool shown = InTree(rule->parent);
    const QModelIndex parentIndex = IndexOfRule(rule->parent);
    if (shown)
        beginMoveRows(parentIndex, row, row, parentIndex, row - 1);
    rule->parent->MoveChild(row, row - 1);
    Changed();
    if (shown)
        endMoveRows();
}

void DaliRuleItemModel::MoveDown(DaliRule* rule)
{
    const int row = RowOf(rule);
    if (row < 0 || row >= rule->parent->children.size() - 1)
        return;
    const bool shown = InTree(rule->parent);
    const QModelIndex parentIndex = IndexOfRule(rule->parent);
    // Qt counts the target before the move, so row 1 going down to row 2 is announced with 3, the
    // row it will stand in front of. With row + 1 the target would be its present place, which
    // beginMoveRows refuses. MoveChild is given the final row, 2.
    if (shown)
        beginMoveRows(parentIndex, row, row, parentIndex, row + 2);
    rule->parent->MoveChild(row, row + 1);
    Changed();
    if (shown)
        endMoveRows();
}

bool DaliRuleItemModel::CanMoveUp(DaliRule* rule) const
{
    return RowOf(rule) >= 1;
}

bool DaliRuleItemModel::CanMoveDown(DaliRule* rule) const
{
    const int row = RowOf(rule);
    return row >= 0 && row < rule->parent->children.size() - 1;
}

// To be called after the fields of a rule were edited. The generation moves for the find rule too,
// which has no row; the views are told only about a rule that is in the tree.
void DaliRuleItemModel::UpdateRule(DaliRule* rule)
{
    if (!rule)
        return;
    Changed();
    const int row = RowOf(rule);
    if (row < 0 || !InTree(rule->parent))
        return;
    const QModelIndex parentIndex = IndexOfRule(rule->parent);
    emit dataChanged(index(row, 0, parentIndex), index(row, ColumnCount - 1, parentIndex));
}

void DaliRuleItemModel::setActive(bool on)
{
    m_root->active = on;
    Changed();
    emit activeChanged(on);
}

// ---- Rules file -------------------------------------------------------------------------------------

QString DaliRuleItemModel::RulesFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(RulesFileName());
}

bool DaliRuleItemModel::LoadRules()
{
    // locate gives an empty path when there is no rules file, which ImportRules takes as success,
    // so a first start does not count as an unreadable file. It may also find a file outside the
    // writable folder that SaveRules uses.
    const QString path = QStandardPaths::locate(QStandardPaths::AppDataLocation, RulesFileName());
    const bool loaded = ImportRules(path, nullptr);
    // A file that is there but cannot be read (damaged, or from a newer program) must survive the next
    // save, which would otherwise replace it with the empty tree.
    m_storedRulesUnreadable = !loaded;
    return loaded;
}

bool DaliRuleItemModel::SaveRules()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!QDir(folder).mkpath(QStringLiteral(".")))
        return false;
    const QString path = QDir(folder).filePath(RulesFileName());
    if (m_storedRulesUnreadable) {
        // Nothing new to keep: leave the unreadable file as it is.
        if (m_root->children.isEmpty())
            return true;
        // The user has built rules since: keep the unreadable file beside the new one.
        QString keep = path + QStringLiteral(".unreadable");
        for (int n = 1; QFile::exists(keep); ++n)
            keep = path + QStringLiteral(".unreadable.%1").arg(n);
        // If the rename fails, nothing is written and the flag stays set, so the next save tries
        // again.
        if (QFile::exists(path) && !QFile::rename(path, keep))
            return false;
        m_storedRulesUnreadable = false;
    }
    return ExportRules(path, m_root);
}

bool DaliRuleItemModel::ExportRules(const QString& path, DaliRule* rule)
{
    if (!rule)
        rule = m_root;
    // Written aside and put in place only when complete, so a failed write leaves the old file intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    DaliRuleDataStream stream(&file);
    stream.SetRuleVersion(DaliRuleDataStream::CurrentVersion);
    stream.WriteHeader();
    stream << static_cast<const DaliRule*>(rule);
    if (stream.status() != QDataStream::Ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Reads the whole file into a tree of its own before the model is touched, so a bad file leaves
// the rules as they were. With a parentRule the file's top node is appended below it; without one
// it replaces the root. failure may be null.
bool DaliRuleItemModel::ImportRules(const QString& path, DaliRule* parentRule, ImportFailure* failure)
{
    ImportFailure ignored = ImportFailure::None;
    ImportFailure& why = failure ? *failure : ignored;
    why = ImportFailure::None;
    if (path.isEmpty())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = ImportFailure::CannotOpen;
        return false;
    }
    if (file.size() == 0) {
        why = ImportFailure::Empty;
        return false;
    }
    DaliRuleDataStream stream(&file);
    switch (stream.ReadHeader()) {
    case DaliRuleDataStream::HeaderAccepted:
        break;
    case DaliRuleDataStream::HeaderVersionTooNew:
        why = ImportFailure::TooNew;
        return false;
    case DaliRuleDataStream::HeaderDamaged:
        why = ImportFailure::Cut;
        return false;
    default:
        why = ImportFailure::NotARulesFile;
        return false;
    }
    DaliRule::OwnedTree rule(new DaliRule);
    stream >> rule.get();
    if (stream.status() != QDataStream::Ok) {
        // Running off the end counts as cut; counts and depths that the reader refuses set
        // ReadCorruptData and count as damaged.
        why = stream.status() == QDataStream::ReadPastEnd ? ImportFailure::Cut : ImportFailure::Damaged;
        return false;
    }

    beginResetModel();
    if (parentRule) {
        if (!parentRule->CanContain(rule->kind)) {
            // The reset already begun has to be ended on this way out as well, or the views would
            // wait for its end; the refused tree is freed by its owner.
            endResetModel();
            why = ImportFailure::NotInsertable;
            return false;
        }
        rule->parent = parentRule;
        parentRule->children.append(rule.release());
    } else {
        // The file's top node becomes the root whatever its kind was, so it is made a container
        // like the root of a new model. Its stored name gives way to the one in the present
        // language.
        rule->kind = DaliRule::Container;
        rule->parent = nullptr;
        Retire(m_root);
        m_root = rule.release();
        m_root->name = tr("Root");
    }
    Changed();
    endResetModel();
    return true;
}

QString DaliRuleItemModel::ImportFailureText(ImportFailure failure, const QString& path)
{
    const QString name = QDir::toNativeSeparators(path);
    switch (failure) {
    case ImportFailure::CannotOpen:
        return tr("The file %1 could not be opened.").arg(name);
    case ImportFailure::Empty:
        return tr("The file %1 is empty; it holds no rules.").arg(name);
    case ImportFailure::NotARulesFile:
        return tr("The file %1 is not a rules file.").arg(name);
    case ImportFailure::TooNew:
        return tr("The rules file %1 was written by a newer version of the program and cannot be read.").arg(name);
    case ImportFailure::Cut:
        return tr("The rules file %1 ends inside its rules; it was cut short.").arg(name);
    case ImportFailure::Damaged:
        return tr("The rules file %1 is damaged.").arg(name);
    case ImportFailure::None:
    case ImportFailure::NotInsertable:
        break;
    }
    return QString();
}

// ---- Evaluation -------------------------------------------------------------------------------------

void DaliRuleItemModel::Changed()
{
    // Only the number is raised here; the next Snapshot does the building. The lock keeps the
    // number still while Snapshot compares it and stores its result.
    const std::lock_guard<std::mutex> lock(m_snapshotMutex);
    ++m_generation;
}

// Builds on demand: three edits in a row move the generation from 4 to 7, yet the next call builds
// once, for 7, and later calls share that result. A caller still holding an older snapshot keeps
// it alive through its pointer.
std::shared_ptr<const DaliRuleSnapshot> DaliRuleItemModel::Snapshot() const
{
    const std::lock_guard<std::mutex> lock(m_snapshotMutex);
    const quint64 generation = m_generation.load();
    if (!m_snapshot || m_snapshot->Generation() != generation)
        m_snapshot = std::make_shared<const DaliRuleSnapshot>(m_root, m_findRule, generation);
    return m_snapshot;
}

// Builds a new snapshot even if no change was reported, and numbers it one higher, so that the
// next Snapshot finds it current and returns the same one. Changed must not be called in here,
// since it would lock the same non-recursive mutex again.
std::shared_ptr<const DaliRuleSnapshot> DaliRuleItemModel::Publish()
{
    const std::lock_guard<std::mutex> lock(m_snapshotMutex);
    m_snapshot = std::make_shared<const DaliRuleSnapshot>(m_root, m_findRule, ++m_generation);
    return m_snapshot;
}

bool DaliRuleItemModel::MarkColor(const DaliCommandEntry* command, const DaliLogEntry* entry, EntryColor* out) const
{
    return Snapshot()->MarkColor(command, entry, out);
}

bool DaliRuleItemModel::PassesFilter(const DaliCommandEntry* command, const DaliLogEntry* entry) const
{
    return Snapshot()->PassesFilter(command, entry);
}

// ---- Qt model -----------------------------------------------------------------------------------------

QModelIndex DaliRuleItemModel::index(int row, int column, const QModelIndex& parentIndex) const
{
    if (!hasIndex(row, column, parentIndex))
        return QModelIndex();
    const DaliRule* parentRule = RuleFromIndex(parentIndex);
    if (!parentRule || row >= parentRule->children.size())
        return QModelIndex();
    return createIndex(row, column, parentRule->children.at(row));
}

// Top level rules have no parent index because the root is hidden. Other parents are given in
// column 0, the one column under which rowCount reports children.
QModelIndex DaliRuleItemModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return QModelIndex();
    const DaliRule* rule = RuleFromIndex(child);
    DaliRule* parentRule = rule ? rule->parent : nullptr;
    if (!parentRule || parentRule == m_root)
        return QModelIndex();
    const int row = RowOf(parentRule);
    if (row < 0)
        return QModelIndex();
    return createIndex(row, 0, parentRule);
}

int DaliRuleItemModel::rowCount(const QModelIndex& parentIndex) const
{
    if (parentIndex.isValid() && parentIndex.column() != 0)
        return 0;
    const DaliRule* rule = RuleFromIndex(parentIndex);
    return rule ? rule->children.size() : 0;
}

int DaliRuleItemModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

bool DaliRuleItemModel::hasChildren(const QModelIndex& parentIndex) const
{
    return rowCount(parentIndex) > 0;
}

QVariant DaliRuleItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const DaliRule* rule = RuleFromIndex(index);
    if (!rule || role == Qt::ToolTipRole)
        return QVariant();
    if (role == Qt::ForegroundRole) {
        // Looks at the rule's own flag only: a rule below an inactive container is not greyed for
        // that.
        if (!rule->active)
            return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::WindowText);
        return QVariant();
    }
    if (index.column() < 0 || index.column() >= ColumnCount)
        return QVariant();
    if (role == Qt::DisplayRole)
        return rule->ColumnText(index.column());
    if (role == Qt::DecorationRole)
        return rule->ColumnPixmap(index.column());
    return QVariant();
}

QVariant DaliRuleItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section;
    switch (section) {
    case 0:
        return QString();
    case 1:
        return tr("  ");
    case 2:
        return tr("!");
    case 3:
        return tr("DALI");
    case 4:
        return tr("Text");
    case 5:
        return tr("Address");
    case 6:
        return tr("Command");
    case 7:
        return tr("Instance");
    case 8:
        return tr("Line(s)");
    case 9:
        return tr("Action");
    default:
        return QVariant();
    }
}

QStringList DaliRuleItemModel::mimeTypes() const
{
    return {DaliRuleDataStream::RuleMimeType()};
}

// A selected row can yield an index for each column, so several indexes of one rule are fine; a
// second rule makes the result null, and nothing is dragged.
QMimeData* DaliRuleItemModel::mimeData(const QModelIndexList& indexes) const
{
    const DaliRule* rule = nullptr;
    for (const QModelIndex& index : indexes) {
        const DaliRule* indexRule = index.isValid() ? RuleFromIndex(index) : nullptr;
        if (!indexRule || (rule && indexRule != rule))
            return nullptr;
        rule = indexRule;
    }
    if (!rule)
        return nullptr;

    QByteArray record;
    {
        // The payload has no header, so writer and reader both set the current version themselves.
        DaliRuleDataStream stream(&record, QIODevice::WriteOnly);
        stream.SetRuleVersion(DaliRuleDataStream::CurrentVersion);
        stream << rule;
    }
    auto* data = new QMimeData;
    data->setData(DaliRuleDataStream::RuleMimeType(), record);
    // The kind travels apart as a single byte, which lets canDropMimeData judge a target during
    // the drag without decoding the rule.
    data->setData(DaliRuleDataStream::RuleTypeMimeType(), QByteArray(1, char(rule->kind)));
    return data;
}

bool DaliRuleItemModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                        const QModelIndex& parentIndex) const
{
    if (!data || action != Qt::MoveAction || !data->hasFormat(DaliRuleDataStream::RuleMimeType())
        || !data->hasFormat(DaliRuleDataStream::RuleTypeMimeType()))
        return false;
    const QByteArray type = data->data(DaliRuleDataStream::RuleTypeMimeType());
    const DaliRule* target = RuleFromIndex(parentIndex);
    if (!target || type.isEmpty())
        return false;
    return target == m_root || target->CanContain(quint8(type.at(0)));
}

// Adds a new node read from the payload. The dragged node is a separate object, which Qt's views
// remove through removeRows after a move.
bool DaliRuleItemModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                     const QModelIndex& parentIndex)
{
    if (!canDropMimeData(data, action, row, column, parentIndex))
        return false;
    if (action == Qt::IgnoreAction)
        return true;
    DaliRule* target = RuleFromIndex(parentIndex);
    DaliRule::OwnedTree rule(new DaliRule);
    {
        DaliRuleDataStream stream(data->data(DaliRuleDataStream::RuleMimeType()));
        stream.SetRuleVersion(DaliRuleDataStream::CurrentVersion);
        stream >> rule.get();
    }
    // The record is outside input: its kind may disagree with the announced one.
    if (!target->CanContain(rule->kind))
        return false;
    rule->parent = target;
    // Qt passes -1 for a drop onto an item rather than between rows; the rule is then appended, at
    // row 3 when there are 3 children.
    if (row < 0 || row > target->children.size())
        row = target->children.size();
    beginInsertRows(parentIndex, row, row);
    target->InsertChild(row, rule.release());
    Changed();
    endInsertRows();
    return true;
}

Qt::DropActions DaliRuleItemModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

bool DaliRuleItemModel::insertRows(int row, int count, const QModelIndex& parentIndex)
{
    DaliRule* target = RuleFromIndex(parentIndex);
    if (!target || row < 0 || count < 1 || row > target->children.size() || !target->CanContain(DaliRule::Default))
        return false;
    beginInsertRows(parentIndex, row, row + count - 1);
    for (int i = 0; i < count; ++i)
        target->InsertChild(row + i, new DaliRule(target));
    Changed();
    endInsertRows();
    return true;
}

bool DaliRuleItemModel::removeRows(int row, int count, const QModelIndex& parentIndex)
{
    DaliRule* target = RuleFromIndex(parentIndex);
    if (!target || row < 0 || count < 1 || row + count > target->children.size())
        return false;
    beginRemoveRows(parentIndex, row, row + count - 1);
    // Goes from the last row down so that the rows still to be removed keep their numbers: 2 rows
    // from row 1 go as 2, then 1. Each node is retired before it leaves the list, while it can
    // still be looked up by its row.
    for (int i = row + count - 1; i >= row; --i) {
        Retire(target->children.at(i));
        target->RemoveChildAt(i);
    }
    Changed();
    endRemoveRows();
    return true;
}

Qt::ItemFlags DaliRuleItemModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QAbstractItemModel::flags(index);
    // The empty area beside the rows has no index and stands for the root, so a drop there is
    // allowed.
    if (!index.isValid())
        return result | Qt::ItemIsDropEnabled;
    result |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    const DaliRule* rule = RuleFromIndex(index);
    // A rule directly below an AND or OR node has its action cell disabled; its other cells stay
    // enabled, so it can still be picked and dragged.
    if (index.column() == 9 && rule && rule->parent
        && (rule->parent->kind == DaliRule::And || rule->parent->kind == DaliRule::Or))
        result &= ~Qt::ItemIsEnabled;
    return result;
}
