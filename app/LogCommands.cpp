/*
 * Reduces a view selection to distinct log entries, sends telegrams through a provider and
 * measures the time between the outermost selected rows. The functions keep no state between
 * calls. The list from SelectedTelegrams has the form that SendTelegrams takes, and its pointers
 * are not owned by it.
 */
#include "app/LogCommands.h"

#include "bus/IDaliCommunication.h"
#include "log/DaliLogStore.h"
#include "telegram/DaliCommandEntry.h"

#include <QCoreApplication>
#include <QItemSelection>
#include <QSet>

#include <algorithm>
#include <limits>

namespace LogCommands {

QList<DaliCommandEntry*> SelectedTelegrams(const QModelIndexList& indexes, const EntryOfIndex& entryOf)
{
    QList<DaliCommandEntry*> telegrams;
    QSet<const DaliLogEntry*> handled;
    for (const QModelIndex& index : indexes) {
        DaliLogEntry* entry = entryOf(index);
        if (!entry || !entry->IsCommand())
            continue;
        // Relies on the IsCommand() test above; for another kind of entry the cast would be
        // invalid.
        auto* command = static_cast<DaliCommandEntry*>(entry);
        if (command->frameType == BackwardFrame || handled.contains(command))
            continue;
        handled.insert(command);
        telegrams.append(command);
    }
    return telegrams;
}

QList<DaliLogEntry*> SelectedRows(const QModelIndexList& indexes, const EntryOfIndex& entryOf)
{
    QList<DaliLogEntry*> rows;
    QSet<const DaliLogEntry*> handled;
    for (QModelIndex index : indexes) {
        // Only a top-level index has no valid parent, so a cell nested two levels deep climbs
        // twice.
        while (index.parent().isValid())
            index = index.parent();
        DaliLogEntry* entry = entryOf(index);
        if (!entry || handled.contains(entry))
            continue;
        handled.insert(entry);
        rows.append(entry);
    }
    return rows;
}

bool WentOnTheBus(const SendResult& result)
{
    return result.status == SendResult::NoAnswer || result.status == SendResult::Trash
        || result.status == SendResult::Answer;
}

SendCount SendTelegrams(const QList<DaliCommandEntry*>& telegrams, IDaliCommunication* provider)
{
    SendCount count;
    for (const DaliCommandEntry* telegram : telegrams) {
        ++count.total;
        // The second argument counts repeats: 1 for a telegram received twice, else 0. A null
        // provider still raises the total.
        if (provider && WentOnTheBus(provider->SendEntry(telegram, telegram->IsReceivedTwice() ? 1 : 0)))
            ++count.sent;
    }
    return count;
}

std::optional<QString> SelectionDistanceText(const QItemSelection& selection,
                                             const std::function<const DaliLogEntry*(int row)>& entryOfRow)
{
    if (selection.isEmpty())
        return std::nullopt;
    // The start values lose against any real row: ranges 4 to 6 and 1 to 2 give top 1 and bottom
    // 6, whatever order the ranges come in.
    int top = std::numeric_limits<int>::max();
    int bottom = -1;
    for (const QItemSelectionRange& range : selection) {
        top = std::min(top, range.top());
        bottom = std::max(bottom, range.bottom());
    }
    if (top == bottom)
        return QString();
    const DaliLogEntry* first = entryOfRow(top);
    const DaliLogEntry* last = entryOfRow(bottom);
    if (!first || !last || !first->timestamp.isValid() || !last->timestamp.isValid())
        return QString();
    const qint64 ms = DaliLogStore::MsecsBetween(first->timestamp, last->timestamp);
    return QCoreApplication::translate("Orbelle", "Selected time range: %1ms").arg(ms);
}

} // namespace LogCommands
