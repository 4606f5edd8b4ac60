/*
 * Holds the log's top-level rows as the children of a root entry and keeps the line index and the
 * last entry in step with them. PlacementOf tells where a new entry belongs relative to the last
 * one, and Append adds it as a row. Rows are known by ordinals that keep counting when rows leave
 * at the front, so the line index need not be renumbered then. Removed entries are not deleted at
 * once: they wait in the taken list until Reclaim or the destructor.
 */
#include "log/DaliLogStore.h"

#include "bus/ProviderSpecificData.h"
#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/PauseEntry.h"

#include <limits>

namespace {

constexpr qint64 RepeatWindowMs = 200;
constexpr qint64 MsecsPerDay = 86400000;
constexpr quint32 RepeatWindowSettlingUs = 100000;

} // namespace

DaliLogStore::DaliLogStore() : root(std::make_unique<DaliLogEntry>(QDateTime::currentDateTime())) {}

// Entries in the taken list have left the tree, so they must be deleted here separately from the
// root.
DaliLogStore::~DaliLogStore()
{
    for (DaliLogEntry* entry : taken)
        delete entry;
}

bool DaliLogStore::IsForwardType(int frameType)
{
    return frameType == DaliForward || frameType == EDaliForward || frameType == Dali2Forward
        || frameType == DaliFwForward;
}

// Converting a local time to the epoch asks the C library's time-zone rules, which re-reads the zone file
// each time; the wall clocks of two local stamps give the same difference unless a daylight-saving change
// lies between them, which always shifts it by half an hour or more.
qint64 DaliLogStore::MsecsBetween(const QDateTime& a, const QDateTime& b)
{
    // An invalid stamp counts as no time apart, so it passes the 200 ms repeat window and is not
    // older than any limit of zero or more.
    if (!a.isValid() || !b.isValid())
        return 0;
    if (a.timeSpec() == b.timeSpec() && (a.timeSpec() == Qt::LocalTime || a.timeSpec() == Qt::UTC)) {
        const qint64 days = a.date().daysTo(b.date());
        const qint64 dayMsecs = a.time().msecsTo(b.time());
        if (days >= -1 && days <= 1) {
            // Across midnight the two parts offset each other: from 23:59:59.900 to 00:00:00.050
            // the next day is 86400000 - 86399850 = 150 ms.
            const qint64 wall = days * MsecsPerDay + dayMsecs;
            if (a.timeSpec() == Qt::UTC || (wall > -600000 && wall < 600000))
                return wall;
        } else if (a.timeSpec() == Qt::UTC) {
            // Valid dates lie far enough apart that their milliseconds may not fit in 64 bits.
            const qint64 bound = std::numeric_limits<qint64>::max();
            // The time-of-day part is always shorter than a day, so keeping one day in reserve
            // lets the sum below fit in 64 bits.
            if (days > (bound - MsecsPerDay) / MsecsPerDay)
                return bound;
            if (days < -(bound - MsecsPerDay) / MsecsPerDay)
                return -bound;
            return days * MsecsPerDay + dayMsecs;
        }
    }
    return ClampedDifference(a.toMSecsSinceEpoch(), b.toMSecsSinceEpoch());
}

// Gives to minus from, held within plus or minus the largest 64-bit value; the smallest 64-bit
// value is never returned, so a result can be negated without overflow.
qint64 DaliLogStore::ClampedDifference(qint64 from, qint64 to)
{
    const qint64 bound = std::numeric_limits<qint64>::max();
    // The distance as an unsigned number is exact for any two 64-bit values.
    if (to >= from) {
        const quint64 distance = quint64(to) - quint64(from);
        return distance > quint64(bound) ? bound : qint64(distance);
    }
    const quint64 distance = quint64(from) - quint64(to);
    return distance > quint64(bound) ? -bound : -qint64(distance);
}

qint64 DaliLogStore::DeltaMicroseconds(qint64 fromMsecs, qint64 toMsecs)
{
    const qint64 bound = std::numeric_limits<qint64>::max();
    const qint64 msecs = ClampedDifference(fromMsecs, toMsecs);
    // The limit is checked before multiplying, because a signed overflow would be undefined.
    if (msecs > bound / 1000)
        return bound;
    if (msecs < -(bound / 1000))
        return -bound;
    return msecs * 1000;
}

