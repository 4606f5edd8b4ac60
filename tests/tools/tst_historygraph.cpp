/*
 * Feeds telegrams through the chain from log entry to drawn bar and checks each link. A
 * DaliHistoryGraph sorts entries into buckets of one second, the manager holds a graph for all
 * lines plus one per configured line and picks the active one, and the dock with its widget shows
 * that graph. Entries go in either straight through OnEntryAdded or by way of a model whose
 * EntryAdded signal drives the graph. The Lines fixture ties configuration, manager and dock
 * together; tests change the configuration and then look at the active graph, the title and the
 * widget.
 */
#include "ViewTestSupport.h"

#include "bus/ProviderConfiguration.h"
#include "telegram/DaliStatusEntry.h"
#include "telegram/DaliTextEntry.h"
#include "tools/DaliHistoryGraph.h"
#include "tools/DaliHistoryGraphDockWidget.h"
#include "tools/DaliHistoryGraphManager.h"
#include "tools/DaliHistoryGraphWidget.h"
#include "tools/HistoryGraphGeometry.h"

#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString BaseTitle = QStringLiteral("DALI telegram history graph");

// Leaves out date and milliseconds, so a bucket just past midnight reads 00:00:00. The
// milliseconds are checked on their own in countsTelegramsIntoSeconds.
QString Second(const HistoryBucket& bucket)
{
    return bucket.time.toString(QStringLiteral("HH:mm:ss"));
}

// A configuration of multi-mode lines and the manager and dock on it.
struct Lines
{
    // The providers are appended before the manager is made, so it finds the complete list and
    // needs no NotifyListUpdated for its first graphs. The configuration gets plain pointers;
    // ownership stays with the vector.
    explicit Lines(const QList<int>& lines)
    {
        for (int line : lines) {
            providers.push_back(std::make_unique<LineProvider>(nullptr, line));
            configuration.AppendConfiguredProvider(providers.back().get());
        }
        manager = new DaliHistoryGraphManager(&configuration);
        dock = std::make_unique<DaliHistoryGraphDockWidget>(nullptr, manager);
    }
    // The dock was built on the manager. The body of a destructor runs before the members are
    // destroyed, so the dock goes first whatever the order of the members.
    ~Lines() { dock.reset(); }

    std::vector<std::unique_ptr<LineProvider>> providers; // outlive the configuration
    // No factories are given; the tests add their providers by hand.
    ProviderConfiguration configuration{QList<ProviderFactory>()};
    DaliHistoryGraphManager* manager;
    std::unique_ptr<DaliHistoryGraphDockWidget> dock;
};

} // namespace

class TestHistoryGraph : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs these slots in the order of their declaration and calls the one ending in _data
    // first, to fill the table for the test of that name.
    void countsTelegramsIntoSeconds_data();
    void countsTelegramsIntoSeconds();
    void fillsEmptySecondsBetweenTelegrams();
    void countsByFrameType();
    void filtersByLine_data();
    void filtersByLine();
    void rebuildCountsTheLogAsLiveCountingDid();
    void managerFollowsModeAndActiveLine();
    void managerKeepsOneGraphPerConfiguredLine();
    void replacedActiveGraphIsAnnounced();
    void widgetTogglesBarsAndFollowsTheMouse();
    void widgetDrawsOnlyWhileUpdatesAreActive();
};

