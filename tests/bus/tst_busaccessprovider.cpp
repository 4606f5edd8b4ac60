// The bus-server provider: data words and their kinds, open results, port names, and, against the access
// library stand-in, the port list, connecting, received data, sends with every kind of result and the
// wire times the stand-in's model gives them, senders on several threads, a lost device, a missing
// library and the stored "ComType".

#include "BusAccessHelpers.h"
#include "ProviderPorts.h"
#include "TakeEntries.h"

#include "bus/DaliBusAccessDaliProvider.h"
#include "bus/DaliSciProvider.h"
#include "bus/ProviderConfiguration.h"
#include "emulators/dalisim/DaliBusTiming.h"
#include "bus/ReceivedEntryQueue.h"
#include "bus/TDALIAccess.h"
#include "platform/RegistryStore.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliErrorEntry.h"
#include "telegram/DaliStatusEntry.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

namespace {

// The controls of the current library, the one the provider loads.
int Control(const QString& command)
{
    return Control(busAccessDir + QStringLiteral("/libDaliBusAccess.so"), command);
}

// "cmd <type> <value hex>", "err <code>" or "status <code>" for each entry.
QStringList Describe(const std::vector<std::unique_ptr<DaliLogEntry>>& entries)
{
    QStringList out;
    for (const auto& entry : entries) {
        if (const auto* command = dynamic_cast<const DaliCommandEntry*>(entry.get()))
            out << QStringLiteral("cmd %1 %2").arg(command->frameType).arg(command->frameValue, 0, 16);
        else if (const auto* error = dynamic_cast<const DaliErrorEntry*>(entry.get()))
            out << QStringLiteral("err %1").arg(error->code);
        else if (const auto* status = dynamic_cast<const DaliStatusEntry*>(entry.get()))
            out << QStringLiteral("status %1").arg(status->code);
    }
    return out;
}

} // namespace

class TestBusAccessProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void DataWords_data();
    void DataWords();
    void OpenResults();
    void PortNames();
    void PortListAndConnect();
    void NoLegacySerialPort();
    void ReceivedDataBecomesEntries();
    void SendResults_data();
    void SendResults();
    void QueryOnTheSimulatedBus();
    void SendsTakeTheirWireTime();
    void SendersOnSeveralThreads();
    void SendTwiceReportsTheSecond();
    void KindsItSends();
    void LostDevice();
    void UnpluggedDeviceAtConnect();
    void WithoutLibrary();
    void AddingWithoutLibrarySaysWhy();
    void ComTypeIsStored();

private:
    // An initialised provider connected to the bus server's port USB<n>.
    std::unique_ptr<DaliBusAccessDaliProvider> Connected(int usb);
    QTemporaryDir folder;
};

void TestBusAccessProvider::initTestCase()
{
    qputenv("DALIBUSACCESS_RATE", "0");
    qputenv("DALIBUSACCESS_PORTS", "2");
    // These tests need only the logic: every frame is over as soon as the bus has made it, with the
    // settling and frame times real timing gives it. The end-to-end test of the program keeps real timing.
    qputenv("DALIBUSACCESS_TIMING", "fast");
    QVERIFY(folder.isValid());
}

void TestBusAccessProvider::init()
{
    QVERIFY(CurrentKey().WriteString(QStringLiteral("DALIBusAccessDLLPath"), busAccessDir));
}

void TestBusAccessProvider::DataWords_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<quint32>("word");
    QTest::addColumn<QString>("entry");
    QTest::newRow("type 1: backward frame") << 1 << 0xA5u << "cmd 2 a5000000";
    QTest::newRow("type 2: 16-bit forward frame") << 2 << 0x0190u << "cmd 0 190";
    QTest::newRow("type 3: eDALI frame") << 3 << 0x123456u << "cmd 1 123456";
    QTest::newRow("type 4: DSI frame") << 4 << 0x12u << "cmd 3 fe12";
    QTest::newRow("type 4 with bits 8 to 15: unknown frame type") << 4 << 0x0112u << "err 26";
    QTest::newRow("type 8: error") << 8 << 0u << "err 20";
    QTest::newRow("other type, kind 0: trash") << 0 << 0u << "err 21";
    QTest::newRow("other type, kind 1: error") << 5 << 0x01000000u << "err 20";
    QTest::newRow("other type, kind 2") << 9 << 0x02000042u << "cmd 2 42000000";
    QTest::newRow("other type, kind 7 value 1: checksum") << 0 << 0x07000001u << "err 25";
    QTest::newRow("other type, kind 7 value 3: trash") << 0 << 0x07000003u << "err 21";
    QTest::newRow("other type, kind 7 other value: error") << 0 << 0x07000002u << "err 20";
    QTest::newRow("kind from bits 24 to 26 only") << 0 << 0xF3000190u << "cmd 0 190";
}

