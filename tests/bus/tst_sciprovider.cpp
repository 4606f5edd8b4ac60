// The SCI provider against the SCI emulator on a pseudo-terminal: the probe at connect, received frames as
// entries (SCI+ extension data one frame late, garbage between frames), sends with their answers and write
// failures, a lost device, a flooding line, and the device paths of the port list; and the emulator's
// wire: frames reported when they are over, a send waiting for the bus, how the timing grade of a frame
// shows in what the interface reports.

#include "ProviderPorts.h"
#include "TakeEntries.h"

#include "bus/DaliSciProvider.h"
#include "bus/ProviderSpecificEntries.h"
#include "bus/ReceivedEntryQueue.h"
#include "bus/SciPort.h"
#include "emulators/sci/SciEmulator.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliErrorEntry.h"
#include "telegram/DaliStatusEntry.h"
#include "tests/AnalyzerIdentity.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

using PlcEntry = ProviderSpecificDaliCommandEntry<PlcExtendedData>;

QByteArray Frame(int b0, int b1, int b2, int b3)
{
    const char bytes[5] = {char(b0), char(b1), char(b2), char(b3), char(b0 ^ b1 ^ b2 ^ b3)};
    return QByteArray(bytes, 5);
}

// The emulator on a thread of its own, as the interface is a device of its own: the provider's waits
// never hold it up.
class EmulatorThread
{
public:
    explicit EmulatorThread(SciEmulator::Options options)
    {
        thread.start();
        emulator = new SciEmulator(options);
        emulator->moveToThread(&thread);
        Run([this]() { started = emulator->Start(&error); });
    }
    ~EmulatorThread()
    {
        Run([this]() { delete emulator; });
        thread.quit();
        thread.wait();
    }
    template <class F> void Run(F&& f) { QMetaObject::invokeMethod(emulator, std::forward<F>(f), Qt::BlockingQueuedConnection); }
    void Write(const QByteArray& bytes)
    {
        Run([&]() { emulator->WriteRaw(bytes); });
    }
    int Probes()
    {
        int n = 0;
        Run([&]() { n = emulator->ProbesReceived(); });
        return n;
    }

    QThread thread;
    SciEmulator* emulator = nullptr;
    bool started = false;
    QString error;
};

SciEmulator::Options Quiet(bool sciPlus, const QString& link = QString())
{
    SciEmulator::Options options;
    options.sciPlus = sciPlus;
    options.trafficRate = 0; // the tests write what the line carries
    options.linkPath = link;
    // These tests need only the logic of the frames: the wire hands them out as soon as the bus made them.
    options.timing = DaliSim::WireTiming::Fast;
    return options;
}

// The emulator's record of the analyzer's last send, once that is the send to this address byte.
std::vector<SciEmulator::WireFrame> AwaitLastSend(EmulatorThread& emulator, quint8 address)
{
    std::vector<SciEmulator::WireFrame> frames;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        emulator.Run([&]() { frames = emulator.emulator->LastSend(); });
        if (!frames.empty() && frames[0].transmission.data[0] == address)
            break;
        QTest::qWait(5);
    }
    return frames;
}

// The emulator's record of the analyzer's last send once it is the send of this frame, read while the
// provider's send may still be waiting; empty when it is not over on the wire yet.
std::vector<SciEmulator::WireFrame> LastSendOf(EmulatorThread& emulator, quint8 address, quint8 opcode)
{
    std::vector<SciEmulator::WireFrame> frames;
    emulator.Run([&]() { frames = emulator.emulator->LastSend(); });
    if (frames.empty() || frames[0].transmission.data[0] != address || frames[0].transmission.data[1] != opcode)
        frames.clear();
    return frames;
}

// Waits for LastSendOf to name this frame.
std::vector<SciEmulator::WireFrame> AwaitLastSendOf(EmulatorThread& emulator, quint8 address, quint8 opcode)
{
    std::vector<SciEmulator::WireFrame> frames;
    QElapsedTimer timer;
    timer.start();
    while ((frames = LastSendOf(emulator, address, opcode)).empty() && timer.elapsed() < 10000)
        QTest::qWait(5);
    return frames;
}

// Blocks the calling thread until the emulator has taken more than `before` frames from the analyzer.
void AwaitFrameAtEmulator(EmulatorThread& emulator, int before)
{
    QElapsedTimer timer;
    timer.start();
    int received = before;
    while (received <= before && timer.elapsed() < 10000) {
        emulator.Run([&]() { received = emulator.emulator->FramesReceived(); });
        if (received <= before)
            QThread::usleep(300);
    }
}

DaliSim::DaliTransmission OthersFrame(DaliSim::DaliTransmission::Kind kind, quint8 b0, quint8 b1 = 0,
                                     DaliSim::DaliTransmission::Quality quality = DaliSim::DaliTransmission::GoodTiming)
{
    DaliSim::DaliTransmission t;
    t.kind = kind;
    t.quality = quality;
    t.bitCount = kind == DaliSim::DaliTransmission::BackwardFrame ? 8 : 16;
    t.data = {b0, b1};
    return t;
}

// When a frame of bitCount bits began on the wire.
quint64 StartOf(const DaliSim::DaliTransmission& t)
{
    return t.endUs - DaliSim::FrameDurationUs(t.bitCount);
}

// Waits until at least count entries are queued, then takes them all.
std::vector<std::unique_ptr<DaliLogEntry>> AwaitEntries(DaliProvider& provider, int count)
{
    QElapsedTimer timer;
    timer.start();
    while (provider.EntryQueue()->Count() < count && timer.elapsed() < 10000)
        QTest::qWait(5);
    return TakeEntries(provider);
}

