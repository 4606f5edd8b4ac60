/*
 * Adds frames, answers and pause markers to a DaliItemModel and checks the tree that results:
 * which entries become top rows, which join an earlier row as children, and what state they carry.
 * An answer with the tag of the forward frame before it turns that row into a query sequence, and
 * a send-twice command takes its repetition as a child. Other tests follow what the model carries
 * over between frames, namely the enabled device type and the DTR registers of a line. The order
 * of the AddEntry calls is therefore part of the input.
 */
#include "tst_itemmodel_fixture.h"

#include "telegram/DaliCommand.h"
#include "telegram/DaliQuerySequenceEntry.h"
#include "telegram/DaliStatusEntry.h"
#include "telegram/PauseEntry.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

const quint32 QueryStatus = 0xFF90; // broadcast QUERY STATUS
const quint32 Reset = 0xFF20;       // broadcast RESET, sent twice
const quint32 SetMaxLevel = 0xFF2A; // uses DTR0
// The low byte 0xE0 is command number 224. Which definition it gets depends on the frame before
// it, see deviceTypeDecoding().
const quint32 AppExtended224 = 0xFFE0;

// Builds a backward frame. The tag must equal that of the query for the two to be grouped; the
// default 0 means no line and suits queries added without a tag.
DaliCommandEntry* Answer(quint8 byte, qint64 ms = 10, quint16 tag = 0)
{
    return Frame(byte, BackwardFrame, ms, tag);
}

} // namespace

// Qt Test runs the private slots as tests. A slot with the suffix _data runs before the test of
// the same name and fills the table whose rows that test reads with QFETCH.
class TestItemModel : public QObject
{
    Q_OBJECT

private slots:
    // Checks what the later tests take for granted: that RESET resolves to a send-twice command
    // and that the table of device type 6 contains command 224. If the definitions lack these, the
    // failure shows up here and not as a puzzling grouping result.
    void initTestCase()
    {
        DaliParser& parser = LoadedDefinitions();
        DaliCommandEntry probe(Reset, DaliForward, QDateTime());
        parser.Decode(&probe);
        QVERIFY(probe.definition);
        QCOMPARE(int(probe.definition->ResolvedType()), int(Definitions::Twice));
        QVERIFY(parser.DeviceTypeCommands(6));
        QVERIFY(parser.DeviceTypeCommands(6)->contains(224));
    }

