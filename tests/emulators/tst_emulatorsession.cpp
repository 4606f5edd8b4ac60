/*
 * Starts the emulator program once as a child process and drives it through the HID layer and its
 * control socket, from key choice and frame routing to unplugging, firmware loading and malformed
 * input. initTestCase points the HID layer at the socket and waits until the program listens; the
 * slots then run against that one process in declaration order. A typical slot opens an interface,
 * writes a report, reads events until the expected one arrives and closes the handle. What a slot
 * changes in the emulator outlasts it, so the slots undo their mutes, unplugs and bus failures,
 * and the enumeration check must run before interface 5 leaves its bootloader.
 */
#include "bus/link/HidEmulatorBackend.h"
#include "bus/link/HidEmulatorProtocol.h"
#include "bus/link/PebraSession.h"
#include "platform/Secrets.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstring>
#include <future>

// Talks to the real pebra-emulator program through the HID layer, as the server does.
class TestEmulatorSession : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Set once in initTestCase. The emulator listens here, the HID layer learns it from the
    // environment variable, and the control commands and raw sockets connect to it.
    QString socketPath;
    // Declared after dir, so it is destroyed before it: should cleanup not have run, QProcess's
    // destructor kills the program before the directory holding its socket is removed.
    QProcess emulator;

    // The outcome of a read: a negative result means the read failed, 1 that the other fields hold
    // a telegram, 0 that the wanted one did not come. The other fields count only with a 1.
    struct Event {
        int result = 0;
        quint8 kind = 0;
        quint8 subKind = 0;
        QuenorTelegram record;
    };

    // The next event of a kind (0: any), within a bounded number of reads.
    static Event ReadEvent(PebraInterface* handle, quint8 kind = 0, int maxCalls = 3000)
    {
        Event e;
        for (int i = 0; i < maxCalls; ++i) {
            // Cleared before every read, so that one bringing nothing does not show the kind of a
            // telegram skipped earlier.
            e.kind = e.subKind = 0;
            e.result = HidReadTelegram(handle, &e.kind, &e.subKind, &e.record);
            if (e.result < 0 || (e.result == 1 && (kind == 0 || e.kind == kind)))
                return e;
        }
        // The last read may have returned 1 for a telegram of another kind. Setting 0 keeps
        // callers from taking that for a match and ends their loops on result == 1. Skipped
        // telegrams are consumed: with kind BusData and maxCalls 1, a waiting Send telegram is
        // dropped and the result is 0.
        e.result = 0;
        return e;
    }

    // Pads the number to six digits, so Serial(5) is PB000005. Interfaces count from 1, in the
    // order of the --key list.
    QString Serial(int i) const { return QStringLiteral("PB%1").arg(i, 6, 10, QLatin1Char('0')); }

    bool Control(const QString& command)
    {
        HidEmulatorBackend backend(socketPath);
        return backend.Control(command);
    }

    // The session handshake waits 100 ms for the answer, as long as a real interface takes at most. The
    // emulator is a process of its own and may answer later on a loaded machine; its late answer then
    // decides the next try, which sends the same challenge. An interface that never answers fails them all.
    static bool Handshake(PebraInterface* handle, int tries = 5)
    {
        for (int i = 0; i < tries; ++i)
            if (HidSessionHandshake(handle, true))
                return true;
        return false;
    }

    // The product string is part of the match, which is how the tests tell the two modes apart: an
    // interface in bootloader mode is absent under the default product even though it is plugged
    // in.
    bool IsPresent(const QString& serial, const wchar_t* product = PebraProductString)
    {
        // The temporary wide string lives until the end of this full expression, so its c_str()
        // holds for the call. Keeping the pointer in a variable would leave it dangling; the same
        // goes for the open calls below.
        return HidIsDevicePresent(serial.toStdWString().c_str(), product);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        socketPath = dir.filePath(QStringLiteral("emu.sock"));
        // Must come before the first use of HidAccess::Instance() here. The check after it fails
        // the whole run if another backend was chosen, so the tests do not go on to write to real
        // interfaces.
        qputenv(HidAccess::EmulatorSocketVariable, socketPath.toLocal8Bit());
        QCOMPARE(HidAccess::Instance().Name(), QStringLiteral("emulator"));
        // With the variable unset the path starts at /emulators, and the check below fails showing
        // that path.
        const QString program = qEnvironmentVariable("TARVEX_TEST_BINARY_DIR") + QStringLiteral("/emulators/pebra/pebra-emulator");
        QVERIFY2(QFile::exists(program), qPrintable(program));
        emulator.setProgram(program);
        // Fast timing: only the logic matters here, so frames reach the programs at once. Two lines: the
        // interfaces 1, 3 and 5 on the first, 2 and 4 on the second.
        emulator.setArguments({QStringLiteral("--socket"), socketPath, QStringLiteral("--interfaces"), QStringLiteral("5"),
                               QStringLiteral("--lines"), QStringLiteral("2"),
                               QStringLiteral("--key"), QStringLiteral("first,second,plain,silent,first"),
                               QStringLiteral("--bootloader"), Serial(5),
                               QStringLiteral("--timing"), QStringLiteral("fast"),
                               QStringLiteral("--rate"), QStringLiteral("25"),
                               QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--exit-with-stdin")});
        // Errors of the emulator appear in the test's own output, while its standard output stays
        // readable here for the banner.
        emulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        emulator.start();
        QVERIFY(emulator.waitForStarted(10000));
        QByteArray banner;
        // Waits up to about ten seconds, 100 times 100 ms. The output is collected over the reads
        // because the word may arrive in pieces, and no slot may connect before the program
        // listens.
        for (int i = 0; i < 100 && !banner.contains("listening"); ++i) {
            emulator.waitForReadyRead(100);
            banner += emulator.readAllStandardOutput();
        }
        QVERIFY2(banner.contains("listening"), banner.constData());
    }

    void cleanupTestCase()
    {
        emulator.closeWriteChannel(); // --exit-with-stdin: the emulator ends by itself
        // The program gets five seconds to end by itself before it is killed. The check below that
        // the socket file is gone therefore also asks for an orderly end, in which the emulator
        // removes its socket.
        if (!emulator.waitForFinished(5000)) {
            emulator.kill();
            emulator.waitForFinished(5000);
        }
        QVERIFY(!QFile::exists(socketPath));
    }

    void enumeratesByProductString()
    {
        QStringList normal;
        HidDeviceEntry* list = HidEnumerateInterfaces();
        for (const HidDeviceEntry* e = list; e; e = e->next) {
            QCOMPARE(e->vendorId, PebraVendorId);
            QCOMPARE(QString::fromWCharArray(e->product), QStringLiteral("Pebra"));
            normal << QString::fromWCharArray(e->serialNumber);
        }
        HidFreeDeviceList(list);
        // Compares the order too, so the enumeration has to deliver ascending serials. Interface 4
        // is listed although it leaves handshakes unanswered, and interface 5 is missing because
        // it starts in bootloader mode.
        QCOMPARE(normal, (QStringList{Serial(1), Serial(2), Serial(3), Serial(4)}));
        QVERIFY(IsPresent(Serial(5), PebraBootloaderProductString));
        QVERIFY(!IsPresent(Serial(5)));
        QVERIFY(!HidOpenInterface(L"NOSUCH"));
    }

    // Index n is the n-th entry of the --key list in initTestCase. A false linkKey means that the
    // handle ends with the device key it was opened with, which also holds for the silent
    // interface.
    void handshakeChoosesTheKey_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("linkKey");
        QTest::newRow("first key") << 1 << true << false;
        QTest::newRow("second key") << 2 << true << true;
        QTest::newRow("plain echo") << 3 << true << false;
        QTest::newRow("silent") << 4 << false << false;
    }

    void handshakeChoosesTheKey()
    {
        QFETCH(int, index);
        QFETCH(bool, answered);
        QFETCH(bool, linkKey);
        const Secrets& secrets = Secrets::Current();
        // Opened by serial without a handshake, so the handle still has the device key and the
        // test can watch the handshake change it. HidOpenInterface does a handshake of its own.
        PebraInterface* handle = HidOpenBySerial(Serial(index).toStdWString().c_str());
        QVERIFY(handle);
        QCOMPARE(HidGetSessionKey(handle), secrets.DeviceKey());
        // The repeated tries are there for late answers. For the silent interface failure is the
        // expected result, so a single try is enough. The rest of the test runs for it as well: it
        // still serves reports under the device key.
        QCOMPARE(answered ? Handshake(handle) : HidSessionHandshake(handle, true), answered);
        QCOMPARE(HidGetSessionKey(handle), linkKey ? secrets.LinkKey() : secrets.DeviceKey());

        // the key works both ways: the firmware information comes back readable
        QVERIFY(HidWriteReport(handle, nullptr, QuenorTelegram::Information, 0) == UsbReport::ReportSize);
        const Event info = ReadEvent(handle, QuenorTelegram::Information);
        QCOMPARE(info.result, 1);
        QCOMPARE(int(info.subKind), 0);
        QCOMPARE(int(info.record.report.firmwareInfo.versionMajor), 1);
        QCOMPARE(int(info.record.report.firmwareInfo.versionMinor), 2);
        QCOMPARE(int(info.record.report.firmwareInfo.buildYear), 2025);
        QVERIFY(HidWriteReport(handle, nullptr, QuenorTelegram::Information, 4) > 0);
        // The request number and the subKind of its answer differ here: request 4 comes back as
        // subKind 3, whereas request 0 came back as 0.
        const Event extended = ReadEvent(handle, QuenorTelegram::Information);
        QCOMPARE(int(extended.subKind), 3);
        QCOMPARE(int(extended.record.report.extendedInfo[4]), 1); // the firmware record inside

        // QUERY ACTUAL LEVEL of gear 0: accepted, own echo, then the answer 254
        QuenorTelegram query;
        query.direction = 1;
        // A DALI short address a travels as a << 1 | 1, with the low bit marking a command instead
        // of a light level. Gear 0 gives 0 << 1 | 1 = 0x01.
        query.request.frame[0] = 0x01;
        query.request.frame[1] = 0xA0;
        query.request.bitCount = 16;
        QVERIFY(HidWriteReport(handle, &query, QuenorTelegram::Send, 0) > 0);
        const Event result = ReadEvent(handle, QuenorTelegram::Send);
        QCOMPARE(result.result, 1);
        QCOMPARE(int(result.record.report.resultCode), 0);
        QCOMPARE(int(result.record.report.echoBitCount), 16);
        // Generated frames of other senders may arrive first. On a received frame errorFlag marks
        // the interface's own echo, so the loop skips frames without it. It also ends on a result
        // other than 1, so a missing echo fails the check below instead of looping on.
        Event echo;
        do
            echo = ReadEvent(handle, QuenorTelegram::BusData);
        while (echo.result == 1 && !echo.record.report.errorFlag);
        QCOMPARE(echo.result, 1);
        QCOMPARE(int(echo.subKind), int(QuenorTelegram::ForwardFrameReceived));
        QCOMPARE(int(echo.record.report.data[0]), 0x01);
        QCOMPARE(int(echo.record.report.data[1]), 0xA0);
        QVERIFY(echo.record.report.timingCount > 0);
        // Read without skipping anything: an answer follows its query directly on the line, so no
        // other sender's frame may stand between the echo and this event.
        const Event answer = ReadEvent(handle, QuenorTelegram::BusData);
        QCOMPARE(int(answer.subKind), int(QuenorTelegram::BackwardFrameReceived));
        QCOMPARE(int(answer.record.report.data[0]), 254);
        QVERIFY(answer.record.report.settlingTime >= 5500 && answer.record.report.settlingTime <= 10500);

        // a command that nobody answers: nothing followed
        query.request.frame[1] = 0x05; // RECALL MAX LEVEL
        // The same telegram is reused with only the opcode changed. Gear 0 carries the command out
        // but does not answer it, so the event right after the echo has to be SendFinished in
        // place of a backward frame.
        QVERIFY(HidWriteReport(handle, &query, QuenorTelegram::Send, 0) > 0);
        ReadEvent(handle, QuenorTelegram::Send);
        do
            echo = ReadEvent(handle, QuenorTelegram::BusData);
        while (echo.result == 1 && !echo.record.report.errorFlag);
        QCOMPARE(int(ReadEvent(handle, QuenorTelegram::BusData).subKind), int(QuenorTelegram::SendFinished));
        HidCloseInterface(handle);
    }

    // A frame goes on the line of the interface that sent it, and only there.
    void eachLineCarriesItsOwnFrames()
    {
        HidEmulatorBackend backend(socketPath);
        QString list;
        QVERIFY(backend.Control(QStringLiteral("list"), &list));
        QVERIFY2(list.contains(Serial(3) + QStringLiteral(" plugged normal key=plain firmware=1.2.0 line=1")), qPrintable(list));
        QVERIFY2(list.contains(Serial(2) + QStringLiteral(" plugged normal key=second firmware=1.2.0 line=2")), qPrintable(list));

        // The sender's line-mate receives the frame as it went over the wire (read from its own events, as a
        // line remembers only its last 32 frames: a second of the generated traffic).
        PebraInterface* mate = HidOpenInterface(Serial(3).toStdWString().c_str());
        // Opened before the query is sent, so that the frame is among the events this handle
        // receives.
        QVERIFY(mate);
        PebraInterface* handle = HidOpenInterface(Serial(1).toStdWString().c_str());
        QVERIFY(handle);
        QuenorTelegram query;
        query.direction = 1;
        // 63 << 1 | 1 = 127 = 0x7F, the highest short address; the population has no gear there to
        // answer.
        query.request.frame[0] = 0x7F;
        query.request.frame[1] = 0x99; // QUERY DEVICE TYPE of short address 63: nothing answers
        query.request.bitCount = 16;
        QVERIFY(HidWriteReport(handle, &query, QuenorTelegram::Send, 0) > 0);
        // Looks at the bytes alone and leaves errorFlag to the callers, because the same frame is
        // an echo to its sender and a foreign frame to the line-mate.
        const auto isQuery = [](const Event& e) {
            return e.subKind == QuenorTelegram::ForwardFrameReceived && e.record.report.data[0] == 0x7F &&
                   e.record.report.data[1] == 0x99;
        };
        Event e;
        bool echoed = false;
        // The echo comes before SendFinished, and e is overwritten by each event, so echoed has to
        // remember it. The loop needs both facts: the frame went out, and the sending came to its
        // end.
        do {
            e = ReadEvent(handle, QuenorTelegram::BusData);
            echoed = echoed || (e.result == 1 && isQuery(e) && e.record.report.errorFlag);
        } while (e.result == 1 && e.subKind != QuenorTelegram::SendFinished);
        QCOMPARE(e.result, 1);
        QVERIFY(echoed);
        HidCloseInterface(handle);
        do
            e = ReadEvent(mate, QuenorTelegram::BusData);
        while (e.result == 1 && !isQuery(e));
        QCOMPARE(e.result, 1);
        QVERIFY(!e.record.report.errorFlag); // another's frame, not an echo
        HidCloseInterface(mate);
        // The other line never carried it.
        const auto carries = [&backend](int interface) {
            // Builds the serial itself since the lambda captures the backend but not this. The
            // reply lists data bytes in lower-case hex, so 0x7F 0x99 reads 7f99.
            QString frames;
            backend.Control(QStringLiteral("frames PB%1").arg(interface, 6, 10, QLatin1Char('0')), &frames);
            return frames.contains(QLatin1String("forward bits=16 data=7f99"));
        };
        QVERIFY(!carries(2));
    }

    // The deviations command makes a share of the other senders' frames keep bad timing on every line;
    // the frames carry the quality an interface grades them with.
    void deviationsCommandGivesGreyAreaAndBadFrames()
    {
        HidEmulatorBackend backend(socketPath);
        QString reply;
        QVERIFY(!backend.Control(QStringLiteral("deviations 2"), &reply));
        QCOMPARE(reply, QStringLiteral("deviations takes a share of 0 to 1"));
        QVERIFY(backend.Control(QStringLiteral("deviations 0.5"), &reply));
        QStringList seen;
        // Collects over repeated calls. A line remembers few frames, so a grey and a bad one need
        // not stand in the same reply: the first poll may find grey, a later one bad, and only
        // then is the count 2.
        const auto qualities = [&backend, &seen, this] {
            QString frames;
            backend.Control(QStringLiteral("frames ") + Serial(2), &frames);
            for (const QString& quality : {QStringLiteral("quality=grey"), QStringLiteral("quality=bad")})
                if (frames.contains(quality) && !seen.contains(quality))
                    seen.append(quality);
            return seen.size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(qualities(), 2, 20000);
        // The setting would otherwise carry over into the slots that follow, as they use the same
        // process.
        QVERIFY(backend.Control(QStringLiteral("deviations 0"), &reply));
    }

    void sendTwiceReportsEachTransmission()
    {
        PebraInterface* handle = HidOpenInterface(Serial(1).toStdWString().c_str());
        QVERIFY(handle);
        QuenorTelegram reset;
        reset.direction = 1;
        reset.request.frame[0] = 0x01;
        reset.request.frame[1] = 0x20; // RESET, sent twice
        reset.request.bitCount = 16;
        // Asks for the frame to be sent twice by a single report. DALI gear carries out
        // configuration commands such as RESET only when they arrive twice in short succession.
        reset.request.sendFlags = 1;
        QVERIFY(HidWriteReport(handle, &reset, QuenorTelegram::Send, 0) > 0);
        int accepted = 0, echoes = 0, finished = 0;
        // Reads one telegram at a time and of any kind, since acceptances, echoes and endings come
        // interleaved. The second SendFinished ends the loop; by then both transmissions must have
        // given one of each, hence the three counts of 2.
        for (int i = 0; i < 3000 && finished < 2; ++i) {
            Event e = ReadEvent(handle, 0, 1);
            if (e.result != 1)
                continue;
            if (e.kind == QuenorTelegram::Send && e.record.report.resultCode == 0)
                ++accepted;
            else if (e.kind == QuenorTelegram::BusData && e.record.report.errorFlag)
                ++echoes;
            else if (e.kind == QuenorTelegram::BusData && e.subKind == QuenorTelegram::SendFinished)
                ++finished;
        }
        QCOMPARE(accepted, 2);
        QCOMPARE(echoes, 2);
        QCOMPARE(finished, 2);
        HidCloseInterface(handle);
    }

    void receivesGeneratedTrafficAndBusState()
    {
        PebraInterface* handle = HidOpenInterface(Serial(1).toStdWString().c_str());
        QVERIFY(handle);
        int forward = 0, withTimings = 0;
        // Each pass makes a single read, so the limit of 20000 counts reads. Echoes are left out
        // by errorFlag: the five frames must come from the emulator's own traffic.
        for (int i = 0; i < 20000 && forward < 5; ++i) {
            const Event e = ReadEvent(handle, QuenorTelegram::BusData, 1);
            if (e.result == 1 && e.subKind == QuenorTelegram::ForwardFrameReceived && !e.record.report.errorFlag) {
                ++forward;
                // The comparison adds 1 or 0, so the total reaches 5 only if all five frames
                // carried timings.
                withTimings += e.record.report.timingCount > 0;
            }
        }
        QCOMPARE(forward, 5);
        QCOMPARE(withTimings, 5);

        // Frames queued before the failure are still delivered first, so the loop reads past them
        // to the state event.
        QVERIFY(Control(QStringLiteral("systemfailure")));
        Event state;
        do
            state = ReadEvent(handle, QuenorTelegram::BusData);
        while (state.result == 1 && state.subKind != QuenorTelegram::BusState);
        QCOMPARE(int(state.record.report.frameFlags), 0x88);
        // a send while the bus is down is refused
        QuenorTelegram query;
        query.direction = 1;
        query.request.frame[0] = 0xFF;
        query.request.bitCount = 16;
        QVERIFY(HidWriteReport(handle, &query, QuenorTelegram::Send, 0) > 0);
        // Result code 1 is the refusal, against 0 for an accepted send. The bus is brought up
        // again right after, because later slots need a working line.
        QCOMPARE(int(ReadEvent(handle, QuenorTelegram::Send).record.report.resultCode), 1);
        QVERIFY(Control(QStringLiteral("busup")));
        do
            state = ReadEvent(handle, QuenorTelegram::BusData);
        while (state.result == 1 && state.subKind != QuenorTelegram::BusState);
        QCOMPARE(int(state.record.report.frameFlags), 0x40);
        HidCloseInterface(handle);
    }

    void unplugEndsTheReaderAndReplugBringsItBack()
    {
        const QString serial = Serial(2);
        PebraInterface* handle = HidOpenInterface(serial.toStdWString().c_str());
        QVERIFY(handle);
        QVERIFY(Control(QStringLiteral("unplug ") + serial));
        // Telegrams received before the unplugging may still come out as 1 and quiet reads as 0; a
        // negative result alone tells that the interface is gone. The handle still has to be
        // closed afterwards.
        int result = 0;
        for (int i = 0; i < 5000 && result >= 0; ++i)
            result = HidReadTelegram(handle, nullptr, nullptr, nullptr);
        QVERIFY(result < 0);
        QVERIFY(HidWriteReport(handle, nullptr, QuenorTelegram::Information, 0) < 0);
        HidCloseInterface(handle);
        QVERIFY(!IsPresent(serial));
        QVERIFY(!HidOpenInterface(serial.toStdWString().c_str()));
        QVERIFY(!Control(QStringLiteral("unplug NOSUCH")));

        QVERIFY(Control(QStringLiteral("replug ") + serial));
        QVERIFY(IsPresent(serial));
        handle = HidOpenInterface(serial.toStdWString().c_str());
        QVERIFY(handle);
        // Interface 2 holds the second key, so a completed handshake leaves the link key. If the
        // answer missed the open's own wait, the handle still has the device key and the handshake
        // is repeated.
        if (HidGetSessionKey(handle) != Secrets::Current().LinkKey())
            Handshake(handle); // the open's handshake came too late
        QCOMPARE(HidGetSessionKey(handle), Secrets::Current().LinkKey());
        HidCloseInterface(handle);
    }

    // The server's reader waits long in its read of a silent interface (a minute here). Its stop ends the
    // read at once, whether it waits already or has yet to start, and so does the interface's unplugging;
    // the bounds of ten seconds are generous and far below the wait.
    void aLongReadEndsByItsStopAndByAnUnplug()
    {
        const QString serial = Serial(2);
        PebraInterface* handle = HidOpenInterface(serial.toStdWString().c_str());
        QVERIFY(handle);
        QVERIFY(HidCanCancelRead(handle));
        // Generated traffic would end a long read by delivering a frame. The loop below then
        // empties the queue until 100 ms pass without a telegram, so that the next read really
        // waits.
        QVERIFY(Control(QStringLiteral("mute ") + serial + QStringLiteral(" on")));
        // What came before the mute.
        while (HidReadTelegram(handle, nullptr, nullptr, nullptr, nullptr, 100) > 0) {
        }
        auto longRead = [handle] { return HidReadTelegram(handle, nullptr, nullptr, nullptr, nullptr, 60000); };

        // The explicit launch policy matters: a deferred task would not start until get(), and
        // wait_for would report it as deferred instead of ready.
        std::future<int> stopped = std::async(std::launch::async, longRead);
        // May run before the new thread has entered its read, so a cancel has to hold for a read
        // that starts just after it.
        HidCancelRead(handle);
        QCOMPARE(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        // A cancelled read returns 0 like one that found nothing, which keeps a wanted stop apart
        // from the negative result of a lost interface.
        QCOMPARE(stopped.get(), 0);

        // The same handle has to wait again after a cancel. Were the earlier request still in
        // force, this read would return 0 and the check for a negative result would fail.
        std::future<int> unplugged = std::async(std::launch::async, longRead);
        QVERIFY(Control(QStringLiteral("unplug ") + serial));
        QCOMPARE(unplugged.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        QVERIFY(unplugged.get() < 0);
        HidCloseInterface(handle);
        QVERIFY(Control(QStringLiteral("replug ") + serial));
        QVERIFY(Control(QStringLiteral("mute ") + serial + QStringLiteral(" off")));
    }

    void bootloaderTakesFirmwareAndRestarts()
    {
        const QString serial = Serial(5);
        PebraInterface* handle = HidOpenBySerial(serial.toStdWString().c_str());
        QVERIFY(handle);
        const Secrets& secrets = Secrets::Current();
        // Sends a bootloader command, its code in byte 0 and up to 32 data bytes after it, and
        // returns the first two reply bytes, low byte first: 0x34 0x12 gives 0x1234. It returns -1
        // if the write fails and -2 if no reply comes within 2000 reads. The block is reused for
        // the reply, so the request is gone afterwards.
        const auto command = [&](quint8 code, const QByteArray& data = QByteArray()) {
            UsbReport::Block block{};
            block[0] = code;
            std::memcpy(&block[1], data.constData(), size_t(qMin(data.size(), 32)));
            if (HidWriteBlock(handle, block, secrets.DeviceKey()) != UsbReport::ReportSize)
                return -1;
            for (int i = 0; i < 2000; ++i)
                if (HidReadBlock(handle, block, secrets.DeviceKey(), 1) == 1)
                    return int(block[0] | block[1] << 8);
            return -2;
        };
        // A made-up image of 64 bytes whose filler is of no importance. Bytes 0 and 1 return as
        // 0x1234 in reply to command 3, and the 4 in byte 3 shows up as the minor version after
        // the restart, unlike the 2 reported by the other interfaces.
        QByteArray firmware(64, char(0x11));
        firmware[0] = char(0x34);
        firmware[1] = char(0x12);
        firmware[2] = 1;
        firmware[3] = 4;
        firmware[4] = 2;
        // The order counts: 6 comes before the data, two commands 7 carry 32 bytes each, and 8
        // closes the transfer before 3 asks for the result.
        QCOMPARE(command(6) & 0xFF, 0xFF);
        QCOMPARE(command(7, firmware.left(32)) & 0xFF, 0xFF);
        QCOMPARE(command(7, firmware.mid(32)) & 0xFF, 0xFF);
        QCOMPARE(command(8) & 0xFF, 0xFF);
        QCOMPARE(command(3), 0x1234);
        // Written directly instead of through the lambda, which would wait for a reply: after this
        // command the interface restarts and the handle is given up.
        UsbReport::Block leave{};
        leave[0] = 2;
        QCOMPARE(HidWriteBlock(handle, leave, secrets.DeviceKey()), UsbReport::ReportSize);
        HidCloseDevice(handle);
        bool back = false;
        // Polls for up to five seconds under the default product string, so it waits for normal
        // mode and not merely for the serial to reappear.
        for (int i = 0; i < 100 && !back; ++i) {
            QTest::qWait(50);
            back = IsPresent(serial);
        }
        QVERIFY(back);
        handle = HidOpenInterface(serial.toStdWString().c_str());
        QVERIFY(handle);
        QVERIFY(HidWriteReport(handle, nullptr, QuenorTelegram::Information, 0) > 0);
        const FirmwareInfo info = ReadEvent(handle, QuenorTelegram::Information).record.report.firmwareInfo;
        QCOMPARE(int(info.versionMinor), 4); // the version of the loaded file
        HidCloseInterface(handle);
    }

    // The control request 2 switches a normal interface into its bootloader mode only right after a 1:
    // it goes away from USB and comes back as "Pebra Bootloadermode" with the same serial.
    void controlRequestsSwitchIntoBootloaderMode()
    {
        const QString serial = Serial(3);
        PebraInterface* handle = HidOpenInterface(serial.toStdWString().c_str());
        QVERIFY(handle);
        // A 2 without a 1 before it must change nothing. The information request after it proves
        // that, since its answer still arrives on the same handle.
        QVERIFY(HidWriteReport(handle, nullptr, QuenorTelegram::Information, 2) > 0);
        QVERIFY(HidWriteReport(handle, nullptr, QuenorTelegram::Information, 0) > 0);
        QCOMPARE(ReadEvent(handle, QuenorTelegram::Information).result, 1); // still in normal work

        QVERIFY(HidWriteReport(handle, nullptr, QuenorTelegram::Information, 1) > 0);
        QVERIFY(HidWriteReport(handle, nullptr, QuenorTelegram::Information, 2) > 0);
        int result = 0;
        for (int i = 0; i < 5000 && result >= 0; ++i)
            result = HidReadTelegram(handle, nullptr, nullptr, nullptr);
        QVERIFY(result < 0);
        HidCloseInterface(handle);
        bool switched = false;
        for (int i = 0; i < 100 && !switched; ++i) {
            QTest::qWait(20);
            switched = IsPresent(serial, PebraBootloaderProductString);
        }
        QVERIFY(switched);
        QVERIFY(!IsPresent(serial));
        // Puts interface 3 back into normal mode, as the process goes on serving the next slot.
        QVERIFY(Control(QStringLiteral("normal ") + serial));
    }

    void badSocketInputDoesNotHurtTheEmulator()
    {
        using namespace HidEmulatorProtocol;
        // Gives every input a connection of its own, so one the emulator drops cannot hide the
        // next. The wait for the disconnect is not checked: it gives the emulator up to half a
        // second to react, whether or not it closes.
        const auto sendRaw = [this](const QByteArray& bytes) {
            QLocalSocket socket;
            socket.connectToServer(socketPath);
            QVERIFY(socket.waitForConnected(2000));
            socket.write(bytes);
            socket.waitForBytesWritten(2000);
            socket.waitForDisconnected(500);
        };
        sendRaw(QByteArray("\xFF\xFF\xFF\x7F", 4));                      // a length far beyond the limit
        // The first four bytes are the length, low byte first: 5, matching the five bytes after
        // it, so the message is complete and it is its content that must be turned down.
        sendRaw(QByteArray::fromHex("05000000090178797a"));               // another version
        sendRaw(Frame(Open, QByteArray("\x01", 1)));                     // an open request cut short
        // The string's length field ff 00 says 255, but only the three bytes of abc follow.
        sendRaw(Frame(HidEmulatorProtocol::Control, QByteArray::fromHex("ff00616263"))); // a string longer than its message
        sendRaw(Frame(42, QByteArray(100, 'x')));                        // an unknown request
        // on a device connection: reports of every wrong size
        QLocalSocket device;
        // Opens interface 1 properly first, so that the reports after it reach the device handling
        // and not the check of requests. All of them go over this one connection.
        device.connectToServer(socketPath);
        QVERIFY(device.waitForConnected(2000));
        QByteArray open;
        AppendU16(open, PebraVendorId);
        AppendU16(open, PebraProductId);
        AppendString(open, Serial(1));
        device.write(Frame(Open, open));
        device.write(Frame(OutputReport, QByteArray()));
        device.write(Frame(OutputReport, QByteArray(3, 0)));
        device.write(Frame(OutputReport, QByteArray(65, 1)));  // report id 1
        device.write(Frame(OutputReport, QByteArray(65, 0)));  // garbage under the key
        device.write(Frame(InputReport, QByteArray(64, 0)));   // the wrong direction
        device.waitForBytesWritten(2000);
        HidEmulatorBackend backend(socketPath);
        QString stats;
        // Polled because the emulator handles the input in its own time. It becomes true once the
        // stats command succeeds and its count of bad input is no longer 0.
        const auto counted = [&]() { return backend.Control(QStringLiteral("stats"), &stats) && !stats.contains(QLatin1String("bad=0")); };
        QTRY_VERIFY2_WITH_TIMEOUT(counted(), qPrintable(stats), 10000);
        device.abort();
        QVERIFY(IsPresent(Serial(1)));
        // A fresh open of the interface that got the bad reports shows that it can still be used,
        // beyond merely being listed.
        PebraInterface* handle = HidOpenInterface(Serial(1).toStdWString().c_str());
        QVERIFY(handle);
        HidCloseInterface(handle);
    }
};

// Runs under a QCoreApplication, so no display is needed while the process, the sockets and the
// timed waits still have their event loop.
QTEST_GUILESS_MAIN(TestEmulatorSession)
#include "tst_emulatorsession.moc"