const PlcEntry* Command(const std::unique_ptr<DaliLogEntry>& entry)
{
    return dynamic_cast<const PlcEntry*>(entry.get());
}

} // namespace

class TestSciProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void Names();
    void ConnectsToAnSciPlusInterface();
    void ConnectsToAPlainInterface();
    void NoAnswerToTheProbe();
    void GarbageBetweenFrames();
    void DataFrameAfterDataFrameProbesAgain();
    void QueryGetsItsAnswer();
    void SendsThatGetNoAnswer();
    void KindsItCannotSend();
    void WriteFailureIsReported();
    void LostDeviceIsReported();
    void FloodingLineIsReadAtLineRate();
    void FramesDuringWritesKeepTheLine();
    void QueryTakesItsTimeOnTheWire();
    void SendWaitsBehindTheOthersTraffic();
    void MatcherPicksTheOwnOutcome_data();
    void MatcherPicksTheOwnOutcome();
    void SendAmongOthersFrames_data();
    void SendAmongOthersFrames();
    void SendWhileOthersExchangeIsOnTheWire_data();
    void SendWhileOthersExchangeIsOnTheWire();
    void TimingGradeShowsInWhatIsReported_data();
    void TimingGradeShowsInWhatIsReported();
    void PortListShowsConfiguredDevices();
    void EndToEndWithTheEmulatorProgram();

private:
    // A provider connected to the emulator's device.
    std::unique_ptr<DaliSciProvider> Connected(EmulatorThread& emulator);
    QTemporaryDir folder;
};

void TestSciProvider::initTestCase()
{
    UseAnalyzerIdentity();
    QVERIFY(folder.isValid());
}

std::unique_ptr<DaliSciProvider> TestSciProvider::Connected(EmulatorThread& emulator)
{
    auto provider = std::make_unique<DaliSciProvider>();
    ChoosePort(*provider, emulator.emulator->DevicePath(), folder.filePath(QStringLiteral("provider.ini")));
    provider->Connect();
    return provider;
}

void TestSciProvider::Names()
{
    DaliSciProvider provider;
    QCOMPARE(provider.DisplayName(), QStringLiteral("SCI+ Direct"));
    QCOMPARE(provider.TypeName(), QStringLiteral("SCIPlus"));
    DaliProvider* clone = provider.Clone(); // a child of the prototype
    QCOMPARE(clone->parent(), &provider);
    QCOMPARE(clone->TypeName(), provider.TypeName());
}

void TestSciProvider::ConnectsToAnSciPlusInterface()
{
    EmulatorThread emulator(Quiet(true));
    QVERIFY2(emulator.started, qPrintable(emulator.error));
    auto provider = Connected(emulator);
    QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));
    QVERIFY(provider->IsSciPlus());
    QCOMPARE(emulator.Probes(), 1);
    QVERIFY(TakeEntries(*provider).empty()); // the probe's answer makes no entry

    // A data frame is logged when its extension frame has come, with the extension's levels.
    emulator.Write(Frame(0x03, 0x00, 0xFF, 0x90) + Frame(0xD0, 0x07, 0x1E, 0x0A) + Frame(0x02, 0x00, 0x00, 0x42));
    auto entries = AwaitEntries(*provider, 1);
    QCOMPARE(entries.size(), size_t(1));
    const PlcEntry* forward = Command(entries[0]);
    QVERIFY(forward);
    QCOMPARE(forward->frameType, int(DaliForward));
    QCOMPARE(forward->frameValue, 0xFF90u);
    QCOMPARE(forward->ColumnText(DaliEntryColumn::Extended), QStringLiteral("S=30 N=10 ECA=7  "));
    QCOMPARE(forward->data.LevelBarWidth(), 21);

    // The backward frame waits for its own extension frame.
    emulator.Write(Frame(0xD0, 0x02, 0x20, 0x01));
    entries = AwaitEntries(*provider, 1);
    QCOMPARE(entries.size(), size_t(1));
    QCOMPARE(Command(entries[0])->frameValue, 0x42000000u);
    QCOMPARE(int(Command(entries[0])->data.eca), 2);

    provider->Disconnect();
    QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::NotConnected));
    QVERIFY(!provider->IsSciPlus());
}

void TestSciProvider::ConnectsToAPlainInterface()
{
    EmulatorThread emulator(Quiet(false));
    auto provider = Connected(emulator);
    QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));
    QVERIFY(!provider->IsSciPlus());
    // Each frame at once, without extension data; statuses become error entries.
    emulator.Write(Frame(0x04, 0x12, 0x34, 0x56) + Frame(0x07, 0x00, 0x00, 0x03));
    const auto entries = AwaitEntries(*provider, 2);
    QCOMPARE(entries.size(), size_t(2));
    QCOMPARE(Command(entries[0])->frameType, int(EDaliForward));
    QCOMPARE(Command(entries[0])->frameValue, 0x123456u);
    QVERIFY(!Command(entries[0])->data.HasExtension());
    QCOMPARE(dynamic_cast<DaliErrorEntry*>(entries[1].get())->code, int(Trash));
}