    // Follows one query and its answer through the model: the tree, the persistent index and the
    // signals must all agree that the answer went below the existing row.
    void answerBecomesQuerySequence()
    {
        LogFixture log;
        // The tester listens to the model's signals and checks its consistency during the calls
        // below, so a wrong begin or end of an insertion fails here too.
        QAbstractItemModelTester tester(&log.model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy added(&log.model, &DaliItemModel::EntryAdded);
        QSignalSpy inserted(&log.model, &QAbstractItemModel::rowsInserted);

        log.model.AddEntry(Frame(QueryStatus, DaliForward, 0, OnLine(1)));
        // Taken before the answer arrives, so that it can show whether the row survives the change
        // from a plain command to a sequence.
        QPersistentModelIndex row(log.model.index(0, 3));
        log.model.AddEntry(Answer(0x12, 10, OnLine(1)));

        QCOMPARE(log.Rows(), 1);
        auto* sequence = dynamic_cast<DaliQuerySequenceEntry*>(log.Row(0));
        QVERIFY(sequence);
        QCOMPARE(log.model.LastEntry(), sequence);
        QCOMPARE(sequence->parent, log.model.RootEntry());
        QCOMPARE(sequence->frameValue, QueryStatus);
        QVERIFY(sequence->definition);
        QCOMPARE(sequence->children.size(), 1);
        // The value of a backward frame is left-aligned in 32 bits: the byte 0x12 is stored as
        // 0x12000000.
        QCOMPARE(static_cast<DaliCommandEntry*>(sequence->children.at(0))->frameValue, 0x12000000u);
        QCOMPARE(sequence->children.at(0)->parent, sequence);
        QCOMPARE(sequence->filterState, int(DaliFilterState::Shown));
        // The row's index is the same row and now shows the sequence, with the answer below it.
        QVERIFY(row.isValid());
        QCOMPARE(DaliItemModel::EntryFromIndex(row), sequence);
        QCOMPARE(log.model.rowCount(log.model.index(0, 0)), 1);
        // Two insertions although there is one top row: the first is the query at the top level,
        // the second the answer with row 0 as its parent.
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(inserted.at(1).at(0).value<QModelIndex>(), log.model.index(0, 0));
        // EntryAdded reports the answer as well, even though it did not become a top row.
        QCOMPARE(added.count(), 2);
    }

    void answerJoinsOnlyForwardFrames_data()
    {
        QTest::addColumn<quint32>("value");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("grouped");
        QTest::newRow("DALI") << QueryStatus << int(DaliForward) << true;
        QTest::newRow("eDALI") << 0x000B90u << int(EDaliForward) << true;
        QTest::newRow("DALI-2") << 0xFFFE30u << int(Dali2Forward) << true;
        QTest::newRow("DALI-FW") << 0x12345678u << int(DaliFwForward) << true;
        QTest::newRow("backward") << 0x12u << int(BackwardFrame) << false;
        QTest::newRow("DSI") << 0x10u << int(DsiFrame) << false;
        QTest::newRow("invalid") << 0x1234u << int(InvalidFrame) << false;
    }
    void answerJoinsOnlyForwardFrames()
    {
        QFETCH(quint32, value);
        QFETCH(int, type);
        QFETCH(bool, grouped);
        LogFixture log;
        log.model.AddEntry(Frame(value, type, 0, OnLine(1)));
        log.model.AddEntry(Answer(0x34, 10, OnLine(1)));
        QCOMPARE(log.Rows(), grouped ? 1 : 2);
        QCOMPARE(bool(dynamic_cast<DaliQuerySequenceEntry*>(log.Row(0))), grouped);
    }

    void answerStaysApart_data()
    {
        // The tag is kept as int in the table and narrowed to quint16 when the answer is built.
        QTest::addColumn<int>("answerTag");
        QTest::addColumn<bool>("grouping");
        QTest::newRow("other line") << int(OnLine(2)) << true;
        QTest::newRow("no line") << 0 << true;
        QTest::newRow("grouping off") << int(OnLine(1)) << false;
    }
    void answerStaysApart()
    {
        QFETCH(int, answerTag);
        QFETCH(bool, grouping);
        LogFixture log;
        log.model.SetGroupSequences(grouping);
        log.model.AddEntry(Frame(QueryStatus, DaliForward, 0, OnLine(1)));
        log.model.AddEntry(Answer(0x12, 10, quint16(answerTag)));
        QCOMPARE(log.Rows(), 2);
        QVERIFY(!dynamic_cast<DaliQuerySequenceEntry*>(log.Row(0)));
        QCOMPARE(log.CommandRow(1)->frameType, int(BackwardFrame));
    }

    // Windows and scripts keep the query they were shown; when its answer arrives that pointer is the
    // sequence, with the provider's data and the rows below it.
    void queryKeepsItsIdentityAsSequence_data()
    {
        QTest::addColumn<bool>("withData");
        QTest::newRow("plain") << false;
        QTest::newRow("provider data") << true;
    }

    // Builds the longest chain, frame, repetition and answer, and compares object pointers before
    // and after. Replacing the query by a new object at another address would leave outside
    // holders with a stale pointer, which the comparison with kept would reveal.
    void queryKeepsItsIdentityAsSequence()
    {
        QFETCH(bool, withData);
        LogFixture log;
        // With provider data the frame carries a settling time of 7000 us, which has to survive
        // the change into a sequence.
        log.model.AddEntry(withData ? FrameWithSettling(Reset, 7000, 0, OnLine(2))
                                    : Frame(Reset, DaliForward, 0, OnLine(2)));
        log.model.AddEntry(Frame(Reset, DaliForward, 20, OnLine(2))); // repeated, as a double query is
        DaliLogEntry* kept = log.model.LastEntry();
        DaliLogEntry* repeat = kept->children.value(0);
        QVERIFY(repeat);
        // Read before the answer is added, because afterwards the same pointer shows the sequence
        // and the old text could no longer be obtained.
        const QString query = kept->ColumnText(DaliEntryColumn::Name);

        log.model.AddEntry(Answer(0xFF, 30, OnLine(2)));

        QCOMPARE(log.Row(0), kept);
        QCOMPARE(log.model.LastEntry(), kept);
        auto* sequence = dynamic_cast<DaliQuerySequenceEntry*>(kept);
        QVERIFY(sequence);
        // The sequence shows the answer in its own row: 0xFF appears as hexadecimal and decimal
        // value.
        QCOMPARE(sequence->ColumnText(DaliEntryColumn::AdditionalData), QString("0xff (255)"));
        QCOMPARE(sequence->ColumnText(DaliEntryColumn::Name), query);
        // The repetition stays first and the answer is appended, so the child order is the order
        // of arrival.
        QCOMPARE(sequence->children.size(), 2);
        QCOMPARE(sequence->children.at(0), repeat);
        QCOMPARE(repeat->parent, kept);
        // The repetition must still be found through its parent: row 0 below top row 0.
        QCOMPARE(log.model.IndexOfEntry(repeat), log.model.index(0, 0, log.model.index(0, 0)));
        // The plain frame has no measured data and reports 0, the other one its 7000 us.
        QCOMPARE(sequence->SettlingTime(), withData ? 7000 : 0);
        if (withData)
            QVERIFY(dynamic_cast<ProviderSpecificDaliQuerySequenceEntry<SettlingData>*>(kept));
    }

    // A sequence stays open for further answers: the second one is appended to the children and
    // neither starts a row nor rebuilds what is there.
    void secondAnswerJoinsTheSequence()
    {
        LogFixture log;
        log.model.AddEntry(Frame(QueryStatus));
        log.model.AddEntry(Answer(0x01));
        // Remembered by pointer, since an equal copy of the first answer would otherwise go
        // unnoticed.
        DaliLogEntry* firstAnswer = log.Row(0)->children.at(0);
        log.model.AddEntry(Answer(0x02, 20));
        QCOMPARE(log.Rows(), 1);
        const QList<DaliLogEntry*> children = log.Row(0)->children;
        QCOMPARE(children.size(), 2);
        QCOMPARE(children.at(0), firstAnswer); // the earlier child keeps its object
        QCOMPARE(static_cast<DaliCommandEntry*>(children.at(1))->frameValue, 0x02000000u);
    }

    // A further answer joins the sequence as it stands, which keeps the forward frame's measured data.
    void secondAnswerKeepsProviderData()
    {
        // The provider data belongs to the query and not to the answers, which come without any. A
        // sequence rebuilt from the second answer would report 0 instead of 9000.
        LogFixture log;
        log.model.AddEntry(FrameWithSettling(QueryStatus, 9000));
        log.model.AddEntry(Answer(0x01));
        log.model.AddEntry(Answer(0x02, 20));
        QCOMPARE(log.Rows(), 1);
        DaliCommandEntry* sequence = log.CommandRow(0);
        QVERIFY(dynamic_cast<DaliQuerySequenceEntry*>(sequence));
        QCOMPARE(sequence->children.size(), 2);
        QVERIFY(sequence->ProviderData());
        QCOMPARE(sequence->SettlingTime(), 9000);
    }

    // The first occurrence and its repetition show the same icon in the "Name" column; so does the query
    // sequence that replaces a query.
    void groupedRowsKeepTheNameIcon_data()
    {
        QTest::addColumn<quint32>("frame");
        QTest::newRow("RESET") << Reset;
        QTest::newRow("STORE DTR AS MAX LEVEL") << SetMaxLevel;
        QTest::newRow("INITIALISE") << 0xA500u;
    }
    // Goes through the three stages of a row, single command, repeated command and sequence, and
    // compares the icon each time. The commands in the table are send-twice commands, as the
    // second frame has to be grouped.
    void groupedRowsKeepTheNameIcon()
    {
        QFETCH(quint32, frame);
        LogFixture log;
        log.model.AddEntry(Frame(frame, DaliForward, 0));
        DaliCommandEntry* first = log.CommandRow(0);
        QVERIFY(!first->ColumnPixmap(DaliEntryColumn::Name).isNull());
        // QPixmap::cacheKey() is the same for copies of one pixmap, so equal keys mean that the
        // rows draw the same image without comparing pixels.
        const qint64 firstIcon = first->ColumnPixmap(DaliEntryColumn::Name).cacheKey();
        const QString firstPath = first->ColumnIconPath(DaliEntryColumn::Name);
        log.model.AddEntry(Frame(frame, DaliForward, 20));
        QCOMPARE(log.Rows(), 1);
        auto* repeat = static_cast<DaliCommandEntry*>(first->children.value(0));
        QVERIFY(repeat);
        QCOMPARE(repeat->ColumnPixmap(DaliEntryColumn::Name).cacheKey(), firstIcon);
        QCOMPARE(repeat->ColumnIconPath(DaliEntryColumn::Name), firstPath);

        log.model.AddEntry(Answer(0xFF, 30));
        DaliCommandEntry* sequence = log.CommandRow(0);
        QVERIFY(dynamic_cast<DaliQuerySequenceEntry*>(sequence));
        QCOMPARE(sequence->ColumnPixmap(DaliEntryColumn::Name).cacheKey(), firstIcon);
        QCOMPARE(sequence->ColumnIconPath(DaliEntryColumn::Name), firstPath);
        // The repetition is checked again because its parent has meanwhile become a sequence.
        QCOMPARE(repeat->ColumnPixmap(DaliEntryColumn::Name).cacheKey(), firstIcon);
    }

    // The window by timestamp includes 200 ms and ends before 201 ms. A repetition stamped at or
    // before the first frame counts as well, so the order of arrival matters more than the clock.
    void repeatedCommandJoinsFirst_data()
    {
        QTest::addColumn<qint64>("gapMs");
        QTest::addColumn<bool>("grouped");
        QTest::newRow("200 ms") << qint64(200) << true;
        QTest::newRow("201 ms") << qint64(201) << false;
        QTest::newRow("same instant") << qint64(0) << true;
        QTest::newRow("stamped earlier") << qint64(-500) << true;
    }
    // The first frame lies at 1000 ms, which leaves room for the gap of -500: the repetition is
    // then stamped 500 ms.
    void repeatedCommandJoinsFirst()
    {
        QFETCH(qint64, gapMs);
        QFETCH(bool, grouped);
        LogFixture log;
        QSignalSpy inserted(&log.model, &QAbstractItemModel::rowsInserted);
        log.model.AddEntry(Frame(Reset, DaliForward, 1000));
        // The pointer stays usable after AddEntry, as a grouped repetition is put into the tree as
        // the same object.
        auto* repeat = Frame(Reset, DaliForward, 1000 + gapMs);
        log.model.AddEntry(repeat);
        QCOMPARE(log.Rows(), grouped ? 1 : 2);
        if (!grouped)
            return;
        DaliCommandEntry* first = log.CommandRow(0);
        QCOMPARE(first->children.value(0), repeat);
        QCOMPARE(repeat->parent, first);
        // The child is decoded like its parent; both point to the same definition.
        QCOMPARE(repeat->definition, first->definition);
        // The filter is evaluated for the top row. The child keeps the initial state, so code that
        // reads filterState must not take a child's value for a result.
        QCOMPARE(repeat->filterState, int(DaliFilterState::NotEvaluated));
        QVERIFY(first->IsReceivedTwice());
        QCOMPARE(log.model.LastEntry(), first);
        // The insertion is announced below the first row, so views expand that row's subtree and
        // do not add a top row.
        QCOMPARE(inserted.last().at(0).value<QModelIndex>(), log.model.index(0, 0));

        // A third repetition starts a row of its own.
        log.model.AddEntry(Frame(Reset, DaliForward, 1000 + gapMs + 10));
        // With a gap of 0 the third frame is stamped 1010 ms, well inside the window of both
        // earlier ones. It still starts a row, since a command takes one repetition.
        QCOMPARE(log.Rows(), 2);
    }

    // The window by settling time runs from 0 to 100000 us, both included.
    void repeatWindowBySettlingTime_data()
    {
        QTest::addColumn<int>("settlingUs");
        QTest::addColumn<bool>("grouped");
        QTest::newRow("0 us") << 0 << true;
        QTest::newRow("100000 us") << 100000 << true;
        QTest::newRow("100001 us") << 100001 << false;
        QTest::newRow("negative") << -1 << false;
    }
    // The timestamps contradict the expected result on purpose. Grouped cases are 60000 ms apart,
    // which the 200 ms window would refuse, and the others are 10 ms apart, which it would accept.
    void repeatWindowBySettlingTime()
    {
        QFETCH(int, settlingUs);
        QFETCH(bool, grouped);
        LogFixture log;
        log.model.AddEntry(Frame(Reset, DaliForward, 0));
        // Timestamps far apart: the measured settling time decides alone.
        log.model.AddEntry(FrameWithSettling(Reset, settlingUs, grouped ? 60000 : 10));
        QCOMPARE(log.Rows(), grouped ? 1 : 2);
    }

    void repeatWithoutTimingsFallsBackToTimestamps()
    {
        LogFixture log;
        log.model.AddEntry(Frame(Reset, DaliForward, 0));
        TimedFrame* repeat = FrameWithSettling(Reset, 500000, 100);
        // The settling time of 500000 us would be too long, but without valid timings it is
        // ignored. The timestamps, 100 ms apart, then allow the grouping.
        repeat->data.hasTimings = false;
        log.model.AddEntry(repeat);
        QCOMPARE(log.Rows(), 1);
    }

    // Two conditions are needed for a repetition: a send-twice command and grouping switched on.
    // Each half of the test lacks one of them.
    void onlyTwiceCommandsRepeat()
    {
        LogFixture log;
        log.model.AddEntry(Frame(0xFF05)); // RECALL MAX LEVEL, not sent twice
        log.model.AddEntry(Frame(0xFF05, DaliForward, 10));
        QCOMPARE(log.Rows(), 2);
        // Switching grouping off in the middle of a log leaves the two rows above as they are; the
        // two RESET frames make it four.
        log.model.SetGroupSequences(false);
        log.model.AddEntry(Frame(Reset, DaliForward, 20));
        log.model.AddEntry(Frame(Reset, DaliForward, 30));
        QCOMPARE(log.Rows(), 4);
    }

    // Checks the object identity and the tree position of the repetition once the row has become a
    // sequence, here for frames without provider data or line.
    void doubleQueryAnswerKeepsRepeatBeforeAnswer()
    {
        LogFixture log;
        // RESET stands in for a frame that is repeated and then answered.
        log.model.AddEntry(Frame(Reset, DaliForward, 0));
        DaliCommandEntry* repeat = Frame(Reset, DaliForward, 20);
        log.model.AddEntry(repeat);
        log.model.AddEntry(Answer(0xFF, 30));
        QCOMPARE(log.Rows(), 1);
        DaliLogEntry* sequence = log.Row(0);
        QVERIFY(dynamic_cast<DaliQuerySequenceEntry*>(sequence));
        QCOMPARE(sequence->children.size(), 2);
        QCOMPARE(sequence->children.at(0), repeat);
        QCOMPARE(repeat->parent, sequence);
        QCOMPARE(static_cast<DaliCommandEntry*>(sequence->children.at(1))->frameType, int(BackwardFrame));
        // The way back from index to entry must give the same object as the children list.
        QCOMPARE(DaliItemModel::EntryFromIndex(log.model.index(0, 0, log.model.index(0, 0))), repeat);
    }

    void deviceTypeDecoding_data()
    {
        QTest::addColumn<quint32>("before");
        QTest::addColumn<bool>("byDeviceType");
        QTest::newRow("after ENABLE DEVICE TYPE 6") << 0xC106u << true;
        QTest::newRow("device type without table") << 0xC1FEu << false;
        QTest::newRow("after another frame") << 0xFF05u << false;
    }
    // The definition of a frame in the application extended range depends on the frame directly
    // before it. The low byte of ENABLE DEVICE TYPE is the type: 0xC106 selects 6, and 0xC1FE
    // selects 254, for which no table is found.
    void deviceTypeDecoding()
    {
        QFETCH(quint32, before);
        QFETCH(bool, byDeviceType);
        LogFixture log;
        log.model.AddEntry(Frame(before, DaliForward, 0));
        log.model.AddEntry(Frame(AppExtended224, DaliForward, 10));
        // Points into the shared table of type 6. The command number is 224 in all cases, so the
        // address is what tells the device type's definition from the general one.
        const Definitions::DaliCommand* expected = &LoadedDefinitions().DeviceTypeCommands(6)->find(224).value();
        const Definitions::DaliCommand* got = log.CommandRow(1)->definition;
        QVERIFY(got);
        QCOMPARE(got->number, 224);
        QCOMPARE(got == expected, byDeviceType);
    }

    // A device type's command sent twice is ENABLE DEVICE TYPE and the command two times; with grouping
    // off the repetition is a row of its own and still that command. Another frame after it is not.
    void repetitionOfADeviceTypeCommandKeepsItsDefinition()
    {
        LogFixture log;
        // Without grouping each frame is a top row, and its definition can be read by row number.
        log.model.SetGroupSequences(false);
        const quint32 selectDimmingCurve = 0xFFE3; // device type 6, sent twice
        log.model.AddEntry(Frame(0xC106, DaliForward, 0));
        log.model.AddEntry(Frame(selectDimmingCurve, DaliForward, 10));
        log.model.AddEntry(Frame(selectDimmingCurve, DaliForward, 30));
        log.model.AddEntry(Frame(selectDimmingCurve, DaliForward, 50));
        // The low byte 0xE3 of the frame is command number 227.
        const Definitions::DaliCommand* byType = &LoadedDefinitions().DeviceTypeCommands(6)->find(227).value();
        QCOMPARE(int(byType->ResolvedType()), int(Definitions::CommandType::Twice));
        QCOMPARE(log.Rows(), 4);
        QCOMPARE(log.CommandRow(1)->definition, byType);
        QCOMPARE(log.CommandRow(2)->definition, byType);
        // A third identical frame repeats the repetition, which the gear would take as a new command
        // without ENABLE DEVICE TYPE; it is decoded as such.
        QVERIFY(log.CommandRow(3)->definition != byType);
    }

    // A rule that hides the device type's command by its name hides the row as soon as it is added, as a
    // later recalculation of the filter would.
    void filterStateFollowsDeviceTypeDecoding()
    {
        // The rule matches by the name from the device type's table, so the definition has to be
        // settled before the filter runs. In the opposite order the row would be stored as shown.
        LogFixture log;
        const Definitions::DaliCommand& byType = LoadedDefinitions().DeviceTypeCommands(6)->find(224).value();
        DaliRule* rule = log.rules.AddRule(nullptr);
        rule->action = DaliRule::Filter;
        rule->conditions.SetText(byType.DisplayName(false));
        log.model.AddEntry(Frame(0xC106u, DaliForward, 0));
        log.model.AddEntry(Frame(AppExtended224, DaliForward, 10));
        DaliCommandEntry* row = log.CommandRow(1);
        QCOMPARE(row->definition, &byType);
        // Asks the rules again for the finished row; the state stored when it was added must agree
        // with this answer.
        QVERIFY(!log.rules.PassesFilter(row, row));
        QCOMPARE(row->filterState, int(DaliFilterState::Hidden));
    }

    void dtrTrackedPerLine()
    {
        LogFixture log;
        log.model.AddEntry(Frame(0xA355, DaliForward, 0, OnLine(3)));  // DTR0 = 0x55 on line 3
        log.model.AddEntry(Frame(SetMaxLevel, DaliForward, 100, OnLine(3)));
        log.model.AddEntry(Frame(SetMaxLevel, DaliForward, 200, OnLine(4)));
        log.model.AddEntry(Frame(0xA3AA, DaliForward, 300, 0)); // no line: line 0
        log.model.AddEntry(Frame(SetMaxLevel, DaliForward, 400, 0x8000));
        QCOMPARE(int(log.CommandRow(1)->dtrValues[0]), 0x55);
        QCOMPARE(int(log.CommandRow(2)->dtrValues[0]), 0);
        QCOMPARE(int(log.CommandRow(4)->dtrValues[0]), 0xAA);
        // DtrOfLine() gives the registers after all frames so far, not those at the time of a
        // certain row.
        QCOMPARE(int(log.model.DtrOfLine(3)[0]), 0x55);
        QCOMPARE(int(log.model.DtrOfLine(4)[0]), 0);
        // The setter itself does not use the register.
        QCOMPARE(int(log.CommandRow(0)->dtrValues[0]), 0);
    }

    void dtr1AndDtr2Of16BitCommands()
    {
        LogFixture log;
        log.model.AddEntry(Frame(0xC302, DaliForward, 0, OnLine(2)));   // DTR1 = 2
        log.model.AddEntry(Frame(0xA310, DaliForward, 10, OnLine(2)));  // DTR0 = 0x10
        log.model.AddEntry(Frame(0xC533, DaliForward, 20, OnLine(2)));  // DTR2 = 0x33
        log.model.AddEntry(Frame(0x01C5, DaliForward, 30, OnLine(2)));  // READ MEMORY LOCATION uses DTR0, DTR1
        log.model.AddEntry(Frame(0x01C5, DaliForward, 40, OnLine(1)));
        const DaliCommandEntry* read = log.CommandRow(3);
        QCOMPARE(int(read->dtrValues[0]), 0x10);
        QCOMPARE(int(read->dtrValues[1]), 0x02);
        // DTR2 already held 0x33 when this command came. The entry records just the registers its
        // command uses and leaves the others 0.
        QCOMPARE(int(read->dtrValues[2]), 0); // not used by it
        QCOMPARE(int(log.CommandRow(4)->dtrValues[1]), 0);
        // The first three values of the state are DTR0 to DTR2 of the 16-bit commands, the next
        // three those of the 24-bit commands.
        const DaliItemModel::DtrState state = log.model.DtrOfLine(2);
        QCOMPARE(int(state[2]), 0x33);
        QCOMPARE(int(state[4]), 0); // the 24-bit set stays apart
    }

    // One 24-bit frame can set two registers at once: in 0xC71234 the middle byte goes to DTR1,
    // index 4, and the low byte to DTR0, index 3.
    void dtrOf24BitSetters()
    {
        LogFixture log;
        const Definitions::DaliCommand* pair = LoadedDefinitions().DtrSetter(DaliParser::Dali2Dtr1Dtr0);
        const Definitions::DaliCommand* dtr2 = LoadedDefinitions().DtrSetter(DaliParser::Dali2Dtr2);
        QVERIFY(pair && dtr2);
        log.model.AddEntry(Frame(0xC71234, Dali2Forward, 0, OnLine(1))); // DTR1:DTR0 = 0x12:0x34
        log.model.AddEntry(Frame(0xC13277, Dali2Forward, 10, OnLine(1))); // DTR2 = 0x77
        QCOMPARE(log.CommandRow(0)->definition, pair);
        QCOMPARE(log.CommandRow(1)->definition, dtr2);
        const DaliItemModel::DtrState state = log.model.DtrOfLine(1);
        QCOMPARE(int(state[3]), 0x34);
        QCOMPARE(int(state[4]), 0x12);
        QCOMPARE(int(state[5]), 0x77);
        QCOMPARE(int(state[0]), 0); // the 16-bit set stays apart
    }

    // A resume marker directly after an open pause is merged into the pause row, which then holds
    // both start and end. The marker adds no row of its own.
    void resumeMarkerClosesLastPause()
    {
        LogFixture log;
        QSignalSpy added(&log.model, &DaliItemModel::EntryAdded);
        QSignalSpy changed(&log.model, &QAbstractItemModel::dataChanged);
        const QDateTime start = At(0);
        const QDateTime end = At(300000);
        log.model.AddEntry(new PauseEntry(true, false, start, QDateTime(), 1, start));
        // A marker read from a file ends the pause at its own time, not at the time of reading.
        log.model.AddEntry(new PauseEntry(false, true, QDateTime(), end, 1, end));
        QCOMPARE(log.Rows(), 1);
        auto* pause = dynamic_cast<PauseEntry*>(log.Row(0));
        QVERIFY(pause && pause->paused && pause->resumed);
        QCOMPARE(pause->EndTime(), end);
        // Measured in milliseconds from start to end: 300000 - 0, that is five minutes.
        QCOMPARE(pause->Duration(), qint64(300000));
        // The merged marker is not reported as an added entry; views learn of it through one
        // dataChanged for the pause row.
        QCOMPARE(added.count(), 1);
        QCOMPARE(changed.count(), 1);
    }

    // The marker closes a pause if that is the last row and has the same line tag. Otherwise it
    // stays as a row and the pause remains open.
    void resumeMarkerAfterOtherRowIsARow()
    {
        LogFixture log;
        log.model.AddEntry(new PauseEntry(true, 1, At(0)));
        log.model.AddEntry(Frame(0xFF05));
        log.model.AddEntry(new PauseEntry(false, 1, At(0)));
        QCOMPARE(log.Rows(), 3);
        QVERIFY(!static_cast<PauseEntry*>(log.Row(0))->resumed);
        // A marker of another line tag does not close the pause either.
        LogFixture other;
        other.model.AddEntry(new PauseEntry(true, 1, At(0)));
        auto* marker = new PauseEntry(false, 1, At(0));
        // The tag has to be set before AddEntry, since the decision to merge is made there.
        marker->lineTag = OnLine(2);
        other.model.AddEntry(marker);
        QCOMPARE(other.Rows(), 2);
    }

    // Bulk adding groups entries as usual but keeps quiet about rows, so a caller has to reset the
    // model around it, as BeginLoad() and EndLoad() do.
    void bulkEmitsNoRowSignals()
    {
        LogFixture log;
        QSignalSpy inserted(&log.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&log.model, &QAbstractItemModel::dataChanged);
        QSignalSpy added(&log.model, &DaliItemModel::EntryAdded);
        log.model.AddEntry(Frame(QueryStatus), true);
        log.model.AddEntry(Answer(0x00), true);
        log.model.AddEntry(Frame(Reset, DaliForward, 100), true);
        log.model.AddEntry(Frame(Reset, DaliForward, 110), true);
        log.model.AddEntry(new PauseEntry(true, false, At(0), QDateTime(), 1, At(0)), true);
        log.model.AddEntry(new PauseEntry(false, 1, At(0)), true);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(changed.count(), 0);
        // Six entries were added: query, answer, two RESET frames and the pause are reported, the
        // merged resume marker is not.
        QCOMPARE(added.count(), 5);
        // The rows are the sequence, the RESET with its repetition and the closed pause.
        QCOMPARE(log.Rows(), 3);
    }

    // The rule is complete before the first entry is added, because the state is evaluated on
    // adding. An entry that is no command, like the status, does not match a rule for queries and
    // stays shown.
    void newRowsGetTheirFilterState()
    {
        LogFixture log;
        DaliRule* rule = log.rules.AddRule(log.rules.RootRule());
        rule->action = DaliRule::Filter;
        rule->conditions.commandType = DaliRuleConditions::CommandType::Query;
        log.model.AddEntry(Frame(QueryStatus));
        log.model.AddEntry(Frame(0xFF05, DaliForward, 10));
        log.model.AddEntry(new DaliStatusEntry(At(20), BusIdle));
        QCOMPARE(log.Row(0)->filterState, int(DaliFilterState::Hidden));
        QCOMPARE(log.Row(1)->filterState, int(DaliFilterState::Shown));
        QCOMPARE(log.Row(2)->filterState, int(DaliFilterState::Shown));
    }

    void treeAccessAndEntryFromIndex()
    {
        LogFixture log;
        QAbstractItemModelTester tester(&log.model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The root claims to have children even while the log has no rows, so hasChildren() cannot
        // be used to test for an empty log.
        QVERIFY(log.model.hasChildren());
        QCOMPARE(log.model.rowCount(), 0);
        log.model.AddEntry(Frame(QueryStatus));
        log.model.AddEntry(Answer(0x05));
        log.model.AddEntry(new DaliStatusEntry(At(5), BusIdle));
        const QModelIndex top = log.model.index(0, 0);
        const QModelIndex child = log.model.index(0, 4, top);
        QVERIFY(child.isValid());
        // The parent index lies in column 0 whatever the column of the child, here 4.
        QCOMPARE(child.parent(), top);
        // Children hang on column 0; the other cells of the same row report none.
        QCOMPARE(log.model.rowCount(log.model.index(0, 1)), 0);
        QVERIFY(!log.model.index(1, 0, top).isValid());
        // There are eight columns, 0 to 7, so 8 is the first invalid one.
        QVERIFY(!log.model.index(0, 8).isValid());
        QCOMPARE(log.model.rowCount(), 2);
        QVERIFY(!log.model.index(2, 0).isValid());
        QCOMPARE(DaliItemModel::EntryFromIndex(child), log.Row(0)->children.at(0));
        QCOMPARE(log.model.IndexOfEntry(log.Row(0)->children.at(0)), log.model.index(0, 0, top));
        QCOMPARE(log.model.IndexOfEntry(log.Row(1)), log.model.index(1, 0));
        QVERIFY(!DaliItemModel::EntryFromIndex(QModelIndex()));
        QCOMPARE(log.Row(1)->navigator, static_cast<IEntryNavigator*>(&log.model));
    }

    // Loading goes through the interface that file readers use: BeginLoad(), the entries, then
    // EndLoad(). Views get a single reset for the whole file and no insertion per row.
    void fileInterfaceLoadsInBulk()
    {
        LogFixture log;
        IDaliLogFileModel& file = log.model;
        QSignalSpy reset(&log.model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&log.model, &QAbstractItemModel::rowsInserted);
        file.BeginLoad();
        file.AddLoadedEntry(Frame(QueryStatus));
        file.AddLoadedEntry(Answer(0x05));
        file.AddLoadedEntry(Frame(0xFF05, DaliForward, 5));
        file.EndLoad();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(inserted.count(), 0);
        // The three entries make two top rows, since grouping also works while loading and the
        // answer went below its query.
        QCOMPARE(file.RootEntry()->children.size(), 2);
    }
};

QTEST_MAIN(TestItemModel)
#include "tst_itemmodel.moc"