void TestBusAccessProvider::DataWords()
{
    QFETCH(int, type);
    QFETCH(quint32, word);
    QFETCH(QString, entry);
    DaliBusAccessDaliProvider provider;
    provider.SetLine(3);
    provider.OnDllData(int(word), type);
    const auto entries = TakeEntries(provider);
    QCOMPARE(Describe(entries), QStringList{entry});
    QCOMPARE(entries[0]->lineTag, quint16(0xC003));
}

void TestBusAccessProvider::OpenResults()
{
    const QList<QPair<int, int>> table = {{-1, DaliProvider::ConnectionError},     {1, DaliProvider::NoDeviceFound},
                                          {2, DaliProvider::Connected},            {14, DaliProvider::Connected},
                                          {0, DaliProvider::NoSuitableDeviceFound}, {-2, DaliProvider::NoSuitableDeviceFound},
                                          {15, DaliProvider::NoSuitableDeviceFound}};
    for (const auto& row : table)
        QCOMPARE(int(DaliAccessDaliProviderBase::StatusOfOpen(row.first)), row.second);

    // What each result that connects nothing says.
    const QList<QPair<int, QString>> reasons = {{-1, QStringLiteral("bus-server access library not found")},
                                                {0, QStringLiteral("the bus server has no port USB9")},
                                                {1, QStringLiteral("no device at USB9")},
                                                {2, QString()},
                                                {-2, QStringLiteral("the bus server refused USB9 (-2)")}};
    for (const auto& row : reasons)
        QCOMPARE(DaliAccessDaliProviderBase::OpenFailureText(row.first, QStringLiteral("USB9")), row.second);
}

void TestBusAccessProvider::PortNames()
{
    DaliBusAccessDaliProvider provider;
    QCOMPARE(provider.PortNumberFromName(QStringLiteral("USB1")), 1024);
    QCOMPARE(provider.PortNumberFromName(QStringLiteral("USB256")), 1279);
    QCOMPARE(provider.PortNumberFromName(QStringLiteral("COM7")), 7);
    QCOMPARE(provider.PortNumberFromName(QStringLiteral("COMx")), 0);
    QCOMPARE(provider.PortNumberFromName(QStringLiteral("USBx")), 0);
    QCOMPARE(provider.PortNumberFromName(QStringLiteral("usb1")), 0);
    QCOMPARE(provider.PortNumberFromName(QStringLiteral("ttyS0")), 0);
    QCOMPARE(provider.PortName(1024), QStringLiteral("USB1"));
    QCOMPARE(provider.PortName(1279), QStringLiteral("USB256"));
    QCOMPARE(provider.PortName(1280), QStringLiteral("COM1280"));
    QCOMPARE(provider.PortName(3), QStringLiteral("COM3"));
}

std::unique_ptr<DaliBusAccessDaliProvider> TestBusAccessProvider::Connected(int usb)
{
    auto provider = std::make_unique<DaliBusAccessDaliProvider>();
    if (!provider->Initialize())
        return provider;
    ChoosePort(*provider, QStringLiteral("USB%1").arg(usb), folder.filePath(QStringLiteral("provider.ini")));
    provider->Connect();
    return provider;
}

void TestBusAccessProvider::PortListAndConnect()
{
    DaliBusAccessDaliProvider provider;
    QVERIFY(provider.Initialize());
    QVERIFY(provider.Initialize()); // once is enough
    // The bus server's two ports and nothing else: the library opens no serial port, so none is offered.
    QCOMPARE(::PortNames(provider), (QStringList{QStringLiteral("USB1"), QStringLiteral("USB2")}));

    // Every listed port opens its own bus-server port (USB1 port 1024, USB2 port 1025) and no other.
    const QString settingsFile = folder.filePath(QStringLiteral("ports.ini"));
    const QList<DaliComProviderBase::Port> listed = provider.Ports();
    for (int i = 0; i < listed.size(); ++i) {
        ChoosePort(provider, listed[i].name, settingsFile);
        provider.Connect();
        QCOMPARE(provider.GetConnectionStatus(), int(DaliProvider::Connected));
        for (int other = 0; other < listed.size(); ++other)
            QCOMPARE(Control(QStringLiteral("handle %1").arg(1024 + other)) > 0, other == i);
        provider.Disconnect();
        QCOMPARE(provider.GetConnectionStatus(), int(DaliProvider::NotConnected));
        QCOMPARE(Control(QStringLiteral("handle %1").arg(1024 + i)), 0);
    }
    // No status entries for connecting and disconnecting.
    QVERIFY(TakeEntries(provider).empty());
}

