#pragma once

#include "log/DaliItemModelLineIndex.h"
#include "telegram/DaliLogEntry.h"

#include <QDateTime>
#include <QList>
#include <QModelIndex>

#include <functional>
#include <memory>
#include <vector>

class DaliCommandEntry;

// The rows of the log: the entries under an invisible root, where a new entry goes, the ordinal of each
// top-level row and the line index over them. Rows taken out of the tree wait until the log knows that
// nothing can reach them any more (Reclaim), and are destroyed then.
//
// Model indexes carry no entry pointer: a top-level index has the internal id TopLevelId, a child index
// the ordinal of its parent row plus one. Ordinals count the rows appended since the log was last
// cleared: ordinal = row + first ordinal, so taking rows from the front adds their count to the first
// ordinal and leaves every other ordinal as it was; taking a row elsewhere shifts the ordinals behind it.
//
// GUI thread only.
class DaliLogStore
{
public:
    static constexpr quintptr TopLevelId = 0;

    // Where AddEntry puts an entry, in the order the cases are decided.
    enum Placement {
        AnswerToLast, // the last row, a forward frame of the same line, becomes (or is) a query sequence
        RepeatOfLast, // a "twice" command repeated in time joins the last row as its child
        ResumeOfLast, // a resume marker closes the last row, a pause of the same line tag
        NewRow
    };

    DaliLogStore();
    ~DaliLogStore();
    DaliLogStore(const DaliLogStore&) = delete;
    DaliLogStore& operator=(const DaliLogStore&) = delete;

    DaliLogEntry* Root() const { return root.get(); }
    const QList<DaliLogEntry*>& Rows() const { return root->children; }
    int RowCount() const { return root->children.size(); }
    DaliLogEntry* Row(int row) const { return root->children.value(row); }
    // The last top-level row that was appended or converted; null when it has left the tree.
    DaliLogEntry* LastEntry() const { return lastEntry; }
    void SetLastEntry(DaliLogEntry* entry) { lastEntry = entry; }
    const DaliItemModelLineIndex& LineIndex() const { return lineIndex; }

    quint64 OrdinalOfRow(int row) const { return firstOrdinal + quint64(row); }
    // -1 when the ordinal is not a row.
    int RowOfOrdinal(quint64 ordinal) const
    {
        return ordinal >= firstOrdinal && ordinal - firstOrdinal < quint64(RowCount()) ? int(ordinal - firstOrdinal)
                                                                                     : -1;
    }
    // The internal id of the children of a top-level row.
    quintptr ChildId(int parentRow) const { return quintptr(OrdinalOfRow(parentRow) + 1); }
    // The entry behind an index of the log; null for one that names no row.
    DaliLogEntry* EntryAt(const QModelIndex& index) const;
    // The position of a top-level row, looked up from the end, where the live log changes; -1 for none.
    int RowOf(const DaliLogEntry* entry) const;

    Placement PlacementOf(const DaliLogEntry* entry, bool groupSequences) const;

    // A new top-level row after the others; the caller makes it the last entry once it is announced.
    void Append(DaliLogEntry* entry);
    // Takes the first count rows out of the tree.
    void TakeFront(int count);
    // Takes one entry, a top-level row or a child of one, out of its parent's list.
    void Take(DaliLogEntry* entry);
    // Takes every row out; ordinals start again from 0.
    void TakeAll();
    // Moves the rows of other behind this store's rows, in order; other is left without rows and its
    // last entry becomes this store's.
    void AppendRowsOf(DaliLogStore& other);
    // How many rows from the front are older than now by more than the given milliseconds, up to the
    // first that is not.
    int LeadingRowsOlderThan(qint64 milliseconds, const QDateTime& now) const;

    // Destroys the rows taken out, but those that `keep` names, which wait for a later Reclaim.
    void Reclaim(const std::function<bool(const DaliLogEntry*)>& keep);
    int TakenCount() const { return int(taken.size()); }

    // Milliseconds from a to b, also for the local stamps of a large log; 0 when either is invalid. Stamps
    // too far apart for 64 bits give the largest difference of that sign.
    static qint64 MsecsBetween(const QDateTime& a, const QDateTime& b);
    // The delta times of the log view and of every export, in microseconds, from one stamp to the next. A
    // delta beyond what 64 bits of microseconds hold is that bound, of either sign (the bound's magnitude
    // is the same both ways, so that every delta has a negation).
    static qint64 DeltaMicroseconds(qint64 fromMsecs, qint64 toMsecs);
    static qint64 DeltaMicroseconds(const QDateTime& from, const QDateTime& to);
    // to - from, held within plus and minus the largest 64-bit value.
    static qint64 ClampedDifference(qint64 from, qint64 to);
    static bool IsForwardType(int frameType);

private:
    bool IsCloseInTime(const DaliCommandEntry* previous, const DaliCommandEntry* command) const;
    void SetRows(QList<DaliLogEntry*> rows);

    std::unique_ptr<DaliLogEntry> root;
    DaliLogEntry* lastEntry = nullptr; // not owned
    quint64 firstOrdinal = 0;          // ordinal of the first top-level row
    DaliItemModelLineIndex lineIndex;
    std::vector<DaliLogEntry*> taken; // owned; out of the tree, waiting for Reclaim
};
