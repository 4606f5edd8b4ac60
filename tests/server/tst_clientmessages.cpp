#include "FakeHidBackend.h"
#include "LinkTestClient.h"

#include "platform/RegistryStore.h"
#include "server/CommunicationClient.h"
#include "server/CommunicationServer.h"
#include "server/ConfirmExit.h"
#include "server/DeviceManager.h"
#include "server/ServerDialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(quint8(v)));
    return bytes;
}

QByteArray SendMessage(int id, const QByteArray& telegram)
{
    return Bytes({MsgSendTelegram, telegram.size() + 1, id}) + telegram;
}

// A bus data telegram of the largest link form (184 bytes as a device telegram), told apart by its
// number.
QuenorTelegram NumberedTelegram(quint32 number)
{
    QuenorTelegram telegram;
    telegram.kind = QuenorTelegram::BusData;
    telegram.subKind = QuenorTelegram::ForwardFrameReceived;
    telegram.report.bitCount = QuenorTelegram::MaxBits;
    telegram.report.timingCount = QuenorTelegram::MaxTimings;
    for (int i = 0; i < 4; ++i)
        telegram.report.data[i] = quint8(number >> (24 - 8 * i));
    return telegram;
}

QByteArray DeviceTelegramOf(int id, const QuenorTelegram& telegram)
{
    const QByteArray link = TelegramLinkBytes(SharedQuenorTelegram(telegram));
    return Bytes({MsgDeviceTelegram, link.size() + 1, id}) + link;
}

// A client on a plain socket with a small receive buffer that it never reads: what the server
// writes to it soon stays on the server's side. Its blocking writes may come from another thread.
class StalledClient
{
public:
    explicit StalledClient(quint16 port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int size = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~StalledClient()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // False once the server has let the connection go.
    bool Write(const QByteArray& bytes)
    {
        for (qint64 done = 0; done < bytes.size();) {
            const ssize_t written = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (written <= 0)
                return false;
            done += written;
        }
        return true;
    }
    // Whatever has arrived, without waiting.
    QByteArray ReadAvailable()
    {
        QByteArray bytes;
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0)
                return bytes;
            bytes.append(buffer, int(got));
        }
    }
    // Ends a blocked Write.
    void Shutdown() { ::shutdown(fd, SHUT_RDWR); }
    // Waits until the server's side has taken every byte written (its kernel, not yet the server).
    bool Delivered(int timeout)
    {
        QDeadlineTimer deadline(timeout);
        int unsent = 0;
        while (::ioctl(fd, SIOCOUTQ, &unsent) == 0 && unsent > 0 && !deadline.hasExpired())
            QThread::msleep(1);
        return unsent == 0;
    }
    // Leaves as a client with unread answers does: its side resets the connection at once.
    void Reset()
    {
        const linger now{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        ::close(fd);
        fd = -1;
    }

    int fd = -1;
    bool connected = false;
};

// A client that reads, with interface "A" open, beside a stalled one. The stalled client's queue on
// the server is measured at every log line: it is fullest when it starts to give way and when the
// server gives up on it.
struct BesideAStalledClient {
    std::unique_ptr<LinkTestClient> reading;
    std::unique_ptr<StalledClient> stalled;
    QPointer<CommunicationClient> served;
    qint64 peak = 0;
    QObject sampling; // ends the measuring with the test
};

const QString fallsBehind = QStringLiteral("Client falls behind; its oldest telegrams are dropped.");
const QString doesNotRead = QStringLiteral("Client does not read its answers; it is disconnected.");

} // namespace