void TestBusAccessProvider::NoLegacySerialPort()
{
    // Settings of older versions kept a serial port number under "COM"; none of them opens here, so
    // neither a stored number nor the default of a fresh provider chooses one.
    QSettings settings(folder.filePath(QStringLiteral("legacy.ini")), QSettings::IniFormat);
    DaliBusAccessDaliProvider fresh;
    fresh.LoadSettings(&settings);
    QVERIFY(fresh.CurrentPort().IsNone());
    settings.setValue(QStringLiteral("COM"), 3);
    DaliBusAccessDaliProvider legacy;
    legacy.LoadSettings(&settings);
    QVERIFY(legacy.CurrentPort().IsNone());
    // A stored bus-server port is still chosen.
    settings.setValue(QStringLiteral("Port"), QStringLiteral("USB2"));
    legacy.LoadSettings(&settings);
    QCOMPARE(legacy.CurrentPort().name, QStringLiteral("USB2"));
}

void TestBusAccessProvider::ReceivedDataBecomesEntries()
{
    auto provider = Connected(1);
    QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));
    provider->SetLine(2);
    QCOMPARE(Control(QStringLiteral("post 1024 2 0x0190")), 0);
    QCOMPARE(Control(QStringLiteral("post 1024 1 0xA5")), 0);
    QCOMPARE(Control(QStringLiteral("post 1024 8 0")), 0);
    QTRY_COMPARE_WITH_TIMEOUT(provider->EntryQueue()->Count(), 3, 10000);
    const auto entries = TakeEntries(*provider);
    QCOMPARE(Describe(entries), (QStringList{"cmd 0 190", "cmd 2 a5000000", "err 20"}));
    for (const auto& entry : entries)
        QCOMPARE(entry->lineTag, quint16(0xC002));

    // The simulated traffic of the other senders arrives the same way.
    const int posted = Control(QStringLiteral("tick"));
    QVERIFY(posted > 0);
    QTRY_COMPARE_WITH_TIMEOUT(provider->EntryQueue()->Count(), posted, 10000);
    provider->Disconnect();
}

void TestBusAccessProvider::SendResults_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("-4: send failed") << -4 << int(SendResult::SendFailed) << 0 << QStringList{"err 20"};
    QTest::newRow("-3: trash") << -3 << int(SendResult::Trash) << 0 << QStringList{"err 21"};
    QTest::newRow("-2: no answer") << -2 << int(SendResult::NoAnswer) << 0 << QStringList{"cmd 0 190"};
    QTest::newRow("-1: no answer") << -1 << int(SendResult::NoAnswer) << 0 << QStringList{"cmd 0 190"};
    QTest::newRow("0x1FF: answer FF") << 0x1FF << int(SendResult::Answer) << 0xFF
                                      << QStringList{"cmd 0 190", "cmd 2 ff000000"};
    QTest::newRow("0: answer 0") << 0 << int(SendResult::Answer) << 0 << QStringList{"cmd 0 190", "cmd 2 0"};
}

void TestBusAccessProvider::SendResults()
{
    QFETCH(int, result);
    QFETCH(int, status);
    QFETCH(int, answer);
    QFETCH(QStringList, entries);
    auto provider = Connected(1);
    QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));
    QCOMPARE(Control(QStringLiteral("result 1024 %1").arg(result)), 0);
    const SendResult sent = provider->Send(DaliForward, 0x0190, 0);
    QCOMPARE(sent.status, status);
    QCOMPARE(int(sent.answer), answer);
    QCOMPARE(Describe(TakeEntries(*provider)), entries);
    provider->Disconnect();
}

