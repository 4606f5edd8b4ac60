/*
 * Runs the memory bank jobs and checks two things in each case: the frames they put on the line,
 * in order, and the outcome they report. Units with real memory banks sit behind a
 * SimulatedBusProvider, while an EchoUnit records frames and can be given a fault of its own.
 * Disturbances are installed as fault callbacks before a job starts, so they strike at a chosen
 * frame in the middle of it. Frames pile up in a provider over all jobs of one test, so a count
 * after a second job includes the first. The jobs work through a bare pointer, hence the unit or
 * provider is declared ahead of the procedures that use it.
 */
#include "MemoryBankTestSupport.h"

#include "tools/MemoryBankProcedures.h"
#include "tools/MemoryBankValue.h"

#include <QtTest>

using Definitions::MemoryBankValueDefinition;
using namespace DaliSim;

namespace {

// The frame texts a run of equal sends leaves behind; a count of 0 gives an empty list.
QStringList Repeated(const QString& frame, int count)
{
    QStringList frames;
    for (int i = 0; i < count; ++i)
        frames << frame;
    return frames;
}

// The write outcomes in the order of the values. The tests below pin the codes: 0 for a value that
// was not tried, 1 for written and confirmed, 2 for a bank that did not take it, 3 for a failed
// send or a wrong echo.
QList<int> Codes(const std::vector<MemoryBankValue>& values)
{
    QList<int> codes;
    for (const MemoryBankValue& value : values)
        codes << value.writeResult;
    return codes;
}

// WriteValuesJob reports through these pointers, and Codes() then reads the results from the
// vector itself. They point into the vector's storage, so they have to be taken anew after an
// insert.
QList<MemoryBankValue*> Pointers(std::vector<MemoryBankValue>& values)
{
    QList<MemoryBankValue*> pointers;
    for (MemoryBankValue& value : values)
        pointers << &value;
    return pointers;
}

// Both ends are included: Range(0, 2) gives 0, 1, 2. A last below first gives an empty list.
QList<int> Range(int first, int last)
{
    QList<int> locations;
    for (int location = first; location <= last; ++location)
        locations << location;
    return locations;
}

// The reads of an undisturbed bank read of this many locations: locations 0 to 2, then blocks of 8,
// each followed by the query of where DTR0 stands.
QStringList BlockedReads(const QString& read, const QString& query, int size)
{
    // For 27 locations this gives 3 reads and a query, then three blocks from 3, 11 and 19 with 8
    // reads and a query each: 31 frames. A bank shorter than 3 gets only as many reads as it has
    // locations.
    QStringList frames = Repeated(read, std::min(size, 3)) << query;
    // The last block may be short: with 20 locations the one from 19 has a single read, and still
    // its query.
    for (int start = 3; start < size; start += 8)
        frames << Repeated(read, std::min(8, size - start)) << query;
    return frames;
}

} // namespace

// The memory bank bus procedures against the simulated bus and against a unit that echoes every write.
class TestMemoryBankProcedures : public QObject
{
    Q_OBJECT

private slots:
    void bankReadWalksTheBank_data()
    {
        // Qt Test runs the function without the _data suffix once for each row. QFETCH there looks
        // a column up by name and type, so both must be changed together.
        QTest::addColumn<bool>("dali2");
        QTest::addColumn<int>("bank");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("query");
        // C3 puts the bank into DTR1 and A3 the location into DTR0. The unit at 5 is addressed as
        // 5 * 2 + 1 = 0x0B, with C5 to read a location and 98 to ask for DTR0.
        QTest::newRow("DALI bank 0") << false << 0 << QStringList{"C3 00", "A3 00"} << "0B C5" << "0B 98";
        QTest::newRow("DALI bank 1") << false << 1 << QStringList{"C3 01", "A3 00"} << "0B C5" << "0B 98";
        // A control device has three-byte frames: C1 31 and C1 30 set DTR1 and DTR0, and 0B FE
        // addresses the device itself, with 3C to read and 36 to ask for DTR0.
        QTest::newRow("DALI-2 bank 0") << true << 0 << QStringList{"C1 31 00", "C1 30 00"} << "0B FE 3C"
                                       << "0B FE 36";
    }

