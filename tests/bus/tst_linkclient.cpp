/*
 * Exercises the client end of the link from two sides. The message client mostly runs against an
 * in-memory connection that queues each answer before the send returns, so those tests need no
 * second thread; the wake-up test uses a real socket served by a peer thread, because there a
 * reader must really be asleep while something else happens. The transport and discovery tests use
 * local listening sockets, with the published address and the install location kept in a store
 * redirected to a temporary folder. That store is shared by the whole run, so it is emptied before
 * each test and each data row.
 */
#include "MachineStore.h"

#include "bus/LinkLogging.h"
#include "bus/PebraRemoteCommunication.h"
#include "bus/QuenorCommunication.h"
#include "bus/QuenorQtConnection.h"
#include "bus/link/LinkMessage.h"
#include "bus/link/LinkStreamReader.h"
#include "bus/link/QuenorTelegram.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <deque>
#include <future>
#include <memory>

namespace {

// Takes ints so that values above 127 can be written without casts. Each goes through quint8
// before char, so 0x90 keeps its bit pattern whether or not char is signed.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(quint8(v)));
    return bytes;
}

// Wraps wire bytes as they are, without passing them through the telegram encoder, which lets a
// test deliver a report that is malformed on purpose.
QByteArray DeviceTelegram(quint8 id, const QByteArray& wire)
{
    return BuildTelegramMessage(MsgDeviceTelegram, id, wire);
}

// Builds its report with the encoder, the counterpart to DeviceTelegram's raw bytes. The second
// data byte, 0x90, is what a test looks for to know that this report came through.
QByteArray EchoReport(quint8 id)
{
    QuenorTelegram report;
    report.kind = QuenorTelegram::BusData;
    report.subKind = QuenorTelegram::ForwardFrameReceived;
    report.report.bitCount = 16;
    report.report.data[0] = 0xFF;
    report.report.data[1] = 0x90;
    return BuildDeviceTelegramMessage(id, report);
}

// A server on the far side of a connection that the test scripts: it answers enumerations with its
// device list, opens (or refuses) and closes, and records what it was sent.
class ScriptedConnection : public QuenorConnectionBase
{
public:
    // One entry of the list the scripted server gives out. The client opens by serial, while the
    // messages carry the id, so an open works only after an enumeration has tied the two together.
    struct Device
    {
        quint8 id;
        bool eDali;
        QByteArray serial;
    };
    std::vector<Device> devices{{1, false, "PB000001"}, {2, true, "PB000002"}};
    // A refusal is sent as the closed message in place of the opened one, so the client has to
    // read a close that follows its open request as a failed open.
    bool refuseOpens = false;
    bool answerEnumerationEnd = true;
    // While this is false, Send fails and records nothing. A test clears it to take the link down
    // and sets connectResult to decide whether the next Connect brings it back.
    bool connected = true;
    bool connectResult = true;
    int connects = 0;
    QList<QByteArray> sent;
    // Messages queued between the device entries of the next enumeration.
    QList<QByteArray> duringEnumeration;

    ScriptedConnection() { startServer = false; }

    void Queue(const QByteArray& message) { incoming.push_back(message); }

    // Answers synchronously: by the time Send returns, the whole reply is waiting in the incoming
    // queue. In the messages handled here byte 0 is the type, byte 1 the length and byte 2 the
    // device id, so 10, 1, 3 asks to open device 3.
    bool Send(const QByteArray& message) override
    {
        if (!connected)
            return false;
        sent << message;
        switch (quint8(message[0])) {
        case MsgEnumerate:
            for (size_t i = 0; i < devices.size(); ++i) {
                Queue(BuildDeviceEntryMessage(devices[i].id, devices[i].eDali, devices[i].serial));
                // The extras go in once, right after the first entry, which places them in the
                // middle of the answer. The list is not cleared, so a later enumeration would
                // deliver them again, and with no devices they are not delivered.
                if (i == 0)
                    for (const QByteArray& extra : qAsConst(duringEnumeration))
                        Queue(extra);
            }
            if (answerEnumerationEnd)
                Queue(BuildEnumerationEndMessage());
            break;
        case MsgOpenDevice:
            Queue(BuildDeviceIdMessage(refuseOpens ? MsgDeviceClosed : MsgDeviceOpened, quint8(message[2])));
            break;
        case MsgCloseDevice:
            Queue(BuildDeviceClosedMessage(quint8(message[2])));
            break;
        default:
            break;
        }
        return true;
    }
    // The timeout is ignored: messages enter the queue only through calls made by the test or by
    // Send, so waiting here could not bring one.
    bool Receive(QByteArray& message, int) override
    {
        if (incoming.empty())
            return false;
        message = incoming.front();
        incoming.pop_front();
        return true;
    }
    bool WaitForMessage(int timeoutMs) override
    {
        // Sleeping for the full time lets a client that counts down a timeout see the clock move.
        // The lower bound of 0 matters because of the unsigned cast: -1 would become 4294967295
        // ms, a sleep of about 49 days.
        if (incoming.empty())
            QThread::msleep(quint32(std::max(0, timeoutMs)));
        return !incoming.empty();
    }
    bool IsConnected() const override { return connected; }
    // Takes its outcome from connectResult and leaves the incoming queue alone, so messages queued
    // before a reconnect are still delivered after it.
    bool Connect() override
    {
        ++connects;
        connected = connectResult;
        return connected;
    }

