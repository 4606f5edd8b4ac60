#include "MachineStore.h"
#include "EndToEndHelpers.h"

#include "bus/PebraData.h"
#include "bus/PebraRemoteCommunication.h"
#include "bus/PebraRemoteProvider.h"
#include "bus/ProviderSpecificEntries.h"
#include "bus/QuenorCommunication.h"
#include "bus/QuenorQtConnection.h"
#include "bus/ReceivedEntryQueue.h"
#include "emulators/dalisim/DaliBusTiming.h"
#include "telegram/DaliStatusEntry.h"
#include "telegram/DaliTextEntry.h"
#include "tests/AnalyzerIdentity.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

namespace {

using PebraEntry = ProviderSpecificDaliCommandEntry<PebraData>;

quint64 Sum(const DaliBitTimings& timings)
{
    quint64 sum = 0;
    for (const quint16 t : timings.timings)
        sum += t;
    return sum;
}

// The levels of a frame of this many bits: its start and data bits, of which the last idle half bit
// may already count as the stop condition; within a tenth for the spread of the levels.
bool FillsBitTime(const DaliBitTimings& timings, int bits)
{
    const qint64 frame = qint64(DaliSim::FrameDurationUs(bits)) - 4 * qint64(DaliSim::HalfBitUs);
    const qint64 expected = frame - qint64(DaliSim::HalfBitUs) / 2;
    return qAbs(qint64(Sum(timings)) - expected) < frame / 10;
}

} // namespace

