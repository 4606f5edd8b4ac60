/*
 * Checks which firmware file is picked, when it is refused, how a transfer runs and what is
 * reported when it fails. A typical test writes a file into a temporary folder, lets Make build a
 * Bootloader that reads its header, and runs Update, which gathers the emitted signals into an
 * Outcome while Host records what was asked of the provider. Tests that involve an interface also
 * compare the emulator's own log or list. The emulator and the server live for the whole run and
 * the mode of an interface carries over from test to test, so the order of the tests matters.
 */
#include "../server/LinkTestClient.h"
#include "FirmwareTestHelpers.h"
#include "tests/StopProcess.h"

#include "bus/FirmwareFile.h"
#include "bus/IPebraBootloaderHost.h"
#include "bus/PebraBootloader.h"
#include "bus/QueryThread.h"
#include "bus/link/HidEmulatorBackend.h"
#include "platform/RegistryStore.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// The two serials the emulator is started with. The names give the mode at the start only: Boot
// runs in normal mode after a completed update, and Normal passes through bootloader mode in
// updatesTheOpenInterface.
const QString Normal = QStringLiteral("PB000001");
const QString Boot = QStringLiteral("PB000002");
const QString UpdateError = QStringLiteral("An error occurred while updating the firmware.");

// A firmware file: check word, version, then bytes that show where they came from.
QByteArray Firmware(int size, quint16 checkWord = 0x1234, quint8 major = 1, quint8 minor = 4, quint8 build = 2)
{
    QByteArray bytes(size, 0);
    // The cast keeps the low 8 bits, so the pattern repeats after 256 bytes and neighbouring
    // blocks of 32 bytes differ. The header rows depend on it: byte 10 is 73 (0x49), byte 11 is 80
    // (0x50) and byte 17 is 122, whose bit 0 is clear.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + 3);
    // The check word is stored low byte first: 0x1234 becomes 0x34, 0x12.
    const quint8 head[] = {quint8(checkWord), quint8(checkWord >> 8), major, minor, build};
    // Bounded by the size as well, because a test asks for a file of 4 bytes, which ends before
    // the build number.
    for (int i = 0; i < 5 && i < size; ++i)
        bytes[i] = char(head[i]);
    return bytes;
}

// Returns false when the file cannot be opened or takes fewer bytes than given. An existing file
// is truncated, which lets a test replace the content after the header has been read. Missing
// folders are not created.
bool WriteFile(const QString& path, const QByteArray& bytes, const QDateTime& modified = QDateTime())
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    if (modified.isValid())
        file.setFileTime(modified, QFileDevice::FileModificationTime);
    return true;
}

// Plays the provider: it answers the bootloader's calls as the test has set it up and notes them
// for the checks afterwards. With the defaults, requests and reconnects succeed at once.
class Host : public IPebraBootloaderHost
{
public:
    QString BootloaderPortSerial() const override { return port; }
    void SelectBootloaderPort(const QString& serial) override
    {
        // Once false this stays false, so a single call from another thread is still visible at
        // the end of the update.
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
        port = serial;
        ++selections;
    }
    void UpdateControlsAfterFirmwareUpdate() override { ++updates; }
    bool SendBootloaderControlRequest(int code) override
    {
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
        // Noted before the answer is decided, so a refused request appears in the steps too.
        steps << QStringLiteral("request %1").arg(code);
        // The request chosen to fail never reaches onRequest. Without an onRequest the others
        // count as sent although nothing is passed on.
        return code != failRequest && (!onRequest || onRequest(code));
    }
    bool ReconnectAfterFirmwareUpdate() override
    {
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
        steps << QStringLiteral("reconnect");
        // Counts down and succeeds once below zero: with 2 the results are false (1), false (0),
        // true (-1), so the third call connects. With 0 the first call does.
        return --reconnectsToFail < 0;
    }

    QString port = Normal;
    bool onGuiThread = true;
    int selections = 0;
    int updates = 0;
    // the update of the open interface: what was asked of the provider, in order
    QStringList steps;
    std::function<bool(int code)> onRequest;
    // The code of the request to refuse; 0 refuses none, as the codes used here are 1 and 2.
    int failRequest = 0;
    int reconnectsToFail = 0;
};