    QList<QByteArray> SentOfType(quint8 type) const
    {
        QList<QByteArray> list;
        for (const QByteArray& m : sent)
            if (quint8(m[0]) == type)
                list << m;
        return list;
    }

private:
    std::deque<QByteArray> incoming;
};

// The order of the members matters. The communication holds a plain pointer to the connection, so
// the connection is declared first and destroyed last. The constructor enumerates once, so a test
// starts with both default devices known and one enumeration already in the sent list.
struct Client
{
    ScriptedConnection connection;
    std::shared_ptr<QuenorCommunication> communication = std::make_shared<QuenorCommunication>(&connection);
    PebraRemoteCommunication remote{communication};

    Client() { communication->Enumerate(); }
};

// A link connection whose server start the test watches: nothing is really started.
class WatchedConnection : public QuenorQtConnection
{
public:
    QStringList started;
    std::function<void()> afterDelete;
    int pauses = 0;

    // Reports success without launching anything, so discovery goes on to look for the address of
    // a server that a test has to supply itself, usually through afterDelete.
    bool StartServerProcess(const QString& path) override
    {
        started << path;
        return true;
    }
    void DeleteServerAddress() override
    {
        // The base class deletes first and the hook runs second. The other way round, an address
        // published by the hook would be wiped at once.
        QuenorConnectionBase::DeleteServerAddress();
        if (afterDelete)
            afterDelete();
    }
    void WaitBeforeNextPoll() override
    {
        ++pauses;
        QuenorConnectionBase::WaitBeforeNextPoll();
    }
};

// The server's end of a real link, on a thread of its own so that it answers while the client waits in
// a call: it lists the interfaces 1 and 2, opens and closes them, and writes what the test hands it.
class LinkPeer
{
public:
    LinkPeer()
    {
        // The thread is started in the constructor body, not in an initializer, because Run uses
        // the mutex, the wait condition and the flags, which are declared after the thread and
        // must exist before it runs.
        thread.reset(QThread::create([this] { Run(); }));
        thread->start();
        QMutexLocker lock(&mutex);
        // Port is meaningful only once Run has tried to listen, so construction waits for that.
        // The loop checks the flag again after each wake-up, since a wait condition may return
        // without a signal.
        while (!started)
            changed.wait(&mutex);
    }
    ~LinkPeer()
    {
        {
            // The lock is confined to the inner block and released before the wait. Run needs the
            // same mutex to read quit, so holding it while waiting for the thread would deadlock.
            QMutexLocker lock(&mutex);
            quit = true;
        }
        thread->wait();
    }

    // Returns 0 when listening failed, which a test has to check before it connects.
    quint16 Port()
    {
        QMutexLocker lock(&mutex);
        return port;
    }
    // Only queues the message; the socket belongs to the peer thread, and Run sends on its next
    // pass. Answer calls this from the peer thread too, which works because Run does not hold the
    // mutex while it answers.
    void Write(const QByteArray& message)
    {
        QMutexLocker lock(&mutex);
        outgoing.push_back(message);
    }
    // Whether closes are answered; without an answer only the client's own close tells its reader.
    std::atomic<bool> answerCloses{true};
    // Drops the connection, as a server that dies.
    void Abort()
    {
        QMutexLocker lock(&mutex);
        abort = true;
    }

private:
    // Server and socket are created here so that they belong to the thread that uses them, as Qt
    // sockets require. No event loop runs, so progress comes from the blocking waitFor calls. One
    // client is served, and the function ends when that connection is aborted or the peer is
    // destroyed.
    void Run()
    {
        QTcpServer server;
        const bool listening = server.listen(QHostAddress::LocalHost, 0);
        {
            QMutexLocker lock(&mutex);
            port = listening ? server.serverPort() : 0;
            // Set even when listening failed, with port 0, since otherwise the constructor would
            // wait without end.
            started = true;
            changed.wakeAll();
        }
        if (!listening || !server.waitForNewConnection(10000))
            return;
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        LinkStreamReader reader;
        for (;;) {
            std::deque<QByteArray> writes;
            {
                QMutexLocker lock(&mutex);
                if (quit)
                    return;
                // Checked before the queued messages are taken, so an abort drops whatever has not
                // been sent yet.
                if (abort) {
                    socket->abort();
                    return;
                }
                // The queue is swapped out under the lock and written after it is released, so a
                // test calling Write is not held up by socket output.
                writes.swap(outgoing);
            }
            for (const QByteArray& message : writes)
                socket->write(message);
            if (!writes.empty())
                socket->waitForBytesWritten(1000);
            // The short wait sets the pace of the loop: a queued message, an abort or a quit is
            // noticed after about 5 ms at most when the client is silent.
            if (!socket->waitForReadyRead(5))
                continue;
            reader.Append(socket->readAll());
            QByteArray message;
            // One read may hold several messages or only part of one, since TCP keeps no
            // boundaries. Complete messages are answered here, and a remainder stays in the reader
            // until more bytes arrive.
            while (reader.Next(message) == LinkStreamReader::Message)
                Answer(message);
        }
    }

