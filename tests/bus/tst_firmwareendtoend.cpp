#include "../server/LinkTestClient.h"
#include "EndToEndHelpers.h"
#include "FirmwareTestHelpers.h"
#include "MachineStore.h"
#include "tests/AnalyzerIdentity.h"

#include "bus/ConnectButton.h"
#include "bus/PebraRemoteCommunication.h"
#include "bus/PebraRemoteProvider.h"
#include "bus/ProviderToolbar.h"
#include "bus/QuenorCommunication.h"
#include "bus/QuenorQtConnection.h"
#include "telegram/DaliCommandEntry.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

namespace {

const QString Old = QStringLiteral("PB000001");  // in normal work, firmware 1.3.9
const QString Lost = QStringLiteral("PB000002"); // waits in bootloader mode
const QString UpdateError = QStringLiteral("An error occurred while updating the firmware.");

// The provider kind of the program, with its message boxes answered. The program's kind does not update
// an interface in normal use; this one does, so that the updater's path for an open interface (switch
// through the server, port closed, connected again) runs end to end.
class UpdatingProvider : public PebraRemoteProvider
{
    Q_OBJECT

public:
    UpdatingProvider()
    {
        auto answering = std::make_unique<AnsweringBootloader>(this);
        bootloader = answering.get();
        UseBootloader(std::move(answering));
    }
    bool IsFirmwareUpdateSupported() const override { return true; }
    QAction* Info() const { return infoAction; }
    QAction* Recover() const { return recoverAction; }
    ConnectButton* Connector() const { return connectButton; }
    QComboBox* PortChooser() const { return portComboBox; }

    AnsweringBootloader* bootloader;
    QStringList critical;

protected:
    void ShowCriticalMessage(const QString& message) override { critical << message; }
};

} // namespace