// Replaces the dialogs and the folders of PebraBootloader, so that an update runs without a user
// and only finds files the test has written. The texts are kept, so a test can also check that no
// question was asked.
class Bootloader : public PebraBootloader
{
public:
    Bootloader(Host* host, const QString& data, const QString& program)
        : PebraBootloader(host), data(data), program(program)
    {
    }

    QStringList informed;
    QStringList asked;
    bool answer = true;

protected:
    void InformNoFirmware(const QString& text) override { informed << text; }
    bool ConfirmLoad(const QString& text) override
    {
        asked << text;
        return answer;
    }
    QString DataFolder() const override { return data; }
    QString ProgramFolder() const override { return program; }

private:
    QString data;
    QString program;
};

// What one update showed: the progress values and the critical messages, received on the GUI thread
// as the provider receives them.
struct Outcome {
    QList<int> progress;
    QStringList messages;
};

// Without a reader the interfaces that wait in bootloader mode are updated; with one, the host's open
// interface. Its close request is noted in the host's steps, queued as the provider receives it.
Outcome Update(Bootloader& bootloader, Host* openInterfaceHost = nullptr)
{
    Outcome outcome;
    // Lives in the calling thread, so queued signals run their lambdas there and the outcome needs
    // no lock. Its destruction at the end of the function drops the connections, which refer to
    // the local outcome.
    QObject receiver;
    QObject::connect(&bootloader, &PebraBootloader::progressChanged, &receiver,
                     [&outcome](int value) { outcome.progress << value; }, Qt::QueuedConnection);
    QObject::connect(&bootloader, &PebraBootloader::criticalMessage, &receiver,
                     [&outcome](const QString& text) { outcome.messages << text; }, Qt::QueuedConnection);
    if (openInterfaceHost) {
        QObject::connect(&bootloader, &PebraBootloader::mustClosePort, &receiver,
                         [openInterfaceHost] { openInterfaceHost->steps << QStringLiteral("close"); },
                         Qt::QueuedConnection);
        // Both pointers select the update of the open interface. The reader is never started here
        // and the handle is only a number; the requests that matter go through the host.
        int handle = 1;
        QueryThread reader(handle, nullptr, nullptr);
        bootloader.UpdateFirmware(&handle, &reader);
    } else {
        bootloader.UpdateFirmware(nullptr, nullptr);
    }
    // Delivers signals that are still queued when UpdateFirmware returns; without this the last
    // progress values or a message could be missing from the outcome.
    QCoreApplication::processEvents();
    return outcome;
}

} // namespace