qint64 DaliLogStore::DeltaMicroseconds(const QDateTime& from, const QDateTime& to)
{
    // The difference is already taken, so it is passed as a distance from 0 just to be clamped and
    // scaled.
    return DeltaMicroseconds(0, MsecsBetween(from, to));
}

DaliLogEntry* DaliLogStore::EntryAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    if (index.internalId() == TopLevelId)
        return Row(index.row());
    // An index below a row carries its parent's ordinal plus one, which still finds the parent
    // after rows have left at the front. With 100 as the first ordinal, id 108 means ordinal 107,
    // row 7; once five front rows are gone it is row 2.
    const int parentRow = RowOfOrdinal(quint64(index.internalId()) - 1);
    return parentRow < 0 ? nullptr : root->children.at(parentRow)->children.value(index.row());
}

int DaliLogStore::RowOf(const DaliLogEntry* entry) const
{
    const QList<DaliLogEntry*>& rows = root->children;
    // The search runs from the newest row back, so entries near the end are found quickly.
    for (int row = rows.size() - 1; row >= 0; --row) {
        if (rows.at(row) == entry)
            return row;
    }
    return -1;
}

bool DaliLogStore::IsCloseInTime(const DaliCommandEntry* previous, const DaliCommandEntry* command) const
{
    // A settling time from the provider decides alone, with 0 counting as close; the time stamps
    // are compared only when there are no bit timings.
    if (const ProviderSpecificData* data = command->ProviderData()) {
        DaliBitTimings timings;
        if (data->GetBitTimings(&timings))
            return timings.settlingTime == 0 || quint32(timings.settlingTime) <= RepeatWindowSettlingUs;
    }
    return MsecsBetween(previous->timestamp, command->timestamp) <= RepeatWindowMs;
}

// Only decides and changes nothing; the caller acts on the result. The comparison is with
// lastEntry alone, so a frame from another line in between ends a sequence.
DaliLogStore::Placement DaliLogStore::PlacementOf(const DaliLogEntry* entry, bool groupSequences) const
{
    const auto* previous = lastEntry && lastEntry->IsCommand() ? static_cast<const DaliCommandEntry*>(lastEntry)
                                                              : nullptr;
    const auto* command = entry->IsCommand() ? static_cast<const DaliCommandEntry*>(entry) : nullptr;

    if (previous && command && groupSequences && IsForwardType(previous->frameType)
        && command->lineTag == previous->lineTag) {
        if (command->frameType == BackwardFrame)
            return AnswerToLast;
        if (command->frameType == previous->frameType && command->frameValue == previous->frameValue
            && previous->definition) {
            const int type = previous->definition->ResolvedType();
            const DaliLogEntry* first = previous->children.isEmpty() ? nullptr : previous->children.first();
            // A first child with the same frame value is taken as the repeat already received, so
            // a further identical frame gets a row of its own.
            const bool repeatedAlready = first && first->IsCommand()
                && static_cast<const DaliCommandEntry*>(first)->frameValue == previous->frameValue;
            if ((type == Definitions::Twice || type == Definitions::DoubleQuery) && !repeatedAlready
                && IsCloseInTime(previous, command))
                return RepeatOfLast;
        }
    }
    // Two commands in a row can't be a pause and its end, so the dynamic casts are spared for
    // them. Grouping being switched off does not matter here.
    if (!(previous && command) && lastEntry) {
        const auto* marker = dynamic_cast<const PauseEntry*>(entry);
        const auto* pause = dynamic_cast<const PauseEntry*>(lastEntry);
        if (marker && !marker->paused && pause && pause->lineTag == marker->lineTag)
            return ResumeOfLast;
    }
    return NewRow;
}

// The row joins the list before it is indexed, so a rebuild after a refused index entry includes
// it. lastEntry is not touched here.
void DaliLogStore::Append(DaliLogEntry* entry)
{
    entry->parent = root.get();
    root->children.append(entry);
    const quint64 ordinal = OrdinalOfRow(root->children.size() - 1);
    if (!lineIndex.Append(ordinal, entry->lineTag, entry->IsCommand()))
        lineIndex.Rebuild(root->children, firstOrdinal);
}

// Replaces only the list: the caller must have moved the old rows elsewhere and must bring
// ordinals, line index and lastEntry up to date.
void DaliLogStore::SetRows(QList<DaliLogEntry*> rows)
{
    root->children = std::move(rows);
}

