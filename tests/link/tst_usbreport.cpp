/*
 * Tests how reports and requests are packed into USB blocks and how the Assembler joins blocks
 * into a report again. A bus event may need a first block and numbered continuations, so the tests
 * build blocks, feed them to Add() in order and check its result after each step or after the
 * last. They then break the order, skip a block, insert unknown kinds and claim counts that are
 * too large. Information, send result and request blocks fit into one block and are compared byte
 * by byte or field by field.
 */
#include "bus/link/UsbReport.h"

#include <QtTest>

using UsbReport::Assembler;
using UsbReport::Block;

namespace {

// All five data bytes are filled whatever the bit count, while timings beyond the count are zero.
// Timing i is 400 + i, so a misplaced one can be recognised by its value.
QuenorReport BusReport(int bits, int timings)
{
    QuenorReport r;
    r.bitCount = quint8(bits);
    r.timingCount = quint8(timings);
    for (int i = 0; i < 5; ++i)
        r.data[i] = quint8(0xA0 + i);
    for (int i = 0; i < QuenorTelegram::MaxTimings; ++i)
        r.bitTimings[i] = quint16(i < timings ? 400 + i : 0);
    r.settlingTime = 14321;
    r.frameFlags = 0x12;
    r.violationIndex = 7;
    return r;
}

// Returns only the result of the last block; the earlier ones are dropped. An empty list gives
// Incomplete.
Assembler::Result Feed(Assembler& assembler, const std::vector<Block>& blocks)
{
    Assembler::Result result = Assembler::Result::Incomplete;
    for (const Block& b : blocks)
        result = assembler.Add(b);
    return result;
}

} // namespace