// The firmware update against the real pebra-emulator, with QuenorServer finding the interface again
// afterwards; each runs as a process of its own.
class TestFirmwareUpdate : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QString socketPath;
    EmulatorControl Control;
    QString dataFolder;
    QString programFolder;
    QProcess emulator;
    QProcess server;

    // "key=value" of the emulator's bootloader log of the interface.
    QString Log(const QString& key) { return Control.BootLog(Boot, key); }

    bool OpenConnections(int count)
    {
        // The blank after the number belongs to the comparison: without it, waiting for 1 would
        // also accept "open=10".
        return LinkTestClient::WaitFor(
            [&] { return Control(QStringLiteral("stats")).startsWith(QStringLiteral("open=%1 ").arg(count)); }, 5000);
    }

    bool InMode(const QString& serial, const QString& mode)
    {
        // A mode change is not immediate, since the interface restarts, so the emulator's entry
        // for the serial is asked for until it shows the mode or 5 seconds have passed.
        return LinkTestClient::WaitFor(
            [&] { return Control.Listed(serial).startsWith(serial + QStringLiteral(" plugged ") + mode); }, 5000);
    }

    // The firmware file must be written before this is called, because the path and version the
    // tests look at come from the read done here. That read cannot move into the base constructor:
    // virtual calls made there do not reach the folders overridden in Bootloader.
    std::unique_ptr<Bootloader> Make(Host& host)
    {
        auto bootloader = std::make_unique<Bootloader>(&host, dataFolder, programFolder);
        bootloader->ReadFirmwareFileVersion();
        return bootloader;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        socketPath = folder.filePath(QStringLiteral("pebra.sock"));
        Control.socket = socketPath;
        dataFolder = folder.filePath(QStringLiteral("data"));
        programFolder = folder.filePath(QStringLiteral("program"));
        // The subfolder is made here because WriteFile does not create folders and init only
        // removes files.
        QVERIFY(QDir().mkpath(dataFolder) && QDir().mkpath(programFolder + QStringLiteral("/pebra")));
        // Must be set before HidAccess is used and before the server starts, since the server
        // inherits this environment. The comparison of the name stops the run if the emulator is
        // not the one being talked to.
        qputenv(HidAccess::EmulatorSocketVariable, QFile::encodeName(socketPath));
        QCOMPARE(HidAccess::Instance().Name(), QStringLiteral("emulator"));

        // Fast timing: only the logic matters here, so frames reach the programs at once.
        QVERIFY(StartEmulator(emulator, Binary(QStringLiteral("emulators/pebra/pebra-emulator")),
                              {QStringLiteral("--socket"), socketPath, QStringLiteral("--serials"),
                               Normal + QLatin1Char(',') + Boot, QStringLiteral("--bootloader"), Boot,
                               QStringLiteral("--firmware"), QStringLiteral("1.3.9"),
                               QStringLiteral("--timing"), QStringLiteral("fast"), QStringLiteral("--rate"),
                               QStringLiteral("0")}));

        const RegistryStore store = ServerKey();
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(Binary(QStringLiteral("server/QuenorServer")), QStringList());
        QVERIFY(server.waitForStarted(5000));
        // A started process does not have its port yet. The value in the registry store appears
        // later, and updatesToTheEnd reads it from there to connect.
        QVERIFY(LinkTestClient::WaitFor([&] { return bool(store.ReadDword(QStringLiteral("Port"))); }, 15000));
    }

    void cleanupTestCase()
    {
        StopProcess(server);
        StopEmulator(emulator);
    }

    // Qt Test calls this before each test function and each data row, so files of one test cannot
    // be picked up by the next. It does not reset the interfaces.
    void init()
    {
        for (const QString& file : QDir(dataFolder).entryList(QDir::Files))
            QFile::remove(QDir(dataFolder).filePath(file));
        QFile::remove(programFolder + QStringLiteral("/pebra/Pebra.bin"));
    }

    void readsTheHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("year");
        QByteArray dated = Firmware(300);
        // The year is read low byte first: 0xE8 and 0x07 give 0x07E8, which is 2024.
        dated[10] = char(0xE8); // 2024
        dated[11] = char(0x07);
        // Bit 0 of byte 17 is what the expected flags value of 2 comes from; the pattern alone
        // leaves it clear.
        dated[17] = 0x01;
        QTest::newRow("1.4.2 with flag bit 0") << dated << QStringLiteral("1.4.2") << 2 << 2024;
        // The year is the untouched pattern of bytes 10 and 11, 0x49 and 0x50, read as 0x5049.
        QTest::newRow("flag bit 0 clear") << Firmware(300, 0, 3, 0, 1) << QStringLiteral("3.0.1") << 0 << 0x5049;
        // Only the check word, major 1 and minor 4 are present. The build is therefore 255, the
        // year 0xFFFF, and the flag bit reads as set.
        QTest::newRow("short: the rest reads as 0xFF") << Firmware(4) << QStringLiteral("1.4.255") << 2 << 0xFFFF;
    }

    void readsTheHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, version);
        QFETCH(int, flags);
        QFETCH(int, year);
        const FirmwareInfo info = FirmwareFile::ReadHeader(bytes);
        QCOMPARE(QStringLiteral("%1.%2.%3").arg(info.versionMajor).arg(info.versionMinor).arg(info.versionBuild), version);
        QCOMPARE(int(info.flags), flags);
        QCOMPARE(int(info.buildYear), year);
        // The id stays zero for all rows, even the short one, where missing bytes read as 0xFF.
        QCOMPARE(info.idHigh | info.idLow, 0u);
    }

    void choosesTheNewestFile()
    {
        Host host;
        const QDateTime now = QDateTime::currentDateTime();
        // Three ways to choose wrongly are covered: zzz.bin comes last by name but is the oldest,
        // and new.txt is the newest and has the highest version but not the extension. The time of
        // change has to decide for aaa.bin.
        QVERIFY(WriteFile(dataFolder + QStringLiteral("/zzz.bin"), Firmware(300, 0, 2, 0, 0), now.addSecs(-3600)));
        QVERIFY(WriteFile(dataFolder + QStringLiteral("/aaa.bin"), Firmware(300, 0, 2, 1, 0), now.addSecs(-60)));
        QVERIFY(WriteFile(dataFolder + QStringLiteral("/new.txt"), Firmware(300, 0, 9, 9, 9), now));
        QCOMPARE(Make(host)->FirmwareFilePath(), dataFolder + QStringLiteral("/aaa.bin"));
        QCOMPARE(int(Make(host)->FirmwareVersion().versionMinor), 1);

        // Empties the data folder, so that the file in the program folder is the only one left to
        // find.
        init();
        QVERIFY(WriteFile(programFolder + QStringLiteral("/pebra/Pebra.bin"), Firmware(300, 0, 5, 0, 0)));
        QCOMPARE(int(Make(host)->FirmwareVersion().versionMajor), 5);
    }

    void withoutAFileNothingIsLoaded()
    {
        Host host;
        auto bootloader = Make(host);
        QVERIFY(!bootloader->FirmwareVersion().IsValid());
        const Outcome outcome = Update(*bootloader);
        QCOMPARE(bootloader->informed,
                 QStringList{QStringLiteral("Could not find firmware files in the following directory:\n") + dataFolder});
        QVERIFY(bootloader->asked.isEmpty() && outcome.progress.isEmpty() && outcome.messages.isEmpty());
    }

    // A file that is found with a good header, but is not one to load when the update starts: the
    // message names it and the interface is not even opened.
    void checksTheFileBeforeWriting_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("problem");
        // The first 5 bytes are valid here, so the size alone must lead to the refusal. In the
        // next row it is the other way round: the size is fine and the version is 0.0.0.
        QTest::newRow("shorter than the header") << Firmware(200) << QStringLiteral("The file is shorter than its header of 256 bytes.");
        QTest::newRow("no version") << Firmware(1000, 0x1234, 0, 0, 0) << QStringLiteral("The file's header carries no firmware version.");
        // One byte over the limit, 1048577, so the check is tested right at its edge.
        QTest::newRow("too large") << Firmware(int(FirmwareFile::MaximumSize) + 1)
                                   << QStringLiteral("The file is larger than 1048576 bytes.");
    }

    void checksTheFileBeforeWriting()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, problem);
        const QString path = dataFolder + QStringLiteral("/Pebra-1.4.2.bin");
        // A good file comes first, because the version must be valid when Make reads it. The bad
        // content then replaces it under the same path, which shows that the update reads the file
        // again instead of relying on the earlier check.
        QVERIFY(WriteFile(path, Firmware(1000)));
        Host host;
        auto bootloader = Make(host);
        QVERIFY(bootloader->FirmwareVersion().IsValid());
        QVERIFY(WriteFile(path, content));
        const QString before = Control(QStringLiteral("bootlog ") + Boot);
        const Outcome outcome = Update(*bootloader);
        QCOMPARE(outcome.messages, QStringList{QStringLiteral("The firmware file %1 cannot be used: %2").arg(path, problem)});
        QVERIFY(bootloader->asked.isEmpty());
        QVERIFY(outcome.progress.isEmpty());
        QCOMPARE(Control(QStringLiteral("bootlog ") + Boot), before);
    }

    // 1000 bytes are 32 blocks, the last with 8 file bytes and 24 bytes 0xFF. The interface restarts in
    // normal mode with the file's version, and the server serves it again.
    void updatesToTheEnd()
    {
        // Nothing here switches Boot to bootloader mode: it relies on the emulator's start option
        // and on the earlier tests leaving the interface alone.
        const QString path = dataFolder + QStringLiteral("/Pebra.bin");
        const QByteArray file = Firmware(1000);
        QVERIFY(WriteFile(path, file));
        Host host;
        auto bootloader = Make(host);
        const Outcome outcome = Update(*bootloader);

        QCOMPARE(outcome.messages, QStringList());
        QCOMPARE(bootloader->asked,
                 QStringList{QStringLiteral("Do you really want to load the file %1 into the interface? This could damage "
                                            "the device.")
                                 .arg(path)});
        QCOMPARE(Log(QStringLiteral("hello")), QStringLiteral("1"));
        QCOMPARE(Log(QStringLiteral("blocks")), QStringLiteral("32"));
        QCOMPARE(Log(QStringLiteral("end")), QStringLiteral("1"));
        QCOMPARE(Log(QStringLiteral("check")), QStringLiteral("1"));
        QCOMPARE(Log(QStringLiteral("leave")), QStringLiteral("1"));
        // 31 full blocks cover 992 bytes, so the last block holds bytes 992 to 999 and is filled
        // up to 32 with 0xFF.
        QCOMPARE(Log(QStringLiteral("last")),
                 QString::fromLatin1((file.right(8) + QByteArray(24, char(0xFF))).toHex()));
        for (int value : {10, 20, 30, 80, 94, 95})
            QVERIFY2(outcome.progress.contains(value), qPrintable(QString::number(value)));
        // Repeated values are allowed, but the progress must never go back.
        QVERIFY(std::is_sorted(outcome.progress.begin(), outcome.progress.end()));
        QCOMPARE(outcome.progress.last(), 95);
        // the port handed back on the GUI thread, once the worker was done
        QCOMPARE(host.port, Boot);
        QVERIFY(host.onGuiThread);
        QCOMPARE(host.updates, 1);

        QVERIFY(InMode(Boot, QStringLiteral("normal")));
        QVERIFY(Control(QStringLiteral("list")).contains(Boot + QStringLiteral(" plugged normal key=first firmware=1.4.2")));
        const RegistryStore store = ServerKey();
        LinkTestClient client;
        QVERIFY(client.ConnectPastWelcome(quint16(store.ReadDword(QStringLiteral("Port")).value_or(0))));
        bool listed = false;
        // The server needs time to find the restarted interface, so the list is requested again,
        // up to 50 times with a pause of 100 ms. Within one round, messages are read up to the end
        // mark even after a match, so none of them is left over for the next request.
        for (int i = 0; i < 50 && !listed; ++i) {
            client.Send(QByteArray::fromHex("0500"));
            QByteArray message;
            while (client.Next(message, 2000) && quint8(message[0]) != MsgEnumerationEnd)
                listed = listed || (quint8(message[0]) == MsgDeviceEntry && message.endsWith(Boot.toLatin1()));
            if (!listed)
                QTest::qWait(100);
        }
        QVERIFY(listed);
        client.Disconnect();
    }

    // The provider's open interface: switched with the control requests 1 and 2 on the GUI thread, let go
    // of, loaded (not the other interface that waits in bootloader mode), and connected again, which is
    // retried while the interface restarts. The server's part, passing the requests on, is played here.
    void updatesTheOpenInterface()
    {
        QVERIFY(InMode(Normal, QStringLiteral("normal")));
        // The earlier update left Boot in normal mode. It is put back to bootloader mode as a
        // decoy that the update must not take.
        QVERIFY(!Control(QStringLiteral("bootloader ") + Boot).startsWith(QStringLiteral("failed")));
        const QString path = dataFolder + QStringLiteral("/Pebra.bin");
        // Version 1.5.0 differs from the 1.3.9 of the start and the 1.4.2 loaded before, so the
        // list can only show it if this file was loaded.
        QVERIFY(WriteFile(path, Firmware(1000, 0x1234, 1, 5, 0)));
        Host host;
        host.reconnectsToFail = 2;
        PebraInterface* open = HidOpenInterface(Normal.toStdWString().c_str());
        QVERIFY(open);
        // Writes the requests to the emulated interface for real, so it does change its mode. The
        // lambda uses the handle, which therefore stays open until Update has returned.
        host.onRequest = [open](int code) { return HidWriteReport(open, nullptr, 3, quint8(code)) > 0; };
        const QString bootBefore = Control(QStringLiteral("bootlog ") + Boot);
        auto bootloader = Make(host);
        const Outcome outcome = Update(*bootloader, &host);
        // Closed before the checks, because a failing QCOMPARE leaves the function at once and
        // would keep the interface open for the tests that follow.
        HidCloseInterface(open);

        QCOMPARE(outcome.messages, QStringList());
        QCOMPARE(host.steps.mid(0, 3), QStringList({"request 1", "request 2", "close"}));
        // Two failures and the success that ends the retries.
        QCOMPARE(host.steps.mid(3), QStringList({"reconnect", "reconnect", "reconnect"}));
        QVERIFY(host.onGuiThread);
        QCOMPARE(host.port, Normal); // the open interface keeps its port
        QCOMPARE(host.selections, 0);
        QCOMPARE(host.updates, 1);
        QCOMPARE(outcome.progress.last(), 95);
        QVERIFY(InMode(Normal, QStringLiteral("normal")));
        QVERIFY(Control(QStringLiteral("list")).contains(Normal + QStringLiteral(" plugged normal key=first firmware=1.5.0")));
        QCOMPARE(Control(QStringLiteral("bootlog ") + Boot), bootBefore);
    }

    // What goes wrong around the transfer of the open interface is said: a switch that cannot be asked
    // for leaves the interface alone; an interface that does not come back is reported after the retries.
    void updatingTheOpenInterfaceFails()
    {
        QVERIFY(WriteFile(dataFolder + QStringLiteral("/Pebra.bin"), Firmware(1000)));
        const QString before = Control(QStringLiteral("bootlog ") + Normal);
        Host refused;
        refused.failRequest = 2;
        auto bootloader = Make(refused);
        Outcome outcome = Update(*bootloader, &refused);
        QCOMPARE(outcome.messages,
                 QStringList{QStringLiteral("The interface %1 could not be switched to its bootloader mode; nothing "
                                            "was loaded.")
                                 .arg(Normal)});
        // Neither "close" nor "reconnect" follows: after the refusal the port is not let go of, so
        // there is nothing to connect again.
        QCOMPARE(refused.steps, QStringList({"request 1", "request 2"}));
        QVERIFY(outcome.progress.isEmpty());
        QCOMPARE(refused.updates, 1);
        QCOMPARE(Control(QStringLiteral("bootlog ") + Normal), before);

        // the requests are "written", but the interface stays in normal mode and never comes back to the
        // provider: both are told
        Host gone;
        // More failures than the update has retries, so it has to give up by itself.
        gone.reconnectsToFail = 1000;
        bootloader = Make(gone);
        outcome = Update(*bootloader, &gone);
        // The order is checked as well: the failed connection to the bootloader comes first, the
        // missing interface second. The failure of the first does not keep the reconnect from
        // being tried.
        QCOMPARE(outcome.messages.size(), 2);
        QCOMPARE(outcome.messages.at(0), QStringLiteral("Could not connect to bootloader."));
        QVERIFY2(outcome.messages.at(1).startsWith(QStringLiteral("Could not connect\n\nThe interface %1 did not come "
                                                                  "back after the firmware update.")
                                                       .arg(Normal)),
                 qPrintable(outcome.messages.at(1)));
        QVERIFY(gone.steps.count(QStringLiteral("reconnect")) > 1);
        QCOMPARE(gone.updates, 1);
    }

    // The placeholders are %1 for the serial and %2 for the file path. The blocks column counts
    // the block that failed too: refusing block 3 gives 2 taken and 3 logged, unplugging at block
    // 5 gives 4 taken and 5 logged.
    void failures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("undo");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("blocks");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("leave");
        QTest::newRow("refused block") << QStringLiteral("refuse %1 3") << QStringLiteral("refuse %1 off")
                                       << QStringLiteral("The interface %1 took 2 of the 32 blocks of %2.")
                                       << QStringLiteral("3") << QStringLiteral("0") << QStringLiteral("1");
        // The transfer itself succeeds, with all 32 blocks and the end logged; only the comparison
        // of the check words afterwards fails.
        QTest::newRow("wrong check word") << QStringLiteral("badcheck %1 on") << QStringLiteral("badcheck %1 off")
                                          << QStringLiteral("The interface %1 took %2, but reports the check word "
                                                            "0x126E instead of 0x1234.")
                                          << QStringLiteral("32") << QStringLiteral("1") << QStringLiteral("1");
        QTest::newRow("silence") << QStringLiteral("silent %1 on") << QStringLiteral("silent %1 off")
                                 << QStringLiteral("The interface %1 did not start the transfer of %2.")
                                 << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("1");
        QTest::newRow("unplugged") << QStringLiteral("unplug %1 5") << QStringLiteral("replug %1")
                                   << QStringLiteral("The interface %1 took 4 of the 32 blocks of %2.")
                                   << QStringLiteral("5") << QStringLiteral("0") << QStringLiteral("0");
    }

    // Every failure ends with the message, names the interface and the file, still tells the interface
    // to leave the bootloader mode, and leaves no connection to it open (a silent interface does not
    // drop it by itself).
    void failures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, undo);
        QFETCH(QString, detail);
        QFETCH(QString, blocks);
        QFETCH(QString, end);
        QFETCH(QString, leave);
        // Earlier tests and rows may have left Boot in either mode, so it is switched and waited
        // for before the fault is set. The exact counts below rest on the log starting anew for
        // each update.
        QVERIFY(!Control(QStringLiteral("bootloader ") + Boot).startsWith(QStringLiteral("failed")));
        QVERIFY(InMode(Boot, QStringLiteral("bootloader")));
        const QString path = dataFolder + QStringLiteral("/Pebra.bin");
        QVERIFY(WriteFile(path, Firmware(1000)));
        QVERIFY(!Control(fault.arg(Boot)).startsWith(QStringLiteral("failed")));
        Host host;
        auto bootloader = Make(host);
        const Outcome outcome = Update(*bootloader);
        // Undone before the first check: a failing QCOMPARE returns from the function, and the
        // fault would then stay on and spoil the following rows and tests.
        Control(undo.arg(Boot));

        QCOMPARE(outcome.messages.size(), 1);
        // The message has several lines: the general text comes first and the detail of this
        // failure last.
        const QStringList lines = outcome.messages.first().split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), UpdateError);
        QVERIFY2(lines.last().startsWith(detail.arg(Boot, path)), qPrintable(lines.last()));
        QCOMPARE(Log(QStringLiteral("blocks")), blocks);
        QCOMPARE(Log(QStringLiteral("end")), end);
        QCOMPARE(Log(QStringLiteral("leave")), leave); // an unplugged interface cannot be told
        QCOMPARE(outcome.progress.last(), 95);
        QVERIFY(OpenConnections(0));
    }

    // No interface in bootloader mode: ten tries on the provider's current port, which stays as it was.
    void noInterfaceInBootloaderMode()
    {
        // Boot is moved out of bootloader mode, so that neither of the two interfaces is waiting
        // for an update.
        QVERIFY(!Control(QStringLiteral("normal ") + Boot).startsWith(QStringLiteral("failed")));
        QVERIFY(InMode(Boot, QStringLiteral("normal")));
        QVERIFY(WriteFile(dataFolder + QStringLiteral("/Pebra.bin"), Firmware(1000)));
        Host host;
        auto bootloader = Make(host);
        const Outcome outcome = Update(*bootloader);
        QCOMPARE(outcome.messages, QStringList{QStringLiteral("Could not connect to bootloader.")});
        // The progress ends at 30, before the part that belongs to the transfer. Failures during a
        // transfer still go on to 95.
        QCOMPARE(outcome.progress.last(), 30);
        QVERIFY(outcome.progress.contains(29));
        QCOMPARE(host.port, Normal);
        QCOMPARE(host.selections, 0);
        QCOMPARE(host.updates, 1);
    }

    void theUserSaysNo()
    {
        QVERIFY(!Control(QStringLiteral("bootloader ") + Boot).startsWith(QStringLiteral("failed")));
        QVERIFY(WriteFile(dataFolder + QStringLiteral("/Pebra.bin"), Firmware(1000)));
        Host host;
        auto bootloader = Make(host);
        bootloader->answer = false;
        const QString before = Control(QStringLiteral("bootlog ") + Boot);
        const Outcome outcome = Update(*bootloader);
        // Shows that the update got as far as the question, so the empty outcome below comes from
        // the answer and not from a file that was not found.
        QCOMPARE(bootloader->asked.size(), 1);
        QVERIFY(outcome.progress.isEmpty() && outcome.messages.isEmpty());
        QCOMPARE(Control(QStringLiteral("bootlog ") + Boot), before);
        // Unlike a failed update, which counts one, a declined one does not make the provider
        // refresh its controls.
        QCOMPARE(host.updates, 0);
    }
};

// Creates the application object that qApp stands for in Host and runs the private slots in the
// order of their declaration, which the modes carried from test to test depend on.
QTEST_MAIN(TestFirmwareUpdate)

#include "tst_firmwareupdate.moc"
