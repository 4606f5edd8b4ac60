/*
 * Runs the HID session functions against a scripted device that replays queued reads and records
 * what is written. A test fills the script through the Fixture, calls HidReadTelegram,
 * HidWriteReport or HidSessionHandshake on its handle, and then checks the result, the status, the
 * number of reads and the recorded bytes. The handle starts with the device key as its session
 * key; a handshake may replace it with the link key, and later traffic depends on which one is
 * set.
 */
#include "bus/link/PebraSession.h"
#include "platform/Secrets.h"

#include <QtTest>

#include <cstring>
#include <deque>

namespace {

// A device that hands out scripted reads: a block, nothing (0) or an error (-1), then nothing.
class ScriptedDevice : public HidDevice
{
public:
    // One read: result is what the call returns, and the block is copied out only when result is
    // positive.
    struct Step {
        int result = 0; // 64: the block; other values as they stand
        UsbReport::Block block{};
    };
    std::deque<Step> reads;
    // Holds whole reports as passed to Write, with the leading report number, so the block starts
    // at index 1.
    std::vector<QByteArray> written;
    int readCalls = 0;
    // 65 is one byte of report number plus the 64-byte block. Setting -1 makes writes fail.
    int writeResult = 65;

    int Write(const unsigned char* data, size_t length) override
    {
        written.emplace_back(reinterpret_cast<const char*>(data), int(length));
        return writeResult;
    }
    // Ignores the timeout and returns 0 at once when the script has run out, so a test of a
    // hundred fruitless reads does not wait in here. The call is counted even then.
    int ReadTimeout(unsigned char* data, size_t length, int) override
    {
        ++readCalls;
        if (reads.empty())
            return 0;
        const Step r = reads.front();
        reads.pop_front();
        if (r.result <= 0)
            return r.result;
        // Stays within the caller's buffer as well as the block. A step with result 20 copies 20
        // bytes and returns 20, which is how a short report is simulated.
        const size_t n = std::min(length, size_t(r.result));
        std::memcpy(data, r.block.data(), std::min(n, size_t(64)));
        return int(n);
    }
    int Read(unsigned char* data, size_t length) override { return ReadTimeout(data, length, 0); }
    int SetNonBlocking(bool) override { return 0; }
};

// The handle's device pointer takes over the scripted device, so the destructor deletes the handle
// alone. The raw device pointer is for scripting and inspection and is valid as long as the handle
// lives.
struct Fixture {
    PebraInterface* handle = new PebraInterface;
    ScriptedDevice* device = new ScriptedDevice;
    Fixture()
    {
        handle->device.reset(device);
        handle->sessionKey = Secrets::Current().DeviceKey();
    }
    ~Fixture() { delete handle; }
    // Queues a block as the device would send it, enciphered. The default key matches the handle's
    // initial session key; another one imitates a device that answers under a different key.
    void Block(const UsbReport::Block& plain, const QByteArray& key = Secrets::Current().DeviceKey())
    {
        ScriptedDevice::Step r;
        r.result = 64;
        r.block = UsbReport::Encipher(plain, key, Secrets::Current().Chain());
        device->reads.push_back(r);
    }
    // Queues the bytes as they stand, for plain answers, garbage and reads of unusual length.
    void Raw(const UsbReport::Block& block, int result = 64)
    {
        ScriptedDevice::Step r;
        r.result = result;
        r.block = block;
        device->reads.push_back(r);
    }
    void Empty(int count = 1, int result = 0)
    {
        for (int i = 0; i < count; ++i)
            Raw(UsbReport::Block{}, result);
    }
};

QuenorReport Report(int bits, int timings)
{
    QuenorReport r;
    r.bitCount = quint8(bits);
    r.timingCount = quint8(timings);
    // Each timing reveals its own index, so a continuation put in the wrong place shows up as a
    // wrong value.
    for (int i = 0; i < timings; ++i)
        r.bitTimings[i] = quint16(1000 + i);
    return r;
}

UsbReport::Block Pattern()
{
    UsbReport::Block b;
    std::memcpy(b.data(), Secrets::Current().Pattern().constData(), 64);
    return b;
}

} // namespace