void TestBusAccessProvider::QueryOnTheSimulatedBus()
{
    auto provider = Connected(1);
    // QUERY STATUS of short address 0, which the simulated line has; of 63, which it has not.
    const SendResult answered = provider->Send(DaliForward, 0x0190, 0);
    QCOMPARE(answered.status, int(SendResult::Answer));
    QCOMPARE(provider->Send(DaliForward, 0x7F90, 0).status, int(SendResult::NoAnswer));
    QCOMPARE(Control(QStringLiteral("busdown 1024")), 0);
    QCOMPARE(provider->Send(DaliForward, 0x0190, 0).status, int(SendResult::SendFailed));
    QCOMPARE(Control(QStringLiteral("busup 1024")), 0);
    QCOMPARE(Describe(TakeEntries(*provider)),
             (QStringList{"cmd 0 190", QStringLiteral("cmd 2 %1").arg(quint32(answered.answer) << 24, 0, 16),
                          "cmd 0 7f90", "err 20"}));
    provider->Disconnect();
}

void TestBusAccessProvider::SendsTakeTheirWireTime()
{
    auto provider = Connected(1);
    QCOMPARE(Control(QStringLiteral("timing")), 0);
    const DaliSim::SettlingWindow forwardWindow = DaliSim::SettlingWindowOfPriority(3);
    const DaliSim::SettlingWindow answerWindow = DaliSim::SettlingWindowOfPriority(0);
    // The other senders' exchange goes onto the wire first; the query waits behind it with the settling
    // time of a forward frame, and its answer follows inside the answer window.
    QVERIFY(Control(QStringLiteral("tick")) > 0);
    const int sendsBefore = Control(QStringLiteral("sends 1024"));
    const SendResult answered = provider->Send(DaliForward, 0x0190, 0);
    QCOMPARE(answered.status, int(SendResult::Answer));
    QCOMPARE(Control(QStringLiteral("sends 1024")), sendsBefore + 1);
    QCOMPARE(Control(QStringLiteral("lastresult 1024")), 0x100 | answered.answer);
    const int settling = Control(QStringLiteral("lastsettling 1024"));
    QVERIFY2(settling >= int(forwardWindow.minimum) && settling <= int(forwardWindow.maximum), qPrintable(QString::number(settling)));
    const int answerSettling = Control(QStringLiteral("lastanswersettling 1024"));
    QVERIFY(answerSettling >= int(answerWindow.minimum) && answerSettling <= int(answerWindow.maximum));
    const int duration = Control(QStringLiteral("lastduration 1024"));
    QCOMPARE(duration, int(DaliSim::FrameDurationUs(16) + quint32(answerSettling) + DaliSim::FrameDurationUs(8)));
    QVERIFY2(duration >= 25000 && duration <= 40000, qPrintable(QString::number(duration)));

    // Right after the answer: the next forward frame keeps its settling time after that answer.
    QCOMPARE(provider->Send(DaliForward, 0x7F90, 0).status, int(SendResult::NoAnswer));
    QCOMPARE(Control(QStringLiteral("lastresult 1024")), -1);
    const int unansweredSettling = Control(QStringLiteral("lastsettling 1024"));
    QVERIFY(unansweredSettling >= int(forwardWindow.minimum) && unansweredSettling <= int(forwardWindow.maximum));
    QCOMPARE(Control(QStringLiteral("lastanswersettling 1024")), 0);
    // Without an answer the exchange is over when the answer window closes.
    QCOMPARE(Control(QStringLiteral("lastduration 1024")), int(DaliSim::FrameDurationUs(16) + DaliSim::AnswerWindowUs));
    // A DALI-2 frame takes its 24 bits.
    QCOMPARE(provider->Send(Dali2Forward, 0x7FFE30, 0).status, int(SendResult::NoAnswer));
    QCOMPARE(Control(QStringLiteral("lastduration 1024")), int(DaliSim::FrameDurationUs(24) + DaliSim::AnswerWindowUs));
    provider->Disconnect();
}

void TestBusAccessProvider::SendersOnSeveralThreads()
{
    // The script engine and the addressing worker send while the GUI thread does: each send gets the
    // outcome of its own exchange, however the exchanges queue on the wire.
    auto provider = Connected(1);
    QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));
    constexpr int Rounds = 15;
    std::atomic<int> wrong{0};
    auto ask = [&](quint32 query, int expected) {
        for (int i = 0; i < Rounds; ++i)
            if (provider->Send(DaliForward, query, 0).status != expected)
                ++wrong;
    };
    std::thread answered([&]() { ask(0x0190, SendResult::Answer); });
    std::thread unanswered([&]() { ask(0x7F90, SendResult::NoAnswer); });
    ask(0x0390, SendResult::Answer);
    answered.join();
    unanswered.join();
    QCOMPARE(wrong.load(), 0);
    QCOMPARE(int(TakeEntries(*provider).size()), 5 * Rounds);
    provider->Disconnect();
}

