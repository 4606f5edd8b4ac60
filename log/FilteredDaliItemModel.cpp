/*
 * Maps the log's rows to the rows on view and keeps that mapping in step with the log. Changes in
 * the log arrive as pairs of signals: the first handler announces the change and notes what it
 * found, the second updates the list of shown ordinals and completes the announcement. A
 * recalculation takes another path: Recalculate starts a run, the watcher reports its end, and
 * invalidate rebuilds the list from the new states. Top-level indexes carry internal id 0; a
 * child's id is its parent's ordinal plus one, which leads back to the parent without a pointer.
 */
#include "log/FilteredDaliItemModel.h"

#include "log/DaliItemModel.h"
#include "log/DaliRuleItemModel.h"
#include "log/DaliRuleSnapshot.h"
#include "log/FilterRun.h"
#include "log/FilterStateAccess.h"

#include <algorithm>
#include <vector>

FilteredDaliItemModel::FilteredDaliItemModel(QObject* parent, DaliItemModel* source)
    : QAbstractProxyModel(parent), source(source)
{
    // Rebuild changes the rows without announcing them, so it has to sit inside a reset or a
    // layout change.
    beginResetModel();
    QAbstractProxyModel::setSourceModel(source);
    Rebuild();
    endResetModel();
    NewWatcher();
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            &FilteredDaliItemModel::OnSourceRowsAboutToBeInserted);
    connect(source, &QAbstractItemModel::rowsInserted, this, &FilteredDaliItemModel::OnSourceRowsInserted);
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &FilteredDaliItemModel::OnSourceRowsAboutToBeRemoved);
    connect(source, &QAbstractItemModel::rowsRemoved, this, &FilteredDaliItemModel::OnSourceRowsRemoved);
    connect(source, &QAbstractItemModel::dataChanged, this, &FilteredDaliItemModel::OnSourceDataChanged);
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        Rebuild();
        endResetModel();
    });
    // When destroyed is emitted the log is no more than a QObject, so nothing is asked of it here;
    // the list is just emptied.
    connect(source, &QObject::destroyed, this, [this] {
        beginResetModel();
        shown.clear();
        running = false;
        endResetModel();
    });
    // A layout change of the log is passed on as a reset, so views drop their indexes here, unlike
    // in invalidate.
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::layoutChanged, this, [this] {
        Rebuild();
        endResetModel();
    });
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
    if (run)
        run->CancelAndAwait();
    // Still running means that OnRecalculateFinished has not cleared the log's busy flag, so it is
    // cleared here.
    if (running && source)
        source->SetBusy(false);
}

void FilteredDaliItemModel::recalculateFilter()
{
    Recalculate();
}

// Starts a run and returns at once; the result arrives through OnRecalculateFinished. The shown
// rows stay as they are until then.
void FilteredDaliItemModel::Recalculate()
{
    if (!source)
        return;
    if (running) {
        // The new run covers every row the earlier one had left, so that one may stop early; it must
        // have ended before its rows are handed to the next.
        run->CancelAndAwait();
        NewWatcher();
    }
    source->SetBusy(true);
    running = true;

    // The rules as they stand now, also after changes made to nodes directly; later edits make new
    // snapshots and leave this one to the run.
    DaliRuleItemModel* rules = source->Rules();
    // A copy of the list: taking the last row off it leaves the log's own children untouched. With
    // five rows, four go to the pool and the fifth is evaluated below; with one row the run is
    // empty but still reports its end.
    QList<DaliLogEntry*> rows = source->RootEntry()->children;
    DaliLogEntry* last = rows.isEmpty() ? nullptr : rows.takeLast();
    run = std::make_shared<FilterRun>(rows, rules ? rules->Publish() : nullptr);
    // The last row may still change in place; it is evaluated here and left out of the run.
    if (last)
        run->Evaluate(last);
    source->SetFilterRun(run);
    // The watcher's signals were connected in NewWatcher, before it gets the future, so even a run
    // that ends at once is noticed.
    watcher->setFuture(run->Start());
}

// The product is formed in 64 bits, since a value above about 21 million times 100 would overflow
// an int. The result is rounded down: 750 of 0 to 3000 gives 25, and 2999 gives 99.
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

// The rows are taken back first, then the list is rebuilt, so the slots of filteringFinished find
// the new rows in place.
void FilteredDaliItemModel::OnRecalculateFinished()
{
    run->Ended();
    invalidate();
    emit filteringFinished();
    running = false;
    if (source)
        source->SetBusy(false);
}

// Without a log, or without rules that filter, the stored states are ignored and every row passes.
bool FilteredDaliItemModel::RulesFilter() const
{
    const DaliRuleItemModel* rules = source ? source->Rules() : nullptr;
    return rules && rules->Snapshot()->Filters();
}

