#pragma once

#include "log/DaliRuleConditions.h"
#include "telegram/EntryColor.h"

#include <QtGlobal>

#include <vector>

class DaliCommandEntry;
class DaliLogEntry;
class DaliRule;

// The rule tree and the find rule compiled into one immutable value: the rule model builds a new one
// after every edit and hands it out as a shared pointer, so a filter run and the row painting evaluate
// the rules as they stood when they took it, whatever the editor does meanwhile. Inactive nodes are left
// out, inherited actions and colours are resolved, search texts are folded once, and subtrees that can
// neither mark nor hide are skipped.
//
// Threads: built on the GUI thread; afterwards only read, by any number of threads at once.
class DaliRuleSnapshot
{
public:
    // Marks nothing and hides nothing.
    DaliRuleSnapshot() = default;
    DaliRuleSnapshot(const DaliRule* root, const DaliRule* findRule, quint64 generation);

    // The rule model's edit count when this was built; a newer snapshot has a greater one.
    quint64 Generation() const { return m_generation; }
    // Whether the tree's root or the find rule is active; when neither is, no stored state hides a row.
    bool Filters() const { return m_filters; }

    // True and the colour in out when the entry is to be marked; false leaves out untouched.
    bool MarkColor(const DaliCommandEntry* command, const DaliLogEntry* entry, EntryColor* out) const;
    // True when the entry stays visible.
    bool PassesFilter(const DaliCommandEntry* command, const DaliLogEntry* entry) const;

private:
    struct Node
    {
        DaliRuleConditions conditions;
        // Which parts of the conditions a test has to ask.
        bool testsFrame = false;
        bool testsLines = false;
        bool testsText = false;
        bool failsNonCommand = false; // a frame criterion or command mode, which entries without a frame fail
        int kind = 0;
        bool inverted = false;
        // The node's own action, else the nearest ancestor's other than DoNothing.
        int filterAction = 0;
        // Not a container: whether it marks what it matches, and with which colour (its own or inherited).
        bool marks = false;
        EntryColor markColor;
        // Whether the node or a node below it can give a colour, or hide an entry.
        bool canMark = false;
        bool canHide = false;
        // The active children, contiguous in m_nodes.
        quint32 firstChild = 0;
        quint32 childCount = 0;
    };
    class Evaluation;

    void Compile(const DaliRule* rule, quint32 at, int inheritedAction, const EntryColor* inheritedColor);
    static Node NodeOf(const DaliRule* rule);

    std::vector<Node> m_nodes; // the root first; empty when the root is inactive
    bool m_hasFindRule = false;
    int m_findAction = 0;
    Node m_find;
    bool m_filters = false;
    quint64 m_generation = 0;
};
