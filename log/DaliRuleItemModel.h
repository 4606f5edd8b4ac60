#pragma once

#include "log/DaliRule.h"

#include <QAbstractItemModel>
#include <QList>

class DaliLogEntry;
class DaliCommandEntry;
class EntryColor;

// The item model over the rule tree. It holds the root of the user's tree (a container whose active flag
// switches all rules on or off) and the find rule that the find toolbar edits, and answers for each log
// entry its mark colour and whether it stays visible.
//
// Threads: everything runs on the GUI thread except MarkColor and PassesFilter, which the filter workers
// call concurrently; they only read the tree, which is not edited during a filter run.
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
    void UpdateRule(DaliRule* rule);

    // The stored rules. LoadRules gives false when a rules file exists but cannot be read; the tree then
    // stays as it was and SaveRules keeps that file (see there).
    bool LoadRules();
    bool SaveRules();
    bool ExportRules(const QString& path, DaliRule* rule = nullptr);
    bool ImportRules(const QString& path, DaliRule* parent);
    // Whether the stored rules file could not be read at the last LoadRules.
    bool StoredRulesUnreadable() const { return m_storedRulesUnreadable; }
    static QString RulesFilePath();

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

    DaliRule* m_root;
    DaliRule* m_findRule;
    // Nodes taken out of the tree, kept alive for pointers still held elsewhere.
    QList<DaliRule*> m_retired;
    bool m_storedRulesUnreadable = false;
};
