/*
 * Searches the log's rows by walking a parent's children around the end and back to the start, or
 * by asking the line index. Find tests each candidate with RowMatches and turns the hit into a
 * model index. FindOnLine takes the index for top-level rows and falls back to Find, with
 * conditions it builds itself, for rows below them.
 */
#include "log/DaliLogFind.h"

#include "log/DaliLogStore.h"
#include "log/DaliRuleConditions.h"
#include "log/FilterStateAccess.h"
#include "telegram/DaliCommandEntry.h"

#include <QAbstractItemModel>

#include <algorithm>
#include <utility>

bool DaliLogFind::RowMatches(const DaliLogEntry* entry, const DaliRuleConditions& conditions, bool onlyVisible)
{
    if (!entry)
        return false;
    if (onlyVisible && FilterStateAccess::Load(entry) == DaliFilterState::Hidden)
        return false;
    // The entry's kind picks the test: a command is judged by the full conditions, while another
    // entry must pass both the text and the line condition.
    if (entry->IsCommand())
        return conditions.Matches(static_cast<const DaliCommandEntry*>(entry));
    return conditions.MatchesText(entry, false) && conditions.MatchesLine(entry);
}

QModelIndex DaliLogFind::Find(const QModelIndex& start, const DaliRuleConditions& conditions, bool forward,
                              bool onlyVisible) const
{
    // An index of another model is refused, since its row and parent would mean nothing in this
    // store.
    if (!start.isValid() || start.model() != &model)
        return QModelIndex();
    const int n = store.RowCount();
    if (n == 0)
        return QModelIndex();
    const QModelIndex parentIndex = start.parent();
    const DaliLogEntry* parentEntry = parentIndex.isValid() ? store.EntryAt(parentIndex) : store.Root();
    if (!parentEntry)
        return QModelIndex();
    // The steps run modulo the number of top-level rows, also below a row; positions its parent lacks
    // match nothing and are skipped, so each position that can match is tried once, the start last.
    const int available = std::min(n, parentEntry->children.size());
    const int startPosition = start.row() % n;
    // Forward: after the start to the end, then from the top to the start; backward the other way.
    const int last = available - 1;
    const int step = forward ? 1 : -1;
    // With 5 rows and a start at 2, forward runs over 3, 4 and then 0, 1, 2; backward runs over 1,
    // 0 and then 4, 3, 2.
    const std::pair<int, int> runs[2] = {
        forward ? std::make_pair(startPosition + 1, last) : std::make_pair(std::min(startPosition - 1, last), 0),
        forward ? std::make_pair(0, std::min(startPosition, last)) : std::make_pair(last, startPosition)};
    for (const auto& [from, to] : runs) {
        for (int position = from; forward ? position <= to : position >= to; position += step) {
            if (RowMatches(parentEntry->children.at(position), conditions, onlyVisible))
                return model.index(position, 0, parentIndex);
        }
    }
    return QModelIndex();
}

DaliLogEntry* DaliLogFind::FindOnLine(const QModelIndex& from, const DaliLogEntry* entry, bool forward) const
{
    if (!from.isValid() || store.RowCount() == 0)
        return nullptr;
    // Without an entry, or with one that carries no line number, the search is not tied to a bus
    // line.
    const bool onBusLine = entry && DaliLineTag::HasLineNumber(entry->lineTag);
    // The line index holds top-level rows only, so a row below another one has to be searched
    // among its siblings.
    if (from.internalId() == DaliLogStore::TopLevelId && from.row() < store.RowCount()) {
        const quint16 tag = onBusLine ? entry->lineTag : quint16(DaliLineTag::NoLine);
        const quint64 ordinal = store.OrdinalOfRow(from.row());
        const DaliItemModelLineIndex& lines = store.LineIndex();
        const qint64 found = forward ? lines.Next(ordinal, tag, true) : lines.Previous(ordinal, tag, true);
        return found == DaliItemModelLineIndex::None ? nullptr : store.Row(store.RowOfOrdinal(quint64(found)));
    }
    DaliRuleConditions conditions;
    if (onBusLine)
        conditions.lines = {DaliLineTag::LineNumber(entry->lineTag)};
    else
        conditions.mode = 1; // only command entries
    return store.EntryAt(Find(from, conditions, forward, false));
}