// The link server and its clients in one process: a test client on a real loopback socket, the
// interfaces in memory.
class TestClientMessages : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeHidBackend> hid;
    std::unique_ptr<DeviceManager> manager;
    std::unique_ptr<CommunicationServer> server;
    QStringList log;

    // A connected client past its welcome.
    std::unique_ptr<LinkTestClient> Client()
    {
        auto client = std::make_unique<LinkTestClient>();
        if (!client->ConnectPastWelcome(server->Port()))
            return nullptr;
        return client;
    }

    // A connected client that has opened device id.
    std::unique_ptr<LinkTestClient> ClientWithOpen(int id)
    {
        auto client = Client();
        QByteArray message;
        if (!client)
            return nullptr;
        client->Send(Bytes({MsgOpenDevice, 1, id}));
        if (!client->NextOfType(MsgDeviceOpened, message))
            return nullptr;
        return client;
    }

    // Queues count numbered telegrams on interface "A" from first on and checks that the client
    // receives every one of them, in order.
    bool FeedAndReceiveAll(LinkTestClient& client, quint32 first, int count)
    {
        for (int i = 0; i < count; ++i)
            hid->Queue(QStringLiteral("A"), 1, 1, NumberedTelegram(first + quint32(i)));
        QByteArray message;
        for (int i = 0; i < count; ++i) {
            if (!client.NextOfType(MsgDeviceTelegram, message, 10000)
                || message != DeviceTelegramOf(1, NumberedTelegram(first + quint32(i))))
                return false;
        }
        return true;
    }

    bool SetUp(BesideAStalledClient& setup)
    {
        setup.reading = ClientWithOpen(1);
        if (!setup.reading)
            return false;
        setup.stalled = std::make_unique<StalledClient>(server->Port());
        if (!setup.stalled->connected || !LinkTestClient::WaitFor([this] { return server->Clients().size() == 2; }, 5000))
            return false;
        setup.served = server->Clients().last();
        connect(server.get(), &CommunicationServer::OnLog, &setup.sampling, [&setup] {
            if (setup.served)
                setup.peak = qMax(setup.peak, setup.served->PendingOutputBytes());
        });
        return true;
    }

    // Sends an enumeration and waits for its end: every message before it has been handled.
    static bool Sync(LinkTestClient& client)
    {
        client.Send(Bytes({MsgEnumerate, 0}));
        QByteArray message;
        return client.NextOfType(MsgEnumerationEnd, message);
    }