// Any state but Hidden lets the row through. It is read through FilterStateAccess because a run
// may be writing it at the same time.
bool FilteredDaliItemModel::Accepts(const DaliLogEntry* entry, bool filters)
{
    return !filters || !entry || FilterStateAccess::Load(entry) != DaliFilterState::Hidden;
}

bool FilteredDaliItemModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const auto* log = qobject_cast<const DaliItemModel*>(sourceModel());
    if (!log)
        return true;
    return Accepts(DaliItemModel::EntryFromIndex(log->index(sourceRow, 0, sourceParent)), RulesFilter());
}

// ---- mapping

void FilteredDaliItemModel::Rebuild()
{
    shown.clear();
    if (!source)
        return;
    const bool filters = RulesFilter();
    const QList<DaliLogEntry*>& rows = source->RootEntry()->children;
    // Rows are visited in log order, which leaves shown ascending, as the binary search in
    // LowerProxyRow needs.
    for (int row = 0; row < rows.size(); ++row) {
        if (Accepts(rows.at(row), filters))
            shown.push_back(source->OrdinalOfRow(row));
    }
}

void FilteredDaliItemModel::invalidate()
{
    // This signal has to come first: views answer it by saving their indexes as persistent ones,
    // which are collected next.
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QModelIndexList sources;
    sources.reserve(before.size());
    // Translated to log indexes while shown still holds the old rows; after Rebuild the same proxy
    // rows may stand for other entries.
    for (const QModelIndex& index : before)
        sources.append(mapToSource(index));
    Rebuild();
    QModelIndexList after;
    after.reserve(sources.size());
    // An index whose row is now hidden comes back invalid, which also drops it from the views.
    for (const QModelIndex& index : qAsConst(sources))
        after.append(mapFromSource(index));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// With ordinals 10, 12 and 15 shown, ordinal 12 gives 1, the hidden 13 gives 2, and 16 gives 3,
// the end of the list. ProxyRowOf turns the hidden case into -1.
int FilteredDaliItemModel::LowerProxyRow(int sourceRow) const
{
    return int(std::lower_bound(shown.begin(), shown.end(), source->OrdinalOfRow(sourceRow)) - shown.begin());
}

int FilteredDaliItemModel::ProxyRowOf(int sourceRow) const
{
    const int row = LowerProxyRow(sourceRow);
    return row < int(shown.size()) && shown[size_t(row)] == source->OrdinalOfRow(sourceRow) ? row : -1;
}

QModelIndex FilteredDaliItemModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!source || row < 0 || column < 0 || column >= columnCount())
        return QModelIndex();
    if (!parent.isValid())
        return row < int(shown.size()) ? createIndex(row, column, quintptr(0)) : QModelIndex();
    // Children are the source's, under the same internal id.
    const QModelIndex sourceChild = source->index(row, column, mapToSource(parent));
    return sourceChild.isValid() ? createIndex(row, column, sourceChild.internalId()) : QModelIndex();
}

QModelIndex FilteredDaliItemModel::parent(const QModelIndex& index) const
{
    // Top-level rows have id 0 and no parent. A child goes through the log, since its parent's
    // proxy row depends on what is shown.
    if (!index.isValid() || index.internalId() == 0)
        return QModelIndex();
    return mapFromSource(mapToSource(index).parent());
}

int FilteredDaliItemModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(shown.size());
    if (parent.column() > 0)
        return 0;
    return source->rowCount(mapToSource(parent));
}

int FilteredDaliItemModel::columnCount(const QModelIndex& parent) const
{
    return source ? source->columnCount(mapToSource(parent)) : 0;
}

bool FilteredDaliItemModel::hasChildren(const QModelIndex& parent) const
{
    // The root claims children even when no row is shown; rowCount gives the real number.
    if (!parent.isValid())
        return true;
    return rowCount(parent) > 0;
}

QModelIndex FilteredDaliItemModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!source || !proxyIndex.isValid() || proxyIndex.model() != this)
        return QModelIndex();
    if (proxyIndex.internalId() == 0) {
        if (proxyIndex.row() >= int(shown.size()))
            return QModelIndex();
        return source->index(source->RowOfOrdinal(shown[size_t(proxyIndex.row())]), proxyIndex.column());
    }
    // Id 43 means the parent has ordinal 42. A negative row means the log no longer has that
    // ordinal.
    const int parentRow = source->RowOfOrdinal(quint64(proxyIndex.internalId()) - 1);
    if (parentRow < 0)
        return QModelIndex();
    return source->index(proxyIndex.row(), proxyIndex.column(), source->index(parentRow, 0));
}

QModelIndex FilteredDaliItemModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!source || !sourceIndex.isValid() || sourceIndex.model() != source)
        return QModelIndex();
    const QModelIndex sourceParent = sourceIndex.parent();
    if (!sourceParent.isValid()) {
        const int row = ProxyRowOf(sourceIndex.row());
        return row < 0 ? QModelIndex() : createIndex(row, sourceIndex.column(), quintptr(0));
    }
    // A child is not filtered itself: it has a proxy index exactly when its parent is shown, with
    // its row and id unchanged.
    if (ProxyRowOf(sourceParent.row()) < 0)
        return QModelIndex();
    return createIndex(sourceIndex.row(), sourceIndex.column(), sourceIndex.internalId());
}