    void bankReadWalksTheBank()
    {
        QFETCH(bool, dali2);
        QFETCH(int, bank);
        QFETCH(QStringList, setup);
        QFETCH(QString, read);
        QFETCH(QString, query);
        SimulatedBusProvider provider;
        QByteArray expected;
        if (dali2) {
            const DaliControlDevice& device = AddTestDevice(provider, 5);
            // MemoryByte gives an empty optional behind the bank's last location, which ends the
            // loop before the body would dereference it.
            for (int location = 0; device.MemoryByte(bank, location); ++location)
                expected.append(char(*device.MemoryByte(bank, location)));
        } else {
            expected = GearBank(AddTestGear(provider, 5), bank);
        }
        MemoryBankProcedures procedures(&provider);

        const MemoryBankRead result = procedures.ReadBankJob(5, dali2, bank);

        QCOMPARE(result.bytes.toHex(), expected.toHex());
        QCOMPARE(result.AnsweredCount(), int(expected.size()));
        // Locations count from 0, so a bank of 27 bytes ends at location 26.
        QCOMPARE(result.lastLocation, int(expected.size()) - 1);
        QVERIFY(result.NotRead().isEmpty());
        QCOMPARE(result.rereads, 0);
        QVERIFY(!result.cancelled);
        // DTRs once, then reads only: the unit walks DTR0 by itself, and each block's end is checked
        QCOMPARE(FrameTexts(provider), setup + BlockedReads(read, query, int(expected.size())));
        QCOMPARE(procedures.ProgressTotal(), int(expected.size()));
        QCOMPARE(procedures.ProgressDone(), int(expected.size()));
    }

    void shortOrSilentBanksStopAfterThreeLocations()
    {
        EchoUnit unit;
        // Location 0 of a bank holds the number of its last location. With 2 there, the first
        // block is already the whole bank and no second one may follow.
        unit.memory[0] = 2;
        MemoryBankProcedures procedures(&unit);
        MemoryBankRead read = procedures.ReadBankJob(3, false, 4);
        QCOMPARE(read.bytes.toHex(), QByteArray("020000"));
        QCOMPARE(unit.frames, (QStringList{"C3 04", "A3 00", "07 C5", "07 C5", "07 C5", "07 98"}));
        QVERIFY(read.NotRead().isEmpty());

        // nobody at the address: three bytes of 0 that the unit never gave, and no try again, as no
        // disturbance silences a unit
        SimulatedBusProvider provider;
        AddTestGear(provider, 1);
        // The same object goes on with another bus, so what the read above left in it must not
        // show in the next result.
        procedures.SetCommunication(&provider);
        read = procedures.ReadBankJob(9, false, 0);
        QCOMPARE(read.bytes, QByteArray(3, '\0'));
        QCOMPARE(read.AnsweredCount(), 0);
        QCOMPARE(read.NotRead(), Range(0, 2));
        QCOMPARE(GapsText(read), QStringLiteral("0-2 no answer"));
        QCOMPARE(read.rereads, 0);
        // Two DTR frames, three reads and one query: silence neither shortens the first block nor
        // leads to a second.
        QCOMPARE(FrameTexts(provider).size(), 6);
    }

