#pragma once

#include <QHash>
#include <QList>
#include <QtGlobal>

#include <vector>

class DaliLogEntry;

// Which top-level rows of the log a search along a bus line can stop at, so that the timestamp column
// and the entries' neighbour look-ups find the previous or next row of a line by binary search instead
// of walking the log.
//
// Rows are named by ordinals: the number of rows appended before them since the log was last cleared,
// so trimming rows from the front changes no ordinal. A search along bus line n stops at rows of line n
// and at rows without a bus line (the line conditions let those pass); a search from a row without a bus
// line stops at command rows of any line.
//
// GUI thread only, like the model that keeps it.
class DaliItemModelLineIndex
{
public:
    static constexpr qint64 None = -1;

    void Clear(quint64 firstOrdinal = 0);
    // Rebuilds from the rows, the first of which has the ordinal given.
    void Rebuild(const QList<DaliLogEntry*>& rows, quint64 firstOrdinal);
    // False when the ordinal is out of the index's reach; the caller rebuilds then.
    bool Append(quint64 ordinal, quint16 lineTag, bool isCommand);
    // The rows before this ordinal have left the log.
    void DropFront(quint64 firstOrdinal);
    // Whether enough rows have left the front that a rebuild pays off.
    bool WantsCompaction() const;

    // The nearest matching ordinal before (after) the given one; with wrap the search goes on from the
    // other end of the log and may end at the ordinal itself. None when nothing matches.
    qint64 Previous(quint64 ordinal, quint16 lineTag, bool wrap) const;
    qint64 Next(quint64 ordinal, quint16 lineTag, bool wrap) const;

private:
    using Positions = std::vector<quint32>;

    qint64 Search(quint64 ordinal, quint16 lineTag, bool forward, bool wrap) const;
    static int BusLine(quint16 lineTag);
    qint64 FromRelative(quint32 relative) const { return qint64(indexBase + relative); }
    qint64 PreviousIn(const Positions& positions, quint32 relative) const;
    qint64 NextIn(const Positions& positions, quint32 relative) const;
    qint64 LastIn(const Positions& positions) const;
    qint64 FirstIn(const Positions& positions) const;
    qint64 PreviousCommand(quint32 relative) const;
    qint64 NextCommand(quint32 relative) const;
    bool IsCommandAt(quint32 relative) const;
    static qint64 Nearer(qint64 a, qint64 b, bool previous);

    quint64 indexBase = 0;  // ordinal of relative position 0
    quint32 firstRelative = 0; // rows before it have been trimmed
    quint32 endRelative = 0;   // one past the last appended row
    QHash<int, Positions> byLine;
    Positions withoutLine;
    std::vector<quint64> commandBits;
};
