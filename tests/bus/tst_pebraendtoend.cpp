#include "MachineStore.h"
#include "EndToEndHelpers.h"

#include "bus/PebraData.h"
#include "bus/PebraRemoteCommunication.h"
#include "bus/PebraRemoteProvider.h"
#include "bus/ProviderSpecificEntries.h"
#include "bus/QuenorCommunication.h"
#include "bus/QuenorQtConnection.h"
#include "bus/ReceivedEntryQueue.h"
#include "telegram/DaliStatusEntry.h"
#include "telegram/DaliTextEntry.h"
#include "tests/AnalyzerIdentity.h"

#include <QDeadlineTimer>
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

} // namespace

// The analyzer's provider against the real QuenorServer and pebra-emulator, each a process of its own.
// The cases run in order on one emulator; the server is the one that the provider starts.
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

    static bool IsForward(DaliLogEntry* e, quint32 frame)
    {
        auto* entry = dynamic_cast<PebraEntry*>(e);
        return entry && entry->frameType == DaliForward && entry->frameValue == frame;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        QVERIFY(QFile::exists(Binary(QStringLiteral("server/QuenorServer"))));
        UseAnalyzerIdentity();
        const QString socket = UseEmulatedInstallation(folder.path());
        QVERIFY(!socket.isEmpty());

        QVERIFY(StartEmulator(emulator, Binary(QStringLiteral("emulators/pebra/pebra-emulator")),
                              {QStringLiteral("--socket"), socket, QStringLiteral("--serials"),
                               QStringLiteral("PB000001,PB000002"), QStringLiteral("--key"),
                               QStringLiteral("first,second"), QStringLiteral("--rate"), QStringLiteral("20")}));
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
        QCOMPARE(PortNames(*provider), QStringList({"USB1 (PB000001)", "USB2 (PB000002)"}));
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
            return entry && entry->frameType == DaliForward && entry->data.settlingTime > 0 && entry->data.timingCount > 0;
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