    // Another sender on the bus, or a link that fails part way, while bank 0 (locations 0 to 0x1A) of the
    // gear at 5 is read: in blocks 0-2, 3-10, 11-18 and 19-26. Hits as ReadDisturber takes them.
    void disturbedRead_data()
    {
        QTest::addColumn<QStringList>("hits");
        QTest::addColumn<int>("rereads");
        QTest::addColumn<QString>("gaps");
        QTest::addColumn<int>("dtrSets"); // DTR0 frames of the read itself
        QTest::newRow("undisturbed") << QStringList() << 0 << "" << 1;
        // Traced: location 0 is read, DTR0 goes from 1 back to 0, and the next two reads give
        // locations 0 and 1. The query then answers 2 where 3 is expected, so the whole block is
        // read again with DTR0 set anew.
        QTest::newRow("DTR0 back to 0 in the first block") << QStringList{"1 A3 00"} << 1 << "" << 2;
        // The reads meant for 6 to 10 give 5 to 9, and the query answers 10 instead of 11. All
        // these reads were answered, so only the query gives the shift away.
        QTest::newRow("DTR0 moved in the second block") << QStringList{"6 A3 05"} << 1 << "" << 2;
        // the demo's case: from there on the reads run past the bank's end and get no answer
        QTest::newRow("DTR0 past the end in the last block") << QStringList{"22 A3 40"} << 1 << "" << 2;
        // Here DTR0 itself is not moved; one unreadable answer is enough to have its block read
        // again.
        QTest::newRow("a garbled answer") << QStringList{"10 trash"} << 1 << "" << 2;
        // Five DTR0 frames: one at the start, three for the rereads of 11 to 18, and one to put
        // DTR0 at 19, since after the lost block it can't be relied on to stand there.
        QTest::newRow("DTR0 moved on every try of the third block")
            << QStringList{"14* A3 05"} << 3 << "11-18 moved" << 5;
        // Without location 0 the bank's length is unknown, so the read ends here. The gap names
        // only 0 to 2, and no DTR0 frame for a next block is added to the 1 + 3.
        QTest::newRow("DTR0 moved on every try of the first block")
            << QStringList{"1* A3 00"} << 3 << "0-2 moved" << 4;
        // The lost block is the last one, so DTR0 is set 1 + 3 times and not once more for a
        // following block.
        QTest::newRow("garbled on every try") << QStringList{"20* trash"} << 3 << "19-26 garbled" << 4;
        QTest::newRow("garbled, then moved on every try") << QStringList{"14 trash", "14* A3 05"} << 3
                                                          << "11-18 disturbed" << 5;
        // A failing link is not tried again, unlike a disturbed block. Location 19 had been
        // answered by then, but its block was not checked, so it is lost with the rest.
        QTest::newRow("send failed part way") << QStringList{"20 send failed"} << 0 << "19-26 send failed" << 1;
        // The failure ends the read: the gap runs from the start of the block under way, 3, to the
        // bank's end.
        QTest::newRow("not sent part way") << QStringList{"4 not sent"} << 0 << "3-26 not sent" << 1;
        // each range keeps its own reason
        QTest::newRow("a block lost to DTR0 moves, a later location silent")
            << QStringList{"14* A3 05", "25 silent"} << 3 << "11-18 moved; 25 no answer" << 5;
        // A silent location in a block that otherwise checks out costs no reread. All 3 rereads
        // belong to the block from 19, and location 5 remains a gap of its own.
        QTest::newRow("a location silent, a later block garbled") << QStringList{"5 silent", "20* trash"} << 3
                                                                  << "5 no answer; 19-26 garbled" << 4;
        QTest::newRow("a block lost to DTR0 moves, then the send failed")
            << QStringList{"14* A3 05", "20 send failed"} << 3 << "11-18 moved; 19-26 send failed" << 5;
    }

    void disturbedRead()
    {
        QFETCH(QStringList, hits);
        QFETCH(int, rereads);
        QFETCH(QString, gaps);
        QFETCH(int, dtrSets);
        SimulatedBusProvider provider;
        // Taken before the fault is installed, as the measure for what the disturbed read may
        // report.
        const QByteArray bank = GearBank(AddTestGear(provider, 5), 0);
        ReadDisturber disturber(hits);
        // std::ref passes on the local object rather than a copy of it, so the hits are counted in
        // one place. The disturber has to live until the job is done.
        provider.SetFault(std::ref(disturber));
        MemoryBankProcedures procedures(&provider);
        const MemoryBankRead read = procedures.ReadBankJob(5, false, 0);

        QCOMPARE(GapsText(read), gaps);
        QCOMPARE(read.rereads, rereads);
        // what counts as read is the unit's, at its place; what does not is 0
        const QList<int> notRead = read.NotRead();
        for (int i = 0; i < read.bytes.size(); ++i)
            QCOMPARE(quint8(read.bytes.at(i)), notRead.contains(i) ? quint8(0) : quint8(bank.at(i)));
        QVERIFY(read.bytes.size() == bank.size() || !notRead.isEmpty());
        // The last location comes from the byte at location 0. It is known even if later blocks
        // are lost, and is -1 if the first block is.
        QCOMPARE(read.lastLocation, notRead.contains(0) ? -1 : 0x1A);
        QCOMPARE(FrameTexts(provider).filter(QRegularExpression("^A3 ")).size(), dtrSets);
    }