void TestSciProvider::NoAnswerToTheProbe()
{
    // A terminal that nobody answers on.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
    DaliSciProvider provider;
    const QString settingsFile = folder.filePath(QStringLiteral("silent.ini"));
    ChoosePort(provider, QString::fromLocal8Bit(ptsname(master)), settingsFile);
    QElapsedTimer timer;
    timer.start();
    provider.Connect();
    QCOMPARE(provider.GetConnectionStatus(), int(DaliProvider::ConnectionError));
    QVERIFY2(timer.elapsed() >= DaliSciProvider::ProbeTimeoutMs - 50, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!provider.SerialLine()->IsOpen());
    QCOMPARE(provider.ConnectionFailure(),
             QStringLiteral("no SCI interface answered on %1").arg(QString::fromLocal8Bit(ptsname(master))));
    ::close(master);

    // A device that is not there fails at once.
    const QString missing = folder.filePath(QStringLiteral("no-such-tty"));
    ChoosePort(provider, missing, settingsFile);
    provider.Connect();
    QCOMPARE(provider.GetConnectionStatus(), int(DaliProvider::ConnectionError));
    QCOMPARE(provider.ConnectionFailure(), QStringLiteral("%1 not found").arg(missing));
    QCOMPARE(provider.Send(DaliForward, 0xFF90, 0).status, int(SendResult::NotSent));

    // Nor does a file that is no serial port open; the reason carries the system's words.
    QFile plain(folder.filePath(QStringLiteral("plain-file")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    ChoosePort(provider, plain.fileName(), settingsFile);
    provider.Connect();
    QCOMPARE(provider.GetConnectionStatus(), int(DaliProvider::ConnectionError));
    QVERIFY(provider.ConnectionFailure().startsWith(plain.fileName() + QStringLiteral(" cannot be opened: ")));
}

void TestSciProvider::GarbageBetweenFrames()
{
    EmulatorThread emulator(Quiet(false));
    auto provider = Connected(emulator);
    QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));
    const QByteArray stream = QByteArray::fromHex("77") + Frame(0x03, 0x00, 0x01, 0x90) + QByteArray::fromHex("ff0013")
                              + Frame(0x02, 0x00, 0x00, 0x55) + Frame(0x03, 0x00, 0xFF, 0x05).left(3)
                              + QByteArray::fromHex("55aa") + Frame(0x04, 0x12, 0x34, 0x56);
    const qint64 before = provider->SerialLine()->BytesRead(); // the probe's answer
    emulator.Write(stream.left(11));
    emulator.Write(stream.mid(11));
    const auto entries = AwaitEntries(*provider, 3);
    QCOMPARE(entries.size(), size_t(3));
    QCOMPARE(Command(entries[0])->frameValue, 0x0190u);
    QCOMPARE(Command(entries[1])->frameValue, 0x55000000u);
    QCOMPARE(Command(entries[2])->frameValue, 0x123456u);
    QCOMPARE(provider->SerialLine()->BytesRead() - before, qint64(stream.size()));
    QCOMPARE(provider->SerialLine()->BytesDropped(), qint64(1 + 3 + 3 + 2));
}

void TestSciProvider::DataFrameAfterDataFrameProbesAgain()
{
    EmulatorThread emulator(Quiet(true));
    auto provider = Connected(emulator);
    QVERIFY(provider->IsSciPlus());
    emulator.Write(Frame(0x03, 0x00, 0xFF, 0x90) + Frame(0x03, 0x00, 0x01, 0x90));
    QTRY_COMPARE_WITH_TIMEOUT(emulator.Probes(), 2, 10000);
    // The first frame goes without extension data; the second is held for the frame after it.
    const auto entries = AwaitEntries(*provider, 1);
    QVERIFY(!entries.empty());
    QCOMPARE(Command(entries[0])->frameValue, 0xFF90u);
    QVERIFY(!Command(entries[0])->data.HasExtension());
}

void TestSciProvider::QueryGetsItsAnswer()
{
    EmulatorThread emulator(Quiet(true));
    auto provider = Connected(emulator);
    QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));
    provider->SetAnswerWindow(10000); // the answer ends the wait; a loaded machine may be slow to give it
    QSignalSpy frames(emulator.emulator, &SciEmulator::FrameReceived);

    // QUERY STATUS of short address 0, which the simulated bus has.
    const SendResult result = provider->Send(DaliForward, 0x0190, 0);
    QCOMPARE(result.status, int(SendResult::Answer));
    QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, 10000);
    QCOMPARE(frames[0][0].toByteArray().toHex(' '), QByteArray("a3 00 01 90 32"));

    // The sent frame is logged first, then the answer with the interface's levels.
    const auto entries = AwaitEntries(*provider, 2);
    QCOMPARE(entries.size(), size_t(2));
    const auto* sent = dynamic_cast<const DaliCommandEntry*>(entries[0].get());
    QVERIFY(sent);
    QCOMPARE(sent->frameType, int(DaliForward));
    QCOMPARE(sent->frameValue, 0x0190u);
    QCOMPARE(Command(entries[1])->frameType, int(BackwardFrame));
    QCOMPARE(Command(entries[1])->frameValue, quint32(result.answer) << 24);
    QVERIFY(Command(entries[1])->data.HasExtension());

    // From another thread, as scripts send.
    const SendResult fromThread = QtConcurrent::run([&]() { return provider->Send(DaliForward, 0x0190, 0); }).result();
    QCOMPARE(fromThread.status, int(SendResult::Answer));
    QCOMPARE(fromThread.answer, result.answer);
}