void TestBusAccessProvider::SendTwiceReportsTheSecond()
{
    auto provider = Connected(1);
    QCOMPARE(Control(QStringLiteral("result 1024 0x142")), 0);
    QCOMPARE(Control(QStringLiteral("result 1024 -1")), 0);
    const SendResult result = provider->Send(DaliForward, 0x0190, 1);
    QCOMPARE(result.status, int(SendResult::NoAnswer));
    QCOMPARE(Describe(TakeEntries(*provider)), (QStringList{"cmd 0 190", "cmd 2 42000000", "cmd 0 190"}));
    provider->Disconnect();
}

void TestBusAccessProvider::KindsItSends()
{
    auto provider = Connected(1);
    for (int kind : {2, 5, 6, 7})
        QCOMPARE(provider->Send(kind, 0x12, 0).status, int(SendResult::NotSent));
    for (int kind : {0, 1, 3, 4}) {
        QCOMPARE(Control(QStringLiteral("result 1024 -1")), 0);
        QCOMPARE(provider->Send(kind, 0x12, 0).status, int(SendResult::NoAnswer));
    }
    // What it answers about kinds is what Send does.
    for (int kind = 0; kind < 8; ++kind)
        QCOMPARE(provider->IsFrameTypeSupported(kind), kind == 0 || kind == 1 || kind == 3 || kind == 4);
    QVERIFY(provider->IsStandardSupported(Definitions::Standard::Dali103));
    QVERIFY(provider->IsStandardSupported(Definitions::Standard::EDali));
    provider->Disconnect();
    QCOMPARE(provider->Send(DaliForward, 0x0190, 0).status, int(SendResult::NotSent));
}

void TestBusAccessProvider::LostDevice()
{
    auto provider = Connected(1);
    QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::Connected));
    QCOMPARE(Control(QStringLiteral("unplug 1024")), 0);
    // The library no longer has the port: that is a failure, not an answer of its low byte.
    const SendResult result = provider->Send(DaliForward, 0x0190, 1);
    QCOMPARE(result.status, int(SendResult::SendFailed));
    QTRY_COMPARE_WITH_TIMEOUT(provider->GetConnectionStatus(), int(DaliProvider::NotConnected), 10000);
    QCOMPARE(Describe(TakeEntries(*provider)), QStringList{"status 103"});
    QCOMPARE(Control(QStringLiteral("handle 1024")), 0);
    QCOMPARE(Control(QStringLiteral("replug 1024")), 0);
}

void TestBusAccessProvider::UnpluggedDeviceAtConnect()
{
    QCOMPARE(Control(QStringLiteral("unplug 1025")), 0);
    auto provider = Connected(2);
    QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::NoDeviceFound));
    QCOMPARE(provider->ConnectionFailure(), QStringLiteral("no device at USB2"));
    QCOMPARE(provider->Send(DaliForward, 0x0190, 0).status, int(SendResult::NotSent));
    provider->Disconnect();
    QCOMPARE(Control(QStringLiteral("replug 1025")), 0);
    // A port the server does not have.
    auto missing = Connected(9);
    QCOMPARE(missing->GetConnectionStatus(), int(DaliProvider::NoSuitableDeviceFound));
    QCOMPARE(missing->ConnectionFailure(), QStringLiteral("the bus server has no port USB9"));
}

void TestBusAccessProvider::WithoutLibrary()
{
    QTemporaryDir empty;
    QVERIFY(CurrentKey().WriteString(QStringLiteral("DALIBusAccessDLLPath"), empty.path()));
    QVERIFY(OlderKey().WriteString(QStringLiteral("DALIBusAccessDLLPath25"), empty.path()));
    DaliBusAccessDaliProvider provider;
    QVERIFY(!provider.Initialize());
    // Why, in the library's words: the files looked for and the values that name their folders.
    QVERIFY(provider.StartFailure().contains(empty.filePath(QStringLiteral("libDaliBusAccess.so"))));
    QCOMPARE(provider.StartFailure(), TDALIAccess::LoadFailure());
    QVERIFY(provider.Initialize());
    for (const DaliComProviderBase::Port& port : provider.Ports())
        QVERIFY(!port.name.startsWith(QLatin1String("USB")));
    // No port is listed, and no port chosen: the library is what is missing.
    provider.Connect();
    QCOMPARE(provider.GetConnectionStatus(), int(DaliProvider::ConnectionError));
    QCOMPARE(provider.ConnectionFailure(), QStringLiteral("bus-server access library not found"));
    const QString settingsFile = folder.filePath(QStringLiteral("nolib.ini"));
    ChoosePort(provider, QStringLiteral("USB1"), settingsFile);
    provider.Connect();
    QCOMPARE(provider.GetConnectionStatus(), int(DaliProvider::ConnectionError));
    QCOMPARE(provider.ConnectionFailure(), QStringLiteral("bus-server access library not found"));
    ChoosePort(provider, QStringLiteral("ttyS0"), settingsFile);
    provider.Connect();
    QCOMPARE(provider.GetConnectionStatus(), int(DaliProvider::NoSuitableDeviceFound));
    QCOMPARE(provider.ConnectionFailure(), QStringLiteral("bus-server access library not found"));
    QCOMPARE(provider.Send(DaliForward, 0x0190, 0).status, int(SendResult::NotSent));
    provider.Deinitialize();
    OlderKey().DeleteAllValues();
}