    // Bank 1 of the gear at 5 made to reach location 255 (or 254). DTR0 stops at 255, so the block
    // before the end stops at 253, and 254 and 255 are read alone: DTR0 := L, QUERY CONTENT DTR0 = L,
    // READ, and the query again behind the read. Hits as ReadDisturber takes them.
    void theEndOfTheBank_data()
    {
        QTest::addColumn<int>("last");
        QTest::addColumn<QStringList>("hits");
        QTest::addColumn<int>("rereads");
        QTest::addColumn<QString>("gaps");
        QTest::addColumn<QStringList>("tail"); // the last frames of the read, from location 251 on
        // Blocks start at 3, 11, 19 and so on, and 3 + 31 * 8 = 251. The last ordinary block thus
        // covers 251 to 253, three reads instead of eight.
        const QStringList block{"0B C5", "0B C5", "0B C5", "0B 98"};
        const QStringList alone254{"A3 FE", "0B 98", "0B C5", "0B 98"};
        // Behind the read of 255 the query gives 255 again, because DTR0 can't go further. That
        // answer alone can't tell a read of 255 from one of 254, which is why the query before the
        // read is needed.
        const QStringList alone255{"A3 FF", "0B 98", "0B C5", "0B 98"};
        QTest::newRow("up to 255") << 255 << QStringList() << 0 << "" << block + alone254 + alone255;
        // With 254 as the last location nothing is sent for 255, though the read of 254 leaves
        // DTR0 there.
        QTest::newRow("up to 254") << 254 << QStringList() << 0 << "" << block + alone254;
        // in one block up to 255 these pushes would have left DTR0 at 255 all the same
        QTest::newRow("DTR0 pushed on to 254 in the block before the end")
            << 255 << QStringList{"252 A3 FE"} << 1 << "" << QStringList();
        // The first query answers FF instead of FE, so no read follows it. The new try sets DTR1
        // as well as DTR0, which is where the extra C3 01 comes from.
        QTest::newRow("DTR0 pushed on to 255 before 254 is read")
            << 255 << QStringList{"254? A3 FF"} << 1 << ""
            << block + QStringList{"A3 FE", "0B 98", "C3 01"} + alone254 + alone255;
        // Giving up on 254 does not cost 255: the gap names 254 alone, and 255 is still read after
        // its own DTR0 frame.
        QTest::newRow("DTR0 pushed on to 255 before 254 on every try")
            << 255 << QStringList{"254?* A3 FF"} << 3 << "254 moved" << QStringList();
        QTest::newRow("DTR0 moved before 255 is read") << 255 << QStringList{"255? A3 10"} << 1 << ""
                                                       << QStringList();
        // behind the check: the query behind the read sees it
        QTest::newRow("DTR0 moved back between the check and the read of 254")
            << 255 << QStringList{"254 A3 10"} << 1 << "" << QStringList();
        // The read gives location 0x10 and moves DTR0 on to 0x11, so the query behind it does not
        // answer 255.
        QTest::newRow("DTR0 moved back between the check and the read of 255")
            << 255 << QStringList{"255 A3 10"} << 1 << "" << QStringList();
        QTest::newRow("254 silent, 255 read") << 255 << QStringList{"254 silent"} << 0 << "254 no answer"
                                              << QStringList();
    }

