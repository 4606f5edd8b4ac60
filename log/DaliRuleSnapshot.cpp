/*
 * Turns the rule tree into a flat array of nodes and answers from it whether an entry is marked or
 * hidden. The constructor copies the root, and Compile appends the active descendants, settling
 * inherited actions and colours on the way. MarkColor and PassesFilter each build a short-lived
 * Evaluation for one entry, ask the find rule first and then walk the nodes from the root.
 */
#include "log/DaliRuleSnapshot.h"

#include "log/DaliRule.h"
#include "telegram/DaliCommandEntry.h"

DaliRuleSnapshot::DaliRuleSnapshot(const DaliRule* root, const DaliRule* findRule, quint64 generation)
    : m_generation(generation)
{
    // The find rule stays outside m_nodes and its children are not compiled, so only its own test
    // counts. Its colour is copied here because NodeOf leaves markColor unset; for tree nodes
    // Compile does that.
    if (findRule && findRule->active) {
        m_hasFindRule = true;
        m_findAction = findRule->action;
        m_find = NodeOf(findRule);
        m_find.markColor = findRule->markColor;
    }
    if (root && root->active) {
        m_nodes.push_back(NodeOf(root));
        Compile(root, 0, DaliRule::DoNothing, nullptr);
    }
    m_filters = m_hasFindRule || !m_nodes.empty();
}

DaliRuleSnapshot::Node DaliRuleSnapshot::NodeOf(const DaliRule* rule)
{
    Node node;
    node.conditions = rule->conditions;
    node.conditions.Prepare();
    node.testsFrame = node.conditions.TestsFrame();
    node.testsLines = !node.conditions.lines.isEmpty();
    node.testsText = !node.conditions.text.isEmpty();
    // Line conditions are left out of this: Test asks them for commands only, so on another entry
    // they neither pass nor fail the node.
    node.failsNonCommand = node.testsFrame || node.conditions.mode == 1;
    node.kind = rule->kind;
    node.inverted = rule->inverted;
    return node;
}

void DaliRuleSnapshot::Compile(const DaliRule* rule, quint32 at, int inheritedAction, const EntryColor* inheritedColor)
{
    // What the children inherit: this node's action when it has one, else what it inherits itself.
    const bool ownAction = rule->action != DaliRule::DoNothing;
    const int childAction = ownAction ? rule->action : inheritedAction;
    const EntryColor* childColor = ownAction ? &rule->markColor : inheritedColor;

    // The children are appended as one block before any of them is compiled; descending first
    // would put grandchildren between siblings and break the range given by firstChild and
    // childCount.
    const quint32 first = quint32(m_nodes.size());
    for (const DaliRule* child : rule->children) {
        if (child && child->active)
            m_nodes.push_back(NodeOf(child));
    }
    const quint32 count = quint32(m_nodes.size()) - first;
    // Both loops must skip the same children, or next points at the wrong node. For a root with
    // active A and C, an inactive B between them and D below A, the array is root 0, A 1, C 2, D
    // 3: the root gets firstChild 1 and childCount 2, A gets 3 and 1.
    quint32 next = first;
    for (const DaliRule* child : rule->children) {
        if (child && child->active)
            Compile(child, next++, childAction, childColor);
    }

    // m_nodes has grown: the node is reached by its position from here on.
    Node& node = m_nodes[at];
    node.firstChild = first;
    node.childCount = count;
    node.filterAction = childAction;
    if (rule->kind == DaliRule::Container) {
        for (quint32 i = first; i < first + count; ++i) {
            node.canMark = node.canMark || m_nodes[i].canMark;
            node.canHide = node.canHide || m_nodes[i].canHide;
        }
        return;
    }
    // An inherited MarkEntry comes with a colour that is not null, because Compile passes action
    // and colour down together. That pointer leads into the rule tree, not into m_nodes, so growth
    // of the array does not invalidate it.
    if (rule->action == DaliRule::MarkEntry || (!ownAction && inheritedAction == DaliRule::MarkEntry)) {
        node.marks = true;
        node.markColor = ownAction ? rule->markColor : *inheritedColor;
    }
    node.canMark = node.marks;
    // An ALL or ANY rule without a filter action lets everything through, whatever its children.
    node.canHide = node.filterAction == DaliRule::Filter;
}

class DaliRuleSnapshot::Evaluation
{
public:
    // Holds one texts object for all text tests of the walk, and refers to the snapshot's nodes,
    // so it must not outlive the snapshot.
    Evaluation(const DaliRuleSnapshot& rules, const DaliCommandEntry* command, const DaliLogEntry* entry)
        : nodes(rules.m_nodes), command(command), entry(entry), texts(entry)
    {
    }

