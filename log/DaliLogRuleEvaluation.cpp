/*
 * Answers filter and colour questions from one compiled snapshot of the rules. Both queries go
 * through Current, which fetches a snapshot on first use and again when the rules' generation has
 * moved on. Without rules, rows are shown and have no colour.
 */
#include "log/DaliLogRuleEvaluation.h"

#include "log/DaliRuleItemModel.h"
#include "log/DaliRuleSnapshot.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/EntryColor.h"

#include <QColor>

DaliLogRuleEvaluation::DaliLogRuleEvaluation(DaliRuleItemModel* rules) : rules(rules) {}

DaliLogRuleEvaluation::~DaliLogRuleEvaluation() = default;

// The pointer stays valid only while the snapshot member holds that snapshot, so it must not be
// kept across a later call.
const DaliRuleSnapshot* DaliLogRuleEvaluation::Current() const
{
    if (!rules)
        return nullptr;
    if (!snapshot || snapshot->Generation() != rules->Generation())
        snapshot = rules->Snapshot();
    return snapshot.get();
}

int DaliLogRuleEvaluation::FilterState(const DaliCommandEntry* command, const DaliLogEntry* entry) const
{
    const DaliRuleSnapshot* current = Current();
    return !current || current->PassesFilter(command, entry) ? DaliFilterState::Shown : DaliFilterState::Hidden;
}

QVariant DaliLogRuleEvaluation::MarkColor(const DaliLogEntry* entry) const
{
    const DaliRuleSnapshot* current = Current();
    if (!current)
        return QVariant();
    // Entry and generation must both match, because a rule change can recolour the same row.
    if (markCache.entry != entry || markCache.generation != current->Generation()) {
        const DaliCommandEntry* command =
            entry->IsCommand() ? static_cast<const DaliCommandEntry*>(entry) : nullptr;
        EntryColor color{QColor(Qt::white)};
        markCache.entry = entry;
        markCache.generation = current->Generation();
        markCache.color = current->MarkColor(command, entry, &color) ? QVariant(color.color) : QVariant();
    }
    return markCache.color;
}

void DaliLogRuleEvaluation::Republish()
{
    if (rules)
        snapshot = rules->Publish();
}