private slots:
    void initTestCase()
    {
        RegisterSharedQuenorTelegram();
    }

    void init()
    {
        hid = std::make_unique<FakeHidBackend>();
        hid->Plug(QStringLiteral("A"));
        hid->Plug(QStringLiteral("B"), true);
        hid->Plug(QStringLiteral("C"));
        manager = std::make_unique<DeviceManager>(nullptr, false);
        manager->Rescan();
        server = std::make_unique<CommunicationServer>(manager.get());
        log.clear();
        connect(server.get(), &CommunicationServer::OnLog, this, [this](const QString& text) { log << text; });
        QVERIFY(server->Start());
        hid->ClearWrites();
    }

    void cleanup()
    {
        server.reset();
        manager.reset();
        hid.reset();
    }

    void listensOnLoopbackAndPublishesWhatItBound()
    {
        QVERIFY(server->Port() >= 42000 && server->Port() <= 42999);
        QCOMPARE(log.value(0), QStringLiteral("Server listening on port %1.").arg(server->Port()));
        RegistryStore store(RegistryStore::CurrentUser, CommunicationServer::registryKey);
        QCOMPARE(store.ReadString(QStringLiteral("Host")), std::optional<QString>(QStringLiteral("127.0.0.1")));
        QCOMPARE(store.ReadDword(QStringLiteral("Port")), std::optional<quint32>(server->Port()));

        // A second server takes another free port of the range: the first free one from the bottom, which
        // lies below the first server's when a program running beside this test has let its port go.
        CommunicationServer second(manager.get());
        QVERIFY(second.Start());
        QVERIFY(second.Port() != server->Port() && second.Port() >= 42000 && second.Port() <= 42999);

        server.reset();
        QVERIFY(!store.ReadString(QStringLiteral("Host")));
        QVERIFY(!store.ReadDword(QStringLiteral("Port")));
    }

    void welcomeAndEnumeration()
    {
        LinkTestClient client;
        QVERIFY(client.Connect(server->Port()));
        QByteArray message;
        QVERIFY(client.Next(message));
        QCOMPARE(message, Bytes({1, 1, 1}));
        QVERIFY(!client.lastWasEnvelope);
        QVERIFY(client.Next(message));
        QCOMPARE(message, Bytes({2, 17}) + QByteArray("1.0", 3) + QByteArray(1, '\0') + QByteArray("Quenor Server"));

        // An unplugged interface is listed too.
        hid->Unplug(QStringLiteral("C"));
        manager->Rescan();
        QVERIFY(client.NextOfType(MsgDeviceClosed, message)); // the loss notice
        client.Send(Bytes({MsgEnumerate, 0}));
        QVERIFY(client.Next(message));
        QCOMPARE(message, Bytes({6, 3, 1, 0, 'A'}));
        QVERIFY(client.Next(message));
        QCOMPARE(message, Bytes({6, 3, 2, 1, 'B'}));
        QVERIFY(client.Next(message));
        QCOMPARE(message, Bytes({6, 3, 3, 0, 'C'}));
        QVERIFY(client.Next(message));
        QCOMPARE(message, Bytes({7, 0}));
        QVERIFY(!client.lastWasEnvelope);

        // After the first envelope every answer is enveloped, also to plain requests.
        client.enveloped = true;
        QVERIFY(Sync(client));
        QVERIFY(client.lastWasEnvelope);
        client.enveloped = false;
        QVERIFY(Sync(client));
        QVERIFY(client.lastWasEnvelope);
    }

    void framesAreTakenWhole()
    {
        auto client = Client();
        QVERIFY(client);
        // One message in two segments, then two messages in one segment.
        client->SendRaw(Bytes({MsgEnumerate}));
        QVERIFY(LinkTestClient::WaitFor([] { return false; }, 50) == false);
        client->SendRaw(Bytes({0}));
        QByteArray message;
        QVERIFY(client->NextOfType(MsgEnumerationEnd, message));
        client->SendRaw(Bytes({MsgEnumerate, 0, MsgEnumerate, 0}));
        QVERIFY(client->NextOfType(MsgEnumerationEnd, message));
        QVERIFY(client->NextOfType(MsgEnumerationEnd, message));
    }

    void badInputIsDroppedAndTheClientStays_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty envelope") << Bytes({0x2A, 0});
        QTest::newRow("unknown type") << Bytes({99, 2, 1, 2});
        QTest::newRow("short open") << Bytes({MsgOpenDevice, 0});
        QTest::newRow("short close") << Bytes({MsgCloseDevice, 0});
        QTest::newRow("short send") << Bytes({MsgSendTelegram, 0});
        QTest::newRow("send without telegram") << Bytes({MsgSendTelegram, 1, 1});
        QTest::newRow("send request cut short") << SendMessage(1, Bytes({0x40, 0x00, 16, 0xFF}));
        QTest::newRow("send request of two bytes") << SendMessage(1, Bytes({0x40, 0x05}));
        QTest::newRow("raw frame of 41 bits") << SendMessage(1, Bytes({0x40, 0x05, 41, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0}));
        QTest::newRow("raw frame cut short") << SendMessage(1, Bytes({0x40, 0x05, 16, 0xFF, 0x90, 0}));
        QTest::newRow("kind 1 towards the interface") << SendMessage(1, Bytes({0x10, 0, 0, 0, 0, 0, 0, 0}));
        QTest::newRow("unknown device") << SendMessage(9, Bytes({0x30}));
    }

    void badInputIsDroppedAndTheClientStays()
    {
        QFETCH(QByteArray, bytes);
        auto client = ClientWithOpen(1);
        QVERIFY(client);
        hid->ClearWrites();

        client->SendRaw(bytes);
        QVERIFY(Sync(*client));
        QVERIFY(client->IsConnected());
        QVERIFY(hid->Writes().isEmpty());
        // An envelope switches the client to envelopes, also one that is dropped.
        QCOMPARE(client->lastWasEnvelope, quint8(bytes[0]) == Link::EnvelopeMarker);
    }

    void sendsReachTheInterface_data()
    {
        QTest::addColumn<QByteArray>("telegram");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("subKind");
        QTest::addColumn<int>("bitCount");
        QTest::newRow("information request") << Bytes({0x34}) << 3 << 4 << 0;
        QTest::newRow("16-bit frame twice") << Bytes({0x40, 0x10, 16, 0xFF, 0x90, 0, 0, 0}) << 4 << 0 << 16;
        QTest::newRow("raw frame of 40 bits") << Bytes({0x40, 0x05, 40, 1, 2, 3, 4, 5, 0, 0, 0, 0}) << 4 << 0 << 40;
    }

    void sendsReachTheInterface()
    {
        QFETCH(QByteArray, telegram);
        QFETCH(int, kind);
        QFETCH(int, subKind);
        QFETCH(int, bitCount);
        auto client = Client();
        QVERIFY(client);
        client->enveloped = true;
        QByteArray message;
        client->Send(Bytes({MsgOpenDevice, 1, 1}));
        QVERIFY(client->NextOfType(MsgDeviceOpened, message));
        hid->ClearWrites();
        client->Send(SendMessage(1, telegram));
        QVERIFY(Sync(*client));
        QCOMPARE(hid->Writes().size(), 1);
        const auto written = hid->Writes().first();
        QCOMPARE(written.serial, QStringLiteral("A"));
        QCOMPARE(written.kind, kind);
        QCOMPARE(written.subKind, subKind);
        QCOMPARE(int(written.request.bitCount), bitCount);
    }

    void openAndCloseCountPerClient()
    {
        auto first = Client();
        auto second = Client();
        QVERIFY(first && second);
        QByteArray message;
        first->Send(Bytes({MsgOpenDevice, 1, 2}));
        QVERIFY(first->Next(message));
        QCOMPARE(message, Bytes({11, 1, 2}));
        first->Send(Bytes({MsgOpenDevice, 1, 2}));
        QVERIFY(first->Next(message));
        QCOMPARE(message, Bytes({11, 1, 2}));
        second->Send(Bytes({MsgOpenDevice, 1, 2}));
        QVERIFY(second->Next(message));
        QCOMPARE(message, Bytes({11, 1, 2}));
        QCOMPARE(hid->OpenHandles(QStringLiteral("B")), 1);
        const auto device = manager->DeviceById(2);
        QCOMPARE(device->useCount, 2);
        QCOMPARE(server->ClientUsage(), (QList<QList<int>>{{2}, {2}}));

        // An unknown id and an interface that does not open are refused.
        first->Send(Bytes({MsgOpenDevice, 1, 7}));
        QVERIFY(first->Next(message));
        QCOMPARE(message, Bytes({13, 1, 7}));
        hid->FailOpen(QStringLiteral("C"), true);
        first->Send(Bytes({MsgOpenDevice, 1, 3}));
        QVERIFY(first->Next(message));
        QCOMPARE(message, Bytes({13, 1, 3}));
        QCOMPARE(server->ClientUsage(), (QList<QList<int>>{{2}, {2}}));

        // Closing what is not open changes nothing, and is still answered.
        second->Send(Bytes({MsgCloseDevice, 1, 1}));
        QVERIFY(second->Next(message));
        QCOMPARE(message, Bytes({13, 1, 1}));

        first->Send(Bytes({MsgCloseDevice, 1, 2}));
        QVERIFY(first->Next(message));
        QCOMPARE(device->useCount, 2);
        // The first client leaves with one open left: it gives up its one use.
        first->Disconnect();
        QTRY_COMPARE(device->useCount, 1);
        QCOMPARE(device->state, Device::Opened);
        second->Send(Bytes({MsgCloseDevice, 1, 2}));
        QVERIFY(second->Next(message));
        QCOMPARE(device->state, Device::NotInUse);
        QCOMPARE(hid->OpenHandles(QStringLiteral("B")), 0);
        QVERIFY(log.contains(QStringLiteral("Client opens device 2.")));
        QVERIFY(log.contains(QStringLiteral("Client closed device 2.")));
        QVERIFY(log.contains(QStringLiteral("Client disconnected.")));
    }

    void telegramsReachEveryClient()
    {
        auto opener = Client();
        auto watcher = Client();
        QVERIFY(opener && watcher);
        watcher->enveloped = true;
        QVERIFY(Sync(*watcher));
        QByteArray message;
        opener->Send(Bytes({MsgOpenDevice, 1, 1}));
        QVERIFY(opener->NextOfType(MsgDeviceOpened, message));

        QuenorTelegram telegram;
        telegram.kind = 1;
        telegram.subKind = 1;
        telegram.report.bitCount = 16;
        telegram.report.data[0] = 0xFF;
        telegram.report.data[1] = 0x90;
        hid->Queue(QStringLiteral("A"), 1, 1, telegram);
        const QByteArray expected = Bytes({21, 13, 1}) + TelegramLinkBytes(SharedQuenorTelegram(telegram));
        QVERIFY(opener->NextOfType(MsgDeviceTelegram, message));
        QCOMPARE(message, expected);
        QVERIFY(!opener->lastWasEnvelope);
        QVERIFY(watcher->NextOfType(MsgDeviceTelegram, message));
        QCOMPARE(message, expected);
        QVERIFY(watcher->lastWasEnvelope);
    }

    void aLostDeviceIsReportedToEveryClient()
    {
        auto first = Client();
        auto second = Client();
        auto third = Client();
        QVERIFY(first && second && third);
        QByteArray message;
        for (LinkTestClient* client : {first.get(), first.get(), second.get()}) {
            client->Send(Bytes({MsgOpenDevice, 1, 1}));
            QVERIFY(client->NextOfType(MsgDeviceOpened, message));
        }
        QSignalSpy listUpdates(manager.get(), &DeviceManager::deviceListUpdated);
        hid->Unplug(QStringLiteral("A"));
        for (LinkTestClient* client : {first.get(), second.get(), third.get()}) {
            QVERIFY(client->NextOfType(MsgDeviceClosed, message));
            QCOMPARE(message, Bytes({13, 1, 1}));
        }
        const auto device = manager->DeviceById(1);
        QCOMPARE(device->state, Device::NotConnected);
        QCOMPARE(device->useCount, 0);
        QVERIFY(listUpdates.count() >= 1);
        QCOMPARE(server->ClientUsage(), (QList<QList<int>>{{}, {}, {}}));

        // Back again: an open really opens the interface.
        hid->Plug(QStringLiteral("A"));
        manager->Rescan();
        const int opens = hid->Opens(QStringLiteral("A"));
        first->Send(Bytes({MsgOpenDevice, 1, 1}));
        QVERIFY(first->NextOfType(MsgDeviceOpened, message));
        QCOMPARE(hid->Opens(QStringLiteral("A")), opens + 1);
        QCOMPARE(device->state, Device::Opened);
        QCOMPARE(device->useCount, 1);
    }

    void aClientOutlivingTheManagerSeesNoDevices()
    {
        auto client = ClientWithOpen(1);
        QVERIFY(client);
        QByteArray message;
        hid->ClearWrites();

        manager.reset();
        client->Send(Bytes({MsgOpenDevice, 1, 2}));
        QVERIFY(client->Next(message));
        QCOMPARE(message, Bytes({13, 1, 2}));
        client->Send(SendMessage(1, Bytes({0x34})));
        client->Send(Bytes({MsgCloseDevice, 1, 1}));
        // The send is dropped: the next answer is the close's.
        QVERIFY(client->Next(message));
        QCOMPARE(message, Bytes({13, 1, 1}));
        QVERIFY(hid->Writes().isEmpty());
        QVERIFY(client->IsConnected());
    }

    void theOutputQueueKeepsOrderAndGivesUpOldTelegramsFirst()
    {
        // Under the bound: everything, in order, in chunks of whole messages.
        ClientOutputQueue queue(1 << 16);
        QByteArray expected;
        for (int i = 0; i < 300; ++i) {
            const QByteArray message(i % 7 == 0 ? 5 : 100, char(i));
            QCOMPARE(queue.Push(message, i % 7 == 0 ? ClientOutputQueue::Answer : ClientOutputQueue::Telegram, 0),
                     ClientOutputQueue::Queued);
            expected += message;
        }
        QByteArray taken;
        while (!queue.IsEmpty()) {
            const QByteArray chunk = queue.Take();
            QVERIFY(chunk.size() <= ClientOutputQueue::chunkSize);
            taken += chunk;
        }
        QCOMPARE(taken, expected);
        QCOMPARE(queue.Bytes(), 0);

        // Past it: the answer stays, the oldest telegrams go, the newest are kept without a gap.
        const qint64 inSocket = 1000;
        QCOMPARE(queue.Push(QByteArray("answer"), ClientOutputQueue::Answer, inSocket), ClientOutputQueue::Queued);
        const int count = 2000;
        for (int i = 0; i < count; ++i) {
            QByteArray message(100, 0);
            message[0] = char(i >> 8);
            message[1] = char(i);
            QCOMPARE(queue.Push(message, ClientOutputQueue::Telegram, inSocket), ClientOutputQueue::Queued);
            QVERIFY(inSocket + queue.Bytes() <= queue.Limit());
        }
        const qint64 dropped = queue.TakeDroppedTelegrams();
        QCOMPARE(queue.TakeDroppedTelegrams(), 0);
        QCOMPARE(queue.Take(), QByteArray("answer"));
        taken.clear();
        while (!queue.IsEmpty())
            taken += queue.Take();
        QCOMPARE(taken.size() % 100, 0);
        const int kept = taken.size() / 100;
        QCOMPARE(dropped + kept, count);
        QVERIFY(kept * 100 > queue.Limit() - inSocket - 2 * ClientOutputQueue::chunkSize);
        for (int i = 0; i < kept; ++i) {
            const int number = (quint8(taken[i * 100]) << 8) | quint8(taken[i * 100 + 1]);
            QCOMPARE(number, count - kept + i);
        }

        // Answers that fill it: a telegram is dropped itself, one more answer overflows and
        // changes nothing.
        ClientOutputQueue full(1000);
        QCOMPARE(full.Push(QByteArray(300, 't'), ClientOutputQueue::Telegram, 0), ClientOutputQueue::Queued);
        QCOMPARE(full.Push(QByteArray(800, 'a'), ClientOutputQueue::Answer, 0), ClientOutputQueue::Queued);
        QCOMPARE(full.TakeDroppedTelegrams(), 1);
        QCOMPARE(full.Push(QByteArray(100, 't'), ClientOutputQueue::Telegram, 0), ClientOutputQueue::Dropped);
        QCOMPARE(full.TakeDroppedTelegrams(), 1);
        const qint64 before = full.Bytes();
        QCOMPARE(full.Push(QByteArray(200, 'a'), ClientOutputQueue::Answer, 0), ClientOutputQueue::Overflow);
        QCOMPARE(full.Bytes(), before);
        QCOMPARE(full.Take(), QByteArray(800, 'a'));
    }

    void aClientThatStopsReadingLosesOnlyItsOwnOldTelegrams()
    {
        BesideAStalledClient setup;
        QVERIFY(SetUp(setup));
        auto& [reading, stalled, slow, peak, sampling] = setup;

        // Rounds that the reading client takes in full, until the stalled one has filled the kernel's
        // buffers and its own bound, and some rounds beyond.
        const int round = 500;
        quint32 sent = 0;
        int roundsBehind = 0;
        for (int i = 0; i < 400 && roundsBehind < 5; ++i) {
            QVERIFY(FeedAndReceiveAll(*reading, sent, round));
            sent += round;
            QVERIFY(slow);
            peak = qMax(peak, slow->PendingOutputBytes());
            if (log.contains(fallsBehind))
                ++roundsBehind;
        }
        QVERIFY(log.contains(fallsBehind));
        QVERIFY2(peak <= CommunicationClient::outputLimit, qPrintable(QString::number(peak)));
        QVERIFY(peak > CommunicationClient::outputLimit / 2);
        // Dropping telegrams, not the client: it is still served.
        QCOMPARE(server->Clients().size(), 2);
        QVERIFY(!log.contains(doesNotRead));

        // Reading again, it gets the newest telegrams; the old ones were the ones that went.
        LinkStreamReader reader;
        QByteArray last;
        const bool caughtUp = LinkTestClient::WaitFor([&, &stalled = stalled] {
            reader.Append(stalled->ReadAvailable());
            QByteArray next;
            while (reader.Next(next) == LinkStreamReader::Message)
                last = next;
            return log.filter(QStringLiteral("Client caught up;")).size() == 1
                   && last == DeviceTelegramOf(1, NumberedTelegram(sent - 1));
        }, 20000);
        QVERIFY(caughtUp);
        QVERIFY(log.filter(QStringLiteral("Client caught up;")).first().endsWith(QStringLiteral(" telegrams were dropped.")));
    }

    void aClientThatSendsButNeverReadsIsDisconnected()
    {
        BesideAStalledClient setup;
        QVERIFY(SetUp(setup));
        auto& [reading, flooder, flooding, peak, sampling] = setup;

        // Enumeration requests, written as fast as the server takes them, until it lets go.
        std::thread writer([&flooder = *flooder] {
            const QByteArray requests = Bytes({MsgEnumerate, 0}).repeated(1000);
            while (flooder.Write(requests)) {
            }
        });
        quint32 sent = 0;
        QElapsedTimer clock;
        clock.start();
        bool servedAll = true;
        while (flooding && clock.elapsed() < 20000) {
            peak = qMax(peak, flooding->PendingOutputBytes());
            // No test macro may leave before the writer has been joined.
            servedAll = FeedAndReceiveAll(*reading, sent, 50);
            if (!servedAll)
                break;
            sent += 50;
        }
        flooder->Shutdown();
        writer.join();
        QVERIFY(servedAll);
        QVERIFY(log.contains(doesNotRead));
        QVERIFY2(peak <= CommunicationClient::outputLimit, qPrintable(QString::number(peak)));
        QVERIFY(peak > CommunicationClient::outputLimit / 2);
        QTRY_COMPARE(server->Clients().size(), 1);
        QVERIFY(log.contains(QStringLiteral("Client disconnected.")));
        // The other client was served all along and still is.
        QVERIFY(FeedAndReceiveAll(*reading, sent, 50));
    }

    void aFloodingClientLeavesTheOthersServed_data()
    {
        QTest::addColumn<int>("openTime");
        QTest::newRow("many opens a slice") << 1;
        // Far longer than a slice: each slice handles the one message during which its time ran out.
        QTest::newRow("one open a slice") << 260;
    }

    void aFloodingClientLeavesTheOthersServed()
    {
        QFETCH(int, openTime);
        hid->SetOpenTime(QStringLiteral("A"), openTime);
        auto calm = Client();
        auto flooder = Client();
        QVERIFY(calm && flooder);
        QPointer<CommunicationClient> flooding = server->Clients().last();
        // Open and close of "A", whose only user the flooder is, so that every pair opens the
        // interface anew: 100,000 pairs in one write of 600 kB, far more work than this case waits for.
        flooder->SendRaw(Bytes({MsgOpenDevice, 1, 1, MsgCloseDevice, 1, 1}).repeated(100000));
        qint64 peakInput = 0;
        QByteArray message;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer clock;
            clock.start();
            calm->Send(Bytes({MsgEnumerate, 0}));
            QVERIFY(calm->NextOfType(MsgEnumerationEnd, message, 5000));
            QVERIFY2(clock.elapsed() < 1000, qPrintable(QStringLiteral("answered after %1 ms").arg(clock.elapsed())));
            QVERIFY(flooding);
            peakInput = qMax(peakInput, flooding->PendingInputBytes());
        }
        // The flooder was served too, and what it sent beyond the read-ahead (and a chunk taken with
        // the end of a frame) waits outside the server.
        QVERIFY(hid->Opens(QStringLiteral("A")) >= 2);
        QVERIFY2(peakInput <= CommunicationClient::inputLimit + CommunicationClient::inputChunk + Link::HeaderSize + Link::MaxPayload,
                 qPrintable(QString::number(peakInput)));
        // It leaves in the middle: what it sent is still worked through, so it stays a client and the
        // interface goes on opening.
        const int opens = hid->Opens(QStringLiteral("A"));
        flooder->socket.abort();
        QTRY_VERIFY(hid->Opens(QStringLiteral("A")) >= opens + 2);
        QCOMPARE(server->Clients().size(), 2);
    }

    void aClientThatLeavesIsHandledToTheEndOfWhatItSent_data()
    {
        QTest::addColumn<int>("openTime");
        QTest::addColumn<int>("opens");
        QTest::addColumn<int>("sendsPerOpen");
        // 6.8 kB, more than the server takes from its socket at a time; 30 opens of 200 ms outlast the
        // five seconds of the quit timer.
        QTest::newRow("in the socket's buffer") << 200 << 30 << 20;
        // 99 kB written while the server is busy with the first open: most of it is still in the
        // kernel when the client goes.
        QTest::newRow("in the kernel") << 1000 << 2 << 4500;
    }

    void aClientThatLeavesIsHandledToTheEndOfWhatItSent()
    {
        QFETCH(int, openTime);
        QFETCH(int, opens);
        QFETCH(int, sendsPerOpen);
        hid->SetOpenTime(QStringLiteral("A"), openTime);
        QSignalSpy allLeft(server.get(), &CommunicationServer::allClientsLeft);
        const int opensBefore = hid->Opens(QStringLiteral("A"));
        StalledClient leaving(server->Port());
        QVERIFY(leaving.connected);
        QTRY_COMPARE(server->Clients().size(), 1);
        // Each open is followed by numbered sends and a close.
        QByteArray requests;
        for (int i = 0; i < opens; ++i) {
            requests += Bytes({MsgOpenDevice, 1, 1});
            for (int k = 0; k < sendsPerOpen; ++k) {
                const int number = i * sendsPerOpen + k;
                requests += SendMessage(1, Bytes({0x40, 0x00, 16, number >> 8, number & 255, 0, 0, 0}));
            }
            requests += Bytes({MsgCloseDevice, 1, 1});
        }
        // One write; once the server's side has it all, the client is gone: the server's next answer
        // fails to go out and aborts the socket.
        std::atomic<bool> delivered{false};
        std::atomic<bool> gone{false};
        // What the server shows of its clients once this one has gone.
        QList<QList<QList<int>>> usageAfterLeaving;
        QObject sampling;
        connect(server.get(), &CommunicationServer::usedInfoUpdated, &sampling, [&] {
            if (gone)
                usageAfterLeaving << server->ClientUsage();
        });
        std::thread writer([&] {
            delivered = leaving.Write(requests) && leaving.Delivered(10000);
            leaving.Reset();
            gone = true;
        });
        LinkTestClient::WaitFor([&] { return bool(gone); }, 15000);
        writer.join();
        QVERIFY(delivered);

        QElapsedTimer clock;
        clock.start();
        QVERIFY(LinkTestClient::WaitFor([this] { return log.contains(QStringLiteral("Client disconnected.")); }, 30000));
        qInfo("worked through its requests in %lld ms after it left", clock.elapsed());
        // Every send reached the interface, in order; the quit timer did not run meanwhile.
        const auto writes = hid->Writes();
        QCOMPARE(writes.size(), opens * sendsPerOpen);
        for (int number = 0; number < writes.size(); ++number)
            QCOMPARE(writes[number].request.frame[0] << 8 | writes[number].request.frame[1], number);
        QCOMPARE(hid->Opens(QStringLiteral("A")) - opensBefore, opens);
        QCOMPARE(hid->OpenHandles(QStringLiteral("A")), 0);
        QCOMPARE(log.filter(QStringLiteral("Client opens device 1.")).size(), opens);
        QCOMPARE(log.lastIndexOf(QStringLiteral("Client closed device 1.")) + 1, log.indexOf(QStringLiteral("Client disconnected.")));
        QCOMPARE(allLeft.count(), 0);
        QVERIFY(server->Clients().isEmpty());
        // While it worked through its requests it still counted as a client, with the device it had open.
        QVERIFY(usageAfterLeaving.contains(QList<QList<int>>{{1}}));
        // The five seconds start once it is done.
        QVERIFY(allLeft.wait(CommunicationServer::disconnectInterval + 3000));
    }

    void longSerialsAreCutNotWrapped()
    {
        const QString serial = QString(300, QLatin1Char('S')) + QStringLiteral("ü");
        Device longOne(serial);
        longOne.id = 4;
        QByteArray entry = BuildDeviceEntryFor(longOne);
        QCOMPARE(entry.size(), 2 + 255);
        QCOMPARE(int(quint8(entry[1])), 255);
        // A two-byte character at the cut is left out whole.
        Device cutInside(QString(252, QLatin1Char('S')) + QStringLiteral("ü"));
        cutInside.id = 4;
        entry = BuildDeviceEntryFor(cutInside);
        QCOMPARE(int(quint8(entry[1])), 254);
        QCOMPARE(entry.mid(4), QByteArray(252, 'S'));

        hid->Plug(serial);
        manager->Rescan();
        auto client = Client();
        QVERIFY(client);
        client->Send(Bytes({MsgEnumerate, 0}));
        QByteArray message;
        QList<QByteArray> entries;
        while (client->Next(message) && quint8(message[0]) != MsgEnumerationEnd)
            entries << message;
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries.last().mid(4), QByteArray(253, 'S'));

        // An enveloping client gets the entry too, cut to what one envelope holds.
        client->enveloped = true;
        client->Send(Bytes({MsgEnumerate, 0}));
        entries.clear();
        while (client->Next(message) && quint8(message[0]) != MsgEnumerationEnd)
            entries << message;
        QVERIFY(client->lastWasEnvelope);
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries.last().size(), Link::MaxEnvelopedFrame);
        QCOMPARE(entries.last().mid(4), QByteArray(Link::MaxEnvelopedFrame - 4, 'S'));
    }

    void windowShowsClientsAndTheFirstLogLine()
    {
        ServerDialog dialog;
        DeviceManager otherManager(nullptr, false);
        CommunicationServer otherServer(&otherManager);
        connect(&otherServer, &CommunicationServer::OnLog, &dialog, &ServerDialog::AddLog);
        dialog.Attach(manager.get(), server.get());
        QVERIFY(otherServer.Start());
        QVERIFY(dialog.logBox->toPlainText().section(QLatin1Char('\n'), 0, 0)
                    .endsWith(QStringLiteral(": Server listening on port %1.").arg(otherServer.Port())));

        auto first = Client();
        auto second = Client();
        QVERIFY(first && second);
        QByteArray message;
        for (int id : {1, 2}) {
            first->Send(Bytes({MsgOpenDevice, 1, id}));
            QVERIFY(first->NextOfType(MsgDeviceOpened, message));
        }
        QCOMPARE(dialog.clientsLabel->text(),
                 QStringLiteral("Client 1 uses 2 devices<br/>&nbsp;&nbsp;&nbsp;&nbsp;<b>1</b>: A<br/>"
                                "&nbsp;&nbsp;&nbsp;&nbsp;<b>2</b>: B<br/>Client 2 uses 0 devices<br/>"));
        QCOMPARE(ConfirmExitText(2).left(31), QStringLiteral("There are 2 client(s) connected"));
    }

    void quitsAfterTheLastClientOnly()
    {
        QSignalSpy left(server.get(), &CommunicationServer::allClientsLeft);
        auto client = Client();
        QVERIFY(client);
        client->Disconnect();
        auto again = Client(); // back within the five seconds
        QVERIFY(again);
        // The timer's tick finds a client and does nothing; the server keeps listening.
        QVERIFY(!LinkTestClient::WaitFor([&] { return left.count() > 0; }, CommunicationServer::disconnectInterval + 1000));
        again->Disconnect();
        QVERIFY(LinkTestClient::WaitFor([&] { return left.count() > 0; }, CommunicationServer::disconnectInterval + 3000));
        QCOMPARE(left.count(), 1);
    }
};

QTEST_MAIN(TestClientMessages)
#include "tst_clientmessages.moc"