    // Replies through Write, so an answer leaves on the next pass of Run, after anything a test
    // had queued before it.
    void Answer(const QByteArray& message)
    {
        switch (quint8(message[0])) {
        case MsgEnumerate:
            Write(BuildDeviceEntryMessage(1, false, "PB000001"));
            Write(BuildDeviceEntryMessage(2, false, "PB000002"));
            Write(BuildEnumerationEndMessage());
            break;
        case MsgOpenDevice:
            Write(BuildDeviceOpenedMessage(quint8(message[2])));
            break;
        case MsgCloseDevice:
            if (answerCloses)
                Write(BuildDeviceClosedMessage(quint8(message[2])));
            break;
        default:
            break;
        }
    }

    std::unique_ptr<QThread> thread;
    QMutex mutex;
    QWaitCondition changed;
    bool started = false;
    bool quit = false;
    bool abort = false;
    quint16 port = 0;
    std::deque<QByteArray> outgoing;
};

// A link connection that counts the readers asleep on it.
class SleepCountingConnection : public QuenorQtConnection
{
public:
    std::atomic<int> sleepers{0};

    bool WaitForChange(quint64 seen, int timeoutMs) override
    {
        // Raised just before the base class wait, so a count of 1 tells the test that a reader is
        // in the wait or on the point of entering it, not merely that its thread was started.
        ++sleepers;
        const bool moved = QuenorQtConnection::WaitForChange(seen, timeoutMs);
        --sleepers;
        return moved;
    }
};

// Tests the condition before the deadline, so one that already holds succeeds even with a timeout
// of 0. It sleeps without processing events, so it suits conditions that another thread makes
// true.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

// What the program writes to its debug output while a test runs.
QStringList captured;
QMutex capturedLock; // the link's worker thread writes too
// Qt takes a plain function pointer as message handler, which leaves no place for a test's own
// state; the text therefore goes to a list at file scope, under a lock.
void Capture(QtMsgType, const QMessageLogContext&, const QString& text)
{
    QMutexLocker lock(&capturedLock);
    captured << text;
}

// Writes the address the way discovery reads it: host as text, port as a 32-bit number.
void Publish(const QString& host, quint16 port)
{
    RegistryStore key = ServerKey();
    key.WriteString(QStringLiteral("Host"), host);
    key.WriteDword(QStringLiteral("Port"), port);
}

} // namespace

class TestLinkClient : public QObject
{
    Q_OBJECT

    QTemporaryDir machine;

private slots:
    void initTestCase()
    {
        QVERIFY(machine.isValid());
        // Moves the system-wide configuration folder into the temporary one, so the tests neither
        // read nor change the machine's real settings. It has to precede the first use of the
        // store, and Qt Test runs this function before the first init.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(machine.path()));
    }
    // Runs before each test function and each data row. Without it an address or install location
    // left by one test would decide the discovery of the next.
    void init()
    {
        ServerKey().DeleteAllValues();
        WriteInstallLocation(machine.path(), QString());
    }

    // ---- the message client ----

    void handlesCountFromTheHighestOpenOne()
    {
        Client c;
        c.connection.devices.push_back({3, false, "PB000003"});
        // The constructor's enumeration saw only two devices; the third can be opened by serial
        // only once the client has listed it.
        c.communication->Enumerate();
        QCOMPARE(c.remote.Open(QStringLiteral("PB000001")), 1);
        QCOMPARE(c.remote.Open(QStringLiteral("PB000002")), 2);
        c.remote.Close(1);
        // Handle 1 is free at this point but is not reused: the highest open handle is 2, so the
        // next is 3. Once 2 and 3 are closed as well, nothing is open and counting starts again at
        // 1.
        QCOMPARE(c.remote.Open(QStringLiteral("PB000003")), 3);
        c.remote.Close(2);
        c.remote.Close(3);
        QCOMPARE(c.remote.Open(QStringLiteral("PB000001")), 1);
        // Once open in this process, a second open of the same interface fails.
        QCOMPARE(c.remote.Open(QStringLiteral("PB000001")), 0);
        QCOMPARE(c.remote.LastOpenFailure(), int(IPebraCommunication::InterfaceInUse));
        QCOMPARE(c.remote.Open(QStringLiteral("PB999999")), 0);
        QCOMPARE(c.remote.LastOpenFailure(), int(IPebraCommunication::InterfaceNotListed));
        QVERIFY(c.remote.SupportsEDali(1) == false);
    }