    void theEndOfTheBank()
    {
        QFETCH(int, last);
        QFETCH(QStringList, hits);
        QFETCH(int, rereads);
        QFETCH(QString, gaps);
        QFETCH(QStringList, tail);
        SimulatedBusProvider provider;
        DaliControlGear& gear = AddTestGear(provider, 5);
        // bytes unlike their neighbours, so a read one place off shows
        std::vector<quint8> bytes(size_t(last) + 1);
        // Location 251 holds 4, 252 holds 3, and so on: each byte differs from its neighbours by
        // one.
        for (int location = 0; location <= last; ++location)
            bytes[size_t(location)] = quint8(255 - location);
        // The read takes the bank's end from here. The loop left 255, which would be wrong for the
        // bank that ends at 254.
        bytes[0] = quint8(last);
        bytes[2] = 0x00; // locked
        gear.SetMemoryBank(1, bytes);
        ReadDisturber disturber(hits);
        provider.SetFault(std::ref(disturber));
        MemoryBankProcedures procedures(&provider);
        const MemoryBankRead read = procedures.ReadBankJob(5, false, 1);

        // A hit that did not land would leave an undisturbed read and prove nothing, so rows with
        // hits must have struck at least once, and the others not at all.
        QCOMPARE(disturber.Strikes() > 0, !hits.isEmpty());
        QCOMPARE(GapsText(read), gaps);
        QCOMPARE(read.rereads, rereads);
        QCOMPARE(read.lastLocation, last);
        QCOMPARE(read.bytes.size(), last + 1);
        const QList<int> notRead = read.NotRead();
        for (int location = 0; location <= last; ++location)
            QCOMPARE(quint8(read.bytes.at(location)), notRead.contains(location) ? quint8(0) : bytes[size_t(location)]);
        const QStringList frames = FrameTexts(provider);
        // The tail is compared from the end of the list. Rows without one check only the result,
        // not the frames.
        if (!tail.isEmpty())
            QCOMPARE(frames.mid(frames.size() - tail.size()), tail);
        // Progress counts locations dealt with, not those read: it reaches the end even when 254
        // was given up.
        QCOMPARE(procedures.ProgressDone(), last + 1);
    }

    void unitGoneMidReadGivesNoAnswers()
    {
        SimulatedBusProvider provider;
        DaliControlGear& gear = AddTestGear(provider, 5);
        const QByteArray bank = GearBank(gear, 0);
        int reads = 0;
        provider.SetFault([&](DaliBus& bus, const SimulatedBusProvider::Sent& sent, int) -> std::optional<int> {
            // The count goes up only on read frames, because && stops at the first false part. The
            // 11th read is that of location 10, the last in the block from 3; the gear loses power
            // before it can answer, and the query after it stays silent too.
            if ((sent.frame & 0xFF) == 0xC5 && ++reads == 11)
                gear.SetBusPowered(false, bus.Now());
            return std::nullopt;
        });
        MemoryBankProcedures procedures(&provider);
        const MemoryBankRead read = procedures.ReadBankJob(5, false, 0);
        // the walk goes on to the end; the block of location 10 could not be checked, so nothing of it
        // counts, and it is tried again once, to silence
        QCOMPARE(read.bytes.size(), bank.size());
        QCOMPARE(read.bytes.left(3), bank.left(3));
        QCOMPARE(GapsText(read), QStringLiteral("3-26 no answer"));
        QCOMPARE(read.rereads, 1);
        QCOMPARE(read.bytes.mid(3), QByteArray(bank.size() - 3, '\0'));
    }

    void lastBankNumber()
    {
        SimulatedBusProvider provider;
        AddTestGear(provider, 5);
        MemoryBankProcedures procedures(&provider);
        QCOMPARE(procedures.ReadLastBankNumberJob(5, false).lastBank, 1);
        // Location 2 of bank 0 holds the number of the last bank, so DTR0 starts at 2 and the
        // query is expected to answer 3.
        QCOMPARE(FrameTexts(provider), (QStringList{"C3 00", "A3 02", "0B C5", "0B 98"}));
        const LastBankRead silent = procedures.ReadLastBankNumberJob(6, false);
        QCOMPARE(silent.lastBank, -1);
        QCOMPARE(ReasonName(silent.reason), QStringLiteral("no answer"));
        QCOMPARE(silent.rereads, 0); // no unit to try again
        // Four frames from the first job and four from this one.
        QCOMPARE(FrameTexts(provider).size(), 8);

        MemoryBankProcedures nowhere(nullptr);
        const LastBankRead unsent = nowhere.ReadLastBankNumberJob(5, false);
        QCOMPARE(unsent.lastBank, -1);
        QCOMPARE(ReasonName(unsent.reason), QStringLiteral("not sent"));
        const MemoryBankRead read = nowhere.ReadBankJob(5, false, 0);
        // Nothing sent gives no bytes at all, unlike a silent unit, which gives three zeros. The
        // first block is named as the gap in both cases.
        QVERIFY(read.bytes.isEmpty());
        QCOMPARE(GapsText(read), QStringLiteral("0-2 not sent"));
    }