// Each row lists the times in order of arrival, then the number of buckets, the second and total
// of the last bucket, and how often Updated is emitted. The signal goes with a step to a new
// second, not with each telegram or bucket: two telegrams in one second give 1, while a step that
// adds three buckets at once brings the count only from 1 to 2.
void TestHistoryGraph::countsTelegramsIntoSeconds_data()
{
    QTest::addColumn<QList<QDateTime>>("times");
    QTest::addColumn<int>("buckets");
    QTest::addColumn<QString>("lastSecond");
    QTest::addColumn<int>("lastTotal");
    QTest::addColumn<int>("updates");

    QTest::newRow("empty seconds between") << QList<QDateTime>{At(12, 0, 0, 300), At(12, 0, 3, 100)} << 4
                                           << "12:00:03" << 1 << 2;
    QTest::newRow("one second") << QList<QDateTime>{At(12, 0, 0, 100), At(12, 0, 0, 900)} << 1 << "12:00:00" << 2
                                << 1;
    // The first and last second are both included, so 12:00:00 to 12:01:39 makes 100 buckets.
    QTest::newRow("99.999 s are filled")
        << QList<QDateTime>{At(12, 0, 0), At(12, 1, 39, 999)} << 100 << "12:01:39" << 1 << 2;
    // From a distance of 100 s the gap is no longer filled: 2 buckets remain where filling would
    // give 101.
    QTest::newRow("100 s start afresh") << QList<QDateTime>{At(12, 0, 0), At(12, 1, 40)} << 2 << "12:01:40" << 1 << 2;
    // Without addDays(1) the second time would be the older one and would be counted into the
    // bucket of 23:59:59.
    QTest::newRow("past midnight") << QList<QDateTime>{At(23, 59, 59, 500), At(0, 0, 0, 200).addDays(1)} << 2
                                   << "00:00:00" << 1 << 2;
    // Filling towards an older second would have gone round the clock: 86,396 buckets.
    QTest::newRow("older telegram") << QList<QDateTime>{At(12, 0, 10), At(12, 0, 5)} << 1 << "12:00:10" << 2 << 1;
    // The telegram of 12:00:05 joins the bucket of 12:00:10, and filling goes on from there:
    // seconds 10, 11 and 12 with totals 2, 0 and 1.
    QTest::newRow("older, then newer") << QList<QDateTime>{At(12, 0, 10), At(12, 0, 5), At(12, 0, 12, 500)} << 3
                                       << "12:00:12" << 1 << 2;
    QTest::newRow("older within the second")
        << QList<QDateTime>{At(12, 0, 10, 500), At(12, 0, 10, 100)} << 1 << "12:00:10" << 2 << 1;
    // A telegram without a valid time is not lost; it is counted in the last bucket.
    QTest::newRow("invalid time") << QList<QDateTime>{At(12, 0, 0), QDateTime()} << 1 << "12:00:00" << 2 << 1;
}

void TestHistoryGraph::countsTelegramsIntoSeconds()
{
    QFETCH(QList<QDateTime>, times);
    QFETCH(int, buckets);
    QFETCH(QString, lastSecond);
    QFETCH(int, lastTotal);
    QFETCH(int, updates);

    DaliHistoryGraph graph(nullptr, 0);
    QSignalSpy updated(&graph, &DaliHistoryGraph::Updated);
    for (const QDateTime& time : times) {
        DaliCommandEntry entry(0xFF05, DaliForward, time);
        // The entry lives for one pass of the loop, so the graph has to take what it needs during
        // the call.
        graph.OnEntryAdded(&entry);
    }
    QCOMPARE(graph.Buckets().size(), buckets);
    QCOMPARE(Second(graph.Buckets().last()), lastSecond);
    // A bucket carries the start of its second: 12:00:03.100 is stored as 12:00:03.000.
    QCOMPARE(graph.Buckets().last().time.time().msec(), 0);
    QCOMPARE(int(graph.Buckets().last().total), lastTotal);
    QCOMPARE(updated.count(), updates);
}

// Count works on a plain vector, so neither the line filter nor the signal takes part. The first
// call starts the empty vector at 12:00:00, the second adds empty buckets for seconds 1 and 2
// before its own.
void TestHistoryGraph::fillsEmptySecondsBetweenTelegrams()
{
    QVector<HistoryBucket> buckets;
    DaliHistoryGraph::Count(buckets, At(12, 0, 0, 300), DaliForward);
    DaliHistoryGraph::Count(buckets, At(12, 0, 3, 100), DaliForward);
    QStringList seconds;
    QList<quint32> totals;
    for (const HistoryBucket& bucket : qAsConst(buckets)) {
        seconds << Second(bucket);
        totals << bucket.total;
    }
    QCOMPARE(seconds, QStringList({"12:00:00", "12:00:01", "12:00:02", "12:00:03"}));
    QCOMPARE(totals, QList<quint32>({1, 0, 0, 1}));
}