void TestSciProvider::SendsThatGetNoAnswer()
{
    EmulatorThread emulator(Quiet(false));
    auto provider = Connected(emulator);
    QSignalSpy frames(emulator.emulator, &SciEmulator::FrameReceived);

    // The DALI frame FF 90 (a broadcast QUERY STATUS) goes out as A3 00 FF 90 CC.
    SendResult result = provider->Send(DaliForward, 0xFF90, 0);
    QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, 10000);
    QCOMPARE(frames[0][0].toByteArray().toHex(' '), QByteArray("a3 00 ff 90 cc"));
    TakeEntries(*provider);

    // QUERY STATUS of short address 63, which nobody has: the answer window passes.
    QElapsedTimer timer;
    timer.start();
    result = provider->Send(DaliForward, 0x7F90, 0);
    QCOMPARE(result.status, int(SendResult::NoAnswer));
    QCOMPARE(int(result.answer), 0);
    QVERIFY(timer.elapsed() >= DaliSciProvider::DefaultAnswerWindowMs - 5);

    // Sent twice: two writes, two log entries.
    frames.clear();
    TakeEntries(*provider);
    result = provider->Send(DaliForward, 0x7F90, 1);
    QCOMPARE(result.status, int(SendResult::NoAnswer));
    QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 2, 10000);
    const auto entries = TakeEntries(*provider);
    QCOMPARE(entries.size(), size_t(2));
    for (const auto& entry : entries)
        QCOMPARE(dynamic_cast<const DaliCommandEntry*>(entry.get())->frameValue, 0x7F90u);

    // A 24-bit frame goes out with kind 1.
    frames.clear();
    provider->SetAnswerWindow(1);
    provider->Send(EDaliForward, 0x123456, 0);
    QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, 10000);
    QCOMPARE(frames[0][0].toByteArray().toHex(' '), Frame(0xA4, 0x12, 0x34, 0x56).toHex(' '));
}

void TestSciProvider::KindsItCannotSend()
{
    EmulatorThread emulator(Quiet(false));
    auto provider = Connected(emulator);
    for (int kind : {2, 3, 4, 5, 6, 7})
        QCOMPARE(provider->Send(kind, 0x0190, 0).status, int(SendResult::NotSent));
    // What it answers about kinds is what Send does: 16-bit and eDALI frames, no DALI-2 frames.
    for (int kind = 0; kind < 8; ++kind)
        QCOMPARE(provider->IsFrameTypeSupported(kind), kind == 0 || kind == 1);
    QVERIFY(provider->IsStandardSupported(Definitions::Standard::Dali));
    QVERIFY(provider->IsStandardSupported(Definitions::Standard::EDali));
    QVERIFY(!provider->IsStandardSupported(Definitions::Standard::Dali103));
    QVERIFY(!provider->IsStandardSupported(Definitions::Standard::Dali105));
    provider->Disconnect();
    QCOMPARE(provider->Send(DaliForward, 0x0190, 0).status, int(SendResult::NotSent));
}

void TestSciProvider::WriteFailureIsReported()
{
    EmulatorThread emulator(Quiet(false));
    auto provider = Connected(emulator);
    QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));
    // The far end goes; the provider has not heard of it yet (no events handled), but the write fails.
    emulator.Run([&]() { emulator.emulator->Stop(); });
    const SendResult result = provider->Send(DaliForward, 0xFF90, 0);
    QCOMPARE(result.status, int(SendResult::SendFailed));
    for (const auto& entry : TakeEntries(*provider))
        QVERIFY(!dynamic_cast<const DaliCommandEntry*>(entry.get())); // nothing went out, so nothing logged
}

void TestSciProvider::LostDeviceIsReported()
{
    EmulatorThread emulator(Quiet(true));
    auto provider = Connected(emulator);
    QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));
    QSignalSpy statuses(provider.get(), &DaliProvider::ConnectionStatusChanged);
    emulator.Run([&]() { emulator.emulator->Stop(); });
    QTRY_COMPARE_WITH_TIMEOUT(provider->GetConnectionStatus(), int(DaliProvider::NotConnected), 10000);
    QCOMPARE(statuses.count(), 1);
    const auto entries = TakeEntries(*provider);
    QCOMPARE(entries.size(), size_t(1));
    const auto* status = dynamic_cast<const DaliStatusEntry*>(entries[0].get());
    QVERIFY(status);
    QCOMPARE(status->code, int(InterfaceLost));
    QCOMPARE(provider->Send(DaliForward, 0xFF90, 0).status, int(SendResult::NotSent));
    // Connecting again finds nothing.
    provider->Connect();
    QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::ConnectionError));
}

void TestSciProvider::FloodingLineIsReadAtLineRate()
{
    EmulatorThread emulator(Quiet(false));
    auto provider = Connected(emulator);
    QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));

    // The far end writes valid frames as fast as the terminal takes them, for a second.
    QByteArray burst;
    for (int i = 0; i < 800; ++i)
        burst += Frame(0x03, 0x00, 0xFF, 0x90);
    QElapsedTimer clock;
    clock.start();
    QTimer flood;
    flood.moveToThread(&emulator.thread);
    emulator.Run([&]() {
        QObject::connect(&flood, &QTimer::timeout, emulator.emulator, [&]() { emulator.emulator->WriteRaw(burst); });
        flood.start(1);
    });

    // The GUI thread keeps its pace meanwhile.
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&]() { ++ticks; });
    tick.start(10);
    QTest::qWait(1000);
    tick.stop();
    emulator.Run([&]() { flood.stop(); flood.disconnect(); flood.moveToThread(QCoreApplication::instance()->thread()); });
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));

    // No more than the line can carry was taken, in a buffer of fixed size; entries only for what was taken.
    const qint64 read = provider->SerialLine()->BytesRead();
    QVERIFY2(read <= SciPort::LineRate * (elapsed + 100) / 1000 + SciPort::ReadBufferSize, qPrintable(QString::number(read)));
    QVERIFY(read > 0);
    QVERIFY(provider->EntryQueue()->Count() <= read / 5);
    provider->Disconnect();
}

