#include "log/FilteredDaliItemModel.h"

#include "log/DaliItemModel.h"
#include "log/DaliRule.h"
#include "log/DaliRuleItemModel.h"
#include "log/FilterStateAccess.h"
#include "telegram/DaliCommandEntry.h"

#include <QtConcurrent>

namespace {

// The map function of a run: the entry's state by the rules.
struct WriteFilter
{
    const DaliRuleItemModel* rules;

    void operator()(DaliLogEntry* entry) const
    {
        const DaliCommandEntry* command =
            entry->IsCommand() ? static_cast<const DaliCommandEntry*>(entry) : nullptr;
        const bool passes = !rules || rules->PassesFilter(command, entry);
        FilterStateAccess::Store(entry, passes ? DaliFilterState::Shown : DaliFilterState::Hidden);
    }
};

} // namespace

FilteredDaliItemModel::FilteredDaliItemModel(QObject* parent, DaliItemModel* source)
    : QSortFilterProxyModel(parent), source(source)
{
    setSourceModel(source);
    setDynamicSortFilter(false);
    NewWatcher();
}

void FilteredDaliItemModel::NewWatcher()
{
    // A fresh watcher per run: destroying the old one drops the progress and finished events that its
    // run may still have queued, so they can never be taken for the new run's.
    delete watcher;
    watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::progressValueChanged, this,
            &FilteredDaliItemModel::OnProgressValueChanged);
    connect(watcher, &QFutureWatcher<void>::finished, this, &FilteredDaliItemModel::OnRecalculateFinished);
}

FilteredDaliItemModel::~FilteredDaliItemModel()
{
    // The pool must not go on writing into entries that may be destroyed after this model.
    watcher->disconnect(this);
    watcher->future().cancel();
    watcher->waitForFinished();
    if (running && source)
        source->SetBusy(false);
}

void FilteredDaliItemModel::recalculateFilter()
{
    Recalculate();
}

void FilteredDaliItemModel::Recalculate()
{
    if (running) {
        // The new run covers every row the earlier one had left, so that one may stop early; it must
        // have ended before its snapshot is replaced.
        watcher->future().cancel();
        watcher->waitForFinished();
        NewWatcher();
    }
    source->SetBusy(true);
    running = true;

    const WriteFilter writeFilter{source->Rules()};
    snapshot = source->RootEntry()->children;
    if (!snapshot.isEmpty()) {
        // The last row may still change in place; it is evaluated here and left out of the run.
        writeFilter(snapshot.takeLast());
    }
    watcher->setFuture(QtConcurrent::map(snapshot, writeFilter));
}

int FilteredDaliItemModel::ProgressPercent(int value, int minimum, int maximum)
{
    const int range = maximum - minimum;
    if (range < 1)
        return 0;
    return int(qint64(value - minimum) * 100 / range);
}

void FilteredDaliItemModel::OnProgressValueChanged(int value)
{
    emit filterProgressChanged(ProgressPercent(value, watcher->progressMinimum(), watcher->progressMaximum()));
}

void FilteredDaliItemModel::OnRecalculateFinished()
{
    snapshot.clear();
    invalidate();
    emit filteringFinished();
    running = false;
    source->SetBusy(false);
}

bool FilteredDaliItemModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const auto* log = qobject_cast<const DaliItemModel*>(sourceModel());
    if (!log || !log->Rules())
        return true;
    const DaliRuleItemModel* rules = log->Rules();
    const DaliRule* rootRule = rules->RootRule();
    const DaliRule* findRule = rules->FindRule();
    if (!(rootRule && rootRule->active) && !(findRule && findRule->active))
        return true;
    const DaliLogEntry* entry = DaliItemModel::EntryFromIndex(log->index(sourceRow, 0, sourceParent));
    if (!entry)
        return true;
    return FilterStateAccess::Load(entry) != DaliFilterState::Hidden;
}