class TestHidSession : public QObject
{
    Q_OBJECT

private slots:
    void readWaitsOnlyOnceABlockCame()
    {
        Fixture f;
        // 9 is a marker: it must still be there after a read that brought no event.
        quint8 kind = 9, subKind = 9;
        QuenorTelegram record;
        QCOMPARE(HidReadTelegram(f.handle, &kind, &subKind, &record), 0);
        QCOMPARE(f.device->readCalls, 1); // nothing at first: at once
        QCOMPARE(int(kind), 9);

        Fixture error;
        // As the first read an error is passed on as -1, unlike one that comes after the first
        // block, as the next test shows.
        error.Empty(1, -1);
        HidReadStatus status;
        QCOMPARE(HidReadTelegram(error.handle, &kind, &subKind, &record, &status), -1);
        QCOMPARE(int(status), int(HidReadStatus::ReadError));
    }

    void readAssemblesAcrossGapsAndSkipsUnknownKinds()
    {
        Fixture f;
        // 83 timings do not fit one block; the report takes the three that are fed below.
        const std::vector<UsbReport::Block> blocks = UsbReport::BuildBusDataBlocks(1, Report(40, 83));
        UsbReport::Block unknown{};
        unknown[0] = 0x50;
        f.Block(blocks[0]);
        // Gaps inside a report are tolerated: ten empty reads stay well within the number of
        // attempts the reader makes.
        f.Empty(10);
        f.Block(unknown);
        f.Empty(1, -1); // an error after the first block only uses up an attempt
        f.Block(blocks[1]);
        f.Block(blocks[2]);
        quint8 kind = 0, subKind = 0;
        QuenorTelegram record;
        QCOMPARE(HidReadTelegram(f.handle, &kind, &subKind, &record), 1);
        QCOMPARE(int(kind), 1);
        QCOMPARE(int(record.report.timingCount), 83);
        // The last of the 83 timings, 1000 + 82, comes from the end of the report, so the blocks
        // were joined in full.
        QCOMPARE(int(record.report.bitTimings[82]), 1082);
        QCOMPARE(record.direction, 0);
    }

    void incompleteAndStrayBlocksAreNoEvents()
    {
        const std::vector<UsbReport::Block> blocks = UsbReport::BuildBusDataBlocks(1, Report(16, 60));
        HidReadStatus status;
        quint8 kind = 0, subKind = 0;
        QuenorTelegram record;
        {
            Fixture f; // continuations stop coming: 0 after 101 reads
            f.Block(blocks[0]);
            QCOMPARE(HidReadTelegram(f.handle, &kind, &subKind, &record, &status), 0);
            // One read for the first block, then 100 more attempts that find the script empty.
            QCOMPARE(f.device->readCalls, 101);
            QCOMPARE(int(status), int(HidReadStatus::Incomplete));
        }
        {
            Fixture f; // a lone continuation
            f.Block(blocks[1]);
            QCOMPARE(HidReadTelegram(f.handle, &kind, &subKind, &record, &status), 0);
            QCOMPARE(int(status), int(HidReadStatus::StrayContinuation));
            QCOMPARE(int(kind), 0);
        }
        {
            Fixture f; // a report that is not a whole block
            // 20 bytes cannot be a cipher block of 64, so the length decides and the content does
            // not matter.
            f.Raw(blocks[0], 20);
            QCOMPARE(HidReadTelegram(f.handle, &kind, &subKind, &record, &status), 0);
            QCOMPARE(int(status), int(HidReadStatus::ShortReport));
        }
    }