// Another sender's frame comes just as the provider writes its own: the bytes that arrive during the write
// are read in their turn, and the line stays connected through every send.
void TestSciProvider::FramesDuringWritesKeepTheLine()
{
    EmulatorThread emulator(Quiet(false));
    auto provider = Connected(emulator);
    QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));
    provider->SetAnswerWindow(20); // the absent gear never answers: each send waits out its window
    QSignalSpy statuses(provider.get(), &DaliProvider::ConnectionStatusChanged);
    int failed = 0;
    for (int i = 0; i < 100 && provider->GetConnectionStatus() == int(DaliProvider::Connected); ++i) {
        emulator.Write(Frame(0x03, 0x00, 0xFE, 0x80));
        if (provider->Send(DaliForward, 0x7F91, 0).status == SendResult::SendFailed)
            ++failed;
    }
    QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));
    QCOMPARE(statuses.count(), 0);
    QCOMPARE(failed, 0);
    provider->Disconnect();
}

void TestSciProvider::QueryTakesItsTimeOnTheWire()
{
    SciEmulator::Options options = Quiet(true);
    options.timing = DaliSim::WireTiming::Real;
    EmulatorThread emulator(options);
    auto provider = Connected(emulator);
    QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));
    provider->SetAnswerWindow(10000); // the answer ends the wait; a loaded machine may be slow to give it

    // QUERY STATUS of short address 0 on a quiet bus.
    const SendResult result = provider->Send(DaliForward, 0x0190, 0);
    QCOMPARE(result.status, int(SendResult::Answer));
    const auto frames = AwaitLastSend(emulator, 0x01);
    QCOMPARE(frames.size(), size_t(2));
    const DaliSim::DaliTransmission& forward = frames[0].transmission;
    const DaliSim::DaliTransmission& backward = frames[1].transmission;
    QCOMPARE(int(forward.kind), int(DaliSim::DaliTransmission::ForwardFrame));
    QCOMPARE(int(backward.kind), int(DaliSim::DaliTransmission::BackwardFrame));
    QCOMPARE(backward.data[0], result.answer);

    // The answer follows inside its window, and the query with its answer takes what a real line takes.
    const DaliSim::SettlingWindow answerWindow = DaliSim::SettlingWindowOfPriority(0);
    QVERIFY2(backward.settlingTimeUs >= answerWindow.minimum && backward.settlingTimeUs <= answerWindow.maximum,
             qPrintable(QString::number(backward.settlingTimeUs)));
    QCOMPARE(StartOf(backward), forward.endUs + backward.settlingTimeUs);
    const quint64 roundTrip = backward.endUs - StartOf(forward);
    QVERIFY2(roundTrip >= 25000 && roundTrip <= 40000, qPrintable(QString::number(roundTrip)));
    // Nothing was reported before it was over on the wire.
    for (const SciEmulator::WireFrame& frame : frames)
        QVERIFY2(frame.reportedUs >= frame.transmission.endUs,
                 qPrintable(QStringLiteral("%1 < %2").arg(frame.reportedUs).arg(frame.transmission.endUs)));

    // A query nobody answers ends with the provider's own window.
    provider->SetAnswerWindow(DaliSciProvider::DefaultAnswerWindowMs);
    QCOMPARE(provider->Send(DaliForward, 0x7F90, 0).status, int(SendResult::NoAnswer));
    const auto silent = AwaitLastSend(emulator, 0x7F);
    QCOMPARE(silent.size(), size_t(2));
    QCOMPARE(int(silent[1].transmission.kind), int(DaliSim::DaliTransmission::NothingFollowed));
    provider->Disconnect();
}

void TestSciProvider::SendWaitsBehindTheOthersTraffic()
{
    SciEmulator::Options options = Quiet(false);
    options.timing = DaliSim::WireTiming::Real;
    EmulatorThread emulator(options);
    auto provider = Connected(emulator);
    QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));
    provider->SetAnswerWindow(10000);

    // Another sender's exchange is on the wire when the analyzer sends.
    bool generated = false;
    quint64 othersEnd = 0;
    emulator.Run([&]() {
        generated = emulator.emulator->GenerateTraffic();
        othersEnd = emulator.emulator->WireFreeUs();
    });
    QVERIFY(generated);
    const SendResult result = provider->Send(DaliForward, 0x0190, 0);
    QVERIFY(result.status != SendResult::NotSent && result.status != SendResult::SendFailed);
    const auto frames = AwaitLastSend(emulator, 0x01);
    QVERIFY(!frames.empty());
    const DaliSim::DaliTransmission& forward = frames[0].transmission;

    // The frame went out after the other sender's last frame and at least the settling time of its
    // priority (more when the analyzer's frame came late to the interface).
    const quint32 settling = DaliSim::SettlingWindowOfPriority(3).minimum;
    QVERIFY2(forward.settlingTimeUs >= settling, qPrintable(QString::number(forward.settlingTimeUs)));
    QVERIFY2(StartOf(forward) >= othersEnd + settling,
             qPrintable(QStringLiteral("%1 < %2").arg(StartOf(forward)).arg(othersEnd + settling)));
    // The others' frames reached the analyzer before the answer to its own, in wire order.
    const auto entries = AwaitEntries(*provider, 3);
    int othersBefore = 0;
    for (const auto& entry : entries) {
        const PlcEntry* command = Command(entry);
        if (command && command->frameType == int(BackwardFrame))
            break;
        if (command && command->frameType == int(DaliForward))
            ++othersBefore;
    }
    QVERIFY2(othersBefore >= 1, qPrintable(QString::number(entries.size())));

    provider->Disconnect();
}