    // DaliRuleConditions::Matches for a command, MatchesText for any other entry, asking only the parts
    // that the node sets.
    bool OwnTest(const Node& node) { return Test(node) != node.inverted; }

    bool Test(const Node& node)
    {
        const DaliRuleConditions& conditions = node.conditions;
        if (command) {
            if (node.testsFrame && !conditions.MatchesFrame(command))
                return false;
            if (node.testsLines && !conditions.MatchesLine(command))
                return false;
        } else if (!entry || node.failsNonCommand) {
            return false;
        }
        return !node.testsText || conditions.TextFound(texts);
    }

    bool RuleMatches(const Node& node)
    {
        if (!OwnTest(node))
            return false;
        // Without active children an And group matches on its own test alone, while an Or group
        // does not match at all.
        if (node.kind == DaliRule::And) {
            for (quint32 i = node.firstChild; i < node.firstChild + node.childCount; ++i) {
                if (!RuleMatches(nodes[i]))
                    return false;
            }
            return true;
        }
        if (node.kind == DaliRule::Or) {
            for (quint32 i = node.firstChild; i < node.firstChild + node.childCount; ++i) {
                if (RuleMatches(nodes[i]))
                    return true;
            }
            return false;
        }
        return true;
    }

    // The colour of the first marking node in depth-first order; the tests are the last thing asked.
    const EntryColor* FindMarkColor(const Node& node)
    {
        if (!node.canMark)
            return nullptr;
        // Children of an And or Or group serve only as conditions here; a colour of their own is
        // not used.
        if (node.kind != DaliRule::Container)
            return RuleMatches(node) ? &node.markColor : nullptr;
        if (!OwnTest(node))
            return nullptr;
        for (quint32 i = node.firstChild; i < node.firstChild + node.childCount; ++i) {
            if (const EntryColor* color = FindMarkColor(nodes[i]))
                return color;
        }
        return nullptr;
    }

    // True when the entry stays visible.
    bool RulePassesFilter(const Node& node)
    {
        if (!node.canHide)
            return true;
        const quint32 end = node.firstChild + node.childCount;
        if (node.filterAction == DaliRule::Filter) {
            if (node.kind == DaliRule::Default)
                return !OwnTest(node);
            // A group that is not inverted hides the entry only when its own test holds and no
            // child lets it pass: with two children, one that passes keeps the entry visible.
            // Without active children its own test alone decides.
            if (node.kind == DaliRule::And && (node.inverted || OwnTest(node))) {
                for (quint32 i = node.firstChild; i < end; ++i) {
                    if (RulePassesFilter(nodes[i]))
                        return !node.inverted;
                }
                return node.inverted;
            }
            // Here, without inversion, one hiding child is enough to hide the entry, and a group
            // without active children lets it through.
            if (node.kind == DaliRule::Or && (node.inverted || OwnTest(node))) {
                for (quint32 i = node.firstChild; i < end; ++i) {
                    if (!RulePassesFilter(nodes[i]))
                        return node.inverted;
                }
                return !node.inverted;
            }
        }
        // A container's own Filter action works only through the children that inherit it; when
        // its own test fails, the whole subtree hides nothing.
        if (node.kind == DaliRule::Container && OwnTest(node)) {
            for (quint32 i = node.firstChild; i < end; ++i) {
                if (!RulePassesFilter(nodes[i]))
                    return false;
            }
        }
        return true;
    }

    const std::vector<Node>& nodes;

private:
    const DaliCommandEntry* command;
    const DaliLogEntry* entry;
    DaliRuleConditions::EntryTexts texts;
};

bool DaliRuleSnapshot::MarkColor(const DaliCommandEntry* command, const DaliLogEntry* entry, EntryColor* out) const
{
    Evaluation evaluation(*this, command, entry);
    if (m_hasFindRule && m_findAction == DaliRule::MarkEntry && evaluation.OwnTest(m_find)) {
        *out = m_find.markColor;
        return true;
    }
    if (m_nodes.empty())
        return false;
    if (const EntryColor* color = evaluation.FindMarkColor(m_nodes.front())) {
        *out = *color;
        return true;
    }
    return false;
}

bool DaliRuleSnapshot::PassesFilter(const DaliCommandEntry* command, const DaliLogEntry* entry) const
{
    Evaluation evaluation(*this, command, entry);
    if (m_hasFindRule && m_findAction == DaliRule::Filter && evaluation.OwnTest(m_find))
        return false;
    return m_nodes.empty() || evaluation.RulePassesFilter(m_nodes.front());
}