void DaliLogStore::TakeFront(int count)
{
    count = std::min(count, RowCount());
    if (count <= 0)
        return;
    const QList<DaliLogEntry*>& rows = root->children;
    // The entries are recorded, and lastEntry is checked, while they are still in the list, since
    // rows refers to the list that is cut below.
    taken.insert(taken.end(), rows.cbegin(), rows.cbegin() + count);
    for (auto it = rows.cbegin(); it != rows.cbegin() + count; ++it) {
        if (*it == lastEntry)
            lastEntry = nullptr;
    }
    // Of 10 rows, taking 5 copies the remaining 5 into a new list, while taking 4 erases in place.
    if (count >= rows.size() - count) {
        // Most of the log goes: a list of its own for what stays gives the row memory back.
        SetRows(QList<DaliLogEntry*>(rows.cbegin() + count, rows.cend()));
    } else {
        // Taking from the front of a list only moves its start.
        root->children.erase(root->children.begin(), root->children.begin() + count);
    }
    firstOrdinal += quint64(count);
    lineIndex.DropFront(firstOrdinal);
    if (lineIndex.WantsCompaction())
        lineIndex.Rebuild(root->children, firstOrdinal);
}

void DaliLogStore::Take(DaliLogEntry* entry)
{
    // A taken entry keeps its parent pointer, but a second call no longer finds it among that
    // parent's children and returns, so it is not put in the taken list twice.
    DaliLogEntry* parent = entry->parent;
    if (!parent)
        return;
    if (parent == root.get()) {
        const int row = RowOf(entry);
        if (row < 0)
            return;
        if (row == 0) {
            TakeFront(1);
            return;
        }
        root->children.removeAt(row);
        // Removing a row from the middle moves every later row up and so changes its ordinal,
        // which the index can only follow by a rebuild.
        lineIndex.Rebuild(root->children, firstOrdinal);
    } else if (!parent->children.removeOne(entry)) {
        return;
    }
    taken.push_back(entry);
    if (entry == lastEntry)
        lastEntry = nullptr;
}

void DaliLogStore::TakeAll()
{
    const QList<DaliLogEntry*>& rows = root->children;
    taken.insert(taken.end(), rows.cbegin(), rows.cend());
    SetRows(QList<DaliLogEntry*>());
    lastEntry = nullptr;
    firstOrdinal = 0;
    lineIndex.Clear(firstOrdinal);
}

// Moves the rows without copying entries and leaves the other store empty, its ordinals back at 0.
// Its lastEntry comes along, so sequences can continue after the move; when it has no rows, this
// store keeps its own.
void DaliLogStore::AppendRowsOf(DaliLogStore& other)
{
    QList<DaliLogEntry*> rows = std::move(other.root->children);
    other.SetRows(QList<DaliLogEntry*>());
    other.firstOrdinal = 0;
    other.lineIndex.Clear(0);
    DaliLogEntry* last = other.lastEntry;
    other.lastEntry = nullptr;
    if (rows.isEmpty())
        return;
    for (DaliLogEntry* row : qAsConst(rows))
        row->parent = root.get();
    if (root->children.isEmpty()) {
        SetRows(std::move(rows));
        lineIndex.Rebuild(root->children, firstOrdinal);
    } else {
        root->children.reserve(root->children.size() + rows.size());
        for (DaliLogEntry* row : qAsConst(rows)) {
            root->children.append(row);
            if (!lineIndex.Append(OrdinalOfRow(root->children.size() - 1), row->lineTag, row->IsCommand()))
                lineIndex.Rebuild(root->children, firstOrdinal);
        }
    }
    lastEntry = last;
}

// Counts up to the first row that is not older and looks no further. With a limit of 1000 ms and
// ages of 3000, 1500, 1000 and 900 ms the result is 2.
int DaliLogStore::LeadingRowsOlderThan(qint64 milliseconds, const QDateTime& now) const
{
    const QList<DaliLogEntry*>& rows = root->children;
    int count = 0;
    while (count < rows.size() && MsecsBetween(rows.at(count)->timestamp, now) > milliseconds)
        ++count;
    return count;
}

// Deletes the taken entries except those keep asks for, which wait for a later call. An empty
// function deletes them all.
void DaliLogStore::Reclaim(const std::function<bool(const DaliLogEntry*)>& keep)
{
    std::vector<DaliLogEntry*> waiting;
    for (DaliLogEntry* entry : taken) {
        if (keep && keep(entry))
            waiting.push_back(entry);
        else
            delete entry;
    }
    taken.swap(waiting);
}