// The matcher alone, on frames with made-up arrival times (ms after the write of a 16-bit frame; negative:
// before it), with the default answer window.
void TestSciProvider::MatcherPicksTheOwnOutcome_data()
{
    QTest::addColumn<QString>("frames"); // kind:ms, kinds f forward, b backward, e error status, t trash
    QTest::addColumn<int>("status");     // -1: still waiting after the last frame
    QTest::addColumn<int>("deadlineMs"); // when the send gives up, after the write
    QTest::newRow("own answer") << "b:32" << int(SendResult::Answer) << 100;
    QTest::newRow("own garbled answer") << "t:32" << int(SendResult::Trash) << 100;
    QTest::newRow("own undecodable answer") << "e:32" << int(SendResult::SendFailed) << 100;
    QTest::newRow("others' answer, then own") << "f:-10 b:5 b:60" << int(SendResult::Answer) << 105;
    QTest::newRow("others' forward frame pushes the window") << "f:8" << -1 << 138;
    QTest::newRow("others' exchange, then own answer") << "f:8 b:25 b:75" << int(SendResult::Answer) << 138;
    QTest::newRow("others' undecodable frame") << "e:6" << -1 << 136;
    QTest::newRow("others' undecodable frame, its answer, own") << "e:6 b:20 t:70" << int(SendResult::Trash) << 136;
    QTest::newRow("others' answer too late for them") << "f:-40 b:5" << int(SendResult::Answer) << 100;
    QTest::newRow("others without end") << "f:100 f:200 f:300 f:400 f:500" << -1 << 600;
}

void TestSciProvider::MatcherPicksTheOwnOutcome()
{
    QFETCH(QString, frames);
    QFETCH(int, status);
    QFETCH(int, deadlineMs);
    using namespace std::chrono;
    const SciSendMatcher::Clock::time_point written = SciSendMatcher::Clock::now();
    SciSendMatcher matcher;
    bool armed = false;
    bool ended = false;
    for (const QString& item : frames.split(QLatin1Char(' '))) {
        const int ms = item.mid(2).toInt();
        if (ms >= 0 && !armed) {
            matcher.Arm(written, 16, milliseconds(DaliSciProvider::DefaultAnswerWindowMs));
            armed = true;
        }
        const char kind = item.at(0).toLatin1();
        const SciFrame frame = kind == 'f'   ? SciFrame::Make(0x03, 0x00, 0xFF, 0x00)
                               : kind == 'b' ? SciFrame::Make(0x02, 0x00, 0x00, 0x42)
                                             : SciFrame::Make(0x07, 0x00, 0x00, kind == 't' ? 0x03 : 0x02);
        QVERIFY2(!ended, qPrintable(item));
        ended = matcher.Take(frame, written + milliseconds(ms));
    }
    QCOMPARE(ended ? matcher.Result().status : -1, status);
    QCOMPARE(duration_cast<milliseconds>(matcher.Deadline() - written).count(), qint64(deadlineMs));
}

// Frames of other senders that reach the provider after its write, as a real interface reports them: the
// provider's own frame is never reported, so none of these may end the send.
void TestSciProvider::SendAmongOthersFrames_data()
{
    QTest::addColumn<bool>("present"); // the queried gear is on the bus
    QTest::addColumn<QString>("others");
    for (const bool present : {true, false}) {
        const char* gear = present ? "present gear" : "absent gear";
        // another sender's query went out before the write, its answer comes after it
        QTest::newRow(qPrintable(QStringLiteral("%1, others' answer").arg(QLatin1String(gear)))) << present << "answer";
        // another sender's frame was on the wire at the write and is over after it
        QTest::newRow(qPrintable(QStringLiteral("%1, others' forward frame").arg(QLatin1String(gear)))) << present << "forward";
        // the same, with timing the interface cannot decode: an error status
        QTest::newRow(qPrintable(QStringLiteral("%1, others' undecodable frame").arg(QLatin1String(gear))))
            << present << "undecodable";
    }
}

void TestSciProvider::SendAmongOthersFrames()
{
    QFETCH(bool, present);
    QFETCH(QString, others);
    using T = DaliSim::DaliTransmission;
    SciEmulator::Options options = Quiet(true);
    options.timing = DaliSim::WireTiming::Real;
    EmulatorThread emulator(options);
    auto provider = Connected(emulator);
    QVERIFY(provider->IsSciPlus());
    const quint8 address = present ? 0x01 : 0x7F;

    // What a gear answers on a quiet bus, so that the others' answer can differ from it.
    const SendResult quiet = provider->Send(DaliForward, 0x0191, 0);
    QCOMPARE(quiet.status, int(SendResult::Answer));
    const quint8 othersAnswer = quint8(quiet.answer ^ 0x5A);

    if (others == QLatin1String("answer"))
        emulator.Run([&]() { emulator.emulator->ReportTransmission(OthersFrame(T::ForwardFrame, 0x81, 0x90), false); });
    int before = 0;
    emulator.Run([&]() { before = emulator.emulator->FramesReceived(); });
    QElapsedTimer timer;
    timer.start();
    QFuture<SendResult> sending = QtConcurrent::run([&]() { return provider->Send(DaliForward, quint16(address << 8 | 0x91), 0); });
    AwaitFrameAtEmulator(emulator, before);
    emulator.Run([&]() {
        if (others == QLatin1String("answer"))
            emulator.emulator->ReportTransmission(OthersFrame(T::BackwardFrame, othersAnswer), false);
        else if (others == QLatin1String("forward"))
            emulator.emulator->ReportTransmission(OthersFrame(T::ForwardFrame, 0xFE, 0x80), false);
        else
            emulator.emulator->ReportTransmission(OthersFrame(T::ForwardFrame, 0xFE, 0x80, T::BadTiming), false);
    });
    const SendResult result = sending.result();
    const qint64 took = timer.elapsed();
    // The send ended no sooner than its own frame was over on the wire, with what followed that frame.
    const auto own = LastSendOf(emulator, address, 0x91);
    QVERIFY2(!own.empty(), qPrintable(QStringLiteral("status %1 after %2 ms").arg(result.status).arg(took)));
    if (present) {
        QCOMPARE(result.status, int(SendResult::Answer));
        QCOMPARE(int(own[1].transmission.kind), int(T::BackwardFrame));
        QCOMPARE(result.answer, own[1].transmission.data[0]);
    } else {
        QCOMPARE(result.status, int(SendResult::NoAnswer));
        QCOMPARE(int(own[1].transmission.kind), int(T::NothingFollowed));
    }
    provider->Disconnect();
}

