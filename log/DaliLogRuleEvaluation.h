#pragma once

#include <QVariant>

#include <memory>

class DaliCommandEntry;
class DaliLogEntry;
class DaliRuleItemModel;
class DaliRuleSnapshot;

// The rules as the log asks them: the filter state of each new row and the mark colour of each painted
// row, both from the rules' current snapshot, which is taken again once the rules have changed. A view
// asks the colour of every cell of a row in turn, so the colour of the row asked last is kept until the
// snapshot changes or the log changes its rows.
//
// GUI thread only.
class DaliLogRuleEvaluation
{
public:
    explicit DaliLogRuleEvaluation(DaliRuleItemModel* rules);
    ~DaliLogRuleEvaluation();

    DaliRuleItemModel* Rules() const { return rules; }
    // DaliFilterState Shown or Hidden; Shown without rules.
    int FilterState(const DaliCommandEntry* command, const DaliLogEntry* entry) const;
    // The background of the row's cells: the mark colour, or nothing.
    QVariant MarkColor(const DaliLogEntry* entry) const;
    // Rows changed in place or left the log: a kept colour may belong to another row now.
    void RowsChanged() { markCache = MarkCache(); }
    // The rules were changed in place without an announcement: they are compiled as they stand.
    void Republish();
    // Takes the rules' current snapshot on the calling thread, so that a log filled on another thread
    // only reads it while the rules stay as they are.
    void TakeSnapshot() const { Current(); }

private:
    const DaliRuleSnapshot* Current() const;

    DaliRuleItemModel* rules; // not owned
    mutable std::shared_ptr<const DaliRuleSnapshot> snapshot;
    struct MarkCache
    {
        const DaliLogEntry* entry = nullptr;
        quint64 generation = 0;
        QVariant color;
    };
    mutable MarkCache markCache;
};
