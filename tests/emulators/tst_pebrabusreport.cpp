// What the emulated USB interface reports of a frame of the simulated bus: the report's kind and flags
// as the analyzer's reader grades them, and the 25-bit form of its firmware.

#include "bus/QueryThread.h"
#include "telegram/DaliCommandEntry.h"
#include "emulators/pebra/PebraBusReport.h"

#include <QtTest>

using DaliSim::DaliTransmission;

// Builds bus transmissions by hand, turns them into reports with PebraBusReport::Of and compares
// the report's fields with rows of expected values. Qt Test runs a test once per row of the
// function that has its name plus _data. One test varies kind, timing quality and the own mark;
// the other varies firmware version and frame length and also takes the fourth byte back through
// FromFirmwareForm. Both ask QueryThread as well, so what the emulator writes and what the
// analyzer reads are held to the same meaning.
Q_DECLARE_METATYPE(DaliTransmission::Kind)
Q_DECLARE_METATYPE(DaliTransmission::Quality)

class TestPebraBusReport : public QObject
{
    Q_OBJECT

private slots:
    void reportOfATransmission_data()
    {
        // The enum columns depend on the metatype declarations above. QFETCH finds a column by its
        // name and checks its type, so a change here must be repeated in the test.
        QTest::addColumn<DaliTransmission::Kind>("kind");
        QTest::addColumn<DaliTransmission::Quality>("quality");
        QTest::addColumn<bool>("own");
        // The remaining columns are int, which is why the rows cast their enumerators: a value
        // streamed into a column of another type stops the run.
        QTest::addColumn<int>("subKind");
        QTest::addColumn<int>("frameFlags");
        QTest::addColumn<int>("errorFlag");
        QTest::addColumn<int>("shownQuality"); // as the analyzer's reader grades the flags

        using T = DaliTransmission;
        // An own forward frame is expected with errorFlag 1. It is the echo mark here, not a sign
        // of failure: the frame flags are 0 and the grade is good.
        QTest::newRow("own forward frame, good") << T::ForwardFrame << T::GoodTiming << true
                                                 << int(QuenorTelegram::ForwardFrameReceived) << 0 << 1 << int(QualityGood);
        QTest::newRow("forward frame, grey area") << T::ForwardFrame << T::GreyAreaTiming << false
                                                  << int(QuenorTelegram::ForwardFrameReceived) << 0x02 << 0
                                                  << int(QualityGreyArea);
        // The mark and the timing flags are independent: a badly timed own frame carries 0x20 and
        // the echo mark together.
        QTest::newRow("own forward frame, bad") << T::ForwardFrame << T::BadTiming << true
                                                << int(QuenorTelegram::ForwardFrameReceived) << 0x20 << 1 << int(QualityBad);
        // the echo mark is for forward frames only, also after the interface's own query
        QTest::newRow("backward frame, grey area") << T::BackwardFrame << T::GreyAreaTiming << true
                                                   << int(QuenorTelegram::BackwardFrameReceived) << 0x02 << 0
                                                   << int(QualityGreyArea);
        QTest::newRow("backward frame, bad") << T::BackwardFrame << T::BadTiming << false
                                             << int(QuenorTelegram::BackwardFrameReceived) << 0x20 << 0 << int(QualityBad);
        // rejected frames keep the violation flag whatever their quality says
        QTest::newRow("violation") << T::TimingViolation << T::GreyAreaTiming << false
                                   << int(QuenorTelegram::ReceiveError) << 0x04 << 0 << int(QualityBad);
        // Good timing still gives 0x04 here, because the kind decides before the quality is looked
        // at.
        QTest::newRow("garbled answer") << T::Garbled << T::GoodTiming << false << int(QuenorTelegram::ReceiveError)
                                        << 0x04 << 0 << int(QualityBad);
        // The own mark is set, yet errorFlag stays 0, since no forward frame was received.
        QTest::newRow("nothing followed") << T::NothingFollowed << T::GoodTiming << true
                                          << int(QuenorTelegram::SendFinished) << 0 << 0 << int(QualityGood);
    }