    // Another controller's broadcast DTR0 between the registers and the read of location 2: the count of
    // banks would be some other location's byte, or none.
    void lastBankNumberDisturbed_data()
    {
        QTest::addColumn<QStringList>("hits");
        QTest::addColumn<int>("lastBank");
        QTest::addColumn<QString>("reason"); // when it could not be read
        QTest::addColumn<int>("dtrSets");
        // The disturbed read would give the byte of location 0, 0x1A, and so 26 as the last bank.
        // The query answers 1 instead of 3, and the second try gets the right number.
        QTest::newRow("once") << QStringList{"2 A3 00"} << 1 << "" << 2;
        QTest::newRow("on every try") << QStringList{"2* A3 00"} << -1 << "moved" << 4;
        QTest::newRow("garbled on every try") << QStringList{"2* trash"} << -1 << "garbled" << 4;
    }

    void lastBankNumberDisturbed()
    {
        QFETCH(QStringList, hits);
        QFETCH(int, lastBank);
        QFETCH(QString, reason);
        QFETCH(int, dtrSets);
        SimulatedBusProvider provider;
        AddTestGear(provider, 5);
        ReadDisturber disturber(hits);
        provider.SetFault(std::ref(disturber));
        MemoryBankProcedures procedures(&provider);
        const LastBankRead read = procedures.ReadLastBankNumberJob(5, false);
        QCOMPARE(read.lastBank, lastBank);
        // Each try sets DTR0 once, so four such frames mean the first try and three rereads.
        QCOMPARE(read.rereads, dtrSets - 1);
        if (lastBank < 0)
            QCOMPARE(ReasonName(read.reason), reason);
        QCOMPARE(FrameTexts(provider).filter(QRegularExpression("^A3 ")).size(), dtrSets);
    }

    void dtrsOutOfRangeSendNothing()
    {
        EchoUnit unit;
        MemoryBankProcedures procedures(&unit);
        // The arguments are DTR1, then DTR0, and -1 leaves a register alone. One value above 255
        // holds back both frames, even if the other is valid, as with 256 and 3.
        procedures.SetDtrs(false, -1, -1);
        procedures.SetDtrs(false, 256, 3);
        procedures.SetDtrs(false, 3, 256);
        QVERIFY(unit.frames.isEmpty());
        procedures.SetDtrs(false, -1, 7);
        procedures.SetDtrs(true, 2, -1);
        QCOMPARE(unit.frames, (QStringList{"A3 07", "C1 31 02"}));
    }

    void consecutiveValuesGoOutAsOneBlock_data()
    {
        QTest::addColumn<int>("secondAt");
        QTest::addColumn<QStringList>("frames");
        // The first value covers 3 to 8 and the second starts at 9, so the eight bytes share one
        // setting of the registers, one write enable (sent twice) and one closing query.
        QTest::newRow("adjacent") << 9
                                  << (QStringList{"C3 01", "A3 03", "0B 81 x2"} + Repeated("C7 AA", 8)
                                      + QStringList{"0B 98"});
        // A gap between the values means a new block, with registers, write enable and query of
        // its own.
        QTest::newRow("apart") << 0x13
                               << (QStringList{"C3 01", "A3 03", "0B 81 x2"} + Repeated("C7 AA", 6)
                                   + QStringList{"0B 98", "C3 01", "A3 13", "0B 81 x2", "C7 AA", "C7 AA", "0B 98"});
    }

    void consecutiveValuesGoOutAsOneBlock()
    {
        QFETCH(int, secondAt);
        QFETCH(QStringList, frames);
        const auto first = Definition(3, 6, MemoryBankValueDefinition::Code);
        const auto second = Definition(secondAt, 2, MemoryBankValueDefinition::Number);
        std::vector<MemoryBankValue> values{Value(first.get(), QByteArray(6, char(0xAA))),
                                            Value(second.get(), QByteArray(2, char(0xAA)))};
        EchoUnit unit;
        MemoryBankProcedures procedures(&unit);
        QVERIFY(procedures.WriteValuesJob(Pointers(values), 5, false, 1));
        QCOMPARE(unit.frames, frames);
        QCOMPARE(Codes(values), (QList<int>{1, 1}));
    }