    // The same refusal from the server gives two different reasons. While the device is still in
    // the server's list the open counts as refused; once it has gone from the list, it counts as
    // not listed.
    void aRefusedOpenFails()
    {
        Client c;
        c.connection.refuseOpens = true;
        QCOMPARE(c.remote.Open(QStringLiteral("PB000002")), 0);
        QCOMPARE(c.remote.LastOpenFailure(), int(IPebraCommunication::OpenRefused));
        c.connection.refuseOpens = false;
        QCOMPARE(c.remote.Open(QStringLiteral("PB000002")), 1);
        QVERIFY(c.remote.SupportsEDali(1));

        // Unplugged since the last enumeration: the server refuses, and no longer lists it.
        c.connection.refuseOpens = true;
        // Changes only what the server will answer from now on. The client listed this device
        // earlier, so it can report it as not listed only by enumerating again when the open is
        // refused.
        c.connection.devices.pop_back();
        c.remote.Close(1);
        QCOMPARE(c.remote.Open(QStringLiteral("PB000002")), 0);
        QCOMPARE(c.remote.LastOpenFailure(), int(IPebraCommunication::InterfaceNotListed));
    }

    // The server answers every close; that answer must not close an open made right after.
    void reopeningRightAfterACloseKeepsTheNewOpen()
    {
        Client c;
        const int first = c.remote.Open(QStringLiteral("PB000001"));
        QVERIFY(first);
        // The server's answer to this close is queued ahead of its answer to the next open. Both
        // carry device id 1, so the client has to tell the late close from a loss of the new open.
        c.remote.Close(first);
        const int again = c.remote.Open(QStringLiteral("PB000001"));
        QVERIFY(again);
        c.connection.Queue(EchoReport(1));
        quint8 kind = 0, subKind = 0;
        QuenorTelegram record;
        QCOMPARE(c.remote.Read(again, &kind, &subKind, &record), int(IPebraCommunication::ReadTaken));
    }

    // Listing and opening are separate limits: 0x80 is 128, the first id past 127. The unchanged
    // count of open messages shows that the client turns the open down by itself, without asking
    // the server.
    void anIdAbove127IsListedButCannotBeOpened()
    {
        Client c;
        c.connection.devices = {{0x80, false, "PBHIGH"}};
        QCOMPARE(c.remote.Enumerate(), QStringList{QStringLiteral("PBHIGH")});
        const int opensBefore = c.connection.SentOfType(MsgOpenDevice).size();
        QCOMPARE(c.remote.Open(QStringLiteral("PBHIGH")), 0);
        QCOMPARE(c.connection.SentOfType(MsgOpenDevice).size(), opensBefore);
    }

    void reportsBetweenEnumerationAnswersAreKept()
    {
        Client c;
        const int handle = c.remote.Open(QStringLiteral("PB000001"));
        // Two reports arrive between the device entries: one for the open device 1, one for device
        // 7, which was not opened. The enumeration must keep the first for a later Read and still
        // return both serials.
        c.connection.duringEnumeration = {EchoReport(1), EchoReport(7)};
        QCOMPARE(c.remote.Enumerate(), QStringList({"PB000001", "PB000002"}));
        quint8 kind = 0, subKind = 0;
        QuenorTelegram record;
        QCOMPARE(c.remote.Read(handle, &kind, &subKind, &record), int(IPebraCommunication::ReadTaken));
        QCOMPARE(int(kind), int(QuenorTelegram::BusData));
        QCOMPARE(int(record.report.data[1]), 0x90);
        // The report of an interface this process has not opened was dropped.
        QCOMPARE(c.remote.Read(handle, &kind, &subKind, &record), int(IPebraCommunication::ReadNothing));
    }

    void anEnumerationWithoutItsEndKeepsWhatArrived()
    {
        Client c;
        c.connection.answerEnumerationEnd = false;
        // Shortened only after the client's first enumeration, which did get its end message. The
        // elapsed time then shows that the client waited for the missing end instead of returning
        // after the last entry.
        c.communication->enumerationTimeoutMs = 200;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(c.remote.Enumerate(), QStringList({"PB000001", "PB000002"}));
        QVERIFY(clock.elapsed() >= 200);
    }