void TestBusAccessProvider::AddingWithoutLibrarySaysWhy()
{
    QTemporaryDir empty;
    QVERIFY(CurrentKey().WriteString(QStringLiteral("DALIBusAccessDLLPath"), empty.path()));
    QVERIFY(OlderKey().WriteString(QStringLiteral("DALIBusAccessDLLPath25"), empty.path()));
    ProviderConfiguration configuration(
        {[](QObject* parent) -> DaliProvider* { return new DaliBusAccessDaliProvider(parent); },
         [](QObject* parent) -> DaliProvider* { return new DaliSciProvider(parent); }});
    QSettings store(folder.filePath(QStringLiteral("adding.ini")), QSettings::IniFormat);
    store.clear();
    configuration.Initialize(&store);
    const QString kind = QStringLiteral("DaliBusAccessDaliProvider");
    auto verifyRefused = [&configuration, &kind, &empty] {
        QString failure;
        QCOMPARE(configuration.CreateProvider(kind, &failure), nullptr);
        QVERIFY2(failure.startsWith(QStringLiteral("No bus-server access library could be loaded.\nLooked for ")
                                    + empty.filePath(QStringLiteral("libDaliBusAccess.so"))),
                 qPrintable(failure));
        QVERIFY(failure.contains(QStringLiteral("\"DALIBusAccessDLLPath\"")));
    };
    // The prototype is the single provider and has tried once: a new instance would start without the
    // library and could never connect.
    QCOMPARE(configuration.SingleProvider()->TypeName(), kind);
    verifyRefused();
    // Deselected, the prototype itself fails again.
    configuration.SetSingleProvider(configuration.GetPrototypes().at(1));
    verifyRefused();
    verifyRefused();
    QCOMPARE(configuration.GetPrototypes().first()->findChildren<DaliProvider*>().size(), 0);

    // The folder named as the text says: the next one starts, without restarting the program.
    QVERIFY(CurrentKey().WriteString(QStringLiteral("DALIBusAccessDLLPath"), busAccessDir));
    QString failure = QStringLiteral("stale");
    DaliProvider* made = configuration.CreateProvider(kind, &failure);
    QVERIFY(made);
    QVERIFY(failure.isEmpty());
    const QList<DaliComProviderBase::Port> ports = static_cast<DaliBusAccessDaliProvider*>(made)->Ports();
    QVERIFY(!ports.isEmpty());
    QCOMPARE(ports.first().name, QStringLiteral("USB1"));
    OlderKey().DeleteAllValues();
}

void TestBusAccessProvider::ComTypeIsStored()
{
    DaliBusAccessDaliProvider prototype;
    DaliProvider* clone = prototype.Clone(); // a child of the prototype
    QSettings settings(folder.filePath(QStringLiteral("comtype.ini")), QSettings::IniFormat);
    clone->SaveSettings(&settings);
    QCOMPARE(settings.value(QStringLiteral("ComType")).toInt(), 1);
    settings.setValue(QStringLiteral("ComType"), 3);
    clone->LoadSettings(&settings);
    QCOMPARE(static_cast<DaliBusAccessDaliProvider*>(clone)->ComType(), 3);
    QCOMPARE(clone->DisplayName(), QStringLiteral("DALI Access BusServer"));
    QCOMPARE(clone->TypeName(), QStringLiteral("DaliBusAccessDaliProvider"));
}

QTEST_MAIN(TestBusAccessProvider)
#include "tst_busaccessprovider.moc"
