#pragma once

#include <QAbstractProxyModel>
#include <QFutureWatcher>
#include <QList>
#include <QPointer>

#include <deque>
#include <memory>

class DaliItemModel;
class DaliLogEntry;
class FilterRun;

// The log as the view shows it: hides the top-level rows whose stored filter state is Hidden; child rows
// follow their parent (the log never gives them that state). Recalculate gives every row its state anew
// on the global thread pool; the view shows the new states all at once when the run has finished.
//
// The shown rows are kept as a sorted list of the log's row ordinals, so a row appended to the log is
// filtered and shown at a cost that does not grow with the log, and a source row is found by binary
// search. States are applied only when a row is filtered anew: on arrival, at invalidate() and at resets.
//
// Threads: the pool threads of a run write the filter states of the entries in the run's snapshot (and
// read those entries and the rule snapshot the run took when it started, which no edit of the rules can
// change); everything else runs on the GUI thread. The snapshot leaves out
// the last row, which the log may still turn into a query sequence, pause or group in place; that row is
// evaluated on the GUI thread instead. At most one run is going: a new one cancels and awaits the one
// before, so the log's busy flag covers every run that still reads entries.
class FilteredDaliItemModel : public QAbstractProxyModel
{
    Q_OBJECT

public:
    FilteredDaliItemModel(QObject* parent, DaliItemModel* source);
    ~FilteredDaliItemModel() override;

    void Recalculate();
    bool IsRunning() const { return running; }

    // Percent of a run at value between minimum and maximum; 0 for an empty range.
    static int ProgressPercent(int value, int minimum, int maximum);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

signals:
    void filterProgressChanged(int percent);
    void filteringFinished();

public slots:
    void recalculateFilter();
    void OnProgressValueChanged(int value);
    void OnRecalculateFinished();
    // Filters every row anew; indexes held by views are carried over.
    void invalidate();

protected:
    virtual bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const;

private:
    void NewWatcher();
    void Rebuild();
    // filterAcceptsRow for a top-level entry, with the rules' answer to whether anything is filtered.
    static bool Accepts(const DaliLogEntry* entry, bool filters);
    bool RulesFilter() const;
    // The shown rows from the first at or after sourceRow: an index into shown.
    int LowerProxyRow(int sourceRow) const;
    int ProxyRowOf(int sourceRow) const;

    void OnSourceRowsAboutToBeInserted(const QModelIndex& parent, int first, int last);
    void OnSourceRowsInserted(const QModelIndex& parent, int first, int last);
    void OnSourceRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void OnSourceRowsRemoved(const QModelIndex& parent, int first, int last);
    void OnSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                             const QVector<int>& roles);

    QPointer<DaliItemModel> source;            // not owned; the view is empty once it is gone
    QFutureWatcher<void>* watcher = nullptr;   // child; watches the current run
    std::shared_ptr<FilterRun> run;            // the last run started; shared with the log
    bool running = false;

    std::deque<quint64> shown; // ordinals of the shown top-level rows, ascending
    // Between the source's announcement and its change: whether this model announced as well, the
    // shown range a top-level removal takes, and the source's first ordinal before it.
    bool childChangeAnnounced = false;
    int removeFirst = 0;
    int removeEnd = 0;
    quint64 ordinalBeforeRemoval = 0;
};
