#include "LinkTestClient.h"

#include "platform/RegistryStore.h"
#include "tests/ProcessMemory.h"
#include "tests/Sanitizers.h"
#include "tests/StopProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString registryKey = QStringLiteral("SOFTWARE\\Zelvikon\\Quenor-Server");

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(quint8(v)));
    return bytes;
}

} // namespace

// The real QuenorServer on the real pebra-emulator, each its own process, seen from outside by
// clients that speak the link. The cases run in order on one server run, which ends in
// quitsFiveSecondsAfterTheLastClient; the cases after it start servers of their own.
class TestOutside : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QProcessEnvironment environment;
    QProcess emulator;
    QProcess server;
    QByteArray emulatorOutput;
    quint16 port = 0;
    std::vector<std::unique_ptr<LinkTestClient>> clients;

    QString Binary(const QString& relative) const
    {
        return QDir(QString::fromLocal8Bit(qgetenv("TARVEX_TEST_BINARY_DIR"))).filePath(relative);
    }

    RegistryStore Store() const
    {
        return RegistryStore(RegistryStore::CurrentUser, registryKey);
    }

    // One command to the emulator; its reply line.
    QString Control(const QString& command)
    {
        emulatorOutput.clear();
        emulator.write(command.toUtf8() + '\n');
        LinkTestClient::WaitFor([this] {
            emulatorOutput += emulator.readAllStandardOutput();
            return emulatorOutput.contains('\n');
        }, 5000);
        return QString::fromUtf8(emulatorOutput).trimmed();
    }

    void StartServer(QProcess& process)
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(Binary(QStringLiteral("server/QuenorServer")), QStringList());
    }

    LinkTestClient* Client()
    {
        auto client = std::make_unique<LinkTestClient>();
        if (!client->ConnectPastWelcome(port))
            return nullptr;
        clients.push_back(std::move(client));
        return clients.back().get();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        QVERIFY(QFile::exists(Binary(QStringLiteral("server/QuenorServer"))));
        // Fast timing: only the logic matters here, so frames reach the programs at once.
        QVERIFY(QFile::exists(Binary(QStringLiteral("emulators/pebra/pebra-emulator"))));
        // Both programs and this test share a configuration and runtime folder of their own, so the
        // published address lands here and the server's single-instance guard is this test's.
        const QString config = folder.filePath(QStringLiteral("config"));
        const QString runtime = folder.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(config) && QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("PEBRA_EMULATOR_SOCKET"), folder.filePath(QStringLiteral("pebra.sock")));

        emulator.setProcessEnvironment(environment);
        emulator.start(Binary(QStringLiteral("emulators/pebra/pebra-emulator")),
                       {QStringLiteral("--socket"), folder.filePath(QStringLiteral("pebra.sock")),
                        QStringLiteral("--serials"), QStringLiteral("PB000001,PB000002"), QStringLiteral("--key"),
                        QStringLiteral("first,second"),
                        QStringLiteral("--timing"), QStringLiteral("fast"), QStringLiteral("--rate"),
                        QStringLiteral("0"), QStringLiteral("--exit-with-stdin")});
        QVERIFY(emulator.waitForStarted(5000));
        QVERIFY(LinkTestClient::WaitFor([this] {
            emulatorOutput += emulator.readAllStandardOutput();
            return emulatorOutput.contains("export PEBRA_EMULATOR_SOCKET");
        }, 10000));

        QVERIFY(!Store().ReadDword(QStringLiteral("Port")));
        StartServer(server);
        QVERIFY(server.waitForStarted(5000));
        QVERIFY(LinkTestClient::WaitFor([this] { return bool(Store().ReadDword(QStringLiteral("Port"))); }, 15000));
        port = quint16(*Store().ReadDword(QStringLiteral("Port")));
    }

    void cleanupTestCase()
    {
        clients.clear();
        StopProcess(server);
        emulator.closeWriteChannel();
        if (!emulator.waitForFinished(5000))
            StopProcess(emulator);
    }

    void publishesTheLoopbackPort()
    {
        QVERIFY(port >= 42000 && port <= 42999);
        QCOMPARE(Store().ReadString(QStringLiteral("Host")), std::optional<QString>(QStringLiteral("127.0.0.1")));
        // The port was bound on the loopback address: nothing else can listen there now.
        QTcpServer other;
        QVERIFY(!other.listen(QHostAddress::LocalHost, port));
        // The server's log starts with the port it listens on.
        QByteArray log;
        QVERIFY(LinkTestClient::WaitFor([&] {
            log += server.readAllStandardError();
            return log.contains('\n');
        }, 5000));
        QCOMPARE(QString::fromUtf8(log.left(log.indexOf('\n'))), QStringLiteral("Server listening on port %1.").arg(port));
    }

    void aSecondInstanceExitsAtOnce()
    {
        QProcess second;
        StartServer(second);
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.readAllStandardError().isEmpty());
        QCOMPARE(server.state(), QProcess::Running);
        QCOMPARE(Store().ReadDword(QStringLiteral("Port")), std::optional<quint32>(port));
    }

    void welcomesAndEnumerates()
    {
        LinkTestClient* client = Client();
        QVERIFY(client);
        client->Send(Bytes({MsgEnumerate, 0}));
        // Reports of the interfaces (answers to the first probe) may come in between.
        QByteArray message;
        QVERIFY(client->NextOfType(MsgDeviceEntry, message));
        QCOMPARE(message, Bytes({6, 10, 1, 0}) + QByteArray("PB000001"));
        QVERIFY(client->NextOfType(MsgDeviceEntry, message));
        // The second one answered the handshake under the second key: it speaks eDALI.
        QCOMPARE(message, Bytes({6, 10, 2, 1}) + QByteArray("PB000002"));
        QVERIFY(client->NextOfType(MsgEnumerationEnd, message));
    }

    void aClientThatWritesAndLeavesIsHandledToTheEnd()
    {
        // The server's standard error from here on; the window's log keeps only its last lines.
        server.readAllStandardError();
        QByteArray log;
        // 5,000 open/close pairs of device 1, which nobody else has open, in one write; then gone.
        LinkTestClient leaving;
        QVERIFY(leaving.ConnectPastWelcome(port));
        const int pairs = 5000;
        leaving.SendRaw(Bytes({MsgOpenDevice, 1, 1, MsgCloseDevice, 1, 1}).repeated(pairs));
        QCOMPARE(leaving.socket.bytesToWrite(), 0);
        leaving.socket.abort();

        // A client that stays is served meanwhile, until the server has worked through them all.
        LinkTestClient staying;
        QVERIFY(staying.ConnectPastWelcome(port));
        QElapsedTimer clock;
        clock.start();
        int enumerations = 0;
        while (!log.contains("Client disconnected.") && clock.elapsed() < 120000) {
            staying.Send(Bytes({MsgEnumerate, 0}));
            QByteArray message;
            QVERIFY(staying.NextOfType(MsgEnumerationEnd, message, 10000));
            ++enumerations;
            log += server.readAllStandardError();
        }
        qInfo("what it sent was worked through in %lld ms; %d enumerations answered meanwhile", clock.elapsed(), enumerations);
        QCOMPARE(log.count("Client opens device 1."), pairs);
        QCOMPARE(log.count("Client closed device 1."), pairs);
        // It leaves the log after its last message, and the interface is closed again.
        QVERIFY(log.lastIndexOf("Client closed device 1.") < log.indexOf("Client disconnected."));
        QCOMPARE(Control(QStringLiteral("stats")).section(QLatin1Char(' '), 0, 0), QStringLiteral("open=0"));
    }

    void twoClientsShareOneOpenInterface()
    {
        LinkTestClient* first = clients.front().get();
        LinkTestClient* second = Client();
        QVERIFY(second);
        second->enveloped = true; // as the analyzer speaks
        QCOMPARE(Control(QStringLiteral("stats")).section(QLatin1Char(' '), 0, 0), QStringLiteral("open=0"));
        QByteArray message;
        first->Send(Bytes({MsgOpenDevice, 1, 1}));
        QVERIFY(first->NextOfType(MsgDeviceOpened, message));
        QCOMPARE(message, Bytes({11, 1, 1}));
        second->Send(Bytes({MsgOpenDevice, 1, 1}));
        QVERIFY(second->NextOfType(MsgDeviceOpened, message));
        QVERIFY(second->lastWasEnvelope);
        // One session with the interface, so one handshake, for both clients.
        QCOMPARE(Control(QStringLiteral("stats")).section(QLatin1Char(' '), 0, 0), QStringLiteral("open=1"));
    }

    void aBusEventReachesEveryClient()
    {
        LinkTestClient* bystander = Client(); // has nothing open
        QVERIFY(bystander);
        QCOMPARE(Control(QStringLiteral("busdown")), QStringLiteral("busdown"));
        for (const auto& client : clients) {
            QByteArray message;
            bool busState = false;
            QElapsedTimer clock;
            clock.start();
            while (!busState && clock.elapsed() < 5000 && client->NextOfType(MsgDeviceTelegram, message)) {
                // [21][n][id 1][kind 1, sub-kind 4: bus state]
                busState = message.size() > 4 && quint8(message[2]) == 1 && (quint8(message[3]) & 0xF7) == 0x14;
            }
            QVERIFY(busState);
        }
        Control(QStringLiteral("busup"));

        // A send request through the encrypted link comes back as the interface's reports.
        LinkTestClient* sender = clients[1].get();
        const QByteArray request = Bytes({0x40, 0x00, 16, 0xFF, 0x90, 0, 0, 0});
        sender->Send(Bytes({MsgSendTelegram, request.size() + 1, 1}) + request);
        QByteArray message;
        bool sendResult = false;
        QElapsedTimer clock;
        clock.start();
        while (!sendResult && clock.elapsed() < 5000 && sender->NextOfType(MsgDeviceTelegram, message))
            sendResult = message.size() > 3 && quint8(message[3]) >> 4 == 4;
        QVERIFY(sendResult);
        QVERIFY(sender->lastWasEnvelope);
    }

    void theLossOfAnInterfaceReachesEveryClient()
    {
        QCOMPARE(Control(QStringLiteral("unplug PB000001")), QStringLiteral("unplug PB000001"));
        for (const auto& client : clients) {
            QByteArray message;
            QVERIFY(client->NextOfType(MsgDeviceClosed, message));
            QCOMPARE(message, Bytes({13, 1, 1}));
        }
        LinkTestClient* first = clients.front().get();
        QByteArray message;
        first->Send(Bytes({MsgOpenDevice, 1, 1}));
        QVERIFY(first->NextOfType(MsgDeviceClosed, message)); // refused while unplugged

        // Back again, it keeps its id, and an open really opens it.
        Control(QStringLiteral("replug PB000001"));
        QVERIFY(LinkTestClient::WaitFor([&] {
            first->Send(Bytes({MsgOpenDevice, 1, 1}));
            QByteArray answer;
            while (first->Next(answer, 2000)) {
                if (quint8(answer[0]) == MsgDeviceOpened)
                    return true;
                if (quint8(answer[0]) == MsgDeviceClosed)
                    return false;
            }
            return false;
        }, 10000));
        QCOMPARE(Control(QStringLiteral("stats")).section(QLatin1Char(' '), 0, 0), QStringLiteral("open=1"));
    }

    void quitsFiveSecondsAfterTheLastClient()
    {
        // All but one leave: the server stays past the five seconds.
        while (clients.size() > 1) {
            clients.back()->Disconnect();
            clients.pop_back();
        }
        QVERIFY(!server.waitForFinished(7000));
        QVERIFY(clients.front()->IsConnected());

        clients.front()->Disconnect();
        clients.clear();
        QVERIFY(server.waitForFinished(15000));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
        QVERIFY(!Store().ReadString(QStringLiteral("Host")));
        QVERIFY(!Store().ReadDword(QStringLiteral("Port")));
    }

    void terminationRemovesThePublishedAddress()
    {
        QProcess again;
        StartServer(again);
        QVERIFY(LinkTestClient::WaitFor([this] { return bool(Store().ReadDword(QStringLiteral("Port"))); }, 15000));
        again.terminate();
        QVERIFY(again.waitForFinished(10000));
        QCOMPARE(again.exitStatus(), QProcess::NormalExit);
        QCOMPARE(again.exitCode(), 0);
        QVERIFY(!Store().ReadDword(QStringLiteral("Port")));
        StopProcess(again);
    }

    void aFloodingClientLeavesTheOthersServed()
    {
        // A server run of its own, ended by SIGTERM in the middle of the flood. Its log goes nowhere:
        // tens of thousands of lines are not what this case reads.
        QProcess flooded;
        flooded.setProcessEnvironment(environment);
        flooded.setStandardErrorFile(QProcess::nullDevice());
        flooded.start(Binary(QStringLiteral("server/QuenorServer")), QStringList());
        const auto stop = qScopeGuard([&flooded] { StopProcess(flooded); });
        QVERIFY(LinkTestClient::WaitFor([this] { return bool(Store().ReadDword(QStringLiteral("Port"))); }, 15000));
        const quint16 floodedPort = quint16(*Store().ReadDword(QStringLiteral("Port")));
        LinkTestClient calm;
        LinkTestClient flooder;
        QVERIFY(calm.ConnectPastWelcome(floodedPort));
        QVERIFY(flooder.ConnectPastWelcome(floodedPort));
        QByteArray message;
        // One pair first, so that what the first open sets up once is not counted as growth.
        flooder.Send(Bytes({MsgOpenDevice, 1, 1, MsgCloseDevice, 1, 1}));
        QVERIFY(flooder.NextOfType(MsgDeviceClosed, message));
        calm.Send(Bytes({MsgEnumerate, 0}));
        QVERIFY(calm.NextOfType(MsgEnumerationEnd, message));
        const qint64 residentBefore = ProcessMemoryKiB(flooded.processId(), "VmRSS");
        QVERIFY(residentBefore > 0);

        // Open and close of device 1, whose only user the flooder is, so that every pair opens and
        // closes the interface: 20,000 pairs in one write.
        const int pairs = 20000;
        flooder.SendRaw(Bytes({MsgOpenDevice, 1, 1, MsgCloseDevice, 1, 1}).repeated(pairs));
        int pairsDone = 0;
        const auto countPairs = [&] {
            QByteArray answer;
            while (flooder.Next(answer, 0)) {
                if (quint8(answer[0]) == MsgDeviceClosed)
                    ++pairsDone;
            }
        };

        // The calm client asks all along; each enumeration is answered within 1 s, until the server
        // has worked through more than half of the flood (well past the log's 5,000 lines).
        qint64 slowest = 0;
        QElapsedTimer clock;
        clock.start();
        while (pairsDone < pairs * 3 / 5 && clock.elapsed() < 120000) {
            QElapsedTimer answer;
            answer.start();
            calm.Send(Bytes({MsgEnumerate, 0}));
            QVERIFY2(calm.NextOfType(MsgEnumerationEnd, message, 10000), "no answer within 10 s");
            slowest = qMax(slowest, answer.elapsed());
            QVERIFY2(answer.elapsed() < 1000, qPrintable(QStringLiteral("answered after %1 ms").arg(answer.elapsed())));
            countPairs();
        }
        QVERIFY2(pairsDone >= pairs * 3 / 5, qPrintable(QStringLiteral("%1 pairs in 120 s").arg(pairsDone)));

        // The flood in the socket stays there, and the log stays bounded: the peak of the resident
        // memory grows by less than 12 MB (about 1.6 kB a pair without the bounds, 19 MB by now).
        const qint64 growth = ProcessMemoryKiB(flooded.processId(), "VmHWM") - residentBefore;
        qInfo("%d pairs in %lld ms; slowest answer %lld ms; peak memory growth %lld kB", pairsDone,
              clock.elapsed(), slowest, growth);
        // The sanitizer build's server holds freed memory back on purpose; there the bound is not measured.
        if (!BuiltWithAddressSanitizer)
            QVERIFY2(growth < 12 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(growth)));

        // SIGTERM in the middle of the flood ends the server as closing it would.
        countPairs();
        QVERIFY(pairsDone < pairs);
        flooded.terminate();
        QVERIFY(LinkTestClient::WaitFor([&] { return flooded.state() == QProcess::NotRunning; }, 5000));
        QCOMPARE(flooded.exitStatus(), QProcess::NormalExit);
        QCOMPARE(flooded.exitCode(), 0);
        QVERIFY(!Store().ReadDword(QStringLiteral("Port")));
    }
};

QTEST_GUILESS_MAIN(TestOutside)
#include "tst_outside.moc"
