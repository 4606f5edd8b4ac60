/*
 * Checks the searches that start at a log row and go round the log in either direction. Find tests
 * rows against rule conditions, while NextEntry, PreviousEntry and FindOnLine look for a neighbour
 * on the same bus line. The start row is tried last, so it is found only when nothing else
 * matches. LineConditions states the line search as ordinary conditions, which lets the last test
 * compare both ways on a random log. Searches from child rows are covered too, where the number of
 * siblings and the number of top-level rows differ.
 */
#include "tst_itemmodel_fixture.h"

#include "log/DaliRuleConditions.h"
#include "telegram/DaliStatusEntry.h"
#include "telegram/DaliTextEntry.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

const quint32 Query = 0xFF90;
const quint32 Plain = 0xFF05;

DaliRuleConditions Queries()
{
    DaliRuleConditions conditions;
    conditions.commandType = DaliRuleConditions::CommandType::Query;
    return conditions;
}

// The rows a search along entry's line can stop at, by the conditions themselves.
DaliRuleConditions LineConditions(const DaliLogEntry* entry)
{
    DaliRuleConditions conditions;
    // A null entry is handled like one without a line number: the search then goes by mode and not
    // by a list of lines.
    if (entry && DaliLineTag::HasLineNumber(entry->lineTag))
        conditions.lines = {DaliLineTag::LineNumber(entry->lineTag)};
    else
        conditions.mode = 1;
    return conditions;
}

} // namespace

