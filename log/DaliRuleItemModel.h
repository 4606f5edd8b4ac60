#pragma once

#include "log/DaliRule.h"
#include "log/DaliRuleSnapshot.h"

#include <QAbstractItemModel>
#include <QList>

#include <atomic>
#include <memory>
#include <mutex>

class DaliLogEntry;
class DaliCommandEntry;
class EntryColor;

// The item model over the rule tree. It holds the root of the user's tree (a container whose active flag
// switches all rules on or off) and the find rule that the find toolbar edits, and answers for each log
// entry its mark colour and whether it stays visible.
//
// Entries are evaluated against a snapshot of the rules (DaliRuleSnapshot), never against the tree the
// editor changes: every edit made through the model (adding, removing, moving, dropping, importing,
// switching, UpdateRule) starts a new generation, and the next Snapshot compiles the tree as it then
// stands. Whoever changes a node's fields directly (the rule editor, the find toolbar with the find rule)
// calls UpdateRule for it afterwards, as it does to have the row repainted.
//
// Threads: everything runs on the GUI thread except Snapshot, MarkColor and PassesFilter, which may be
// called from any thread while the tree is not being edited; a filter run takes its snapshot on the GUI
// thread and its workers read only that.
//
// Ownership: every node that ever belonged to the model stays alive until the model is destroyed, also
// after it was removed or its tree replaced, because the views, the rule editor and the find toolbar may
// still hold pointers to it.
class DaliRuleItemModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    static constexpr int ColumnCount = 10;

    explicit DaliRuleItemModel(QObject* parent = nullptr);
    ~DaliRuleItemModel() override;

    DaliRule* RootRule() const { return m_root; }
    DaliRule* FindRule() const { return m_findRule; }
    DaliRule* RuleFromIndex(const QModelIndex& index) const;
    QModelIndex IndexOfRule(DaliRule* rule) const;

    DaliRule* AddRule(DaliRule* parent = nullptr);
    void RemoveRule(DaliRule* rule);
    void MoveUp(DaliRule* rule);
    void MoveDown(DaliRule* rule);
    bool CanMoveUp(DaliRule* rule) const;
    bool CanMoveDown(DaliRule* rule) const;
    // Announces a change to the node's fields: its row is repainted, and the next snapshot carries the
    // change. Also for the find rule, which has no row.
    void UpdateRule(DaliRule* rule);

    // The stored rules. LoadRules gives false when a rules file exists but cannot be read; the tree then
    // stays as it was and SaveRules keeps that file (see there).
    bool LoadRules();
    bool SaveRules();
    bool ExportRules(const QString& path, DaliRule* rule = nullptr);
    // Why ImportRules gave false. Cut and Damaged both leave the tree as it was; Cut is a file that ends
    // inside its rules, Damaged one whose data no rule holds.
    enum class ImportFailure { None, CannotOpen, Empty, NotARulesFile, TooNew, Cut, Damaged, NotInsertable };
    bool ImportRules(const QString& path, DaliRule* parent, ImportFailure* failure = nullptr);
    // The user's sentence for a file that could not be read; empty for None and for NotInsertable, which
    // the rule editor words itself.
    static QString ImportFailureText(ImportFailure failure, const QString& path);
    // Whether the stored rules file could not be read at the last LoadRules.
    bool StoredRulesUnreadable() const { return m_storedRulesUnreadable; }
    static QString RulesFilePath();

    // The rules as they stood at the last edit, compiled on the first ask after it.
    std::shared_ptr<const DaliRuleSnapshot> Snapshot() const;
    // A new generation compiled from the tree as it stands now, for a run that must see changes made to
    // nodes directly.
    std::shared_ptr<const DaliRuleSnapshot> Publish();
    // The generation that the next Snapshot has; it grows with every edit and publication.
    quint64 Generation() const { return m_generation.load(std::memory_order_acquire); }

    // Evaluated on the current snapshot.
    bool MarkColor(const DaliCommandEntry* command, const DaliLogEntry* entry, EntryColor* out) const;
    bool PassesFilter(const DaliCommandEntry* command, const DaliLogEntry* entry) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void activeChanged(bool on);

public slots:
    void setActive(bool on);

private:
    int RowOf(const DaliRule* rule) const;
    // Whether the node is the root or below it; nodes of a removed or replaced tree have no rows, and
    // changes to them are not announced.
    bool InTree(const DaliRule* rule) const;
    void Retire(DaliRule* rule);
    // An edit: the current snapshot is stale from now on.
    void Changed();

    DaliRule* m_root;
    DaliRule* m_findRule;
    // Nodes taken out of the tree, kept alive for pointers still held elsewhere.
    QList<DaliRule*> m_retired;
    bool m_storedRulesUnreadable = false;

    mutable std::mutex m_snapshotMutex; // taken to change the two below
    mutable std::shared_ptr<const DaliRuleSnapshot> m_snapshot;
    std::atomic<quint64> m_generation{1};
};
