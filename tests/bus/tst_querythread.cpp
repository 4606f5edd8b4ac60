/*
 * Feeds a QueryThread with made-up interface reports and checks the log entries and signals that
 * come out. The decoding tests pass reports straight to HandleTelegram, without any interface,
 * while the last two put them into a FakePebraInterface and run main() on the test's own thread
 * until reading fails. Entries arrive through the sink of an EntryLog, which keeps them in order
 * of arrival; status, version and error signals are caught by spies. Settings and firmware
 * information have to reach the reader before the frames whose decoding depends on them.
 */
#include "FakePebraInterface.h"

#include "bus/PebraData.h"
#include "bus/ProviderSpecificEntries.h"
#include "bus/QueryThread.h"
#include "telegram/DaliErrorEntry.h"
#include "telegram/DaliStatusEntry.h"
#include "telegram/DaliTextEntry.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using PebraEntry = ProviderSpecificDaliCommandEntry<PebraData>;

// Collects what a reader emits; the reader may run on its own thread.
struct EntryLog
{
    // Guards entries, since the sink may be called from the reader's thread while a test counts or
    // looks up entries.
    QMutex mutex;
    std::vector<std::unique_ptr<DaliLogEntry>> entries;

    // The returned function holds a pointer to this log, so the log must outlive the reader. The
    // tests declare the log first, which destroys it last.
    QueryThread::EntrySink Sink()
    {
        return [this](std::unique_ptr<DaliLogEntry> entry) {
            QMutexLocker lock(&mutex);
            entries.push_back(std::move(entry));
        };
    }
    size_t Count()
    {
        QMutexLocker lock(&mutex);
        return entries.size();
    }
    // The log keeps ownership. The pointer stays good when the vector grows, because only the
    // unique_ptrs move. An index past the end gives null, which a dynamic_cast passes on, so a
    // following QVERIFY fails cleanly.
    DaliLogEntry* At(size_t i)
    {
        QMutexLocker lock(&mutex);
        return i < entries.size() ? entries[i].get() : nullptr;
    }
};

} // namespace