    void aLostInterfaceReadsAsClosed()
    {
        Client c;
        const int handle = c.remote.Open(QStringLiteral("PB000001"));
        // The close comes unasked, as nothing was sent to cause it. The handle then reads as
        // closed and refuses writes, although the link itself is still up.
        c.connection.Queue(BuildDeviceClosedMessage(1));
        quint8 kind = 0, subKind = 0;
        QuenorTelegram record;
        QCOMPARE(c.remote.Read(handle, &kind, &subKind, &record), int(IPebraCommunication::ReadClosed));
        QVERIFY(!c.remote.Write(handle, nullptr, 3, 0));
    }

    void aWriteWithoutARecordSendsZeroes()
    {
        Client c;
        const int handle = c.remote.Open(QStringLiteral("PB000002"));
        QVERIFY(c.remote.Write(handle, nullptr, QuenorTelegram::Information, 4));
        // Type 20, length 2, device id 2, then one byte with the kind in the high half and the
        // sub-kind in the low half: kind 3 and sub-kind 4 give 0x34.
        QCOMPARE(c.connection.SentOfType(MsgSendTelegram).last(), Bytes({20, 2, 2, 0x34}));
        QuenorTelegram send;
        send.request.bitCount = 16;
        send.request.frame[0] = 0x01;
        send.request.frame[1] = 0x90;
        QVERIFY(c.remote.Write(handle, &send, QuenorTelegram::Send, 0));
        // The length 9 counts the bytes after it, from the device id to the last zero. The 16 is
        // the bit count, followed by the two frame bytes that were set; the frame bytes left unset
        // go out as zeroes.
        QCOMPARE(c.connection.SentOfType(MsgSendTelegram).last(), Bytes({20, 9, 2, 0x40, 0x00, 16, 0x01, 0x90, 0, 0, 0}));
    }

    // A report that the codec refuses is reported and the next one is still read.
    void anUndecodableReportIsSkipped()
    {
        Client c;
        const int handle = c.remote.Open(QStringLiteral("PB000001"));
        c.connection.Queue(DeviceTelegram(1, Bytes({0x50, 0, 0, 0, 0, 0, 0, 0, 0}))); // kind 5: no such form
        c.connection.Queue(DeviceTelegram(1, Bytes({0x11, 0, 0, 0, 16, 0xFF}))); // shorter than its fields
        c.connection.Queue(EchoReport(1));
        quint8 kind = 0, subKind = 0;
        QuenorTelegram record;
        QCOMPARE(c.remote.Read(handle, &kind, &subKind, &record), int(IPebraCommunication::ReadUndecodable));
        QCOMPARE(c.remote.Read(handle, &kind, &subKind, &record), int(IPebraCommunication::ReadTaken));
        QCOMPARE(int(subKind), int(QuenorTelegram::ForwardFrameReceived));
    }

    void aDownLinkRefusesWritesAndIsMadeAgainOnOpen()
    {
        Client c;
        const int handle = c.remote.Open(QStringLiteral("PB000001"));
        c.connection.connected = false;
        QVERIFY(!c.remote.Write(handle, nullptr, 3, 0));
        quint8 kind = 0, subKind = 0;
        QuenorTelegram record;
        // The loss of the link is told once. That Read also ends the handle, so the next one gets
        // the plain closed result.
        QCOMPARE(c.remote.Read(handle, &kind, &subKind, &record), int(IPebraCommunication::ReadLinkLost));
        QCOMPARE(c.remote.Read(handle, &kind, &subKind, &record), int(IPebraCommunication::ReadClosed));

        // The user connects again: the link is made again and the interface opens anew.
        const int connects = c.connection.connects;
        const int enumerations = c.connection.SentOfType(MsgEnumerate).size();
        // The handle is 1 again because the lost link left nothing open. Exactly one connect and
        // one enumeration are expected, since the device list has to be fetched anew over the new
        // link.
        QCOMPARE(c.remote.Open(QStringLiteral("PB000001")), 1);
        QCOMPARE(c.connection.connects, connects + 1);
        QCOMPARE(c.connection.SentOfType(MsgEnumerate).size(), enumerations + 1);

        c.connection.connected = false;
        c.connection.connectResult = false;
        QCOMPARE(c.remote.Open(QStringLiteral("PB000002")), 0);
        QCOMPARE(c.remote.LastOpenFailure(), int(IPebraCommunication::LinkUnreachable));
        QVERIFY(c.remote.Enumerate().isEmpty());
    }