// The firmware update started from the USB interface provider, through the real QuenorServer (started by
// the provider) and the real pebra-emulator, each a process of its own. The cases run in order.
class TestFirmwareEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QString socket;
    EmulatorControl Control;
    QString firmwarePath;
    QProcess emulator;
    QToolBar bar;
    std::unique_ptr<UpdatingProvider> provider;
    std::unique_ptr<ProviderToolbar> toolbar;
    Received received;

    bool InfoShows(const QString& text)
    {
        return WaitUntil([&] { return provider->Info()->text() == text; });
    }

    template <typename Condition>
    static bool WaitUntil(Condition condition)
    {
        return LinkTestClient::WaitFor(condition, 10000);
    }

    // Connects once the server lists the interface (again).
    bool ConnectTo(DaliComProviderBase& p, const QString& serial, const QString& file)
    {
        ChoosePort(p, serial, folder.filePath(file));
        return WaitUntil([&] {
            p.RefreshPorts();
            ChoosePort(p, serial, folder.filePath(file));
            p.Connect();
            return p.GetConnectionStatus() == DaliProvider::Connected;
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        UseAnalyzerIdentity();
        socket = UseEmulatedInstallation(folder.path());
        QVERIFY(!socket.isEmpty());
        Control.socket = socket;

        // Fast timing: only the logic matters here, so frames reach the programs at once.
        QVERIFY(StartEmulator(emulator, Binary(QStringLiteral("emulators/pebra/pebra-emulator")),
                              {QStringLiteral("--socket"), socket, QStringLiteral("--serials"), Old + QLatin1Char(',') + Lost,
                               QStringLiteral("--bootloader"), Lost, QStringLiteral("--firmware"), QStringLiteral("1.3.9"),
                               QStringLiteral("--timing"), QStringLiteral("fast"),
                               QStringLiteral("--rate"), QStringLiteral("5")}));

        // The firmware 1.4.2 in the folder where the program looks for it: 1000 bytes, 32 blocks.
        QVERIFY(QDir().mkpath(PebraBootloader::FirmwareFolder()));
        firmwarePath = QDir(PebraBootloader::FirmwareFolder()).filePath(QStringLiteral("Pebra-1.4.2.bin"));
        QByteArray firmware(1000, char(0x3C));
        const char head[] = {0x34, 0x12, 1, 4, 2};
        firmware.replace(0, 5, head, 5);
        QFile file(firmwarePath);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(firmware) == firmware.size());
        file.close();

        provider = std::make_unique<UpdatingProvider>();
        QVERIFY(PebraRemoteCommunication::ProcessClient()->IsConnected());
        provider->Initialize();
        toolbar = std::make_unique<ProviderToolbar>(&bar, nullptr, provider.get());
        provider->AddToolbarControls(toolbar.get());
    }

    void cleanupTestCase()
    {
        if (provider)
            provider->RemoveToolbarControls();
        toolbar.reset();
        provider.reset();
        StopServerAndEmulator(emulator);
    }

    void anOldInterfaceShowsThatItIsNotUpToDate()
    {
        QCOMPARE(int(provider->FirmwareFileVersion().versionMinor), 4);
        // The program's kind leaves interfaces in normal use alone; recovery is offered all the same.
        QVERIFY(!provider->PebraRemoteProvider::IsFirmwareUpdateSupported());
        QVERIFY(provider->Recover());
        QVERIFY(provider->Connector()->menu()->actions().contains(provider->Recover()));
        QVERIFY(ConnectTo(*provider, Old, QStringLiteral("old.ini")));
        QVERIFY(InfoShows(QStringLiteral("V1.3.9")));
        QVERIFY(!provider->Info()->icon().isNull());
        QVERIFY(provider->Info()->toolTip().endsWith(QStringLiteral("\n\nClick to load firmware 1.4.2.")));
    }

    // Clicked, the info button loads the file into the open interface: it is switched into bootloader
    // mode through the server, loaded directly, and the provider is connected to it again with the new
    // version. The other interface that waits in bootloader mode is not touched.
    void theInfoButtonUpdatesTheOpenInterfaceToTheEnd()
    {
        received.Clear(*provider);
        provider->Info()->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(provider->critical, QStringList());
        QCOMPARE(provider->bootloader->asked,
                 QStringList{QStringLiteral("Do you really want to load the file %1 into the interface? This could "
                                            "damage the device.")
                                 .arg(firmwarePath)});
        QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));
        QCOMPARE(provider->CurrentPort().Key(), Old);
        received.Take(*provider);
        // let go of before it left, so it was never lost
        QCOMPARE(received.StatusCodes(), QList<int>({InterfaceDisconnected, InterfaceConnected}));
        QVERIFY(InfoShows(QStringLiteral("V1.4.2")));
        QVERIFY(provider->Info()->icon().isNull());
        QVERIFY(provider->VersionText().contains(QStringLiteral("Firmware version: 1.4.2")));
        QCOMPARE(Control.Listed(Old), Old + QStringLiteral(" plugged normal key=first firmware=1.4.2"));
        QCOMPARE(Control.BootLog(Old, QStringLiteral("blocks")), QStringLiteral("32"));
        QCOMPARE(Control.BootLog(Old, QStringLiteral("leave")), QStringLiteral("1"));
        QCOMPARE(Control.BootLog(Lost, QStringLiteral("hello")), QStringLiteral("0"));
        QCOMPARE(provider->Send(DaliForward, 0x0191, 0).status, int(SendResult::Answer));
    }

    // A transfer that fails says how far it came, and the interface, told to leave the bootloader mode,
    // is connected again with the firmware it had.
    void aFailedUpdateSaysWhatWasDoneAndReconnects()
    {
        QVERIFY(!Control(QStringLiteral("refuse %1 3").arg(Old)).startsWith(QStringLiteral("failed")));
        received.Clear(*provider);
        provider->Info()->trigger();
        QCoreApplication::processEvents();
        Control(QStringLiteral("refuse %1 off").arg(Old));
        QCOMPARE(provider->critical.size(), 1);
        const QStringList lines = provider->critical.takeFirst().split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), UpdateError);
        QVERIFY2(lines.last().startsWith(
                     QStringLiteral("The interface %1 took 2 of the 32 blocks of %2.").arg(Old, firmwarePath)),
                 qPrintable(lines.last()));
        QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));
        received.Take(*provider);
        QCOMPARE(received.StatusCodes(), QList<int>({InterfaceDisconnected, InterfaceConnected}));
        QVERIFY(InfoShows(QStringLiteral("V1.4.2")));
    }

    // "Try to recover interface" loads the interface that waits in bootloader mode. A connected provider
    // stays connected to its own interface and port.
    void aConnectedProviderRecoversAnotherInterface()
    {
        const int handle = provider->Handle();
        received.Clear(*provider);
        provider->Recover()->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(provider->critical, QStringList());
        QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));
        QCOMPARE(provider->Handle(), handle);
        QCOMPARE(provider->CurrentPort().Key(), Old);
        received.Take(*provider);
        QCOMPARE(received.StatusCodes(), QList<int>());
        QCOMPARE(Control.BootLog(Lost, QStringLiteral("blocks")), QStringLiteral("32"));
        QVERIFY(WaitUntil([&] { return Control.Listed(Lost) == Lost + QStringLiteral(" plugged normal key=first firmware=1.4.2"); }));
        // the server serves it again
        std::unique_ptr<DaliProvider> clone(provider->CreateInstance());
        auto* other = static_cast<PebraRemoteProvider*>(clone.get());
        QVERIFY(ConnectTo(*other, Lost, QStringLiteral("lost.ini")));
        QVERIFY(WaitUntil([&] { return other->VersionText().contains(QStringLiteral("Firmware version: 1.4.2")); }));
        other->Disconnect();
    }

    // Not connected, the provider takes the recovered interface's port, and connects to it as it is.
    void aDisconnectedProviderTakesThePortOfTheRecoveredInterface()
    {
        QVERIFY(!Control(QStringLiteral("bootloader ") + Lost).startsWith(QStringLiteral("failed")));
        QVERIFY(WaitUntil([&] { return Control.Listed(Lost).startsWith(Lost + QStringLiteral(" plugged bootloader")); }));
        provider->Disconnect();
        provider->Recover()->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(provider->critical, QStringList());
        QCOMPARE(provider->CurrentPort().Key(), Lost);
        QVERIFY(provider->PortChooser()->isEnabled());
        QCOMPARE(provider->PortChooser()->currentData().value<DaliComProviderBase::Port>().Key(), Lost);
        // the user refreshes once the server has found it again, and connects
        QVERIFY(WaitUntil([&] {
            provider->RefreshPorts();
            provider->Connect();
            return provider->GetConnectionStatus() == DaliProvider::Connected;
        }));
        QCOMPARE(provider->CurrentPort().Key(), Lost);
        QVERIFY(InfoShows(QStringLiteral("V1.4.2")));
    }
};

QTEST_MAIN(TestFirmwareEndToEnd)
#include "tst_firmwareendtoend.moc"