// The analyzer's provider against the real QuenorServer and pebra-emulator, each a process of its own,
// at the wire's real timing. The cases run in order on one emulator; the server is the one that the
// provider starts. Three interfaces share one line with an eDALI control; the third has a firmware of the
// old 25-bit form.
class TestPebraEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QProcess emulator;
    QByteArray emulatorOutput;
    std::unique_ptr<PebraRemoteProvider> prototype;
    PebraRemoteProvider* provider = nullptr; // a clone of the prototype
    Received received;
    qint64 serverPid = 0;
    QString socket;

    QString Control(const QString& command)
    {
        emulatorOutput.clear();
        emulator.write(command.toUtf8() + '\n');
        QDeadlineTimer deadline(5000);
        while (!emulatorOutput.contains('\n') && !deadline.hasExpired()) {
            emulator.waitForReadyRead(100);
            emulatorOutput += emulator.readAllStandardOutput();
        }
        return QString::fromUtf8(emulatorOutput).trimmed();
    }

    QuenorConnectionBase* ProcessConnection() { return PebraRemoteCommunication::ProcessClient()->Connection(); }

    static bool IsForward(DaliLogEntry* e, quint32 frame, int frameType = DaliForward)
    {
        auto* entry = dynamic_cast<PebraEntry*>(e);
        return entry && entry->frameType == frameType && entry->frameValue == frame;
    }

    // A clone of the prototype connected to an interface, its settings in a file of its own.
    std::unique_ptr<DaliProvider> ConnectedProvider(const QString& serial)
    {
        std::unique_ptr<DaliProvider> other(prototype->CreateInstance());
        ChoosePort(*other, serial, folder.filePath(serial + QStringLiteral(".ini")));
        other->Connect();
        return other;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        QVERIFY(QFile::exists(Binary(QStringLiteral("server/QuenorServer"))));
        UseAnalyzerIdentity();
        socket = UseEmulatedInstallation(folder.path());
        QVERIFY(!socket.isEmpty());

        // Real timing: frames reach the provider when they are over on the wire.
        QVERIFY(StartEmulator(emulator, Binary(QStringLiteral("emulators/pebra/pebra-emulator")),
                              {QStringLiteral("--socket"), socket, QStringLiteral("--serials"),
                               QStringLiteral("PB000001,PB000002,PB000003"), QStringLiteral("--key"),
                               QStringLiteral("first,second,second"), QStringLiteral("--firmware"),
                               QStringLiteral("1.2.0,1.2.0,0.0.7"), QStringLiteral("--edali"), QStringLiteral("1"),
                               QStringLiteral("--timing"), QStringLiteral("real"), QStringLiteral("--rate"),
                               QStringLiteral("10")}));
    }

    void cleanupTestCase()
    {
        delete provider;
        provider = nullptr;
        prototype.reset();
        StopServerAndEmulator(emulator);
    }

    void startsTheServerAndListsTheInterfaces()
    {
        QVERIFY(!ServerKey().ReadDword(QStringLiteral("Port")));
        prototype = std::make_unique<PebraRemoteProvider>();
        QVERIFY(PebraRemoteCommunication::ProcessClient()->IsConnected());
        serverPid = ProcessConnection()->serverProcessId;
        QVERIFY(ProcessRuns(serverPid));
        QVERIFY(ServerKey().ReadDword(QStringLiteral("Port")));

        provider = static_cast<PebraRemoteProvider*>(prototype->CreateInstance());
        QVERIFY(provider);
        QCOMPARE(PortNames(*provider), QStringList({"USB1 (PB000001)", "USB2 (PB000002)", "USB3 (PB000003)"}));
    }

    void connectsAndReceivesTheTraffic()
    {
        ChoosePort(*provider, QStringLiteral("PB000001"), folder.filePath(QStringLiteral("p1.ini")));
        provider->Connect();
        QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));
        QCOMPARE(provider->GetBusStatus(), int(DaliProvider::Idle));
        // Traffic of the emulated senders, with what the interface measured.
        DaliLogEntry* frame = received.WaitFor(*provider, [](DaliLogEntry* e) {
            auto* entry = dynamic_cast<PebraEntry*>(e);
            return entry && entry->frameType == DaliForward && entry->data.SettlingTime() > 0 && entry->data.TimingCount() > 0;
        });
        QVERIFY(frame);
        DaliBitTimings timings;
        QVERIFY(static_cast<PebraEntry*>(frame)->data.GetBitTimings(&timings));
        QVERIFY(!timings.timings.isEmpty());
        QCOMPARE(received.StatusCodes().first(), int(InterfaceConnected));
        // The version survives the extended information that follows it.
        QTRY_VERIFY_WITH_TIMEOUT(provider->VersionText().contains(QStringLiteral("Firmware version: 1.2.0")), 5000);
        QVERIFY(provider->IsFrameTypeSupported(DaliForward));
    }

    void sendsAQueryAndGetsItsAnswer()
    {
        // QUERY STATUS to short address 0, which has gear; short address 63 has none.
        SendResult result = provider->Send(DaliForward, 0x0190, 0);
        QCOMPARE(result.status, int(SendResult::Answer));
        QCOMPARE(provider->Send(DaliForward, 0x7F90, 0).status, int(SendResult::NoAnswer));
        // QUERY CONTROL GEAR PRESENT: the answer byte is YES.
        result = provider->Send(DaliForward, 0x0191, 0);
        QCOMPARE(result.status, int(SendResult::Answer));
        QCOMPARE(int(result.answer), 0xFF);
        QVERIFY(received.WaitFor(*provider, [](DaliLogEntry* e) { return IsForward(e, 0x0191); }));
        QVERIFY(received.WaitFor(*provider, [](DaliLogEntry* e) {
            auto* entry = dynamic_cast<PebraEntry*>(e);
            return entry && entry->frameType == BackwardFrame && entry->frameValue == 0xFF000000u;
        }));
    }

    // A query waits for the wire, takes its bit time, and its answer follows in the answer window: the
    // settling times and bit timings the provider gets are those of the emulator's model, and the send
    // cannot return before the model's end of the answer.
    void aQueryTakesItsTimeOnTheWire()
    {
        received.Clear(*provider);
        QElapsedTimer clock;
        clock.start();
        // QUERY CONTENT DTR2, which the generated traffic never sends: the frame logged with this value is
        // this send's, and the answer after it is its answer.
        const SendResult result = provider->Send(DaliForward, 0x019D, 0);
        const qint64 elapsedMs = clock.elapsed();
        QCOMPARE(result.status, int(SendResult::Answer));
        auto* forward = static_cast<PebraEntry*>(received.WaitFor(*provider, [](DaliLogEntry* e) { return IsForward(e, 0x019D); }));
        QVERIFY(forward);
        bool afterForward = false;
        auto* backward = static_cast<PebraEntry*>(received.WaitFor(*provider, [&](DaliLogEntry* e) {
            afterForward = afterForward || e == forward;
            auto* entry = dynamic_cast<PebraEntry*>(e);
            return afterForward && entry && entry->frameType == BackwardFrame;
        }));
        QVERIFY(backward);
        QVERIFY2(backward->data.SettlingTime() >= 5500 && backward->data.SettlingTime() <= 10500,
                 qPrintable(QString::number(backward->data.SettlingTime())));

        // The model's frames: the query and its answer, the last of that query on the line.
        const std::vector<WireFrame> frames = WireFrames(socket, QStringLiteral("PB000001"));
        size_t q = frames.size();
        for (size_t i = 0; i + 1 < frames.size(); ++i)
            if (frames[i].kind == QLatin1String("forward") && frames[i].data == QByteArray::fromHex("019d"))
                q = i;
        QVERIFY(q + 1 < frames.size());
        const WireFrame& query = frames[q];
        const WireFrame& answer = frames[q + 1];
        QCOMPARE(answer.kind, QStringLiteral("backward"));
        QCOMPARE(quint32(forward->data.SettlingTime()), query.settlingUs);
        QCOMPARE(quint32(backward->data.SettlingTime()), answer.settlingUs);
        QCOMPARE(answer.endUs - query.endUs, quint64(answer.settlingUs + DaliSim::FrameDurationUs(8)));
        // The reported bit timings fill the frames' bit times but for the stop condition.
        DaliBitTimings forwardTimings, backwardTimings;
        QVERIFY(forward->data.GetBitTimings(&forwardTimings) && backward->data.GetBitTimings(&backwardTimings));
        QVERIFY2(FillsBitTime(forwardTimings, 16), qPrintable(QString::number(Sum(forwardTimings))));
        QVERIFY2(FillsBitTime(backwardTimings, 8), qPrintable(QString::number(Sum(backwardTimings))));
        // Real timing: from the start of the query on the wire to the end of its answer had to pass.
        const quint64 wireUs = answer.endUs - (query.endUs - DaliSim::FrameDurationUs(16));
        QVERIFY2(quint64(elapsedMs) * 1000 + 1000 >= wireUs,
                 qPrintable(QStringLiteral("%1 ms for %2 us").arg(elapsedMs).arg(wireUs)));
    }

    // The outcomes of a send that the provider knows only from the 500 ms wait: an interface that takes
    // the frame and then tells nothing of the bus, and one that does not even say it took it.
    void aSilentInterfaceEndsTheSendWait_data()
    {
        QTest::addColumn<QString>("mute");
        QTest::addColumn<int>("status");
        QTest::newRow("accepted but no echo") << QStringLiteral("on") << int(SendResult::SendFailed);
        QTest::newRow("no reaction") << QStringLiteral("all") << int(SendResult::NotSent);
    }

    void aSilentInterfaceEndsTheSendWait()
    {
        QFETCH(QString, mute);
        QFETCH(int, status);
        QCOMPARE(Control(QStringLiteral("mute PB000001 ") + mute), QStringLiteral("mute PB000001"));
        // QUERY LAMP FAILURE, sent only while the interface is silent: it never reaches the wire
        QCOMPARE(provider->Send(DaliForward, 0x0192, 0).status, status);
        for (const WireFrame& frame : WireFrames(socket, QStringLiteral("PB000001")))
            QVERIFY(frame.kind != QLatin1String("forward") || frame.data != QByteArray::fromHex("0192"));
        QCOMPARE(Control(QStringLiteral("mute PB000001 off")), QStringLiteral("mute PB000001"));
        QCOMPARE(provider->Send(DaliForward, 0x0191, 0).status, int(SendResult::Answer));
    }

    // An eDALI query to the eDALI control, through an interface of each 25-bit form: the emulator reads
    // the frame in its firmware's form (else the control would take another opcode and not answer), and
    // the echo reads back as the frame sent.
    void eDaliFramesInTheFirmwaresForm_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("version");
        QTest::newRow("new form") << QStringLiteral("PB000002") << QStringLiteral("1.2.0");
        QTest::newRow("old form") << QStringLiteral("PB000003") << QStringLiteral("0.0.7");
    }

    void eDaliFramesInTheFirmwaresForm()
    {
        QFETCH(QString, serial);
        QFETCH(QString, version);
        std::unique_ptr<DaliProvider> other = ConnectedProvider(serial);
        QCOMPARE(other->GetConnectionStatus(), int(DaliProvider::Connected));
        QVERIFY(other->IsFrameTypeSupported(EDaliForward));
        auto* pebra = static_cast<PebraRemoteProvider*>(other.get());
        // the form is known once the firmware has told its version
        QTRY_VERIFY_WITH_TIMEOUT(pebra->VersionText().contains(QStringLiteral("Firmware version: ") + version), 5000);
        Received seen;
        // QUERY CONTROL TYPE NUMBER (49, its last bit set) to the control at short address 0, class 15
        const SendResult result = other->Send(EDaliForward, 0x0F0131, 0);
        QCOMPARE(result.status, int(SendResult::Answer));
        QCOMPARE(int(result.answer), 1);
        QVERIFY(seen.WaitFor(*other, [](DaliLogEntry* e) { return IsForward(e, 0x0F0131, EDaliForward); }));
        other->Disconnect();
    }

    void sendsARawBitPattern()
    {
        const quint8 bits[2] = {0xA5, 0xC0};
        QVERIFY(provider->SendManchester(bits, 12));
        QVERIFY(received.WaitFor(*provider, [](DaliLogEntry* e) {
            auto* entry = dynamic_cast<PebraEntry*>(e);
            return entry && entry->frameType == RawBits && entry->RawBitCount() == 12 && entry->RawByte(0) == 0xA5;
        }));
    }

    void twoAnalyzersShareOneInterface()
    {
        // A second analyzer: a link of its own to the same server.
        QuenorQtConnection secondLink;
        secondLink.startServer = false;
        auto secondClient = std::make_shared<QuenorCommunication>(&secondLink);
        QVERIFY(secondLink.DiscoverAndConnect());
        PebraRemoteProvider secondPrototype(nullptr, secondClient);
        secondPrototype.Initialize();
        ChoosePort(secondPrototype, QStringLiteral("PB000001"), folder.filePath(QStringLiteral("p2.ini")));
        secondPrototype.Connect();
        QCOMPARE(secondPrototype.GetConnectionStatus(), int(DaliProvider::Connected));
        // One session with the interface serves both.
        QCOMPARE(Control(QStringLiteral("stats")).section(QLatin1Char(' '), 0, 0), QStringLiteral("open=1"));

        // What the second sends, the first sees.
        QCOMPARE(secondPrototype.Send(DaliForward, 0x0391, 0).status, int(SendResult::Answer));
        QVERIFY(received.WaitFor(*provider, [](DaliLogEntry* e) { return IsForward(e, 0x0391); }));
        secondPrototype.Disconnect();
        secondLink.Disconnect();
        QCOMPARE(provider->Send(DaliForward, 0x0191, 0).status, int(SendResult::Answer));
    }

    void survivesTheInterfacesUnplugAndReplug()
    {
        received.Clear(*provider);
        QCOMPARE(Control(QStringLiteral("unplug PB000001")), QStringLiteral("unplug PB000001"));
        QTRY_COMPARE_WITH_TIMEOUT(provider->GetConnectionStatus(), int(DaliProvider::NotConnected), 10000);
        received.Take(*provider);
        QCOMPARE(received.StatusCodes(), QList<int>({InterfaceLost, InterfaceDisconnected}));
        QCOMPARE(provider->Send(DaliForward, 0x0191, 0).status, int(SendResult::NotSent));
        // The server keeps listing an interface it knew; opening it is refused while it is away.
        provider->Connect();
        QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::ConnectionError));
        QVERIFY2(provider->ConnectionFailure().startsWith(QStringLiteral("the interface server could not open USB")),
                 qPrintable(provider->ConnectionFailure()));

        Control(QStringLiteral("replug PB000001"));
        // The server notices the interface again within its device poll.
        QTRY_COMPARE_WITH_TIMEOUT((provider->Connect(), provider->GetConnectionStatus()), int(DaliProvider::Connected),
                                  10000);
        QCOMPARE(provider->Send(DaliForward, 0x0191, 0).status, int(SendResult::Answer));
    }

    void survivesTheServersDeath()
    {
        received.Clear(*provider);
        QVERIFY(ProcessRuns(serverPid));
        ::kill(pid_t(serverPid), SIGKILL);
        // The dead server's address stays published, and its port must lead nowhere: a server of a test
        // running beside this one may take the freed port. A socket bound without listening holds a port
        // that refuses every connection.
        QTcpSocket deadPort;
        QVERIFY(deadPort.bind(QHostAddress(QHostAddress::LocalHost), 0));
        QVERIFY(ServerKey().WriteDword(QStringLiteral("Port"), deadPort.localPort()));
        QTRY_COMPARE_WITH_TIMEOUT(provider->GetConnectionStatus(), int(DaliProvider::NotConnected), 10000);
        received.Take(*provider);
        QCOMPARE(received.StatusCodes(), QList<int>({InterfaceLost, InterfaceDisconnected}));
        // Traffic that was under way when the server died may come first; the loss is told in an
        // error text before the status entries.
        const DaliTextEntry* lost = nullptr;
        for (const auto& entry : received.entries) {
            if ((lost = dynamic_cast<const DaliTextEntry*>(entry.get())))
                break;
            auto* status = dynamic_cast<const DaliStatusEntry*>(entry.get());
            QVERIFY2(!status || status->code < InterfaceConnected || status->code > InterfaceDisconnected,
                     "a status entry came before the error text");
        }
        QVERIFY(lost);
        QCOMPARE(lost->code, int(DaliTextSeverity::Error));
        // While the link is down a send fails at once instead of waiting for an answer.
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(provider->Send(DaliForward, 0x0191, 0).status, int(SendResult::NotSent));
        QVERIFY(clock.elapsed() < 100);

        // The user connects again: a new server is started (the old one left its address behind). The
        // interface is free again once the emulator has seen the dead server's connection go, as a
        // device is once the system has closed a dead program's handle.
        QTRY_COMPARE_WITH_TIMEOUT(Control(QStringLiteral("stats")).section(QLatin1Char(' '), 0, 0),
                                  QStringLiteral("open=0"), 10000);
        provider->Connect();
        QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));
        QVERIFY(ProcessConnection()->serverProcessId != serverPid);
        QVERIFY(ProcessRuns(ProcessConnection()->serverProcessId));
        QCOMPARE(provider->Send(DaliForward, 0x0191, 0).status, int(SendResult::Answer));
    }
};

QTEST_MAIN(TestPebraEndToEnd)
#include "tst_pebraendtoend.moc"