    // A reader of a silent interface sleeps in Read for as long as its wait allows (a minute here), and
    // whatever ends its reading wakes it at once: the bound of ten seconds is generous and far below the
    // wait. The other interface's reader sleeps on through all of it, until it is stopped too.
    void aSleepingReaderWakesAtOnce_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("result");
        // A stop and a close differ in their results: a stopped reader gets ReadNothing, as if its
        // wait had run out, while a closed handle gives ReadClosed.
        QTest::newRow("a report") << "report" << int(IPebraCommunication::ReadTaken);
        QTest::newRow("the reader's stop") << "stop" << int(IPebraCommunication::ReadNothing);
        QTest::newRow("the close") << "close" << int(IPebraCommunication::ReadClosed);
        QTest::newRow("the interface is lost") << "lost" << int(IPebraCommunication::ReadClosed);
        QTest::newRow("the link goes down") << "link" << int(IPebraCommunication::ReadLinkLost);
    }
    // Puts two readers to sleep on one connection, triggers the row's cause for the first and
    // checks that it wakes with the right result. The second must sleep on, except when the link
    // itself goes down.
    void aSleepingReaderWakesAtOnce()
    {
        QFETCH(QString, cause);
        QFETCH(int, result);
        LinkPeer peer;
        QVERIFY(peer.Port());
        SleepCountingConnection connection;
        connection.host = QStringLiteral("127.0.0.1");
        connection.port = peer.Port();
        QVERIFY(connection.Connect());
        auto communication = std::make_shared<QuenorCommunication>(&connection);
        PebraRemoteCommunication remote(communication);
        remote.readWaitMs = 60000;
        QCOMPARE(remote.Enumerate(), QStringList({"PB000001", "PB000002"}));
        const int handle = remote.Open(QStringLiteral("PB000001"));
        const int other = remote.Open(QStringLiteral("PB000002"));
        QVERIFY(handle && other);

        auto read = [&remote](int readHandle) {
            quint8 kind = 0, subKind = 0;
            QuenorTelegram record;
            return remote.Read(readHandle, &kind, &subKind, &record);
        };
        std::future<int> otherRead = std::async(std::launch::async, read, other);
        // Both futures are declared before the guard below, so the guard runs first on leaving.
        // The order matters: the destructor of a future from std::async blocks until its read
        // returns, which could take the full minute if nobody cancelled it.
        std::future<int> woken;
        // A case that fails part way does not wait out the minute.
        const auto wakeBoth = qScopeGuard([&] {
            remote.CancelRead(handle);
            remote.CancelRead(other);
        });
        // The second reader is started only after the first is counted, and the cause is triggered
        // only when both are. Otherwise a report could arrive before the reader sleeps, and the
        // test would pass without a wake-up.
        QVERIFY(WaitUntil([&] { return connection.sleepers == 1; }));
        woken = std::async(std::launch::async, read, handle);
        QVERIFY(WaitUntil([&] { return connection.sleepers == 2; }));

        if (cause == QLatin1String("report")) {
            peer.Write(EchoReport(1));
        } else if (cause == QLatin1String("stop")) {
            remote.CancelRead(handle);
        } else if (cause == QLatin1String("close")) {
            peer.answerCloses = false;
            remote.Close(handle);
        } else if (cause == QLatin1String("lost")) {
            peer.Write(BuildDeviceClosedMessage(1));
        } else {
            peer.Abort();
        }
        // Checked before get, which would itself block until the read returned and so hide a
        // reader that wakes only when its minute is up.
        QCOMPARE(woken.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        QCOMPARE(woken.get(), result);

        // Both interfaces share the link, so its loss ends both reads, and nothing is left to
        // check about the other one sleeping on.
        if (cause == QLatin1String("link")) {
            QCOMPARE(otherRead.wait_for(std::chrono::seconds(10)), std::future_status::ready);
            QCOMPARE(otherRead.get(), int(IPebraCommunication::ReadLinkLost));
            return;
        }
        // A zero wait only asks for the state: timeout means that the other reader is still in its
        // Read.
        QCOMPARE(otherRead.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        remote.CancelRead(other);
        QCOMPARE(otherRead.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        QCOMPARE(otherRead.get(), int(IPebraCommunication::ReadNothing));
    }

    // ---- the transport ----

    void theTransportEnvelopesWhatItSendsAndReadsBothForms()
    {
        QVERIFY(!lcLink().isDebugEnabled()); // per-message output stays off unless asked for
        captured.clear();
        const QtMessageHandler previous = qInstallMessageHandler(Capture);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QuenorQtConnection connection;
        QVERIFY(!connection.Send(BuildEnumerateMessage())); // nothing queues while the link is down
        connection.host = QStringLiteral("127.0.0.1");
        connection.port = server.serverPort();
        QVERIFY(connection.Connect());
        QVERIFY(server.waitForNewConnection(5000));
        std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());

        QVERIFY(connection.Send(BuildOpenDeviceMessage(3)));
        QByteArray wire;
        // The macro evaluates the expression repeatedly, and the += collects the bytes if they
        // arrive in pieces. The 18 bytes are the 3-byte open message plus 15 of envelope.
        QTRY_VERIFY_WITH_TIMEOUT((wire += peer->readAll()).size() >= 18, 5000);
        QCOMPARE(wire.size(), 18);
        LinkStreamReader reader;
        reader.Append(wire);
        QByteArray inner;
        bool enveloped = false;
        QCOMPARE(reader.Next(inner, &enveloped), LinkStreamReader::Message);
        QVERIFY(enveloped);
        QCOMPARE(inner, Bytes({10, 1, 3}));

        // A plain frame and an envelope in one write, the envelope in two pieces.
        const QByteArray envelope = BuildLinkEnvelope(BuildDeviceOpenedMessage(3));
        peer->write(Bytes({1, 1, 1}) + envelope.left(5));
        // Hands the buffered bytes to the system at once. The Receive below blocks this thread, so
        // no event loop would run to send them.
        peer->flush();
        QByteArray message;
        QVERIFY(connection.Receive(message, 5000));
        QCOMPARE(message, Bytes({1, 1, 1}));
        // Only the first five bytes of the envelope have arrived, so nothing may be delivered yet;
        // they must be kept, as the rest sent next completes the message.
        QVERIFY(!connection.Receive(message, 100));
        peer->write(envelope.mid(5));
        peer->flush();
        QVERIFY(connection.Receive(message, 5000));
        QCOMPARE(message, Bytes({11, 1, 3}));
        qInstallMessageHandler(previous);
        {
            QMutexLocker lock(&capturedLock);
            QVERIFY2(captured.isEmpty(), qPrintable(captured.join(QLatin1Char('\n'))));
        }

        // The server goes: the link is down and writes fail at once.
        peer->abort();
        // The far end's abort reaches the client a little later, so the state is polled instead of
        // being checked once.
        QTRY_VERIFY_WITH_TIMEOUT(!connection.IsConnected(), 5000);
        QVERIFY(!connection.Send(BuildEnumerateMessage()));
    }

    void onlyTheLoopbackHostIsConnectedTo()
    {
        QuenorQtConnection connection;
        // This address is from a range reserved for documentation, where nothing should answer.
        // Failing within a second shows that the host was turned down before a connection attempt
        // could run into its timeout.
        connection.host = QStringLiteral("192.0.2.10");
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!connection.Connect());
        QVERIFY(clock.elapsed() < 1000);

        Publish(QStringLiteral("192.0.2.10"), 42017);
        QString host;
        quint16 port = 0;
        QVERIFY(!QuenorConnectionBase::ReadServerAddress(host, port));
    }

    // ---- discovery and start ----

    void serverPaths_data()
    {
        // The rows fix how a location is read. An ending of .exe or .EXE, or the server's own name
        // as last part, marks a program and is kept; anything else is a folder, which gets a
        // separator if it lacks one, then the name. A closing backslash counts as a separator too.
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("path");
        QTest::newRow("folder with separator") << "/opt/Quenor/" << "/opt/Quenor/QuenorServer";
        QTest::newRow("folder") << "/opt/Quenor" << "/opt/Quenor/QuenorServer";
        QTest::newRow("program .exe") << "/opt/Quenor/QuenorServer.exe" << "/opt/Quenor/QuenorServer.exe";
        QTest::newRow("other .EXE") << "/opt/Quenor/Start.EXE" << "/opt/Quenor/Start.EXE";
        QTest::newRow("mixed case is a folder") << "/opt/Quenor/QuenorServer.Exe" << "/opt/Quenor/QuenorServer.Exe/QuenorServer";
        QTest::newRow("program") << "/opt/Quenor/QuenorServer" << "/opt/Quenor/QuenorServer";
        QTest::newRow("backslash folder") << "C:\\Tools\\Server\\" << "C:\\Tools\\Server\\QuenorServer";
    }
    void serverPaths()
    {
        QFETCH(QString, location);
        QFETCH(QString, path);
        QCOMPARE(QuenorConnectionBase::ServerPath(location), path);
    }

    void theInstallLocationAndTheOwnFolder()
    {
        // Empty because init wrote an empty location just before this test.
        QVERIFY(QuenorConnectionBase::GetServerPathFromInstallLocation().isEmpty());
        QVERIFY(WriteInstallLocation(machine.path(), QStringLiteral("/opt/Quenor")));
        QCOMPARE(QuenorConnectionBase::GetServerPathFromInstallLocation(), QStringLiteral("/opt/Quenor/QuenorServer"));
        QCOMPARE(QuenorConnectionBase::GetServerPathFromOwnDirectory(),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/QuenorServer"));
    }

    void publishedAddresses_data()
    {
        // Host and port are variants so that a row can leave a value out or store it with the
        // wrong type, which a plain string or number could not express.
        QTest::addColumn<QVariant>("host");
        QTest::addColumn<QVariant>("port");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("expectedPort");
        QTest::newRow("both") << QVariant("localhost") << QVariant(42003u) << true << 42003;
        QTest::newRow("loopback address") << QVariant("127.0.0.1") << QVariant(42004u) << true << 42004;
        QTest::newRow("port missing") << QVariant("localhost") << QVariant() << false << 0;
        QTest::newRow("port as text") << QVariant("localhost") << QVariant("42003") << false << 0;
        QTest::newRow("host missing") << QVariant() << QVariant(42003u) << false << 0;
        // Only the low half of the stored number is used: 0x1A410 loses its top bit and gives
        // 0xA410, port 42000.
        QTest::newRow("low 16 bits") << QVariant("localhost") << QVariant(0x1A410u) << true << 0xA410;
        QTest::newRow("too long a host") << QVariant(QString(1100, QLatin1Char('a'))) << QVariant(42003u) << false << 0;
    }
    void publishedAddresses()
    {
        QFETCH(QVariant, host);
        QFETCH(QVariant, port);
        QFETCH(bool, valid);
        QFETCH(int, expectedPort);
        RegistryStore key = ServerKey();
        if (host.isValid())
            key.WriteString(QStringLiteral("Host"), host.toString());
        // Text is tested for first because a string variant is valid as well, and the next branch
        // would turn "42003" into a proper number. An invalid variant writes nothing, so the value
        // stays missing.
        if (port.type() == QVariant::String)
            key.WriteString(QStringLiteral("Port"), port.toString());
        else if (port.isValid())
            key.WriteDword(QStringLiteral("Port"), port.toUInt());
        QString readHost;
        quint16 readPort = 0;
        QCOMPARE(QuenorConnectionBase::ReadServerAddress(readHost, readPort), valid);
        if (valid)
            QCOMPARE(int(readPort), expectedPort);
    }

    void aRunningServerIsUsedAsItIs()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        Publish(QStringLiteral("127.0.0.1"), server.serverPort());
        WatchedConnection connection;
        // The listening server does not accept anything here; the system completes a TCP
        // connection to a listening socket by itself, which is enough for the client.
        QVERIFY(connection.DiscoverAndConnect());
        QVERIFY(connection.started.isEmpty());
        // Still holding the port shows that a working address is not deleted on the way.
        QCOMPARE(ServerKey().ReadDword(QStringLiteral("Port")), std::optional<quint32>(server.serverPort()));
    }

    // A stale address: the server is started from the install location and its fresh address is used;
    // an address published before the first poll is found without sleeping.
    void aStaleAddressStartsTheServer()
    {
        // Listening and closing again yields a port number that was free a moment ago and has no
        // listener now, so connecting to the published address fails.
        QTcpServer stale;
        QVERIFY(stale.listen(QHostAddress::LocalHost, 0));
        const quint16 stalePort = stale.serverPort();
        stale.close();
        Publish(QStringLiteral("localhost"), stalePort);
        QTcpServer fresh;
        QVERIFY(fresh.listen(QHostAddress::LocalHost, 0));
        QVERIFY(WriteInstallLocation(machine.path(), QStringLiteral("/opt/Quenor/")));

        WatchedConnection connection;
        // Plays the part of the started server, since the watched connection launches nothing. The
        // new address appears when the stale one is deleted, so the first poll finds it and no
        // pause is counted.
        connection.afterDelete = [&] { Publish(QStringLiteral("127.0.0.1"), fresh.serverPort()); };
        QVERIFY(connection.DiscoverAndConnect());
        QCOMPARE(connection.started, QStringList{QStringLiteral("/opt/Quenor/QuenorServer")});
        QCOMPARE(connection.port, fresh.serverPort());
        QCOMPARE(connection.pauses, 0);
    }

    void withoutAnInstallLocationTheServerOfTheBuildIsStarted()
    {
        QTcpServer fresh;
        QVERIFY(fresh.listen(QHostAddress::LocalHost, 0));
        WatchedConnection connection;
        // No address was published before, yet the hook still has to run for the connection to
        // succeed, so discovery deletes the address even when there is none.
        connection.afterDelete = [&] { Publish(QStringLiteral("localhost"), fresh.serverPort()); };
        QVERIFY(connection.DiscoverAndConnect());
        QCOMPARE(connection.started.size(), 1);
        // Only the end of the path is compared, as the folder in front of it depends on where the
        // build lies.
        QVERIFY(connection.started.first().endsWith(QStringLiteral("/server/QuenorServer")));
    }
};

// Creates a core application without a GUI, which the sockets, the retrying checks and
// applicationDirPath rely on.
QTEST_GUILESS_MAIN(TestLinkClient)
#include "tst_linkclient.moc"