    void blockUpToLocation255IsConfirmed()
    {
        EchoUnit unit;
        MemoryBankProcedures procedures(&unit);
        QByteArray results;
        QVERIFY(procedures.WriteMemory(5, false, 1, 250, QByteArray("12345678"), &results));
        QCOMPARE(results, QByteArray(8, char(MemoryBankProcedures::WrittenOk)));
        QCOMPARE(unit.dtr0, 255);
        QCOMPARE(unit.frames.last(), QStringLiteral("0B 98"));
    }

    void anotherEchoStopsTheBlock()
    {
        EchoUnit unit;
        int writes = 0;
        unit.fault = [&](const QString& frame, int) -> std::optional<SendResult> {
            // Only write frames count, so the wrong echo comes on the third byte: 0x99 in place of
            // 0x05.
            if (frame.startsWith(QLatin1String("C7")) && ++writes == 3) {
                SendResult other = EchoUnit::Answer(0x99);
                return other;
            }
            return std::nullopt;
        };
        std::vector<std::unique_ptr<MemoryBankValueDefinition>> definitions;
        std::vector<MemoryBankValue> values;
        for (int at = 3; at < 7; ++at) {
            // The definition stays where it is on the heap when the vector grows, as only the
            // unique_ptr moves, so the pointer handed to Value() below remains good.
            definitions.push_back(Definition(at, 1, MemoryBankValueDefinition::Number));
            values.push_back(Value(definitions.back().get(), QByteArray(1, char(at))));
        }
        MemoryBankProcedures procedures(&unit);
        QByteArray results;
        QVERIFY(!procedures.WriteMemory(5, false, 1, 3, QByteArray("\x03\x04\x05\x06", 4), &results));
        // One code for each byte tried: two written, the third failed. The fourth was not sent, so
        // the result is shorter than the data.
        QCOMPARE(results.toHex(), QByteArray("010103"));
        QCOMPARE(unit.frames.filter(QStringLiteral("C7")).size(), 3);
        QVERIFY(!unit.frames.contains(QStringLiteral("0B 98")));

        // in the job: the values before the fault are confirmed, the one that failed shows it, the rest
        // was never tried
        unit.frames.clear();
        // Without this the count would go on from 3, the fault would not strike again, and all
        // four values would be written.
        writes = 0;
        QVERIFY(!procedures.WriteValuesJob(Pointers(values), 5, false, 1));
        QCOMPARE(Codes(values), (QList<int>{1, 1, 3, 0}));
    }

    void failedBlockDoesNotKeepTheNextFromBeingWritten()
    {
        EchoUnit unit;
        unit.fault = [](const QString& frame, int) -> std::optional<SendResult> {
            // The value 1 is written only in the first block, so the fault hits that one and
            // leaves C7 02 of the second alone.
            if (frame == QLatin1String("C7 01"))
                return WithStatus(SendResult::Trash);
            return std::nullopt;
        };
        const auto first = Definition(3, 1, MemoryBankValueDefinition::Number);
        const auto second = Definition(0x13, 1, MemoryBankValueDefinition::Number);
        std::vector<MemoryBankValue> values{Value(first.get(), QByteArray(1, 1)), Value(second.get(), QByteArray(1, 2))};
        MemoryBankProcedures procedures(&unit);
        // One failed block makes the whole job report failure, though the second value is written
        // and has the code for it.
        QVERIFY(!procedures.WriteValuesJob(Pointers(values), 5, false, 1));
        QCOMPARE(Codes(values), (QList<int>{3, 1}));
        QVERIFY(unit.frames.contains(QStringLiteral("A3 13")));
        QCOMPARE(unit.memory[0x13], quint8(2));
    }