// Other senders' exchanges on the simulated wire: each send is written while one of theirs is on its way,
// at a different point of it, and its frame waits for the wire behind it.
void TestSciProvider::SendWhileOthersExchangeIsOnTheWire_data()
{
    QTest::addColumn<bool>("present");
    QTest::newRow("present gear") << true;
    QTest::newRow("absent gear") << false;
}

void TestSciProvider::SendWhileOthersExchangeIsOnTheWire()
{
    QFETCH(bool, present);
    SciEmulator::Options options = Quiet(true);
    options.timing = DaliSim::WireTiming::Real;
    options.seed = 11;
    EmulatorThread emulator(options);
    auto provider = Connected(emulator);
    QVERIFY(provider->IsSciPlus());
    const quint8 address = present ? 0x01 : 0x7F;
    // Queries every gear answers with a value; a new one each time, so that the emulator's record of the
    // last send is never an earlier one's.
    const quint8 queries[] = {0x90, 0x91, 0x97, 0x99, 0x9A, 0x9E, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    int othersBefore = 0;
    for (int i = 0; i < 12; ++i) {
        const quint8 opcode = queries[i];
        bool generated = false;
        emulator.Run([&]() { generated = emulator.emulator->GenerateTraffic(); });
        QVERIFY(generated);
        QThread::msleep(quint32(i * 3)); // from the first frame of theirs to the last
        const SendResult result = provider->Send(DaliForward, quint16(address << 8 | opcode), 0);
        const auto own = present ? AwaitLastSendOf(emulator, address, opcode) : LastSendOf(emulator, address, opcode);
        const QString what = QStringLiteral("send %1: status %2, answer %3").arg(i).arg(result.status).arg(result.answer);
        QVERIFY2(own.size() >= 2, qPrintable(what + QStringLiteral(", own frame not over on the wire")));
        if (present) {
            QVERIFY2(result.status == SendResult::Answer, qPrintable(what));
            QCOMPARE(int(own[1].transmission.kind), int(DaliSim::DaliTransmission::BackwardFrame));
            QVERIFY2(result.answer == own[1].transmission.data[0],
                     qPrintable(what + QStringLiteral(", own answer %1").arg(own[1].transmission.data[0])));
        } else {
            QVERIFY2(result.status == SendResult::NoAnswer, qPrintable(what));
        }
        const auto entries = TakeEntries(*provider);
        othersBefore += int(std::count_if(entries.begin(), entries.end(), [&](const std::unique_ptr<DaliLogEntry>& e) {
            const PlcEntry* command = Command(e);
            return command && command->frameType == int(DaliForward);
        }));
    }
    // The others' frames were logged as they came.
    QVERIFY2(othersBefore >= 6, qPrintable(QString::number(othersBefore)));
    provider->Disconnect();
}

void TestSciProvider::TimingGradeShowsInWhatIsReported_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("frameType"); // of the entry; -1: an error entry
    QTest::addColumn<int>("errorCode");
    using T = DaliSim::DaliTransmission;
    QTest::newRow("good forward frame") << int(T::ForwardFrame) << int(T::GoodTiming) << int(DaliForward) << 0;
    QTest::newRow("grey-area forward frame") << int(T::ForwardFrame) << int(T::GreyAreaTiming) << int(DaliForward) << 0;
    QTest::newRow("bad forward frame") << int(T::ForwardFrame) << int(T::BadTiming) << -1 << int(GenericError);
    QTest::newRow("grey-area backward frame")
        << int(T::BackwardFrame) << int(T::GreyAreaTiming) << int(BackwardFrame) << 0;
    QTest::newRow("bad backward frame") << int(T::BackwardFrame) << int(T::BadTiming) << -1 << int(GenericError);
    QTest::newRow("timing violation") << int(T::TimingViolation) << int(T::BadTiming) << -1 << int(GenericError);
    QTest::newRow("garbled answers") << int(T::Garbled) << int(T::BadTiming) << -1 << int(Trash);
}

void TestSciProvider::TimingGradeShowsInWhatIsReported()
{
    QFETCH(int, kind);
    QFETCH(int, quality);
    QFETCH(int, frameType);
    QFETCH(int, errorCode);
    EmulatorThread emulator(Quiet(true));
    auto provider = Connected(emulator);
    QVERIFY(provider->IsSciPlus());

    DaliSim::DaliTransmission t;
    t.kind = DaliSim::DaliTransmission::Kind(kind);
    t.quality = DaliSim::DaliTransmission::Quality(quality);
    t.bitCount = kind == DaliSim::DaliTransmission::BackwardFrame ? 8 : 16;
    t.data = {0x01, 0x90};
    // Each report is followed by a frame of another sender, so that the provider hands the first one out.
    DaliSim::DaliTransmission next;
    next.bitCount = 16;
    next.data = {0xFF, 0x00};
    QStringList levels;
    for (int i = 0; i < 20; ++i) {
        emulator.Run([&]() {
            emulator.emulator->ReportTransmission(t, false);
            emulator.emulator->ReportTransmission(next, false);
        });
        const auto entries = AwaitEntries(*provider, 2);
        QVERIFY(!entries.empty());
        if (frameType < 0) {
            const auto* error = dynamic_cast<const DaliErrorEntry*>(entries[0].get());
            QVERIFY(error);
            QCOMPARE(error->code, errorCode);
            return;
        }
        const PlcEntry* command = Command(entries[0]);
        QVERIFY(command);
        QCOMPARE(command->frameType, frameType);
        QVERIFY(command->data.HasExtension());
        // The margin of signal over noise: at least 4 for a good frame, at most 16 in the grey area.
        const int margin = int(command->data.signalLevel) - int(command->data.noiseLevel);
        if (quality == DaliSim::DaliTransmission::GoodTiming)
            QVERIFY2(margin >= 4, qPrintable(QString::number(margin)));
        else
            QVERIFY2(margin <= 16, qPrintable(QString::number(margin)));
    }
    provider->Disconnect();
}