// ---- following the log

void FilteredDaliItemModel::OnSourceRowsAboutToBeInserted(const QModelIndex& parent, int first, int last)
{
    // Top-level rows are filtered once they are there; children follow a shown parent.
    childChangeAnnounced = false;
    if (!parent.isValid())
        return;
    const QModelIndex proxyParent = mapFromSource(parent);
    // The flag records that beginInsertRows was called, so that OnSourceRowsInserted calls
    // endInsertRows just in that case.
    if (proxyParent.isValid()) {
        beginInsertRows(proxyParent, first, last);
        childChangeAnnounced = true;
    }
}

void FilteredDaliItemModel::OnSourceRowsInserted(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid()) {
        if (childChangeAnnounced)
            endInsertRows();
        childChangeAnnounced = false;
        return;
    }
    if (last != source->rowCount() - 1) {
        // Rows inserted before others shift the ordinals behind them; the log only appends.
        invalidate();
        return;
    }
    std::vector<quint64> accepted;
    const bool filters = RulesFilter();
    for (int row = first; row <= last; ++row) {
        if (Accepts(source->RootEntry()->children.value(row), filters))
            accepted.push_back(source->OrdinalOfRow(row));
    }
    // beginInsertRows must not be given an empty range, so nothing is announced when all new rows
    // are hidden.
    if (accepted.empty())
        return;
    // With five rows shown and two accepted, rows 5 to 6 are announced. The new ordinals are
    // higher than those before, so appending keeps the order.
    const int proxyFirst = int(shown.size());
    beginInsertRows(QModelIndex(), proxyFirst, proxyFirst + int(accepted.size()) - 1);
    shown.insert(shown.end(), accepted.begin(), accepted.end());
    endInsertRows();
}

void FilteredDaliItemModel::OnSourceRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    childChangeAnnounced = false;
    if (parent.isValid()) {
        const QModelIndex proxyParent = mapFromSource(parent);
        if (proxyParent.isValid()) {
            beginRemoveRows(proxyParent, first, last);
            childChangeAnnounced = true;
        }
        return;
    }
    ordinalBeforeRemoval = source->OrdinalOfRow(0);
    // Both ends are looked up before the log changes, while ordinals and rows still match. With
    // 10, 12 and 15 shown and a log starting at 10, removing rows 1 to 3 (ordinals 11 to 13) gives
    // 1 and 2: one shown row goes.
    removeFirst = LowerProxyRow(first);
    removeEnd = LowerProxyRow(last + 1);
    if (removeFirst < removeEnd) {
        beginRemoveRows(QModelIndex(), removeFirst, removeEnd - 1);
        childChangeAnnounced = true;
    }
}

void FilteredDaliItemModel::OnSourceRowsRemoved(const QModelIndex& parent, int first, int last)
{
    if (!parent.isValid()) {
        shown.erase(shown.begin() + removeFirst, shown.begin() + removeEnd);
        // The rows behind the removed ones moved up; their ordinals change unless the log counted the
        // removed rows into its first ordinal (as it does when it trims from the front).
        const qint64 shift = qint64(source->OrdinalOfRow(0) - ordinalBeforeRemoval) - qint64(last - first + 1);
        // If the log's first ordinal stays 10 in that example, the shift is 0 - 3 = -3 and the
        // shown 15 becomes 12. If three rows are trimmed from the front and the first ordinal
        // rises to 13, the shift is 0 and the ordinals stay.
        if (shift != 0) {
            for (auto it = shown.begin() + removeFirst; it != shown.end(); ++it)
                *it = quint64(qint64(*it) + shift);
        }
    }
    // Ended only after shown has shrunk, because views ask for rowCount again at this point.
    if (childChangeAnnounced)
        endRemoveRows();
    childChangeAnnounced = false;
}

void FilteredDaliItemModel::OnSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                                const QVector<int>& roles)
{
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    if (topLeft.parent().isValid()) {
        const QModelIndex proxyTopLeft = mapFromSource(topLeft);
        if (proxyTopLeft.isValid())
            emit dataChanged(proxyTopLeft, mapFromSource(bottomRight), roles);
        return;
    }
    // The changed range shrinks to the shown rows within it, and nothing is emitted when all are
    // hidden. The filter is not applied again here.
    const int firstRow = LowerProxyRow(topLeft.row());
    const int endRow = LowerProxyRow(bottomRight.row() + 1);
    if (firstRow < endRow)
        emit dataChanged(index(firstRow, topLeft.column()), index(endRow - 1, bottomRight.column()), roles);
}
