#pragma once

#include "log/DaliRuleConditions.h"
#include "telegram/EntryColor.h"

#include <QList>
#include <QPixmap>
#include <QString>

#include <memory>

// One node of the tree of rules that marks and filters the log. A node does not own its children: the
// rule model keeps every node alive while anybody may still point at it (see DaliRuleItemModel). Nodes
// are read and changed on the GUI thread only; entries are evaluated against snapshots compiled from them
// (DaliRuleSnapshot).
class DaliRule
{
public:
    enum Kind {
        Default = 0,   // simple rule: a leaf with conditions
        Container = 1, // groups rules; its conditions gate its children
        And = 2,       // ALL rule: own conditions and every active child
        Or = 3,        // ANY rule: own conditions and at least one active child
    };
    enum Action {
        DoNothing = 0,
        MarkEntry = 1,
        Filter = 2,
    };

    explicit DaliRule(DaliRule* parent = nullptr);
    DaliRule(const DaliRule&) = default;
    DaliRule& operator=(const DaliRule&) = default;
    virtual ~DaliRule();

    // The node's own test: its conditions, inverted when the node is.
    virtual bool Matches(const DaliCommandEntry* entry) const;
    virtual bool MatchesText(const DaliLogEntry* entry) const;
    virtual QString FilterText() const;
    virtual QString AddressText() const;
    virtual QString CommandTypeText() const;
    virtual QString InstanceText() const;
    virtual QString LinesText() const;
    virtual QString ActionText() const;
    virtual const QPixmap& TextIcon() const;
    virtual const QPixmap& AddressIcon() const;
    virtual const QPixmap& CommandTypeIcon() const;
    virtual const QPixmap& InstanceIcon() const;
    virtual const QPixmap& ActionIcon() const;
    virtual const QPixmap& KindIcon() const;
    virtual const QPixmap& StandardsIcon() const;

    // The own test for an entry given both ways (command is null for other entries), sharing the column
    // texts built for other rules of the same evaluation.
    bool OwnTest(const DaliCommandEntry* command, const DaliLogEntry* entry,
                 DaliRuleConditions::EntryTexts* texts) const;

    bool CanContain(int childKind) const;
    void AppendChild(DaliRule* child);
    void InsertChild(int index, DaliRule* child);
    void MoveChild(int from, int to);
    void RemoveChildAt(int index);
    bool CanChangeKind(int newKind) const;
    bool IsDisabledByAncestor() const;

    QString ColumnText(int column) const;
    const QPixmap& ColumnPixmap(int column) const;

    // Destroys the node and every node below it.
    static void DestroyTree(DaliRule* rule) { DestroyTrees({rule}); }
    struct TreeDeleter {
        void operator()(DaliRule* rule) const { DestroyTree(rule); }
    };
    // A node with its subtree that nobody else holds yet: one being read, or waiting to be inserted.
    using OwnedTree = std::unique_ptr<DaliRule, TreeDeleter>;
    // Destroys the nodes and everything below them; a node reachable twice is destroyed once.
    static void DestroyTrees(const QList<DaliRule*>& rules);

    int kind = Default;
    QString name;
    bool active = true;
    bool inverted = false;
    DaliRuleConditions conditions;
    int action = DoNothing;
    EntryColor markColor{QColor(Qt::white)};
    QList<DaliRule*> children;
    DaliRule* parent = nullptr;
};
