/*
 * Checks how the filtered view hides log rows and how its background runs behave. Rules give each
 * entry a filterState, either as the entry is added or in a run started by Recalculate, and the
 * view maps the rows that are left to the log's rows. A run marks the log busy, evaluates off the
 * GUI thread and reports through the event loop, so the tests create their signal spies before
 * starting it and then wait on them. Several tests change rules, add rows or destroy an object
 * while a run is going on. Row counts follow from AddMixed, where every second row is a query.
 */
#include "tst_itemmodel_fixture.h"

#include "log/FilteredDaliItemModel.h"
#include "telegram/DaliQuerySequenceEntry.h"
#include "telegram/DaliStatusEntry.h"

#include <QAbstractItemModelTester>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {

// HideQueries matches frames with the first value and leaves those with the second alone, so the
// expected counts can be worked out from the number of each.
const quint32 Query = 0xFF90;
const quint32 Plain = 0xFF05;

// Adds the rule without calling UpdateRule. The returned pointer lets a test switch the rule off
// in place later.
DaliRule* HideQueries(DaliRuleItemModel& rules)
{
    DaliRule* rule = rules.AddRule(rules.RootRule());
    rule->action = DaliRule::Filter;
    rule->conditions.commandType = DaliRuleConditions::CommandType::Query;
    return rule;
}

// In bulk, as a file load adds them: the views learn of the rows at the reset that ends it.
void AddMixed(DaliItemModel& model, int rows)
{
    // Even rows are plain and odd rows are queries: 1000 rows give 500 of each, and with an even
    // count the last row is a query.
    model.BeginLoad();
    for (int row = 0; row < rows; ++row)
        model.AddLoadedEntry(Frame(row % 2 ? Query : Plain, DaliForward, row));
    model.EndLoad();
}

// A text entry whose texts, asked off the GUI thread, wait until the test lets them go: a filter
// worker is held in the middle of its evaluation.
class HeldEntry : public DaliLogEntry
{
public:
    // Two semaphores form the handshake: reached tells the test that a worker has arrived, go lets
    // that worker continue. Each text request from a worker uses up one permit of go.
    explicit HeldEntry(const QString& text) : DaliLogEntry(At(0)), text(text) {}
    QString ColumnText(int column) const override
    {
        // The GUI thread passes straight through. If it waited here, it could not reach the
        // release that ends the wait.
        if (QThread::currentThread() != qApp->thread() && column == 0) {
            reached.release();
            go.acquire();
        }
        return column == 0 ? text : QString();
    }

    QString text;
    // ColumnText is const, yet it has to acquire and release, hence mutable.
    mutable QSemaphore reached;
    mutable QSemaphore go;
};

} // namespace

class TestFilteredModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { LoadedDefinitions(); }

    void storedStatesHideRows()
    {
        LogFixture log;
        HideQueries(log.rules);
        // No run is needed in this test: the rule exists before the entries, so each gets its
        // state on being added.
        FilteredDaliItemModel view(nullptr, &log.model);
        log.model.AddEntry(Frame(Plain));
        log.model.AddEntry(Frame(Query, DaliForward, 10));
        log.model.AddEntry(Frame(Plain, DaliForward, 20));
        QCOMPARE(view.rowCount(), 2);
        // With log row 1 hidden, view row 1 is log row 2.
        QCOMPARE(DaliItemModel::EntryFromIndex(view.mapToSource(view.index(1, 0))), log.Row(2));
    }

    void inactiveRulesShowEverything()
    {
        LogFixture log;
        HideQueries(log.rules);
        log.model.AddEntry(Frame(Query));
        log.model.AddEntry(Frame(Plain, DaliForward, 10));
        // The entry keeps its Hidden state throughout; what changes below is whether the view pays
        // attention to it.
        QCOMPARE(log.Row(0)->filterState, int(DaliFilterState::Hidden));
        // Filtering counts as off only when both the rule set and the find rule are inactive, so
        // both are switched off before the view is created.
        log.rules.setActive(false);
        log.rules.FindRule()->active = false;
        log.rules.UpdateRule(log.rules.FindRule());
        FilteredDaliItemModel view(nullptr, &log.model);
        QCOMPARE(view.rowCount(), 2);
        // The find rule alone switches filtering back on.
        log.rules.FindRule()->active = true;
        log.rules.UpdateRule(log.rules.FindRule());
        // Makes the view look at the stored states again. Row 0 is still marked Hidden, so one of
        // the two rows remains.
        view.invalidate();
        QCOMPARE(view.rowCount(), 1);
    }

    void childRowsFollowTheirParent()
    {
        LogFixture log;
        DaliRule* rule = HideQueries(log.rules);
        rule->active = true;
        FilteredDaliItemModel view(nullptr, &log.model);
        log.model.AddEntry(Frame(0xFF20));
        // The repeated command joins the first one as its child and adds no top-level row. The
        // child is reachable through the view because its parent is shown.
        log.model.AddEntry(Frame(0xFF20, DaliForward, 10));
        QCOMPARE(view.rowCount(), 1);
        QCOMPARE(view.rowCount(view.index(0, 0)), 1);
    }

    void recalculationAppliesNewRules()
    {
        LogFixture log;
        FilteredDaliItemModel view(nullptr, &log.model);
        AddMixed(log.model, 1000);
        log.model.AddEntry(Frame(Plain, DaliForward, 5000)); // the last row, evaluated apart
        QCOMPARE(view.rowCount(), 1001);

        HideQueries(log.rules);
        // The spies and the lambda are connected before the run starts, so no signal can be
        // missed.
        QSignalSpy finished(&view, &FilteredDaliItemModel::filteringFinished);
        QSignalSpy progress(&view, &FilteredDaliItemModel::filterProgressChanged);
        bool busyWhenFinished = false;
        // Notes the busy state at the moment of the signal: listeners are told while the log is
        // still busy, and only afterwards is it released.
        connect(&view, &FilteredDaliItemModel::filteringFinished, this,
                [&] { busyWhenFinished = log.model.IsBusy(); });
        view.Recalculate();
        QVERIFY(log.model.IsBusy());
        // States become visible only when the run has finished.
        QCOMPARE(view.rowCount(), 1001);
        // Waiting runs the event loop, which the run needs in order to deliver its result to the
        // GUI thread.
        QVERIFY(finished.wait(5000));
        QVERIFY(busyWhenFinished);
        QVERIFY(!log.model.IsBusy());
        // 500 plain rows of the 1000 remain, plus the plain row added at the end.
        QCOMPARE(view.rowCount(), 501);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toInt(), 100);
    }

    void emptyLogFinishesAtOnce()
    {
        LogFixture log;
        FilteredDaliItemModel view(nullptr, &log.model);
        QSignalSpy finished(&view, &FilteredDaliItemModel::filteringFinished);
        view.recalculateFilter();
        // The wait succeeds only for a signal emitted while it is waiting. So even with nothing to
        // evaluate, the signal comes later from the event loop and not from inside the call.
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.count(), 1);
        QVERIFY(!log.model.IsBusy());
    }

    void rowsAddedDuringRunKeepTheirState()
    {
        LogFixture log;
        FilteredDaliItemModel view(nullptr, &log.model);
        // Row 19999 is odd and therefore a query; the backward frame below is its answer.
        AddMixed(log.model, 20000);
        HideQueries(log.rules);
        QSignalSpy finished(&view, &FilteredDaliItemModel::filteringFinished);
        view.Recalculate();
        // While the run goes on, the last row turns into a query sequence and rows are appended.
        log.model.AddEntry(Frame(0x12, BackwardFrame, 30000));
        log.model.AddEntry(Frame(Plain, DaliForward, 30010));
        log.model.AddEntry(Frame(Query, DaliForward, 30020));
        QVERIFY(finished.wait(5000));
        // The answer replaces the last row's entry by a sequence entry. Its state has to come from
        // the new rule, not from the run, which began with the old entry.
        auto* sequence = dynamic_cast<DaliQuerySequenceEntry*>(log.Row(19999));
        QVERIFY(sequence);
        QCOMPARE(sequence->filterState, int(DaliFilterState::Hidden));
        QCOMPARE(log.Row(20000)->filterState, int(DaliFilterState::Shown));
        QCOMPARE(log.Row(20001)->filterState, int(DaliFilterState::Hidden));
        // The 10000 even rows and the plain row 20000 are shown; the sequence at 19999 and the
        // query at 20001 are hidden.
        QCOMPARE(view.rowCount(), 10001);
    }

    void runEvaluatesTheRulesItStartedWith()
    {
        // The find rule's text changes while a worker is in the middle of matching it: the run goes on
        // with the rules as they were, the next run takes the new ones.
        LogFixture log;
        DaliRule* find = log.rules.FindRule();
        find->action = DaliRule::Filter;
        find->conditions.SetText(QStringLiteral("alpha"));
        log.rules.UpdateRule(find);
        auto* held = new HeldEntry(QStringLiteral("alpha"));
        log.model.AddEntry(held);
        log.model.AddEntry(Frame(Plain, DaliForward, 10)); // the last row stays out of the run
        FilteredDaliItemModel view(nullptr, &log.model);
        QSignalSpy finished(&view, &FilteredDaliItemModel::filteringFinished);

        view.Recalculate();
        // Returns once the worker is inside ColumnText, so the text change below is certain to
        // fall in the middle of the evaluation. The time limit turns a worker that never arrives
        // into a failure instead of a hang.
        QVERIFY(held->reached.tryAcquire(1, 10000));
        find->conditions.SetText(QStringLiteral("a much longer text that no longer matches the row"));
        log.rules.UpdateRule(find);
        held->go.release();
        QVERIFY(finished.wait(10000));
        // The run matched "alpha", the text at its start, so the entry is hidden although the find
        // rule holds another text by now.
        QCOMPARE(held->filterState, int(DaliFilterState::Hidden));
        QCOMPARE(view.rowCount(), 1);

        // Gives the permit in advance, because the second run asks for the text again and would
        // otherwise block.
        held->go.release();
        view.Recalculate();
        QVERIFY(finished.wait(10000));
        QCOMPARE(held->filterState, int(DaliFilterState::Shown));
        QCOMPARE(view.rowCount(), 2);
    }

    void runSeesRulesChangedInPlace()
    {
        // A run compiles the tree as it stands, also after a change that nobody announced.
        LogFixture log;
        AddMixed(log.model, 100);
        FilteredDaliItemModel view(nullptr, &log.model);
        QSignalSpy finished(&view, &FilteredDaliItemModel::filteringFinished);
        DaliRule* rule = HideQueries(log.rules);
        view.Recalculate();
        QVERIFY(finished.wait(10000));
        // The 50 even rows remain. Row 99, the last one, is a query and is hidden too.
        QCOMPARE(view.rowCount(), 50);
        // Changed directly through the pointer, with no UpdateRule; the next run must still
        // notice.
        rule->active = false;
        view.Recalculate();
        QVERIFY(finished.wait(10000));
        QCOMPARE(view.rowCount(), 100);
    }

    void overlappingRunsKeepBusyUntilTheLastEnds()
    {
        LogFixture log;
        FilteredDaliItemModel view(nullptr, &log.model);
        // The log is large so that the first run is still busy when the second one is started.
        AddMixed(log.model, 50000);
        QSignalSpy finished(&view, &FilteredDaliItemModel::filteringFinished);
        view.Recalculate();
        // Added between the two runs. Only a result from the second can bring the count down to
        // 25000.
        DaliRule* rule = HideQueries(log.rules);
        view.Recalculate();
        QVERIFY(log.model.IsBusy());
        QVERIFY(finished.wait(5000));
        // Leaves time for a late signal of the replaced run to turn up and spoil the count.
        QTest::qWait(50);
        // The earlier run is never reported; the later one had the new rule.
        QCOMPARE(finished.count(), 1);
        QVERIFY(!log.model.IsBusy());
        QCOMPARE(view.rowCount(), 25000);
        rule->active = false;
        view.Recalculate();
        QVERIFY(finished.wait(5000));
        QCOMPARE(view.rowCount(), 50000);
    }

    void destroyingDuringRunWaitsForIt()
    {
        LogFixture log;
        AddMixed(log.model, 50000);
        HideQueries(log.rules);
        {
            // The end of this scope destroys the view right after its run has started. The
            // destructor has to wait for the workers, which are still reading entries, and give
            // back the busy state.
            FilteredDaliItemModel view(nullptr, &log.model);
            view.Recalculate();
        }
        QVERIFY(!log.model.IsBusy());
        // How far the run got depends on timing, so either state is accepted for this query row,
        // but no other value.
        QCOMPARE(log.Row(1)->filterState == DaliFilterState::Hidden
                     || log.Row(1)->filterState == DaliFilterState::Shown,
                 true);
    }

    void viewFollowsTheLog()
    {
        LogFixture log;
        HideQueries(log.rules);
        FilteredDaliItemModel view(nullptr, &log.model);
        // Checks the view's indexes, parents and row signals for consistency at every change that
        // follows.
        QAbstractItemModelTester tester(&view, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&view, &QAbstractItemModel::rowsInserted);
        log.model.AddEntry(Frame(Plain));
        log.model.AddEntry(Frame(Query, DaliForward, 10)); // hidden: no row for the view
        QCOMPARE(inserted.count(), 1);
        log.model.AddEntry(Frame(0x12, BackwardFrame, 20)); // below the hidden query: nothing either
        QCOMPARE(inserted.count(), 1);
        log.model.AddEntry(Frame(0xFF20, DaliForward, 30));
        log.model.AddEntry(Frame(0xFF20, DaliForward, 40)); // a child of a shown row
        // Three insertions so far: the first plain row, the 0xFF20 row, and its repetition as a
        // child. The parent reported with the last one is view row 1, which is log row 2.
        QCOMPARE(inserted.count(), 3);
        QCOMPARE(inserted.last().at(0).value<QModelIndex>(), view.index(1, 0));
        QCOMPARE(view.rowCount(), 2);
        QCOMPARE(view.rowCount(view.index(1, 0)), 1);
        const QModelIndex child = view.index(0, 3, view.index(1, 0));
        QCOMPARE(child.parent(), view.index(1, 0));
        QCOMPARE(DaliItemModel::EntryFromIndex(view.mapToSource(child)), log.Row(2)->children.at(0));
        QCOMPARE(view.mapFromSource(log.model.index(0, 0, log.model.index(2, 0))), view.index(0, 0, view.index(1, 0)));
        // A hidden row has no index in the view, and neither has the answer below it.
        QVERIFY(!view.mapFromSource(log.model.index(1, 0)).isValid());
        QVERIFY(!view.mapFromSource(log.model.index(0, 0, log.model.index(1, 0))).isValid());
        // The view's vertical header numbers rows as the log does.
        QCOMPARE(view.headerData(1, Qt::Vertical), QVariant(2));
        QCOMPARE(view.data(view.index(1, 3)), log.model.data(log.model.index(2, 3)));
    }

    void dataChangesReachShownRows()
    {
        LogFixture log;
        HideQueries(log.rules);
        FilteredDaliItemModel view(nullptr, &log.model);
        log.model.AddEntry(Frame(Query));
        log.model.AddEntry(Frame(Plain, DaliForward, 10));
        log.model.AddEntry(Frame(Plain, DaliForward, 20));
        QSignalSpy changed(&view, &QAbstractItemModel::dataChanged);
        log.model.UpdateAllRows();
        // A change of the whole log arrives as one signal whose range is cut to the shown rows:
        // log rows 1 and 2 are view rows 0 and 1.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), view.index(0, 0));
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), view.index(1, 7));
    }

    void invalidateCarriesIndexesOver()
    {
        LogFixture log;
        FilteredDaliItemModel view(nullptr, &log.model);
        QAbstractItemModelTester tester(&view, QAbstractItemModelTester::FailureReportingMode::QtTest);
        log.model.AddEntry(Frame(Query));
        log.model.AddEntry(Frame(Plain, DaliForward, 10));
        log.model.AddEntry(Frame(Query, DaliForward, 20));
        log.model.AddEntry(Frame(Plain, DaliForward, 30));
        // Both indexes are taken while all four rows are shown. The run removes rows 0 and 2, so
        // the plain row moves from 3 to 1 and keeps column 2, while the index of the hidden query
        // becomes invalid.
        QPersistentModelIndex plain(view.index(3, 2));
        QPersistentModelIndex query(view.index(2, 0));
        HideQueries(log.rules);
        QSignalSpy finished(&view, &FilteredDaliItemModel::filteringFinished);
        view.Recalculate();
        QVERIFY(finished.wait(5000));
        QCOMPARE(view.rowCount(), 2);
        QCOMPARE(plain.row(), 1);
        QCOMPARE(plain.column(), 2);
        QCOMPARE(DaliItemModel::EntryFromIndex(view.mapToSource(plain)), log.Row(3));
        QVERIFY(!query.isValid());
    }

    void logDestroyedDuringRunWaitsForIt()
    {
        // Held by pointer so that the log can be destroyed before the view, the reverse of the
        // order in the other tests.
        auto log = std::make_unique<LogFixture>();
        AddMixed(log->model, 50000);
        HideQueries(log->rules);
        FilteredDaliItemModel view(nullptr, &log->model);
        view.Recalculate();
        // Workers may still be reading the entries, so the log must not free them until the run
        // has stopped. Afterwards the view is an empty model.
        log.reset();
        QCOMPARE(view.rowCount(), 0);
        QVERIFY(!view.index(0, 0).isValid());
        // With the log gone there is nothing to evaluate, and the call has to return without
        // touching it.
        view.Recalculate();
    }

    void progressPercent_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("percent");
        QTest::newRow("quarter") << 50 << 0 << 200 << 25;
        // A range of no width gives 0 and must not lead to a division by zero.
        QTest::newRow("empty range") << 0 << 0 << 0 << 0;
        // The share is measured from the minimum: 15 is 5 of the 10 steps from 10 to 20, so 50.
        QTest::newRow("offset") << 15 << 10 << 20 << 50;
        QTest::newRow("rounded down") << 1 << 0 << 3 << 33;
        // 2000000000 times 100 does not fit into 32 bits, so the calculation needs a wider type.
        QTest::newRow("large") << 2000000000 << 0 << 2000000000 << 100;
    }
    void progressPercent()
    {
        QFETCH(int, value);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, percent);
        QCOMPARE(FilteredDaliItemModel::ProgressPercent(value, minimum, maximum), percent);
    }
};

QTEST_MAIN(TestFilteredModel)
#include "tst_filteredmodel.moc"
