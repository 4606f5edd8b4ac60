/*
 * Checks what the DaliItemModel hands to a view for each cell: text, icon, tooltip and background
 * colour, along with the headers. The tests add a few entries at chosen times and lines, switch
 * the time display mode or the rules, and read the cells back through data(). Most expectations of
 * the timestamp column rest on which earlier row a delta is measured from, so offsets and tags are
 * chosen to tell possible predecessors apart. Icons are compared by the cache key of their pixmap.
 */
#include "tst_itemmodel_fixture.h"

#include "RuleTestEntries.h"

#include "telegram/DaliErrorEntry.h"
#include "telegram/DaliStatusEntry.h"
#include "telegram/IconProvider.h"

#include <QColor>
#include <QPixmap>
#include <QtTest>

namespace {

// Gives the cache key of the pixmap in a DecorationRole value, to be compared with PathKey().
qint64 IconKey(const QVariant& value)
{
    return value.value<QPixmap>().cacheKey();
}

// Asks the same shared provider for the path. The comparison with IconKey() relies on it returning
// copies of one cached pixmap per path; a freshly loaded pixmap would have another key.
qint64 PathKey(const QString& path)
{
    return IconProvider::Instance().Pixmap(path).cacheKey();
}

} // namespace

class TestItemModelData : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the other tests, so the command definitions are loaded when the first frame is
    // decoded.
    void initTestCase() { LoadedDefinitions(); }

    void headers()
    {
        LogFixture log;
        const QStringList titles = {"Entry", "Address", "Instance", "Name", "Additional data", "Timestamp", "Line",
                                    "Extended"};
        for (int section = 0; section < titles.size(); ++section)
            QCOMPARE(log.model.headerData(section, Qt::Horizontal).toString(), titles.at(section));
        // Section 8 is one past the last of the eight titles.
        QVERIFY(!log.model.headerData(8, Qt::Horizontal).isValid());
        QCOMPARE(log.model.headerData(0, Qt::Vertical), QVariant(0));
        // Vertical headers are the plain section number counted from 0. They are not checked
        // against the row count: the log is empty here.
        QCOMPARE(log.model.headerData(41, Qt::Vertical), QVariant(41));
        QVERIFY(!log.model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    }

    // Three rows are used that would have tooltips if these were on, so the first loop shows that
    // the switch covers all cells. The second part shows where they appear again and how the time
    // mode changes that.
    void toolTipsOnlyWhenSwitchedOn()
    {
        LogFixture log;
        log.model.SetTimeDisplayMode(DaliItemModel::DeltaTime);
        log.model.AddEntry(Frame(0xFF90, DaliForward, 0, OnLine(2)));
        log.model.AddEntry(new DaliStatusEntry(At(50), BusIdle));
        log.model.RootEntry()->children.last()->lineTag = OnLine(2);
        log.model.AddEntry(Frame(0xFF05, DaliForward, 100, OnLine(2)));
        log.model.SetDisplayToolTips(false);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 8; ++column)
                QVERIFY(!log.model.data(log.model.index(row, column), Qt::ToolTipRole).isValid());
        }
        log.model.SetDisplayToolTips(true);
        // A status entry has a tooltip in the timestamp column only, and only while deltas are shown.
        for (int column = 0; column < 8; ++column) {
            const QVariant tip = log.model.data(log.model.index(1, column), Qt::ToolTipRole);
            QCOMPARE(tip.isValid(), column == DaliEntryColumn::Timestamp);
        }
        QCOMPARE(log.model.data(log.model.index(1, 5), Qt::ToolTipRole).toString(),
                 QString("Timestamp: 10:00:00.050<br/>Delta time: +50.000ms"));
        // With plain timestamps in the cell the tooltip would say nothing new, so it goes away for
        // the status and the frame alike. The frame's Name column keeps its own.
        log.model.SetTimeDisplayMode(DaliItemModel::Timestamp);
        QVERIFY(!log.model.data(log.model.index(1, 5), Qt::ToolTipRole).isValid());
        QVERIFY(!log.model.data(log.model.index(2, 5), Qt::ToolTipRole).isValid());
        QVERIFY(log.model.data(log.model.index(2, 3), Qt::ToolTipRole).isValid());
    }

    // An error entry's text, which the Entry column may cut short, is the whole tooltip of its cell; the
    // entry's other cells keep having none.
    void errorTextIsTheTooltipOfItsEntryCell()
    {
        LogFixture log;
        log.model.AddEntry(new DaliErrorEntry(At(0), InterfaceChecksumError));
        QCOMPARE(log.model.data(log.model.index(0, DaliEntryColumn::Entry), Qt::ToolTipRole).toString(),
                 QStringLiteral("Checksum error in communication with interface"));
        // Starts at 1 because the Entry column, the one with the tooltip, is column 0.
        for (int column = 1; column < DaliEntryColumn::ColumnCount; ++column)
            QVERIFY(!log.model.data(log.model.index(0, column), Qt::ToolTipRole).isValid());
        log.model.SetDisplayToolTips(false);
        QVERIFY(!log.model.data(log.model.index(0, DaliEntryColumn::Entry), Qt::ToolTipRole).isValid());
    }

    // The rows sit on both sides of some limits: 29 ms is too short while 30 ms is very good. A
    // negative gap keeps its sign in the text and is rated like one that is too short.
    void deltaTimeAndQuality_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("quality");
        QTest::newRow("40 ms") << 40 << "+40.000ms" << ":/Entries/QualityGreen" << "Good";
        QTest::newRow("30 ms") << 30 << "+30.000ms" << ":/Entries/QualityBlue" << "Very good";
        QTest::newRow("29 ms") << 29 << "+29.000ms" << ":/Entries/QualityPink" << "Impossible timing (too short)";
        QTest::newRow("51 ms") << 51 << "+51.000ms" << ":/Entries/QualityOrange" << "OK";
        QTest::newRow("106 ms") << 106 << "+106.000ms" << ":/Entries/QualityRed" << "Very long";
        QTest::newRow("stamped earlier") << -5 << "-5.000ms" << ":/Entries/QualityPink"
                                         << "Impossible timing (too short)";
    }
    void deltaTimeAndQuality()
    {
        QFETCH(int, gapMs);
        QFETCH(QString, text);
        QFETCH(QString, icon);
        QFETCH(QString, quality);
        LogFixture log;
        log.model.SetTimeDisplayMode(DaliItemModel::DeltaTime);
        log.model.AddEntry(Frame(0xFF05, DaliForward, 1000, OnLine(3)));
        log.model.AddEntry(Frame(0xFF06, DaliForward, 1010, OnLine(4))); // another line in between
        log.model.AddEntry(Frame(0xFF06, DaliForward, 1000 + gapMs, OnLine(3)));
        const QModelIndex cell = log.model.index(2, DaliEntryColumn::Timestamp);
        QCOMPARE(log.model.data(cell).toString(), text);
        QCOMPARE(IconKey(log.model.data(cell, Qt::DecorationRole)), PathKey(icon));
        const QString tip = log.model.data(cell, Qt::ToolTipRole).toString();
        // The tooltip repeats the time of the entry, because the cell shows the delta in its
        // place.
        QCOMPARE(tip, QString("Timestamp: %1<br/>Delta time: %2<br/>(%3)")
                          .arg(log.Row(2)->ColumnText(5), text, quality));
    }

    // A frame without a line has no delta itself, yet it serves as predecessor for frames of any
    // line that follow. Where no delta, or one of 0, results, the cell falls back to the
    // timestamp.
    void noDeltaShowsTimestamp()
    {
        LogFixture log;
        log.model.SetTimeDisplayMode(DaliItemModel::DeltaTime);
        log.model.AddEntry(Frame(0xFF05, DaliForward, 0, OnLine(3)));
        log.model.AddEntry(Frame(0xFF05, DaliForward, 40, 0));          // no line: never a delta
        log.model.AddEntry(Frame(0xFF06, DaliForward, 40, OnLine(3)));  // the frame without line counts
        log.model.AddEntry(Frame(0xFF06, DaliForward, 90, OnLine(5)));  // first of line 5
        QCOMPARE(log.model.data(log.model.index(0, 5)).toString(), QString("10:00:00.000"));
        QCOMPARE(log.model.data(log.model.index(1, 5)).toString(), QString("10:00:00.040"));
        // Same millisecond as the lineless frame before it.
        QCOMPARE(log.model.data(log.model.index(2, 5)).toString(), QString("10:00:00.040"));
        QCOMPARE(log.model.data(log.model.index(3, 5)).toString(), QString("+50.000ms"));
    }

    // Only the middle frame has a measured settling time, so one log shows both the priority
    // display and the fallback to the delta.
    void settlingTimeMode()
    {
        LogFixture log;
        log.model.SetTimeDisplayMode(DaliItemModel::SettlingTime);
        log.model.AddEntry(Frame(0xFF90, DaliForward, 0, OnLine(1)));
        // The settling time is given in microseconds: 9000 is shown as 9.000 ms, and this falls
        // into the class of backward frames.
        log.model.AddEntry(FrameWithSettling(0xFF05, 9000, 40, OnLine(1)));
        log.model.AddEntry(Frame(0xFF06, DaliForward, 100, OnLine(1)));
        const QModelIndex cell = log.model.index(1, DaliEntryColumn::Timestamp);
        QCOMPARE(log.model.data(cell).toString(), QString("BWF (+9.000ms)"));
        QCOMPARE(IconKey(log.model.data(cell, Qt::DecorationRole)), PathKey(":/Priority/Bwf"));
        QCOMPARE(log.model.data(cell, Qt::ToolTipRole).toString(),
                 QString("Timestamp: 10:00:00.040<br/>Delta time: +40.000ms<br/>Settling time: +9.000ms"
                         "<br/>Priority: Backward Frame"));
        // Without a measured settling time mode 2 shows the delta.
        QCOMPARE(log.model.data(log.model.index(2, 5)).toString(), QString("+60.000ms"));
        // The same cell changes with the mode and without new entries, so the text is worked out
        // when it is asked for: 40 - 0 = 40 ms.
        log.model.SetTimeDisplayMode(DaliItemModel::DeltaTime);
        QCOMPARE(log.model.data(cell).toString(), QString("+40.000ms"));
    }

    void priorityTexts_data()
    {
        QTest::addColumn<int>("cls");
        QTest::addColumn<QString>("shortText");
        QTest::addColumn<QString>("longText");
        QTest::addColumn<QString>("icon");
        QTest::newRow("bwf") << 0 << "BWF" << "Backward Frame" << ":/Priority/Bwf";
        QTest::newRow("3") << 3 << "3" << "3" << ":/Priority/3";
        QTest::newRow("5+") << 6 << "5+" << "5+" << ":/Priority/LaterThan5";
        QTest::newRow("early bwf") << 7 << "Too early" << "Too early for backward frame" << ":/Priority/TooEarlyForBwf";
        QTest::newRow("early fwf") << 8 << "Too early" << "Too early for forward frame" << ":/Priority/TooEarlyForFwf";
        QTest::newRow("none") << 9 << "" << "" << "";
    }
    // Classes 7 and 8 share a short text and are told apart by the long one and the icon. Class 9
    // has neither text nor icon.
    void priorityTexts()
    {
        QFETCH(int, cls);
        QFETCH(QString, shortText);
        QFETCH(QString, longText);
        QFETCH(QString, icon);
        QCOMPARE(DaliItemModel::PriorityShortText(cls), shortText);
        QCOMPARE(DaliItemModel::PriorityLongText(cls), longText);
        QCOMPARE(DaliItemModel::PriorityIconPath(cls), icon);
        // Also proves that the icon exists as a resource; an empty path stands for no icon and is
        // not looked up.
        if (!icon.isEmpty())
            QVERIFY(!IconProvider::Instance().Pixmap(icon).isNull());
    }

    // Children are measured against each other and not against their parent. The repetition is the
    // first child and shows its timestamp although the parent lies 20 ms earlier; the answer shows
    // 30 - 20 = 10 ms.
    void childRowsMeasureFromTheirSiblings()
    {
        LogFixture log;
        log.model.SetTimeDisplayMode(DaliItemModel::DeltaTime);
        log.model.AddEntry(Frame(0xFF20, DaliForward, 0, OnLine(1)));  // RESET, repeated
        log.model.AddEntry(Frame(0xFF20, DaliForward, 20, OnLine(1)));
        log.model.AddEntry(Frame(0xFF, BackwardFrame, 30, OnLine(1)));
        const QModelIndex top = log.model.index(0, 0);
        QCOMPARE(log.model.rowCount(top), 2);
        QCOMPARE(log.model.data(log.model.index(0, 5, top)).toString(), QString("10:00:00.020"));
        QCOMPARE(log.model.data(log.model.index(1, 5, top)).toString(), QString("+10.000ms"));
    }

    // For 16-bit frames the address is in the high byte, above its lowest bit: 0x0B is 11, and 11
    // / 2 gives address 5. In 0x87 the four bits above the lowest give group 3. For the DALI-2
    // case the middle byte 0x30 is command 48.
    void addressToolTips_data()
    {
        QTest::addColumn<quint32>("value");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("tip");
        QTest::newRow("short address") << 0x0B05u << int(DaliForward) << "Short address 5";
        QTest::newRow("eDALI short address") << 0x000B05u << int(EDaliForward) << "Short address 5\n";
        QTest::newRow("group") << 0x8705u << int(DaliForward) << "Group 3";
        QTest::newRow("broadcast") << 0xFF05u << int(DaliForward) << "Broadcast";
        QTest::newRow("broadcast unaddressed") << 0xFD05u << int(DaliForward) << "Broadcast unaddressed";
        QTest::newRow("special") << 0xA355u << int(DaliForward) << QString("Special command %1").arg(AddressByte::SpecialCommandNumber(0xA3, true));
        QTest::newRow("DALI-2 namespace 0") << 0xC13005u << int(Dali2Forward)
                                            << "Special command namespace 0 command 48";
        QTest::newRow("invalid frame") << 0x1234u << int(InvalidFrame) << "";
    }
    void addressToolTips()
    {
        QFETCH(quint32, value);
        QFETCH(int, type);
        QFETCH(QString, tip);
        LogFixture log;
        log.model.AddEntry(Frame(value, type));
        // An invalid QVariant also converts to an empty string, so an empty expectation covers a
        // cell without tooltip.
        QCOMPARE(log.model.data(log.model.index(0, DaliEntryColumn::Address), Qt::ToolTipRole).toString(), tip);
    }

    // An entry built from 12 bits is no complete frame and has no address that could be explained.
    void rawBitsHaveNoAddressToolTip()
    {
        LogFixture log;
        const quint8 bits[] = {0xAB, 0xC0};
        log.model.AddEntry(new DaliCommandEntry(bits, 12, At(0)));
        QCOMPARE(log.model.data(log.model.index(0, 1), Qt::ToolTipRole).toString(), QString());
    }

    // A mark rule colours the background of the rows it matches. Other rows return no value at
    // all, which leaves the view its default, and the text colour is not touched.
    void markColourFromRules()
    {
        LogFixture log;
        DaliRule* rule = log.rules.AddRule(log.rules.RootRule());
        rule->action = DaliRule::MarkEntry;
        rule->markColor = EntryColor(QColor(Qt::red));
        rule->conditions.commandType = DaliRuleConditions::CommandType::Query;
        log.model.AddEntry(Frame(0xFF90));
        log.model.AddEntry(Frame(0xFF05, DaliForward, 10));
        QCOMPARE(log.model.data(log.model.index(0, 2), Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
        QVERIFY(!log.model.data(log.model.index(1, 2), Qt::BackgroundRole).isValid());
        QVERIFY(!log.model.data(log.model.index(0, 2), Qt::ForegroundRole).isValid());
    }

    void columnsFollowTheEntry()
    {
        LogFixture log;
        log.model.AddEntry(Frame(0xFF90, DaliForward, 0, OnLine(7)));
        const DaliLogEntry* entry = log.Row(0);
        QCOMPARE(log.model.data(log.model.index(0, 0)).toString(), entry->ColumnText(0));
        QCOMPARE(log.model.data(log.model.index(0, 3)).toString(), entry->ColumnText(3));
        QCOMPARE(log.model.data(log.model.index(0, 6)).toString(), QString("7"));
        QVERIFY(!log.model.data(log.model.index(0, 6), Qt::DecorationRole).isValid());
        // Set explicitly so that the expected text does not depend on the mode a new model starts
        // with.
        log.model.SetTimeDisplayMode(DaliItemModel::Timestamp);
        QCOMPARE(log.model.data(log.model.index(0, 5)).toString(), QString("10:00:00.000"));
        QVERIFY(!log.model.data(QModelIndex()).isValid());
    }

    // A view asks the colour of every cell of a row; the rules are asked once per row and snapshot.
    void markColourIsAskedOncePerRow()
    {
        // The text entry counts how often it is asked for a column. The rule searches for a text
        // that does not occur, so the search cannot stop early and has to ask for all searched
        // columns.
        LogFixture log;
        DaliRule* rule = log.rules.AddRule(log.rules.RootRule());
        rule->action = DaliRule::MarkEntry;
        rule->markColor = EntryColor(QColor(Qt::red));
        rule->conditions.SetText(QStringLiteral("zzz"));
        auto* entry = new TextLogEntry({QStringLiteral("a")});
        log.model.AddEntry(entry);
        // Adding evaluates the rules as well; these requests are set aside so that the count below
        // covers painting alone.
        const int askedByAdding = entry->asked;
        for (int column = 0; column < DaliEntryColumn::ColumnCount; ++column)
            QVERIFY(!log.model.data(log.model.index(0, column), Qt::BackgroundRole).isValid());
        QCOMPARE(entry->asked - askedByAdding, 5); // the five searched columns, once

        // Changed rules give new colours at the next paint.
        rule->conditions.SetText(QStringLiteral("a"));
        // A condition changed in place is not noticed by itself. UpdateRule() makes the remembered
        // colour of the row invalid, and the row now matches.
        log.rules.UpdateRule(rule);
        QCOMPARE(log.model.data(log.model.index(0, 4), Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
        // So does a change made in place that UpdateAllRows announces, as the find toolbar's does.
        rule->markColor = EntryColor(QColor(Qt::green));
        log.model.UpdateAllRows();
        QCOMPARE(log.model.data(log.model.index(0, 4), Qt::BackgroundRole).value<QColor>(), QColor(Qt::green));
    }

    // An empty log must not emit dataChanged, as there is no valid index to name. Otherwise one
    // signal spans the log from the first cell to the last column of the last row.
    void updateAllRowsCoversTheLog()
    {
        LogFixture log;
        QSignalSpy changed(&log.model, &QAbstractItemModel::dataChanged);
        log.model.UpdateAllRows();
        QCOMPARE(changed.count(), 0);
        log.model.AddEntry(Frame(0xFF05));
        log.model.AddEntry(Frame(0xFF06, DaliForward, 10));
        log.model.UpdateAllRows();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), log.model.index(0, 0));
        // Row 1 is the second of two rows and column 7 the last of eight.
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), log.model.index(1, 7));
    }
};

QTEST_MAIN(TestItemModelData)
#include "tst_itemmodel_data.moc"