class TestFind : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { LoadedDefinitions(); }

    void findsCyclically_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("found");
        // The queries are rows 1 and 3 of five. Forward from 3 the search tries 4 and 0 and stops
        // at 1; backward from 1 it tries 0 and 4 and stops at 3.
        QTest::newRow("3 forward wraps to 1") << 3 << true << 1;
        QTest::newRow("3 backward") << 3 << false << 1;
        QTest::newRow("1 forward") << 1 << true << 3;
        QTest::newRow("1 backward wraps to 3") << 1 << false << 3;
        QTest::newRow("0 forward") << 0 << true << 1;
        QTest::newRow("4 backward") << 4 << false << 3;
    }
    void findsCyclically()
    {
        QFETCH(int, start);
        QFETCH(bool, forward);
        QFETCH(int, found);
        LogFixture log;
        for (int row = 0; row < 5; ++row)
            log.model.AddEntry(Frame(row == 1 || row == 3 ? Query : Plain, DaliForward, row));
        // The start index lies in column 2, but the result is always expected in column 0.
        const QModelIndex result = log.model.Find(log.model.index(start, 2), Queries(), forward, true);
        QCOMPARE(result, log.model.index(found, 0));
    }

    void onlyMatchingRowFindsItself()
    {
        LogFixture log;
        log.model.AddEntry(Frame(Query));
        // With a single row the search comes round to its start in both directions and accepts it.
        QCOMPARE(log.model.Find(log.model.index(0, 0), Queries(), true, false), log.model.index(0, 0));
        QCOMPARE(log.model.Find(log.model.index(0, 0), Queries(), false, false), log.model.index(0, 0));
        log.model.AddEntry(Frame(Plain, DaliForward, 1));
        QCOMPARE(log.model.Find(log.model.index(1, 0), Queries(), true, false), log.model.index(0, 0));
    }

    void nothingFound()
    {
        LogFixture log;
        // An empty log with an invalid start index must give an invalid result, not an endless or
        // failing search.
        QVERIFY(!log.model.Find(QModelIndex(), Queries(), true, false).isValid());
        log.model.AddEntry(Frame(Plain));
        log.model.AddEntry(Frame(Plain, DaliForward, 1));
        QVERIFY(!log.model.Find(log.model.index(0, 0), Queries(), true, false).isValid());
        QVERIFY(!log.model.Find(log.model.index(1, 0), Queries(), false, false).isValid());
        QVERIFY(!log.model.Find(QModelIndex(), DaliRuleConditions(), true, false).isValid());
    }

    void hiddenRowsOnlyWhenAsked()
    {
        LogFixture log;
        for (int row = 0; row < 3; ++row)
            log.model.AddEntry(Frame(row == 1 ? Query : Plain, DaliForward, row));
        // The state is set by hand, so no rule or view is involved. The last argument of Find
        // decides: true skips hidden rows, false includes them.
        log.Row(1)->filterState = DaliFilterState::Hidden;
        QVERIFY(!log.model.Find(log.model.index(0, 0), Queries(), true, true).isValid());
        QCOMPARE(log.model.Find(log.model.index(0, 0), Queries(), true, false), log.model.index(1, 0));
        // Other entries are found by text and line, and hidden ones are skipped as well.
        log.model.AddEntry(new DaliTextEntry(At(5), DaliTextSeverity::Information, "addressing done"));
        DaliRuleConditions text;
        // Written in capitals to show that the text match ignores case.
        text.SetText("ADDRESSING");
        QCOMPARE(log.model.Find(log.model.index(0, 0), text, true, true), log.model.index(3, 0));
        log.Row(3)->filterState = DaliFilterState::Hidden;
        QVERIFY(!log.model.Find(log.model.index(0, 0), text, true, true).isValid());
    }

    // A search from a child row runs over its siblings and must end, however few top-level rows there
    // are: the painting of the timestamp column starts such searches.
    void searchFromChildRowEnds_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("extraRows");
        QTest::newRow("forward, one row") << true << 0;
        QTest::newRow("backward, one row") << false << 0;
        QTest::newRow("forward, two rows") << true << 1;
        QTest::newRow("backward, two rows") << false << 1;
    }
    void searchFromChildRowEnds()
    {
        QFETCH(bool, forward);
        QFETCH(int, extraRows);
        LogFixture log;
        // RESET twice and its answer: a row with two children.
        log.model.AddEntry(Frame(0xFF20, DaliForward, 0));
        log.model.AddEntry(Frame(0xFF20, DaliForward, 10));
        log.model.AddEntry(Frame(0x00, BackwardFrame, 20));
        for (int row = 0; row < extraRows; ++row)
            log.model.AddEntry(Frame(Plain, DaliForward, 30 + row));
        const QModelIndex top = log.model.index(0, 0);
        QCOMPARE(log.model.rowCount(top), 2);
        // The name refers to the kind of frame that is searched for, not to the search direction,
        // which is the parameter forward.
        DaliRuleConditions backward;
        backward.commandType = DaliRuleConditions::CommandType::BackwardFrame;
        for (int child = 0; child < 2; ++child) {
            const QModelIndex start = log.model.index(child, 0, top);
            const QModelIndex found = log.model.Find(start, backward, forward, false);
            // Positions beyond the number of top-level rows are never reached.
            const bool reachable = 1 < log.model.rowCount();
            QCOMPARE(found.isValid(), reachable);
            if (reachable)
                QCOMPARE(found, log.model.index(1, 0, top));
            QVERIFY(!log.model.Find(start, Queries(), forward, false).isValid());
            // A line search may come back empty only in the case where position 1 is out of reach.
            QVERIFY(log.model.FindOnLine(start, log.Row(0)->children.at(child), forward) != nullptr
                    || !reachable);
        }
        // In this mode the timestamp of a child row is worked out with such a search, so asking
        // for column 5 shows that it comes to an end.
        log.model.SetTimeDisplayMode(DaliItemModel::DeltaTime);
        QVERIFY(log.model.data(log.model.index(1, 5, top)).isValid());
    }

    void findOnLine()
    {
        LogFixture log;
        auto* status = new DaliStatusEntry(At(0), BusIdle);
        status->lineTag = OnLine(2);
        log.model.AddEntry(status);
        log.model.AddEntry(Frame(Plain, DaliForward, 10, OnLine(1)));
        log.model.AddEntry(Frame(Plain, DaliForward, 20, OnLine(2)));
        log.model.AddEntry(new DaliTextEntry(At(30), DaliTextSeverity::Warning, "no line"));
        log.model.AddEntry(Frame(Plain, DaliForward, 40, OnLine(1)));
        DaliLogEntry* frame2 = log.Row(2);
        DaliLogEntry* text = log.Row(3);

        QCOMPARE(log.model.NextEntry(log.model.index(0, 0), status), frame2);
        // The text row carries no bus line, so the search along line 2 stops there too.
        QCOMPARE(log.model.NextEntry(log.model.index(2, 0), frame2), text);
        QCOMPARE(log.model.PreviousEntry(log.model.index(2, 0), frame2), status);
        // The entry without a line finds only command entries.
        QCOMPARE(log.model.NextEntry(log.model.index(3, 0), text), log.Row(4));
        QCOMPARE(log.model.PreviousEntry(log.model.index(3, 0), text), frame2);
        // A null entry searches like the lineless text, so going back from row 3 it stops at the
        // command in row 2.
        QCOMPARE(log.model.FindOnLine(log.model.index(3, 0), nullptr, false), frame2);
        // Wrapping: after the last frame of line 1 comes its first; the frame finds itself when alone.
        QCOMPARE(log.model.NextEntry(log.model.index(4, 0), log.Row(4)), log.Row(1));
        LogFixture single;
        single.model.AddEntry(Frame(Plain, DaliForward, 0, OnLine(9)));
        QCOMPARE(single.model.NextEntry(single.model.index(0, 0), single.Row(0)), single.Row(0));
        // Without a valid start row there is no neighbour, even though the entry itself is in the
        // log.
        QVERIFY(!single.model.NextEntry(QModelIndex(), single.Row(0)));
    }

    // The neighbour look-ups use the line index; they must agree with the plain search everywhere.
    void lineIndexAgreesWithSearch()
    {
        LogFixture log;
        // The fixed seed gives the same log on each run, so a failure can be repeated.
        QRandomGenerator random(1234);
        // Next to three real lines, the pool holds zero and two tags that were not made with
        // OnLine, to have the index and the conditions agree on such values too.
        const quint16 tags[] = {0, OnLine(1), OnLine(2), OnLine(3), 0x8000, 0x4000};
        for (int row = 0; row < 400; ++row) {
            const quint16 tag = tags[random.bounded(6)];
            DaliLogEntry* entry = nullptr;
            switch (random.bounded(3)) {
            case 0:
                entry = new DaliStatusEntry(At(row), BusIdle);
                break;
            case 1:
                entry = new DaliTextEntry(At(row), DaliTextSeverity::Information, "x");
                break;
            default:
                entry = Frame(0xFF00 | quint32(random.bounded(16)), DaliForward, row);
                break;
            }
            // Set before the entry is added, so that the model sees the final tag when it takes
            // the row in.
            entry->lineTag = tag;
            log.model.AddEntry(entry);
        }
        // Uses the log's own row count, so the test does not rely on each added entry becoming a
        // top-level row.
        for (int row = 0; row < log.Rows(); ++row) {
            const QModelIndex start = log.model.index(row, 0);
            for (bool forward : {true, false}) {
                // Hidden rows are included, since the line look-up does not take a filter
                // argument.
                const DaliLogEntry* expected =
                    DaliItemModel::EntryFromIndex(log.model.Find(start, LineConditions(log.Row(row)), forward, false));
                QCOMPARE(log.model.FindOnLine(start, log.Row(row), forward), expected);
            }
        }
    }
};

QTEST_MAIN(TestFind)
#include "tst_find.moc"