class TestQueryThread : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy stores arguments as QVariants and needs the enum registered by name; this slot
    // runs before the first spy is made.
    void initTestCase() { qRegisterMetaType<DaliProvider::BusStatus>("DaliProvider::BusStatus"); }

    void forwardFramesByBitCount_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("eDali");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("frameType");
        QTest::addColumn<quint32>("value");
        // The 8 data bits end up in the low byte under a fixed 0xFE: 0x2A becomes 0xFE2A.
        QTest::newRow("DSI") << 8 << QByteArray::fromHex("2A") << true << 1 << int(DsiFrame) << 0xFE2Au;
        QTest::newRow("DALI") << 16 << QByteArray::fromHex("FF90") << true << 1 << int(DaliForward) << 0xFF90u;
        QTest::newRow("DALI-2") << 24 << QByteArray::fromHex("123456") << true << 1 << int(Dali2Forward) << 0x123456u;
        // The last bit of a 25-bit frame: bit 7 of the fourth byte with firmware 0.1 and later, bit 0 before.
        QTest::newRow("eDALI new form") << 25 << QByteArray::fromHex("1234AB80") << true << 1 << int(EDaliForward)
                                        << 0x123457u;
        // Same bytes as the row above. The third byte 0xAB moves up one place to make room for the
        // last bit, and its own top bit drops out: 0x156 becomes 0x56. Bit 7 of 0x80 is set,
        // giving 0x57 in the new form; bit 0 is clear, giving 0x56 here.
        QTest::newRow("eDALI old form") << 25 << QByteArray::fromHex("1234AB80") << true << 0 << int(EDaliForward)
                                        << 0x123456u;
        // With eDALI switched off the frame is still logged, but as invalid and with just its
        // first three bytes as the value.
        QTest::newRow("25 bits without eDALI") << 25 << QByteArray::fromHex("1234AB80") << false << 1
                                               << int(InvalidFrame) << 0x1234ABu;
        QTest::newRow("DALI-FW") << 32 << QByteArray::fromHex("01020304") << true << 1 << int(DaliFwForward)
                                 << 0x01020304u;
    }
    void forwardFramesByBitCount()
    {
        QFETCH(int, bits);
        QFETCH(QByteArray, data);
        QFETCH(bool, eDali);
        QFETCH(int, major);
        QFETCH(int, frameType);
        QFETCH(quint32, value);
        EntryLog log;
        QueryThread reader(1, nullptr, log.Sink());
        // Both settings must precede the frame, because a 25-bit frame is decoded by what the
        // reader knows when it arrives. Major 0 makes the version 0.0.5, which is below 0.1 and
        // selects the old form; major 1 makes it 1.0.5.
        reader.SetEDaliSupported(eDali);
        reader.HandleTelegram(QuenorTelegram::Information, QuenorTelegram::FirmwareInformation,
                              FakePebraInterface::Information(0, quint8(major), 0, 5).report);
        FakePebraInterface::Report report = FakePebraInterface::BusData(QuenorTelegram::ForwardFrameReceived, {}, bits);
        const size_t room = sizeof report.report.data;
        // Ends the test before the copy if a row holds more bytes than the fixed array of the
        // report can take.
        QVERIFY(size_t(data.size()) <= room);
        std::copy_n(data.constBegin(), std::min(size_t(data.size()), room), report.report.data);
        reader.HandleTelegram(report.kind, report.subKind, report.report);
        // Exactly one entry: the firmware information handled before the frame must not add its
        // own.
        QCOMPARE(log.Count(), size_t(1));
        auto* entry = dynamic_cast<PebraEntry*>(log.At(0));
        QVERIFY(entry);
        QCOMPARE(entry->frameType, frameType);
        QCOMPARE(entry->frameValue, value);
        // No row sets these values, so settling time and timing count must come through unchanged
        // for each frame length. An index of -1 means no violation.
        QCOMPARE(entry->data.SettlingTime(), 14000);
        QCOMPARE(entry->data.TimingCount(), 3);
        QCOMPARE(entry->data.ViolationIndex(), -1);
        QCOMPARE(entry->timingQuality, int(QualityGood));
    }

    void otherBitCountsAreRawBits()
    {
        EntryLog log;
        QueryThread reader(1, nullptr, log.Sink());
        FakePebraInterface::Report report =
            FakePebraInterface::BusData(QuenorTelegram::ForwardFrameReceived, {0xA5, 0xC0}, 10);
        reader.HandleTelegram(report.kind, report.subKind, report.report);
        // An empty frame is not dropped: it gives a second raw entry with zero bits.
        report.report.bitCount = 0;
        reader.HandleTelegram(report.kind, report.subKind, report.report);
        auto* raw = dynamic_cast<PebraEntry*>(log.At(0));
        QVERIFY(raw);
        QCOMPARE(raw->frameType, int(RawBits));
        QCOMPARE(raw->RawBitCount(), 10);
        QCOMPARE(raw->RawByte(0), quint8(0xA5));
        QCOMPARE(dynamic_cast<PebraEntry*>(log.At(1))->RawBitCount(), 0);
    }

    void timingQualityFromFrameFlags_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("quality");
        QTest::newRow("none") << 0x00 << int(QualityGood);
        QTest::newRow("grey 0x02") << 0x02 << int(QualityGreyArea);
        QTest::newRow("grey 0x10") << 0x10 << int(QualityGreyArea);
        QTest::newRow("bad 0x04") << 0x04 << int(QualityBad);
        QTest::newRow("bad 0x20") << 0x20 << int(QualityBad);
        // 0x32 is 0x02, 0x10 and 0x20 together, so both grey bits and one bad bit are set. Grey
        // has to be tested before bad.
        QTest::newRow("grey wins") << 0x32 << int(QualityGreyArea);
    }
    void timingQualityFromFrameFlags()
    {
        QFETCH(int, flags);
        QFETCH(int, quality);
        QCOMPARE(QueryThread::TimingQualityFromFlags(quint8(flags)), quality);
    }

    void busStateReports_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        // 0x08 on top of the down bit 0x80 turns a plain bus down into a system failure, so the
        // pair must be checked before 0x80 alone.
        QTest::newRow("system failure") << 0x88 << int(DaliProvider::SystemFailure) << "Bus down (system failure)";
        QTest::newRow("down") << 0x80 << int(DaliProvider::Down) << "Bus down";
        QTest::newRow("idle") << 0x40 << int(DaliProvider::Idle) << "Bus idle";
        QTest::newRow("unknown") << 0x00 << int(DaliProvider::Unknown) << "Bus idle";
    }
    void busStateReports()
    {
        QFETCH(int, flags);
        QFETCH(int, status);
        QFETCH(QString, text);
        EntryLog log;
        QueryThread reader(1, nullptr, log.Sink());
        QSignalSpy statuses(&reader, &QueryThread::BusStatusChanged);
        const auto report = FakePebraInterface::BusData(QuenorTelegram::BusState, {}, 0, false, quint8(flags));
        reader.HandleTelegram(report.kind, report.subKind, report.report);
        // Each report has two effects, one signal and one log entry, and both must agree with the
        // row.
        QCOMPARE(statuses.count(), 1);
        QCOMPARE(int(statuses.at(0).at(0).value<DaliProvider::BusStatus>()), status);
        auto* entry = dynamic_cast<DaliStatusEntry*>(log.At(0));
        QVERIFY(entry);
        QCOMPARE(entry->ColumnText(DaliEntryColumn::Name), text);
    }

    // A receive error becomes an invalid frame if it carries a violation or a timing flag such as
    // 0x04. With neither, there is nothing to show as a frame and a generic error entry is logged.
    void receiveErrorsBecomeInvalidFramesOrErrors()
    {
        EntryLog log;
        QueryThread reader(1, nullptr, log.Sink());
        auto rejected = FakePebraInterface::BusData(QuenorTelegram::ReceiveError, {}, 0, true);
        rejected.report.violationIndex = 7;
        reader.HandleTelegram(rejected.kind, rejected.subKind, rejected.report);
        auto plain = FakePebraInterface::BusData(QuenorTelegram::ReceiveError);
        reader.HandleTelegram(plain.kind, plain.subKind, plain.report);
        auto flagged = FakePebraInterface::BusData(QuenorTelegram::ReceiveError, {}, 0, false, 0x04);
        reader.HandleTelegram(flagged.kind, flagged.subKind, flagged.report);

        auto* invalid = dynamic_cast<PebraEntry*>(log.At(0));
        QVERIFY(invalid);
        QCOMPARE(invalid->frameType, int(InvalidFrame));
        QCOMPARE(invalid->data.ViolationIndex(), 7);
        // The report was built without flags, so the bad quality follows from the violation.
        QCOMPARE(invalid->timingQuality, int(QualityBad));
        auto* error = dynamic_cast<DaliErrorEntry*>(log.At(1));
        QVERIFY(error);
        QCOMPARE(error->code, int(GenericError));
        QVERIFY(dynamic_cast<PebraEntry*>(log.At(2)));
    }

    // The extended information (sub-kind 3) holds no version: it must not replace the one received.
    void onlyTheFirmwareInformationSetsTheVersion()
    {
        EntryLog log;
        QueryThread reader(1, nullptr, log.Sink());
        QSignalSpy versions(&reader, &QueryThread::ReceivedVersion);
        FakePebraInterface::Report info = FakePebraInterface::Information(0, 1, 2, 0);
        // A reference into the report, so the fields below must be filled before the report is
        // handled.
        FirmwareInfo& fw = info.report.firmwareInfo;
        fw.buildYear = 2025;
        fw.buildMonth = 3;
        fw.buildDay = 4;
        fw.revision = 412;
        fw.flags = 0x0A;
        fw.idHigh = 0x50420001;
        fw.idLow = 0xBEEF;
        reader.HandleTelegram(info.kind, info.subKind, info.report);
        // Carries 0.0.0 as its version: if the reader took it over, the minor version would read 0
        // instead of 2 and a second signal would be counted.
        const auto extended = FakePebraInterface::Information(QuenorTelegram::ExtendedInformation, 0, 0, 0);
        reader.HandleTelegram(extended.kind, extended.subKind, extended.report);

        QCOMPARE(versions.count(), 1);
        QCOMPARE(versions.at(0).at(0).toString(), QStringLiteral("1.2.0"));
        // The comparison is exact: month and day have two digits, flags two hex digits, and the
        // low ID part is padded with blanks to eight places, hence the four before BEEF.
        QCOMPARE(versions.at(0).at(1).toString(),
                 QStringLiteral("Zelvik Quenor\nFirmware version: 1.2.0\nBuild date: 2025-03-04\nRevision: 412\n"
                                "Flags: 0x0A\nID: 0x50420001    BEEF"));
        QCOMPARE(reader.GetFirmwareInfo().versionMinor, quint8(2));
        QVERIFY(reader.UsesNew25BitForm());
        QCOMPARE(log.Count(), size_t(0));
    }

    void theLoopLogsWhatItCannotDecodeAndGoesOn()
    {
        FakePebraInterface interface;
        EntryLog log;
        const int handle = interface.Open(QStringLiteral("PB000001"));
        QueryThread reader(handle, &interface, log.Sink());
        QSignalSpy errors(&reader, &QueryThread::Error);
        FakePebraInterface::Report undecodable;
        undecodable.result = IPebraCommunication::ReadUndecodable;
        // Everything is queued before main() is called, because main() blocks this thread. The
        // lost link comes out after the two queued reports and is what ends the loop.
        interface.Queue(undecodable);
        interface.Queue(FakePebraInterface::Echo(0xFF, 0x90));
        interface.Lose(IPebraCommunication::ReadLinkLost);
        reader.main(); // returns once the link is gone

        // A single signal for the whole run, although the reader met both an undecodable report
        // and a lost link.
        QCOMPARE(errors.count(), 1);
        QVERIFY(reader.LinkLost());
        QCOMPARE(log.Count(), size_t(3));
        auto* undecoded = dynamic_cast<DaliTextEntry*>(log.At(0));
        QVERIFY(undecoded);
        QCOMPARE(undecoded->code, int(DaliTextSeverity::Error));
        // The echo queued behind the undecodable report was still read, which shows that the loop
        // went on.
        QVERIFY(dynamic_cast<PebraEntry*>(log.At(1)));
        auto* lost = dynamic_cast<DaliTextEntry*>(log.At(2));
        QVERIFY(lost);
        QCOMPARE(lost->text, QStringLiteral("The connection to the interface server was lost."));
    }

    void aBadHandleEndsTheLoopWithoutAnEntry()
    {
        FakePebraInterface interface;
        EntryLog log;
        const int handle = interface.Open(QStringLiteral("PB000001"));
        QueryThread reader(handle, &interface, log.Sink());
        QSignalSpy errors(&reader, &QueryThread::Error);
        // Without ReadLinkLost as the reason, the loop still ends and signals one error, but it
        // neither marks the link as lost nor writes the text entry seen in the test above.
        interface.Lose();
        reader.main();
        QCOMPARE(errors.count(), 1);
        QVERIFY(!reader.LinkLost());
        QCOMPARE(log.Count(), size_t(0));
    }
};

// A core application is enough here, as no test asks an entry for a pixmap; one that does would
// need QTEST_MAIN.
QTEST_GUILESS_MAIN(TestQueryThread)
#include "tst_querythread.moc"