    void reportOfATransmission()
    {
        QFETCH(DaliTransmission::Kind, kind);
        QFETCH(DaliTransmission::Quality, quality);
        QFETCH(bool, own);
        QFETCH(int, subKind);
        QFETCH(int, frameFlags);
        QFETCH(int, errorFlag);
        QFETCH(int, shownQuality);

        DaliTransmission t;
        t.kind = kind;
        t.quality = quality;
        // With nothing on the bus there are no bits to count; the other kinds use a 16-bit frame.
        t.bitCount = kind == DaliTransmission::NothingFollowed ? 0 : 16;
        t.data = {0x01, 0x91, 0, 0, 0};
        t.settlingTimeUs = 7321;
        t.levels = {834, 417, 417, 834};
        // The index points into the four levels above, so 2 is the third of them; -1 stands for no
        // violation.
        t.violationIndex = kind == DaliTransmission::TimingViolation ? 2 : -1;
        // The last argument selects the newer 25-bit form. It makes no difference to these frames
        // of 16 or 0 bits.
        const PebraBusReport::Report r = PebraBusReport::Of(t, own, true);
        QCOMPARE(int(r.subKind), subKind);
        QCOMPARE(int(r.report.frameFlags), frameFlags);
        QCOMPARE(int(r.report.errorFlag), errorFlag);
        if (subKind != QuenorTelegram::ReceiveError)
            QCOMPARE(QueryThread::TimingQualityFromFlags(r.report.frameFlags), shownQuality);
        // The settling time is expected in every row, also when nothing followed.
        QCOMPARE(r.report.settlingTime, quint32(7321));
        if (kind == DaliTransmission::NothingFollowed) {
            QCOMPARE(int(r.report.bitCount), 0);
            // The transmission still holds four levels in this case, so a count of 0 shows that
            // the kind suppresses them.
            QCOMPARE(int(r.report.timingCount), 0);
        } else {
            QCOMPARE(int(r.report.bitCount), 16);
            QCOMPARE(int(r.report.timingCount), 4);
            // The fourth timing equals the fourth level, 834, while its neighbour is 417, so a
            // shifted copy would be noticed.
            QCOMPARE(int(r.report.bitTimings[3]), 834);
        }
        if (kind == DaliTransmission::TimingViolation)
            QCOMPARE(int(r.report.violationIndex), 2);
    }

    // The bus keeps the last bit of a 25-bit frame in bit 7 of the fourth byte; firmware before 0.1 moves
    // it to bit 0, both ways. Frames of other lengths keep their bytes.
    void the25BitFormFollowsTheFirmware_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("bitCount");
        QTest::addColumn<int>("busByte");
        QTest::addColumn<int>("firmwareByte");

        // Old form: 0x80 has bit 7 set, and moving it to bit 0 gives 0x01.
        QTest::newRow("0.0.9, last bit 1") << 0 << 0 << 25 << 0x80 << 0x01;
        QTest::newRow("0.0.9, last bit 0") << 0 << 0 << 25 << 0x00 << 0x00;
        // The lowest version with the new form, so the byte passes unchanged.
        QTest::newRow("0.1.0") << 0 << 1 << 25 << 0x80 << 0x80;
        // Minor is 0 here as in the old firmware, so a test of the minor number alone would choose
        // the wrong form.
        QTest::newRow("1.0.0") << 1 << 0 << 25 << 0x80 << 0x80;
        // In a 32-bit frame the fourth byte is full data; moving its top bit would corrupt it.
        QTest::newRow("0.0.9, 32-bit frame") << 0 << 0 << 32 << 0x80 << 0x80;
        QTest::newRow("0.0.9, 24-bit frame") << 0 << 0 << 24 << 0x80 << 0x80;
    }

    void the25BitFormFollowsTheFirmware()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, bitCount);
        QFETCH(int, busByte);
        QFETCH(int, firmwareByte);
        FirmwareInfo firmware;
        firmware.versionMajor = quint8(major);
        firmware.versionMinor = quint8(minor);
        // The build number is the same for all rows, so differences between them come from major
        // and minor alone.
        firmware.versionBuild = 9;
        const bool newForm = PebraBusReport::UsesNew25BitForm(firmware);
        QCOMPARE(newForm, QueryThread::UsesNew25BitForm(firmware)); // the analyzer reads the same form

        DaliTransmission t;
        t.bitCount = bitCount;
        t.data = {0x0F, 0x01, 0x98, quint8(busByte), 0};
        const PebraBusReport::Report r = PebraBusReport::Of(t, false, newForm);
        // The byte before the last bit must stay as it was in both forms.
        QCOMPARE(int(r.report.data[2]), 0x98);
        QCOMPARE(int(r.report.data[3]), firmwareByte);

        // The way back: FromFirmwareForm changes the array in place. In the first row 0x01 becomes
        // 0x80 again, which is the byte the bus had.
        quint8 sent[5] = {0x0F, 0x01, 0x98, quint8(firmwareByte), 0};
        PebraBusReport::FromFirmwareForm(sent, bitCount, newForm);
        QCOMPARE(int(sent[3]), busByte);
    }
};

// The tests are plain calls without events or timers, so no application object is needed.
QTEST_APPLESS_MAIN(TestPebraBusReport)
#include "tst_pebrabusreport.moc"