class TestUsbReport : public QObject
{
    Q_OBJECT

private slots:
    void busDataSplitsAndReassembles_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("timings");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("byte4");
        QTest::addRow("16 bits, 20 timings in one block") << 16 << 20 << 1 << 0x00;
        // The timings start at byte 13 and need 52 bytes, one more than the 51 left in a block of
        // 64. The last timing is therefore split, with its high byte in the continuation.
        QTest::addRow("2 bytes, 26 timings: 51 bytes and one more") << 16 << 26 << 2 << 0x10;
        // With five data bytes the timings start at byte 16, which leaves 48 bytes. A continuation
        // carries 63 after its first byte, and 48 + 63 + 55 = 166 bytes are the 83 timings.
        QTest::addRow("5 bytes, 83 timings: 48, 63 and 55 bytes") << 40 << 83 << 3 << 0x20;
        QTest::addRow("no bits, no timings") << 0 << 0 << 1 << 0x00;
    }

    void busDataSplitsAndReassembles()
    {
        QFETCH(int, bits);
        QFETCH(int, timings);
        QFETCH(int, blocks);
        QFETCH(int, byte4);
        const QuenorReport report = BusReport(bits, timings);
        const std::vector<Block> built = UsbReport::BuildBusDataBlocks(QuenorTelegram::ForwardFrameReceived, report);
        QCOMPARE(int(built.size()), blocks);
        // The high half of byte 4 announces how many continuations follow, so two blocks give 0x10
        // and three give 0x20.
        QCOMPARE(int(built[0][4]), byte4);
        QCOMPARE(int(built[0][0]), 0x11);
        QCOMPARE(int(built[0][9]), bits);
        if (bits == 16 && timings == 20) { // data in 11 and 12, timings from 13 to 52
            QCOMPARE(int(built[0][11]), 0xA0);
            QCOMPARE(int(built[0][13] | built[0][14] << 8), 400);
            QCOMPARE(int(built[0][51] | built[0][52] << 8), 419);
            QCOMPARE(int(built[0][53]), 0);
        }
        // A continuation has 2 in the high half of byte 0 and its number, counted from 1, in the
        // low half.
        for (int i = 1; i < blocks; ++i)
            QCOMPARE(int(built[size_t(i)][0]), 0x20 | i);

        Assembler assembler;
        QCOMPARE(int(Feed(assembler, built)), int(Assembler::Result::Complete));
        QCOMPARE(int(assembler.Kind()), 1);
        QCOMPARE(int(assembler.SubKind()), 1);
        const QuenorReport& back = assembler.Report();
        QCOMPARE(int(back.bitCount), bits);
        QCOMPARE(int(back.timingCount), timings);
        QCOMPARE(back.settlingTime, quint32(14321));
        QCOMPARE(int(back.frameFlags), 0x12);
        QCOMPARE(int(back.violationIndex), 7);
        for (int i = 0; i < timings; ++i)
            QCOMPARE(int(back.bitTimings[i]), 400 + i);
        // Only the bytes that the bit count covers are compared, since BusReport() also fills the
        // ones that are not sent.
        for (int i = 0; i < BitCountToByteCount(bits); ++i)
            QCOMPARE(int(back.data[i]), 0xA0 + i);
    }

    void blocksOutOfTheUsualOrder()
    {
        const std::vector<Block> built = UsbReport::BuildBusDataBlocks(1, BusReport(40, 83));
        Assembler assembler;
        // a lone continuation is no event
        QCOMPARE(int(assembler.Add(built[1])), int(Assembler::Result::StrayContinuation));
        QVERIFY(!assembler.InProgress());
        // a missing continuation drops the partial event instead of misplacing the timings
        QCOMPARE(int(assembler.Add(built[0])), int(Assembler::Result::Incomplete));
        QCOMPARE(int(assembler.Add(built[2])), int(Assembler::Result::MissingContinuation));
        // The same block is now a stray, which shows that the gap before it ended the event.
        QCOMPARE(int(assembler.Add(built[2])), int(Assembler::Result::StrayContinuation));
        // a new first block replaces an unfinished one
        assembler.Add(built[0]);
        const std::vector<Block> small = UsbReport::BuildBusDataBlocks(2, BusReport(8, 4));
        QCOMPARE(int(assembler.Add(small[0])), int(Assembler::Result::Complete));
        QCOMPARE(int(assembler.SubKind()), 2);
        QCOMPARE(int(assembler.Report().timingCount), 4);
        // unknown kinds are skipped and keep an event in progress
        Block unknown{};
        unknown[0] = 0x50;
        assembler.Add(built[0]);
        QCOMPARE(int(assembler.Add(unknown)), int(Assembler::Result::SkippedUnknownKind));
        QVERIFY(assembler.InProgress());
        unknown[0] = 0x00;
        QCOMPARE(int(assembler.Add(unknown)), int(Assembler::Result::SkippedUnknownKind));
        // The first block added before the two unknown ones still counts, so its two continuations
        // complete the event. The last timing is 400 + 82 = 482.
        QCOMPARE(int(Feed(assembler, {built[1], built[2]})), int(Assembler::Result::Complete));
        QCOMPARE(int(assembler.Report().bitTimings[82]), 482);
    }

    void countsFromTheDeviceAreClamped()
    {
        // a first block that claims 255 bits, 255 timings and 15 continuations
        Block first{};
        first[0] = 0x10;
        first[4] = 0xF0;
        first[9] = 255;
        first[10] = 255;
        Assembler assembler;
        QCOMPARE(int(assembler.Add(first)), int(Assembler::Result::Incomplete));
        Block more{};
        for (int i = 1; i <= 15; ++i) {
            more[0] = quint8(0x20 | i);
            // Each continuation is filled with its own number, so a timing shows which block it
            // came from.
            std::fill(more.begin() + 1, more.end(), quint8(i));
            const Assembler::Result r = assembler.Add(more);
            // The announced count decides when the event is complete, not the number of timings
            // still needed: two continuations would hold all 83, yet the result stays Incomplete
            // until the fifteenth.
            QCOMPARE(int(r), int(i == 15 ? Assembler::Result::Complete : Assembler::Result::Incomplete));
        }
        QCOMPARE(int(assembler.Report().bitCount), 40);
        QCOMPARE(int(assembler.Report().timingCount), 83);
        // continuations beyond what the timings need are dropped: the last timing came from block 2
        QCOMPARE(int(assembler.Report().bitTimings[82]), 0x0202);

        // announced 20 timings but no continuation: only what arrived counts, and what the block claims
        // beyond its own end stays out
        Block cut{};
        cut[0] = 0x11;
        // Byte 4 is zero, so the event is complete at once. Five data bytes leave 48 bytes in the
        // block, which is 24 whole timings of the 60 claimed.
        cut[9] = 40;
        cut[10] = 60; // 120 bytes, only 48 fit
        QCOMPARE(int(assembler.Add(cut)), int(Assembler::Result::Complete));
        QCOMPARE(int(assembler.Report().timingCount), 24);
    }

    void informationAndSendResultLayouts()
    {
        Block info{};
        info[0] = 0x30;
        info[1] = 1;
        info[2] = 4;
        info[3] = 2;
        // The year is sent low byte first: E9 07 is 0x07E9, which is 2025. Bytes 19 to 22 hold
        // idLow in the same order.
        info[8] = 0xE9;
        info[9] = 0x07;
        info[19] = 0x78;
        info[22] = 0x12;
        Assembler assembler;
        QCOMPARE(int(assembler.Add(info)), int(Assembler::Result::Complete));
        const FirmwareInfo& f = assembler.Report().firmwareInfo;
        QCOMPARE(int(f.buildYear), 2025);
        QCOMPARE(int(f.versionMinor), 4);
        QCOMPARE(f.idLow, quint32(0x12000078));
        QuenorReport report;
        report.firmwareInfo = f;
        // Comparing the whole block also shows that the bytes not set above stay zero.
        QCOMPARE(UsbReport::BuildInformationBlock(0, report), info);

        info[0] = 0x31; // another sub-kind fills nothing
        assembler.Add(info);
        QCOMPARE(int(assembler.SubKind()), 1);
        // The firmware information from the previous block must not carry over into the new
        // report.
        QVERIFY(!assembler.Report().firmwareInfo.IsValid());

        QuenorReport echo;
        echo.resultCode = 0;
        echo.echoFlags = 1;
        echo.echoFrameKind = 5;
        echo.echoBitCount = 12;
        echo.echoData[0] = 0xAB;
        echo.echoData[1] = 0xC0;
        echo.echoValue = 0x11223344;
        const Block sent = UsbReport::BuildSendResultBlock(echo);
        QCOMPARE(int(sent[0]), 0x40);
        // The flags are in the high half and the frame kind in the low half, so 1 and 5 give 0x15.
        QCOMPARE(int(sent[1]), 0x15);
        QCOMPARE(int(sent[5]), 0x44); // value after the 2 data bytes
        assembler.Add(sent);
        QCOMPARE(int(assembler.Kind()), 4);
        QCOMPARE(assembler.Report().echoValue, quint32(0x11223344));
        QCOMPARE(int(assembler.Report().echoFlags), 1);
    }

    void requestBlocks()
    {
        QuenorRequest request;
        request.frame[0] = 0xFF;
        request.frame[1] = 0x90;
        request.bitCount = 16;
        request.sendFlags = 1;
        const Block b = UsbReport::BuildRequestBlock(&request, 4, 0);
        // These eight bytes equal the telegram form of the same send request.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(b.data()), 8).toHex(), QByteArray("401010ff90000000"));
        // A request of kind 3 has no fields, so a null pointer is accepted and byte 0 carries kind
        // and code.
        QCOMPARE(int(UsbReport::BuildRequestBlock(nullptr, 3, 4)[0]), 0x34);
        quint8 kind, code;
        QuenorRequest parsed;
        QVERIFY(UsbReport::ParseRequestBlock(b, kind, code, parsed));
        QCOMPARE(int(parsed.sendFlags), 1);
        QCOMPARE(int(parsed.frame[1]), 0x90);
        // frame kind 5 with a bit count beyond 40 reads no more than 5 data bytes
        Block wide{};
        wide[0] = 0x40;
        wide[1] = 0x05;
        wide[2] = 200;
        QVERIFY(UsbReport::ParseRequestBlock(wide, kind, code, parsed));
        QCOMPARE(int(parsed.bitCount), 40);
        Block other{};
        other[0] = 0x70;
        // Kind 7 is no request, and the parser reports that by returning false.
        QVERIFY(!UsbReport::ParseRequestBlock(other, kind, code, parsed));
    }
};

QTEST_GUILESS_MAIN(TestUsbReport)
#include "tst_usbreport.moc"