void TestHistoryGraph::countsByFrameType()
{
    DaliHistoryGraph graph(nullptr, 0);
    // Twelve bits need the first two bytes; the language sets the other three to zero.
    const quint8 raw[5] = {0xA5, 0x50};
    DaliCommandEntry dali(0x0105, DaliForward, At(12, 0, 0));
    DaliCommandEntry edali(0x01, 0x02, 0x03, At(12, 0, 0));
    DaliCommandEntry answer(0xFF, BackwardFrame, At(12, 0, 0));
    DaliCommandEntry bits(raw, 12, At(12, 0, 0));
    DaliStatusEntry status(At(12, 0, 0), BusIdle);
    DaliTextEntry text(At(12, 0, 0), DaliTextSeverity::Information, QStringLiteral("note"));
    // The element type is spelled out because the addresses have three different pointer types,
    // from which no common one would be deduced.
    for (const DaliLogEntry* entry : std::initializer_list<const DaliLogEntry*>{&dali, &edali, &answer, &bits, &status, &text})
        graph.OnEntryAdded(entry);

    const HistoryBucket& bucket = graph.Buckets().constFirst();
    QCOMPARE(bucket.total, 4u); // status and text entries are no telegrams
    QCOMPARE(bucket.counts[DaliForward], 1u);
    QCOMPARE(bucket.counts[EDaliForward], 1u);
    QCOMPARE(bucket.counts[BackwardFrame], 1u);
    // The 12-bit frame is part of the total of 4, along with dali, edali and answer, but it does
    // not show up under RawBits.
    QCOMPARE(bucket.counts[RawBits], 0u);
}

void TestHistoryGraph::filtersByLine_data()
{
    QTest::addColumn<int>("graph");
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("all lines take a bus line") << 0 << 0xC003 << true;
    QTest::newRow("all lines take C") << 0 << 0x8001 << true;
    QTest::newRow("all lines take none") << 0 << 0 << true;
    QTest::newRow("same bus line") << 0xC003 << 0xC003 << true;
    QTest::newRow("other bus line") << 0xC003 << 0xC004 << false;
    QTest::newRow("same number, other kind") << 0xC003 << 0x8003 << false;
    QTest::newRow("no line on a line graph") << 0xC003 << 0 << false;
    QTest::newRow("C tags alike") << 0x8002 << 0x8002 << true;
    QTest::newRow("C graph, bus line") << 0x8002 << 0xC002 << false;
    QTest::newRow("dash kind matches nothing") << 0x4001 << 0x4001 << false;
}

void TestHistoryGraph::filtersByLine()
{
    QFETCH(int, graph);
    QFETCH(int, entry);
    QFETCH(bool, accepted);
    // The columns are int to suit the literals; the values go up to 0xC004, so the casts to
    // quint16 lose nothing.
    QCOMPARE(DaliHistoryGraph::AcceptsLine(quint16(graph), quint16(entry)), accepted);
}

// Reaches the same buckets in two ways. The graph live is connected to the model and counts
// entries as they arrive, then Rebuild counts the log once more. No signal is connected to line2
// here, so its buckets are checked after a Rebuild.
void TestHistoryGraph::rebuildCountsTheLogAsLiveCountingDid()
{
    auto model = GroupingLog();
    DaliHistoryGraph live(nullptr, 0);
    DaliHistoryGraph line2(nullptr, DaliLineTag::ForLine(2));
    connect(model.get(), &DaliItemModel::EntryAdded, &live, &DaliHistoryGraph::OnEntryAdded);
    live.SetModel(model.get());
    line2.SetModel(model.get());

    // A query with its answer becomes one row with a child; both are telegrams.
    model->AddEntry(TimedFrame(0x03, 0x90, {417, 417}, 12000, At(12, 0, 0, 100)).release());
    model->AddEntry(TimedAnswer(0xFF, {417, 417}, At(12, 0, 0, 120)).release());
    auto other = TimedFrame(0xFE, 0x80, {417}, 12000, At(12, 0, 2, 500));
    other->lineTag = DaliLineTag::ForLine(2);
    model->AddEntry(other.release());
    model->AddEntry(new DaliTextEntry(At(12, 0, 3), DaliTextSeverity::Warning, QStringLiteral("x")));
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->rowCount(model->index(0, 0)), 1);

    // QVector shares its data until one side changes it, so this copy keeps the live result while
    // Rebuild works on the graph's own.
    const QVector<HistoryBucket> counted = live.Buckets();
    live.Rebuild();
    QCOMPARE(live.Buckets().size(), counted.size());
    for (int i = 0; i < counted.size(); ++i) {
        QCOMPARE(live.Buckets().at(i).time, counted.at(i).time);
        QCOMPARE(live.Buckets().at(i).total, counted.at(i).total);
    }
    // The query and its answer fall into 12:00:00. A rebuild that walked only the top-level rows
    // would miss the child and give a total of 1 without a backward frame.
    QCOMPARE(live.Buckets().first().total, 2u);
    QCOMPARE(live.Buckets().first().counts[BackwardFrame], 1u);

    line2.Rebuild();
    QCOMPARE(line2.Buckets().size(), 1);
    QCOMPARE(line2.Buckets().first().total, 1u);

    // Once the model is taken away, Rebuild must not leave the bucket counted before.
    line2.SetModel(nullptr);
    line2.Rebuild();
    QVERIFY(line2.Buckets().isEmpty());
}

