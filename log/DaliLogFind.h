#pragma once

#include <QModelIndex>

class DaliLogEntry;
class DaliLogStore;
class DaliRuleConditions;
class QAbstractItemModel;

// The searches of the log: the next or previous row that matches conditions, cyclic over the rows of one
// parent, and the next or previous row of an entry's bus line, by the line index for top-level rows.
//
// GUI thread only.
class DaliLogFind
{
public:
    DaliLogFind(const QAbstractItemModel& model, const DaliLogStore& store) : model(model), store(store) {}

    // Every row position is tried at most once, the start row last.
    QModelIndex Find(const QModelIndex& start, const DaliRuleConditions& conditions, bool forward,
                     bool onlyVisible) const;
    // From is an index of the log; null when the line has no other row.
    DaliLogEntry* FindOnLine(const QModelIndex& from, const DaliLogEntry* entry, bool forward) const;

private:
    static bool RowMatches(const DaliLogEntry* entry, const DaliRuleConditions& conditions, bool onlyVisible);

    const QAbstractItemModel& model;
    const DaliLogStore& store;
};