void TestSciProvider::PortListShowsConfiguredDevices()
{
    const QString link = folder.filePath(QStringLiteral("sci.tty"));
    EmulatorThread emulator(Quiet(true, link));
    QVERIFY(emulator.started);
    ApplicationSettings().setValue(QStringLiteral("SCIPlus/DevicePaths"),
                                   QStringList{link, folder.filePath(QStringLiteral("absent.tty"))});
    DaliSciProvider provider;
    QVERIFY(provider.Initialize());
    const QStringList names = PortNames(provider);
    QVERIFY2(names.contains(link), qPrintable(names.join(QLatin1Char(','))));
    QVERIFY(!names.contains(folder.filePath(QStringLiteral("absent.tty"))));

    // The link opens like any serial port.
    ChoosePort(provider, link, folder.filePath(QStringLiteral("link.ini")));
    provider.Connect();
    QCOMPARE(provider.GetConnectionStatus(), int(DaliProvider::Connected));
    provider.Disconnect();

    // Without the setting the emulator's own link is looked for.
    ApplicationSettings().remove(QStringLiteral("SCIPlus/DevicePaths"));
    QCOMPARE(DaliSciProvider::DevicePaths(), QStringList{SciEmulator::DefaultLinkPath()});
}

void TestSciProvider::EndToEndWithTheEmulatorProgram()
{
    // Built before this test, so a missing program is a fault of the build, not a reason to skip.
    const QString program = qEnvironmentVariable("TARVEX_TEST_BINARY_DIR") + QStringLiteral("/emulators/sci/sci-emulator");
    QVERIFY2(QFileInfo::exists(program), qPrintable(program));
    const QString link = folder.filePath(QStringLiteral("program.tty"));
    QProcess emulator;
    emulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // At the program's own real timing: which frame answers a send is a matter of the wire's times.
    emulator.start(program, {QStringLiteral("--link"), link, QStringLiteral("--rate"), QStringLiteral("50"),
                             QStringLiteral("--exit-with-stdin")});
    QVERIFY(emulator.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(emulator.canReadLine() || emulator.waitForReadyRead(100), 10000);
    QVERIFY(emulator.readLine().startsWith("SCI+ interface on /dev/"));

    // Chosen from the port list, as the user would.
    ApplicationSettings().setValue(QStringLiteral("SCIPlus/DevicePaths"), QStringList{link});
    DaliSciProvider prototype;
    QVERIFY(prototype.Initialize());
    DaliProvider* created = prototype.CreateInstance();
    QVERIFY(created);
    auto* provider = static_cast<DaliSciProvider*>(created);
    QVERIFY(std::any_of(provider->Ports().begin(), provider->Ports().end(),
                        [&](const DaliComProviderBase::Port& p) { return p.Key() == link; }));
    ChoosePort(*provider, link, folder.filePath(QStringLiteral("program.ini")));
    provider->SetLine(4);
    provider->Connect();
    QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));
    QVERIFY(provider->IsSciPlus());

    // The simulated traffic arrives decoded, with the interface's levels, on the provider's line.
    QTRY_VERIFY_WITH_TIMEOUT(provider->EntryQueue()->Count() >= 5, 20000);
    const auto traffic = TakeEntries(*provider);
    QVERIFY(std::any_of(traffic.begin(), traffic.end(), [](const std::unique_ptr<DaliLogEntry>& e) {
        const PlcEntry* command = Command(e);
        return command && command->data.HasExtension() && command->lineTag == 0xC004;
    }));

    // Queries and their answers. The others keep the wire busy (50 exchanges a second): each query waits
    // behind their frames and gets its own answer.
    provider->SetAnswerWindow(10000);
    for (int i = 0; i < 5; ++i) {
        const SendResult present = provider->Send(DaliForward, 0x0191, 0); // QUERY CONTROL GEAR PRESENT
        QCOMPARE(present.status, int(SendResult::Answer));
        QCOMPARE(int(present.answer), 0xFF);
    }

    // The program ends: the device is lost.
    emulator.closeWriteChannel();
    QVERIFY(emulator.waitForFinished(10000));
    QTRY_COMPARE_WITH_TIMEOUT(provider->GetConnectionStatus(), int(DaliProvider::NotConnected), 10000);
    const auto rest = TakeEntries(*provider);
    QVERIFY(!rest.empty());
    const auto* lost = dynamic_cast<const DaliStatusEntry*>(rest.back().get());
    QVERIFY(lost);
    QCOMPARE(lost->code, int(InterfaceLost));
    QVERIFY(!QFileInfo(link).isSymLink());
    ApplicationSettings().remove(QStringLiteral("SCIPlus/DevicePaths"));
}

QTEST_MAIN(TestSciProvider)
#include "tst_sciprovider.moc"