    void lockedBankTakesNothing()
    {
        SimulatedBusProvider provider;
        DaliControlGear& gear = AddTestGear(provider, 5);
        const auto lock = Definition(2, 1, MemoryBankValueDefinition::Number, MemoryBankValueDefinition::Ram);
        const auto gtin = Definition(3, 6, MemoryBankValueDefinition::Code);
        std::vector<MemoryBankValue> values{Value(gtin.get(), QByteArray::fromHex("0a0b0c0d0e0f"))};
        MemoryBankProcedures procedures(&provider);
        // not written is no success, though DTR0 moved on as far as it should
        QVERIFY(!procedures.WriteValuesJob(Pointers(values), 5, false, 1));
        // This differs from a failed send: the frames went out, but the locked bank did not store
        // the bytes, which still read FF below.
        QCOMPARE(Codes(values), (QList<int>{2}));
        QCOMPARE(GearBank(gear, 1).mid(3, 6), QByteArray(6, char(0xFF)));

        // The value 0x55 in location 2 unlocks the bank, so it has to be in place before the bytes
        // behind it are written. Locations 2 and 3 are adjacent, so lock and value follow each
        // other in one block.
        values.insert(values.begin(), Value(lock.get(), QByteArray(1, char(0x55))));
        QVERIFY(procedures.WriteValuesJob(Pointers(values), 5, false, 1));
        QCOMPARE(Codes(values), (QList<int>{1, 1}));
        QCOMPARE(GearBank(gear, 1).mid(2, 7).toHex(), QByteArray("550a0b0c0d0e0f"));
    }

    void dali2WriteFrames()
    {
        SimulatedBusProvider provider;
        DaliControlDevice& device = AddTestDevice(provider, 5);
        const auto lock = Definition(2, 1, MemoryBankValueDefinition::Number, MemoryBankValueDefinition::Ram);
        const auto next = Definition(3, 1, MemoryBankValueDefinition::Number);
        std::vector<MemoryBankValue> values{Value(lock.get(), QByteArray(1, char(0x55))),
                                            Value(next.get(), QByteArray(1, char(0x42)))};
        MemoryBankProcedures procedures(&provider);
        QVERIFY(procedures.WriteValuesJob(Pointers(values), 5, true, 1));
        // DTR0 is set once, to 2, and the unit moves it on with each write, so 0x42 lands in
        // location 3 without another register frame.
        QCOMPARE(FrameTexts(provider),
                 (QStringList{"C1 31 01", "C1 30 02", "0B FE 15 x2", "C1 20 55", "C1 20 42", "0B FE 36"}));
        QCOMPARE(*device.MemoryByte(1, 3), quint8(0x42));
    }

    void withoutProviderTheFirstByteFails()
    {
        const auto definition = Definition(3, 2, MemoryBankValueDefinition::Number);
        std::vector<MemoryBankValue> values{Value(definition.get(), QByteArray(2, 1))};
        MemoryBankProcedures procedures(nullptr);
        QByteArray results;
        QVERIFY(!procedures.WriteMemory(5, false, 1, 3, values[0].bytes, &results));
        // Only the first of the two bytes has a code, since the block ends with the first failure.
        QCOMPARE(results.toHex(), QByteArray("03"));
        // the block stopped at its first byte: the value shows the failure all the same
        QVERIFY(!procedures.WriteValuesJob(Pointers(values), 5, false, 1));
        QCOMPARE(Codes(values), (QList<int>{3}));
    }

    void cancelStopsBeforeTheNextFrame()
    {
        SimulatedBusProvider provider;
        AddTestGear(provider, 5);
        MemoryBankProcedures procedures(&provider);
        int reads = 0;
        provider.SetFault([&](DaliBus&, const SimulatedBusProvider::Sent& sent, int) -> std::optional<int> {
            // The fifth read is that of location 4, the second in the block from 3. Cancel() is
            // called while this frame is being sent, so the frame itself still goes out.
            if ((sent.frame & 0xFF) == 0xC5 && ++reads == 5)
                procedures.Cancel();
            return std::nullopt;
        });
        const MemoryBankRead read = procedures.ReadBankJob(5, false, 0);
        QVERIFY(read.cancelled);
        // the block that was cut short counts for nothing
        QCOMPARE(read.bytes.size(), 3);
        // Two DTR frames, three reads and the query of the first block, then two reads. Neither a
        // third read nor the query of the cut block follows.
        QCOMPARE(FrameTexts(provider).size(), 2 + 3 + 1 + 2);

        // the next job starts afresh
        provider.SetFault(nullptr);
        QVERIFY(!procedures.ReadBankJob(5, false, 0).cancelled);
    }
};

// Runs the tests without a GUI application. The moc file below has to be included because the
// class with Q_OBJECT is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestMemoryBankProcedures)
#include "tst_memorybankprocedures.moc"