// The first graph, for all lines, is the active one outside multi mode and whenever the active
// line has no graph. The title names a line only while the graph of that line is shown.
void TestHistoryGraph::managerFollowsModeAndActiveLine()
{
    Lines lines({3, 5});
    DaliHistoryGraphManager* manager = lines.manager;
    QCOMPARE(lines.dock->windowTitle(), BaseTitle);
    QCOMPARE(manager->ActiveGraph(), manager->Graphs().first());
    QCOMPARE(lines.dock->GraphWidget()->Graph(), manager->ActiveGraph());

    QSignalSpy changed(manager, &DaliHistoryGraphManager::activeGraphChanged);
    lines.configuration.SetMultiMode(true);
    lines.configuration.SetActiveLine(3);
    QCOMPARE(manager->ActiveGraph()->Line(), quint16(0xC003));
    QCOMPARE(lines.dock->windowTitle(), BaseTitle + " - Line 3");
    QCOMPARE(lines.dock->GraphWidget()->Graph(), manager->ActiveGraph());
    QCOMPARE(changed.count(), 1); // multi mode without an active line keeps the first graph

    lines.configuration.SetActiveLine(9);
    QCOMPARE(manager->ActiveGraph(), manager->Graphs().first());
    QCOMPARE(lines.dock->windowTitle(), BaseTitle);

    lines.configuration.SetActiveLine(5);
    lines.configuration.SetMultiMode(false);
    QCOMPARE(manager->ActiveGraph()->Line(), quint16(0));
    QCOMPARE(lines.dock->windowTitle(), BaseTitle);
}

void TestHistoryGraph::managerKeepsOneGraphPerConfiguredLine()
{
    Lines lines({3, 5, 3, 0});
    const auto tags = [&lines] {
        QList<int> result;
        for (const DaliHistoryGraph* graph : lines.manager->Graphs())
            result << graph->Line();
        return result;
    };
    // One graph per line, none for a provider without a line.
    QCOMPARE(tags(), QList<int>({0, 0xC003, 0xC005}));

    auto model = GroupingLog();
    model->AddEntry(TimedFrame(0x01, 0x05, {417}).release());
    lines.manager->SetModel(model.get());
    // The entry was in the log before the manager got the model, so this bucket comes from
    // counting existing rows.
    QCOMPARE(lines.manager->Graphs().first()->Buckets().size(), 1);

    lines.configuration.RemoveConfiguredProvider(1);
    lines.providers.push_back(std::make_unique<LineProvider>(nullptr, 7));
    lines.configuration.AppendConfiguredProvider(lines.providers.back().get());
    lines.configuration.NotifyListUpdated();
    QCOMPARE(tags(), QList<int>({0, 0xC003, 0xC007}));

    // A new graph counts the log at once and then follows it.
    DaliHistoryGraph* line7 = lines.manager->Graphs().last();
    auto entry = TimedFrame(0x01, 0x05, {417}, 12000, At(12, 0, 1));
    entry->lineTag = DaliLineTag::ForLine(7);
    model->AddEntry(entry.release());
    QCOMPARE(line7->Buckets().size(), 1);
    QCOMPARE(lines.manager->Graphs().first()->Buckets().size(), 2);
}