    void writeEnciphersWithTheSessionKey()
    {
        Fixture f;
        // Differs from the fixture's default on purpose: a writer that kept using the device key
        // would fail the deciphering below.
        f.handle->sessionKey = Secrets::Current().LinkKey();
        QuenorTelegram send;
        send.direction = 1;
        send.request.frame[0] = 0xFF;
        send.request.frame[1] = 0x90;
        send.request.bitCount = 16;
        QCOMPARE(HidWriteReport(f.handle, &send, 4, 0), 65);
        QCOMPARE(f.device->written.size(), size_t(1));
        const QByteArray report = f.device->written[0];
        QCOMPARE(report.size(), 65);
        // The report number comes first and is not enciphered; the 64 bytes after it are.
        QCOMPARE(int(report[0]), 0);
        UsbReport::Block block;
        std::memcpy(block.data(), report.constData() + 1, 64);
        const UsbReport::Block plain = UsbReport::Decipher(block, Secrets::Current().LinkKey(), Secrets::Current().Chain());
        // The 4 passed as kind appears as 0x40 in the first byte, and the frame's first byte,
        // 0xFF, follows at index 3.
        QCOMPARE(int(plain[0]), 0x40);
        QCOMPARE(int(plain[3]), 0xFF);
        QCOMPARE(HidWriteReport(f.handle, nullptr, 4, 0), -1); // a send request needs its record
        QCOMPARE(HidWriteReport(nullptr, nullptr, 3, 0), -1);
    }

    void handshakeVariants_data()
    {
        QTest::addColumn<int>("variant"); // 0 device key, 1 link key, 2 plain, 3 silent, 4 garbage
        QTest::addColumn<bool>("result");
        // The column linkKey tells which key the handle must hold afterwards. After a failed
        // handshake that is still the device key.
        QTest::addColumn<bool>("linkKey");
        QTest::newRow("first key") << 0 << true << false;
        QTest::newRow("second key") << 1 << true << true;
        QTest::newRow("plain echo") << 2 << true << false;
        QTest::newRow("silent") << 3 << false << false;
        QTest::newRow("no fit") << 4 << false << false;
    }

    void handshakeVariants()
    {
        QFETCH(int, variant);
        QFETCH(bool, result);
        QFETCH(bool, linkKey);
        const Secrets& secrets = Secrets::Current();
        Fixture f;
        // The answer comes after three empty reads, so the handshake has to keep asking.
        f.Empty(3);
        if (variant == 0)
            f.Block(Pattern(), secrets.DeviceKey());
        else if (variant == 1)
            f.Block(Pattern(), secrets.LinkKey());
        else if (variant == 2)
            f.Raw(Pattern());
        else if (variant == 4)
            f.Raw(UsbReport::Block{});
        QCOMPARE(HidSessionHandshake(f.handle, true), result);
        QCOMPARE(HidGetSessionKey(f.handle), linkKey ? secrets.LinkKey() : secrets.DeviceKey());
        // the challenge went out enciphered under the device key
        UsbReport::Block sent;
        // Skips the report number in front of the block.
        std::memcpy(sent.data(), f.device->written.at(0).constData() + 1, 64);
        QCOMPARE(UsbReport::Decipher(sent, secrets.DeviceKey(), secrets.Chain()), Pattern());
        // A silent device is given up after 101 reads, the three queued empty ones included.
        if (variant == 3)
            QCOMPARE(f.device->readCalls, 101);
    }

    void closingHandshakeSendsThePlainPattern()
    {
        Fixture f;
        // The device records the bytes before it returns this failure, so the pattern can still be
        // checked.
        f.device->writeResult = -1;
        QVERIFY(!HidSessionHandshake(f.handle, false));
        UsbReport::Block sent;
        std::memcpy(sent.data(), f.device->written.at(0).constData() + 1, 64);
        QCOMPARE(sent, Pattern());
        QCOMPARE(f.device->readCalls, 0); // a failed write ends it
    }
};

QTEST_GUILESS_MAIN(TestHidSession)
#include "tst_hidsession.moc"
