#pragma once

#include <QFutureWatcher>
#include <QList>
#include <QSortFilterProxyModel>

class DaliItemModel;
class DaliLogEntry;

// The log as the view shows it: hides the rows whose stored filter state is Hidden. Recalculate gives
// every row its state anew on the global thread pool; the proxy shows the new states all at once when the
// run has finished.
//
// Threads: the pool threads of a run write the filter states of the entries in the run's snapshot (and
// read the rule tree and those entries); everything else runs on the GUI thread. The snapshot leaves out
// the last row, which the log may still turn into a query sequence, pause or group in place; that row is
// evaluated on the GUI thread instead. At most one run is going: a new one cancels and awaits the one
// before, so the log's busy flag covers every run that still reads entries.
class FilteredDaliItemModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    FilteredDaliItemModel(QObject* parent, DaliItemModel* source);
    ~FilteredDaliItemModel() override;

    void Recalculate();
    bool IsRunning() const { return running; }

    // Percent of a run at value between minimum and maximum; 0 for an empty range.
    static int ProgressPercent(int value, int minimum, int maximum);

signals:
    void filterProgressChanged(int percent);
    void filteringFinished();

public slots:
    void recalculateFilter();
    void OnProgressValueChanged(int value);
    void OnRecalculateFinished();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    void NewWatcher();

    DaliItemModel* source;                     // not owned
    QFutureWatcher<void>* watcher = nullptr;   // child; watches the current run
    QList<DaliLogEntry*> snapshot;   // the rows the running run evaluates
    bool running = false;
};