void TestHistoryGraph::replacedActiveGraphIsAnnounced()
{
    Lines lines({3});
    lines.configuration.SetMultiMode(true);
    lines.configuration.SetActiveLine(3);
    // After the list update this pointer serves only for comparing addresses; the graph behind it
    // may be gone by then.
    const DaliHistoryGraph* old = lines.manager->ActiveGraph();
    QCOMPARE(old->Line(), quint16(0xC003));

    // The line of the provider and the active line change without a word until the list is announced:
    // the graph of line 3 goes and that of line 7 comes in the same update, often at the same address.
    lines.providers.front()->SetLine(7);
    {
        const QSignalBlocker silent(&lines.configuration);
        lines.configuration.SetActiveLine(7);
    }
    QSignalSpy changed(lines.manager, &DaliHistoryGraphManager::activeGraphChanged);
    lines.configuration.NotifyListUpdated();
    DaliHistoryGraph* active = lines.manager->ActiveGraph();
    if (active == old)
        qInfo("The new graph took the old one's address");
    QCOMPARE(active->Line(), quint16(0xC007));
    // Losing the old graph and gaining the new one must make one announcement, not two.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(lines.dock->windowTitle(), BaseTitle + " - Line 7");

    // The widget is connected to the new graph, not left with the connection the old one took along.
    DaliHistoryGraphWidget* widget = lines.dock->GraphWidget();
    QCOMPARE(widget->Graph(), active);
    widget->resize(300, 150);
    DaliCommandEntry entry(0x0105, DaliForward, At(12, 0, 0));
    // The active graph takes only entries of its line, so without this tag it would not count the
    // entry and the widget would have nothing new to draw.
    entry.lineTag = DaliLineTag::ForLine(7);
    active->OnEntryAdded(&entry);
    QVERIFY(!widget->Pixmap().isNull());
}

void TestHistoryGraph::widgetTogglesBarsAndFollowsTheMouse()
{
    Lines lines({});
    DaliHistoryGraphWidget* widget = lines.dock->GraphWidget();
    widget->resize(400, 200);
    DaliHistoryGraph* graph = lines.manager->ActiveGraph();
    // Ten buckets, the last being the running second, which has no bar. Position 0 therefore shows
    // bucket 8 and position p bucket 8 - p, so position 8 is the leftmost bar.
    for (int second = 0; second < 10; ++second) {
        DaliCommandEntry entry(0x0105, DaliForward, At(12, 0, second));
        graph->OnEntryAdded(&entry);
    }
    QCOMPARE(widget->HoverBar(), -1);
    QVERIFY(widget->IsStacked());

    // Taken after the resize, because the bar positions depend on the width.
    const HistoryGraphGeometry geometry = widget->Geometry();
    const auto moveTo = [widget](int x) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 100), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers the event before it returns, so HoverBar can be read right after the
        // call.
        QApplication::sendEvent(widget, &move);
    };
    moveTo(geometry.BarLeft(2) + 1);
    QCOMPARE(widget->HoverBar(), 2);
    moveTo(geometry.BarLeft(9) + 1); // bucket -1: no bar there
    QCOMPARE(widget->HoverBar(), -1);

    // Only the left button switches between stacked and plain bars; the right click between the
    // two left ones must change nothing.
    QTest::mouseClick(widget, Qt::LeftButton);
    QVERIFY(!widget->IsStacked());
    QTest::mouseClick(widget, Qt::RightButton);
    QVERIFY(!widget->IsStacked());
    QTest::mouseClick(widget, Qt::LeftButton);
    QVERIFY(widget->IsStacked());
}

// While updates are off the graph goes on counting but the widget draws no pixmap. Switching them
// on draws at once, without waiting for the next telegram.
void TestHistoryGraph::widgetDrawsOnlyWhileUpdatesAreActive()
{
    Lines lines({});
    DaliHistoryGraphWidget* widget = lines.dock->GraphWidget();
    widget->resize(200, 100);
    DaliHistoryGraph* graph = lines.manager->ActiveGraph();

    widget->SetUpdatesActive(false);
    DaliCommandEntry first(0x0105, DaliForward, At(12, 0, 0));
    graph->OnEntryAdded(&first);
    QVERIFY(widget->Pixmap().isNull());

    widget->SetUpdatesActive(true);
    QCOMPARE(widget->Pixmap().size(), QSize(200, 100));
    widget->resize(240, 100);
    DaliCommandEntry second(0x0105, DaliForward, At(12, 0, 1));
    graph->OnEntryAdded(&second);
    // The drawing made for a new telegram has to use the size the widget has now, not that of the
    // previous pixmap.
    QCOMPARE(widget->Pixmap().size(), QSize(240, 100));
}

// Makes a main with the application object that the widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestHistoryGraph)
#include "tst_historygraph.moc"
