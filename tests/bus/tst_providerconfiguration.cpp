/*
 * Drives ProviderConfiguration with fake provider kinds. It holds one prototype per kind, the
 * configured instances cloned from them, and a forwarding provider that passes sends to the single
 * provider or, in multi mode, to the first instance on the active line. Setup ties a configuration
 * to a temporary settings file, and its Restart saves and loads through that file, which replaces
 * every provider object. The tests follow sends, statuses, entries and settings through it, then
 * .prc files, and last sends from worker threads during edits. A configuration saves and exports
 * only once it is initialised.
 */
#include "bus/DaliComProviderBase.h"
#include "bus/ForwardProvider.h"
#include "bus/IManchesterSender.h"
#include "bus/ProviderConfiguration.h"
#include "bus/ProviderDataRegistry.h"
#include "bus/ReceivedEntryQueue.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliStatusEntry.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// A provider kind whose connection succeeds or fails as the test says and that counts what it was asked.
// Send and SendManchester are called from worker threads, so their counters are atomics.
class TestKind : public DaliProvider, public IManchesterSender
{
    Q_OBJECT
    Q_INTERFACES(IManchesterSender)

public:
    TestKind(QObject* parent, const QString& typeName, bool manchester)
        : DaliProvider(parent), typeName(typeName), manchester(manchester)
    {
    }

    QString TypeName() const override { return typeName; }
    DaliProvider* Clone() override
    {
        // The clone is a child of its prototype, which lets the last test find the instances
        // through children(). initializeResult is handed on, so a kind told to fail has failing
        // instances too; edali and port are not.
        auto* clone = new TestKind(this, typeName, manchester);
        clone->initializeResult = initializeResult;
        return clone;
    }
    bool Initialize() override
    {
        ++initializeCalls;
        return initializeResult && DaliProvider::Initialize();
    }
    void Deinitialize() override { ++deinitializeCalls; }
    void Connect() override
    {
        // One Connect changes the status twice, to Connecting and then to connectOutcome, so a
        // listener gets two signals.
        ++connectCalls;
        SetConnectionStatus(Connecting);
        SetConnectionStatus(connectOutcome);
    }
    void Disconnect() override { SetConnectionStatus(NotConnected); }
    bool IsFrameTypeSupported(int kind) override { return kind == DaliForward || (edali && kind == EDaliForward); }
    SendResult Send(int kind, quint32 frame, int flags) override
    {
        Q_UNUSED(kind)
        Q_UNUSED(flags)
        ++sends;
        lastFrame = frame;
        SendResult result;
        // Every send is answered, so a caller that counts answers counts the sends that reached a
        // provider.
        result.status = SendResult::Answer;
        result.answer = answer;
        return result;
    }
    // The class has the interface for both kinds; this flag, and not the cast, tells whether raw
    // bits can be sent. Without it the limits are 0 and 0.
    bool IsManchesterSupported() override { return manchester; }
    int MinimumBitCount() override { return manchester ? 4 : 0; }
    int MaximumBitCount() override { return manchester ? 40 : 0; }
    bool SendManchester(const quint8* bits, int bitCount) override
    {
        Q_UNUSED(bits)
        Q_UNUSED(bitCount)
        ++manchesterSends;
        // The call is counted before this answer, so a refused call raises manchesterSends as
        // well.
        return manchester;
    }
    void LoadSettings(QSettings* settings) override { port = settings->value("Port").toString(); }
    void SaveSettings(QSettings* settings) override { settings->setValue("Port", port); }

    // Constant because worker threads read manchester without a lock while the GUI thread edits
    // the configuration.
    const QString typeName;
    const bool manchester;
    // Worker threads may read this through IsFrameTypeSupported, so it may be set only while no
    // worker runs.
    bool edali = false;
    bool initializeResult = true;
    ConnectionStatus connectOutcome = Connected;
    quint8 answer = 0x42;
    QString port;
    int initializeCalls = 0;
    int deinitializeCalls = 0;
    int connectCalls = 0;
    std::atomic<int> sends{0};
    std::atomic<int> manchesterSends{0};
    std::atomic<quint32> lastFrame{0};
};

// A port-based kind with two fixed ports; every open succeeds.
class ComKind : public DaliComProviderBase
{
    Q_OBJECT

public:
    using DaliComProviderBase::DaliComProviderBase;
    QString TypeName() const override { return QStringLiteral("SCIPlus"); }
    DaliProvider* Clone() override { return new ComKind(this); }

protected:
    // The old settings read later name COM5 and COM7, neither of which is listed here, so a stored
    // port is kept even if it is not enumerated.
    QList<Port> EnumeratePorts() override { return {Port("COM3"), Port("COM4")}; }
    ConnectionStatus OpenConnection(const Port&) override { return Connected; }
};

// The two test kinds in prototype order: "SCIPlus" without raw bits, "pebra" with them.
QList<ProviderFactory> TestKinds()
{
    // The order counts: the first kind becomes the single provider when nothing is stored, and
    // Setup::Sci and Setup::Pebra take their prototypes by index.
    return {[](QObject* parent) { return new TestKind(parent, "SCIPlus", false); },
            [](QObject* parent) { return new TestKind(parent, "pebra", true); }};
}

// The cast is unchecked and holds only for providers of a configuration built from TestKinds, not
// for ComKind.
TestKind* Kind(DaliProvider* provider)
{
    return static_cast<TestKind*>(provider);
}

// The order of the members matters. The file path needs dir first, and destruction runs backwards:
// the configuration goes before the settings, and these write what is pending before the directory
// is removed.
struct Setup
{
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<ProviderConfiguration> configuration;

    Setup() : settings(std::make_unique<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat)) {}

    ProviderConfiguration* Start()
    {
        configuration = std::make_unique<ProviderConfiguration>(TestKinds());
        configuration->Initialize(settings.get());
        return configuration.get();
    }
    // Saves and builds a new configuration on the same store, as a restart does.
    ProviderConfiguration* Restart()
    {
        // The old configuration is destroyed before the new one is built, so pointers to its
        // providers taken earlier are dangling afterwards. Tests fetch them again through the
        // returned pointer, Sci() or Pebra().
        configuration->SaveSettings(settings.get());
        settings->sync();
        configuration.reset();
        return Start();
    }
    TestKind* Sci() const { return Kind(configuration->GetPrototypes().at(0)); }
    TestKind* Pebra() const { return Kind(configuration->GetPrototypes().at(1)); }
    // A configured instance of the kind on the line.
    DaliProvider* Add(const QString& type, int line)
    {
        DaliProvider* provider = configuration->CreateProvider(type);
        provider->SetLine(line);
        configuration->AppendConfiguredProvider(provider);
        return provider;
    }
    // The file is closed, and its content written out, when the local QFile is destroyed on
    // return.
    QString File(const QString& name, const QByteArray& content) const
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }
};

// Keeps the row order and repeated lines, so a comparison checks the order of the providers too.
QList<int> LinesOf(const QList<DaliProvider*>& providers)
{
    QList<int> lines;
    for (const DaliProvider* provider : providers)
        lines.append(provider->Line());
    return lines;
}

} // namespace

class TestProviderConfiguration : public QObject
{
    Q_OBJECT

private slots:
    void prototypesInKindOrderAndFirstIsSingle()
    {
        Setup setup;
        ProviderConfiguration configuration(TestKinds());
        QVERIFY(configuration.GetOfferedProviders().isEmpty());
        QSignalSpy listUpdated(&configuration, &ProviderConfiguration::listUpdated);
        QSignalSpy finished(&configuration, &ProviderConfiguration::initializationFinished);
        configuration.Initialize(setup.settings.get());

        const QList<DaliProvider*> prototypes = configuration.GetPrototypes();
        QCOMPARE(prototypes.size(), 2);
        QCOMPARE(prototypes[0]->TypeName(), QString("SCIPlus"));
        QCOMPARE(prototypes[1]->TypeName(), QString("pebra"));
        QCOMPARE(prototypes[0]->parent(), &configuration);
        QCOMPARE(configuration.GetOfferedProviders(), prototypes);
        QCOMPARE(configuration.GetForwardProvider()->parent(), &configuration);
        // Nothing stored names a provider: the first kind is the single provider, initialised.
        QCOMPARE(configuration.SingleProvider(), prototypes[0]);
        QVERIFY(prototypes[0]->IsInitialized());
        QVERIFY(!configuration.IsMultiMode());
        QVERIFY(configuration.IsAutoConnect());
        QVERIFY(configuration.IsInitialized());
        QCOMPARE(finished.count(), 1);
        QVERIFY(listUpdated.count() >= 1);
    }

    void forwardingFollowsModeAndLine()
    {
        Setup setup;
        ProviderConfiguration* configuration = setup.Start();
        IDaliCommunication* forward = configuration->GetForwardProvider();
        TestKind* single = setup.Sci();

        QCOMPARE(forward->Send(DaliForward, 0xFF90, 0).status, int(SendResult::Answer));
        QCOMPARE(single->sends.load(), 1);
        QCOMPARE(int(forward->Send(DaliForward, 0xFF90, 0).answer), 0x42);

        DaliProvider* first = setup.Add("pebra", 2);
        DaliProvider* second = setup.Add("pebra", 2);
        DaliProvider* third = setup.Add("SCIPlus", 3);
        DaliProvider* unassigned = setup.Add("SCIPlus", 0);
        // In single mode configured providers neither receive sends nor name lines.
        QCOMPARE(configuration->GetProviderOfLine(2), nullptr);
        QVERIFY(configuration->GetUsedLines().isEmpty());
        // IsLineUsed answers from the configured instances even in single mode, whereas
        // GetUsedLines is empty there.
        QVERIFY(configuration->IsLineUsed(3));

        configuration->SetMultiMode(true);
        configuration->SetActiveLine(2);
        forward->Send(DaliForward, 0x0102, 0);
        QCOMPARE(Kind(first)->sends.load(), 1);
        QCOMPARE(Kind(second)->sends.load(), 0);
        QCOMPARE(configuration->GetProviderOfLine(2), first);
        QCOMPARE(configuration->GetProviderOfLine(3), third);
        QCOMPARE(configuration->GetProviderOfLine(0), unassigned);
        QCOMPARE(configuration->GetUsedLines(), (QList<int>{2, 2, 3}));

        // No configured provider on the line: the single provider, then nothing.
        configuration->SetActiveLine(7);
        forward->Send(DaliForward, 0x0103, 0);
        QCOMPARE(single->sends.load(), 3);
        QCOMPARE(static_cast<ForwardProvider*>(forward)->CurrentProvider(), single);
        configuration->SetSingleProvider(nullptr);
        // Without a provider the forwarder still returns a defined result, NotSent with answer 0.
        const SendResult none = forward->Send(DaliForward, 0x0104, 0);
        QCOMPARE(none.status, int(SendResult::NotSent));
        QCOMPARE(int(none.answer), 0);
        QVERIFY(!forward->IsConnected());
        QVERIFY(!forward->IsFrameTypeSupported(DaliForward));
        DaliCommandEntry entry(quint8(0xFF), quint8(0x90), QDateTime::currentDateTime());
        QCOMPARE(forward->SendEntry(&entry, 0).status, int(SendResult::NotSent));
        QCOMPARE(single->sends.load(), 3);
    }

    void manchesterGoesToSendersOnly()
    {
        Setup setup;
        ProviderConfiguration* configuration = setup.Start();
        // qobject_cast to an interface works only if the class declares it for the meta-object
        // system, so this also checks the forwarding provider's own declaration.
        auto* forward = qobject_cast<IManchesterSender*>(configuration->GetForwardProvider());
        QVERIFY(forward);
        QVERIFY(configuration->GetForwardProvider()->qt_metacast("ForwardProvider"));
        // 12 bits need two bytes, and 12 lies between the limits 4 and 40 of the pebra kind.
        const quint8 bits[] = {0xA5, 0x50};

        // The SCI test kind sends no raw bits although it has the interface's defaults.
        QVERIFY(!forward->IsManchesterSupported());
        QVERIFY(!forward->SendManchester(bits, 12));

        configuration->SetSingleProvider(setup.Pebra());
        QVERIFY(forward->IsManchesterSupported());
        QCOMPARE(forward->MinimumBitCount(), 4);
        QCOMPARE(forward->MaximumBitCount(), 40);
        QVERIFY(forward->SendManchester(bits, 12));
        QCOMPARE(setup.Pebra()->manchesterSends.load(), 1);

        configuration->SetSingleProvider(nullptr);
        QVERIFY(!forward->IsManchesterSupported());
        QCOMPARE(forward->MinimumBitCount(), 0);
        QCOMPARE(forward->MaximumBitCount(), 0);
        QVERIFY(!forward->SendManchester(bits, 12));
    }

    void switchingModesDisconnects()
    {
        Setup setup;
        ProviderConfiguration* configuration = setup.Start();
        TestKind* single = setup.Sci();
        DaliProvider* a = setup.Add("pebra", 1);
        DaliProvider* b = setup.Add("SCIPlus", 2);
        QSignalSpy modeChanged(configuration, &ProviderConfiguration::multiModeChanged);

        single->Connect();
        configuration->SetMultiMode(true);
        QCOMPARE(single->GetConnectionStatus(), int(DaliProvider::NotConnected));
        QCOMPARE(modeChanged.count(), 1);
        // Setting the mode that already holds emits nothing, so the count stays at 1.
        configuration->SetMultiMode(true);
        QCOMPARE(modeChanged.count(), 1);

        a->Connect();
        b->Connect();
        // Going back disconnects both configured instances but does not reconnect the single
        // provider; that needs its own Connect.
        configuration->SetMultiMode(false);
        QCOMPARE(a->GetConnectionStatus(), int(DaliProvider::NotConnected));
        QCOMPARE(b->GetConnectionStatus(), int(DaliProvider::NotConnected));
        QCOMPARE(single->GetConnectionStatus(), int(DaliProvider::NotConnected));
        QCOMPARE(modeChanged.count(), 2);
    }

    void replacingTheSingleProvider()
    {
        Setup setup;
        ProviderConfiguration* configuration = setup.Start();
        TestKind* old = setup.Sci();
        TestKind* next = setup.Pebra();
        old->Connect();
        DaliProvider* seenDuringSignal = nullptr;
        // The lambda runs inside the emit, as sender and receiver are on the same thread, and
        // records which provider is still selected then: the old one.
        connect(configuration, &ProviderConfiguration::singleProviderChanging, this,
                [&] { seenDuringSignal = configuration->SingleProvider(); });
        QSignalSpy changing(configuration, &ProviderConfiguration::singleProviderChanging);

        configuration->SetSingleProvider(next);
        QCOMPARE(old->GetConnectionStatus(), int(DaliProvider::NotConnected));
        QCOMPARE(old->deinitializeCalls, 1);
        QCOMPARE(changing.count(), 1);
        QCOMPARE(changing[0][0].value<DaliProvider*>(), static_cast<DaliProvider*>(old));
        QCOMPARE(changing[0][1].value<DaliProvider*>(), static_cast<DaliProvider*>(next));
        QCOMPARE(seenDuringSignal, static_cast<DaliProvider*>(old));
        QCOMPARE(next->initializeCalls, 1);

        // Selecting the current provider again is ignored: no second signal.
        configuration->SetSingleProvider(next);
        QCOMPARE(changing.count(), 1);

        // A kind that fails to initialise stays selected.
        old->initializeResult = false;
        configuration->SetSingleProvider(old);
        QCOMPARE(configuration->SingleProvider(), static_cast<DaliProvider*>(old));

        configuration->SetSingleProvider(nullptr);
        QCOMPARE(configuration->SingleProvider(), nullptr);
        // One call from the first replacement and one from this, although the last Initialize of
        // old had failed. Deinitialize must therefore cope with a provider whose Initialize
        // returned false.
        QCOMPARE(old->deinitializeCalls, 2);
    }

    void frameTypesOfTheConfiguration()
    {
        Setup setup;
        ProviderConfiguration* configuration = setup.Start();
        QVERIFY(!configuration->IsFrameTypeSupported(EDaliForward));
        DaliProvider* inactive = setup.Add("pebra", 4);
        Kind(inactive)->edali = true;
        // A configured provider counts in single mode too, although sends go to the single provider.
        QVERIFY(configuration->IsFrameTypeSupported(EDaliForward));
        QVERIFY(!configuration->GetForwardProvider()->IsFrameTypeSupported(EDaliForward));
        Kind(inactive)->edali = false;
        QVERIFY(configuration->IsFrameTypeSupported(DaliForward));
        configuration->SetMultiMode(true);
        // Removes the only configured instance. In multi mode the single provider does not count,
        // so no frame kind is left, although a send would still fall back to that provider.
        configuration->RemoveConfiguredProvider(0);
        QVERIFY(!configuration->IsFrameTypeSupported(DaliForward));
    }

    void createProviderMakesHookedInstances()
    {
        Setup setup;
        ProviderConfiguration* configuration = setup.Start();
        QString failure;
        // A failed call returns null and puts a sentence for the user into failure.
        QCOMPARE(configuration->CreateProvider("unknown", &failure), nullptr);
        QCOMPARE(failure, QStringLiteral("This program has no provider of the kind \"unknown\"."));
        // The prototype is told to fail and would hand the flag to its clones; TestKind gives no
        // message, hence the general sentence.
        setup.Sci()->initializeResult = false;
        QCOMPARE(configuration->CreateProvider("SCIPlus", &failure), nullptr);
        QCOMPARE(failure, QStringLiteral("It gave no reason."));

        DaliProvider* made = configuration->CreateProvider("pebra", &failure);
        QVERIFY(made);
        QVERIFY(failure.isEmpty());
        QCOMPARE(made->parent(), setup.Pebra());
        QVERIFY(made->IsInitialized());
        QCOMPARE(made->Line(), 0);
        // Creating alone does not add: the instance is listed only after AppendConfiguredProvider.
        // Its entry queue is already the shared one, though.
        QVERIFY(configuration->GetConfiguredProviders().isEmpty());
        QCOMPARE(made->EntryQueue(), configuration->EntryQueue());
    }

    // Every hooked provider's statuses come back with the provider attached and its entries go into the
    // one queue with their source; the forwarding provider's own are those of the current provider.
    void statusesAndEntriesOfAllProviders()
    {
        Setup setup;
        ProviderConfiguration* configuration = setup.Start();
        DaliProvider* configured = setup.Add("pebra", 3);
        QSignalSpy connection(configuration, &ProviderConfiguration::ConnectionStatusChanged);
        QSignalSpy bus(configuration, &ProviderConfiguration::BusStatusChanged);

        configured->Connect();
        QCOMPARE(connection.count(), 2);
        QCOMPARE(connection[1][0].value<DaliProvider*>(), configured);
        QCOMPARE(connection[1][1].value<DaliProvider::ConnectionStatus>(), DaliProvider::Connected);
        emit setup.Sci()->BusStatusChanged(DaliProvider::Down);
        QCOMPARE(bus.count(), 1);
        QCOMPARE(bus[0][0].value<DaliProvider*>(), static_cast<DaliProvider*>(setup.Sci()));
        QCOMPARE(bus[0][1].value<DaliProvider::BusStatus>(), DaliProvider::Down);

        // Re-emitted on the thread that emitted.
        QThread* emittedOn = nullptr;
        // The direct connection is needed: with the automatic one the lambda would be queued to
        // the thread of this object and would record the GUI thread.
        connect(configuration, &ProviderConfiguration::BusStatusChanged, this,
                [&emittedOn] { emittedOn = QThread::currentThread(); }, Qt::DirectConnection);
        QThread* reader = nullptr;
        std::thread([&] {
            // currentThread() gives a QThread object for a std::thread as well. Both pointers are
            // compared after the thread has ended, so they serve as addresses only.
            reader = QThread::currentThread();
            emit configured->BusStatusChanged(DaliProvider::Idle);
        }).join();
        QCOMPARE(emittedOn, reader);

        configured->AddEntry(std::make_unique<DaliStatusEntry>(QDateTime::currentDateTime(), BusIdle));
        setup.Sci()->AddEntry(std::make_unique<DaliStatusEntry>(QDateTime::currentDateTime(), BusDown));
        std::vector<ReceivedEntryQueue::Item> items = configuration->EntryQueue()->TakeAll();
        QCOMPARE(items.size(), size_t(2));
        QCOMPARE(items[0].source.data(), configured);
        QCOMPARE(int(items[0].entry->lineTag), 0xC003);
        QCOMPARE(items[1].source.data(), static_cast<DaliProvider*>(setup.Sci()));
        auto* forward = static_cast<ForwardProvider*>(configuration->GetForwardProvider());
        QCOMPARE(forward->CurrentProvider(), static_cast<DaliProvider*>(setup.Sci()));
    }

    void autoConnect_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<bool>("connectedAtSave");
        QTest::addColumn<bool>("autoConnectOff");
        QTest::addColumn<QList<bool>>("expectConnected"); // the single provider, or each configured one

        QTest::newRow("single, connected at save") << false << true << false << QList<bool>{true};
        QTest::newRow("single, not connected at save") << false << false << false << QList<bool>{false};
        // Each instance stores its own flag from its status at save time: the first and the third
        // were connected, the second was not.
        QTest::newRow("multi, own flags decide") << true << true << false << QList<bool>{true, false, true};
        QTest::newRow("multi, configuration flag off") << true << true << true << QList<bool>{false, false, false};
    }
    void autoConnect()
    {
        QFETCH(bool, multi);
        QFETCH(bool, connectedAtSave);
        QFETCH(bool, autoConnectOff);
        QFETCH(QList<bool>, expectConnected);

        Setup setup;
        ProviderConfiguration* configuration = setup.Start();
        if (multi) {
            // The second provider was not connected at save time.
            DaliProvider* first = setup.Add("pebra", 1);
            setup.Add("SCIPlus", 2);
            DaliProvider* third = setup.Add("pebra", 3);
            configuration->SetMultiMode(true);
            first->Connect();
            third->Connect();
        } else if (connectedAtSave) {
            setup.Sci()->Connect();
        }
        configuration->SaveSettings(setup.settings.get());
        // The flag of the whole configuration is saved as true if some provider was connected,
        // here two of three in multi mode.
        QCOMPARE(setup.settings->value("ProviderConfiguration/AutoConnect").toBool(), multi || connectedAtSave);
        // Changes only the overall flag. The flags of the instances stay as saved, so the row
        // shows that the overall one has priority.
        if (autoConnectOff)
            setup.settings->setValue("ProviderConfiguration/AutoConnect", false);
        // Restart() cannot be used here, because it would save again and overwrite the flag
        // changed above.
        setup.settings->sync();
        setup.configuration.reset();

        configuration = setup.Start();
        configuration->ConnectAutoConnectProviders();
        QList<bool> connected;
        if (multi) {
            for (DaliProvider* provider : configuration->GetConfiguredProviders())
                connected.append(provider->IsConnected());
        } else {
            connected.append(configuration->SingleProvider()->IsConnected());
        }
        QCOMPARE(connected, expectConnected);
    }

    void autoConnectLeavesFailedProvidersAlone()
    {
        Setup setup;
        ProviderConfiguration* configuration = setup.Start();
        TestKind* single = setup.Sci();
        single->connectOutcome = DaliProvider::ConnectionError;
        configuration->ConnectAutoConnectProviders();
        QCOMPARE(single->connectCalls, 1);
        QCOMPARE(single->GetConnectionStatus(), int(DaliProvider::ConnectionError));
        // A second round leaves the provider in ConnectionError and does not try again:
        // connectCalls stays at 1.
        configuration->ConnectAutoConnectProviders();
        QCOMPARE(single->connectCalls, 1);
    }

    void settingsRoundTrip()
    {
        Setup setup;
        ProviderConfiguration unstarted(TestKinds());
        // A configuration that was never initialised writes no key, so its empty state cannot
        // replace stored settings.
        unstarted.SaveSettings(setup.settings.get());
        QVERIFY(setup.settings->allKeys().isEmpty());

        ProviderConfiguration* configuration = setup.Start();
        configuration->SetSingleProvider(setup.Pebra());
        setup.Sci()->port = "ttyS4";
        setup.Pebra()->port = "PB000001";
        Kind(setup.Add("pebra", 5))->port = "PB000002";
        Kind(setup.Add("SCIPlus", 0))->port = "ttyUSB0";
        Kind(setup.Add("SCIPlus", 16))->port = "ttyUSB1";
        configuration->SetMultiMode(true);
        configuration->SetActiveLine(16);

        // From here on all provider objects are new; the selected kind and the rows are found
        // again through the stored names and numbers.
        configuration = setup.Restart();
        QVERIFY(configuration->IsMultiMode());
        QCOMPARE(configuration->ActiveLine(), 16);
        QCOMPARE(configuration->SingleProvider(), static_cast<DaliProvider*>(setup.Pebra()));
        QCOMPARE(setup.Sci()->port, QString("ttyS4"));
        QCOMPARE(setup.Pebra()->port, QString("PB000001"));
        const QList<DaliProvider*> configured = configuration->GetConfiguredProviders();
        QCOMPARE(configured.size(), 3);
        QCOMPARE(configured[0]->TypeName(), QString("pebra"));
        QCOMPARE(configured[1]->TypeName(), QString("SCIPlus"));
        QCOMPARE(LinesOf(configured), (QList<int>{5, 0, 16}));
        QCOMPARE(Kind(configured[0])->port, QString("PB000002"));
        QCOMPARE(Kind(configured[2])->port, QString("ttyUSB1"));
        QCOMPARE(configured[0]->EntryQueue(), configuration->EntryQueue());
    }

    void loadingIgnoresWhatItCannotUse()
    {
        Setup setup;
        QSettings& s = *setup.settings;
        // No kind has this type name, so the selection falls back to the first kind.
        s.setValue("ProviderConfiguration/SelectedProviderName", "DaliBusAccessDaliProvider");
        s.setValue("ProviderConfiguration/ActiveLine", 9);
        s.setValue("ProviderConfiguration/Provider1/Type", "pebra");
        s.setValue("ProviderConfiguration/Provider1/Line", 2);
        s.setValue("ProviderConfiguration/Provider2/Type", "Unknown");
        s.setValue("ProviderConfiguration/Provider2/Line", 9);
        ProviderConfiguration* configuration = setup.Start();
        QCOMPARE(configuration->SingleProvider(), static_cast<DaliProvider*>(setup.Sci()));
        QCOMPARE(LinesOf(configuration->GetConfiguredProviders()), QList<int>{2});
        QCOMPARE(configuration->ActiveLine(), 0);
    }

    void savingRemovesStaleProviderGroups()
    {
        Setup setup;
        ProviderConfiguration* configuration = setup.Start();
        for (int line = 1; line <= 5; ++line)
            setup.Add("SCIPlus", line);
        configuration->SaveSettings(setup.settings.get());
        for (int i = 0; i < 2; ++i)
            configuration->RemoveConfiguredProvider(0);
        // A slot that now holds another kind loses the group of the kind before.
        configuration->ReplaceConfiguredProvider(0, configuration->CreateProvider("pebra"));
        configuration->SaveSettings(setup.settings.get());
        // The same QSettings object as setup.settings: its open group applies to SaveSettings too,
        // so each beginGroup below must be ended before the next save.
        QSettings& s = *setup.settings;
        s.beginGroup("ProviderConfiguration");
        QCOMPARE(s.childGroups(), (QStringList{"Provider1", "Provider2", "Provider3"}));
        QCOMPARE(s.value("Provider1/Type").toString(), QString("pebra"));
        s.beginGroup("Provider1");
        QCOMPARE(s.childGroups(), QStringList{"pebra"});
        s.endGroup();
        QCOMPARE(s.value("Provider3/Line").toInt(), 5);

        // A group that matches the prefix but has no number is removed as well.
        s.setValue("ProviderX/Type", "SCIPlus");
        s.endGroup();
        while (!configuration->GetConfiguredProviders().isEmpty())
            configuration->RemoveConfiguredProvider(0);
        configuration->SaveSettings(&s);
        s.beginGroup("ProviderConfiguration");
        QVERIFY(s.childGroups().isEmpty());
        QVERIFY(s.contains("MultiMode"));
        s.endGroup();
    }

    // A settings store lists Provider10 before Provider2; loading keeps the rows and lines as saved.
    void tenOrMoreProvidersLoadInNumericOrder()
    {
        Setup setup;
        ProviderConfiguration* configuration = setup.Start();
        QList<int> lines;
        for (int row = 0; row < 12; ++row) {
            lines.append(16 - row);
            setup.Add(row % 2 ? "pebra" : "SCIPlus", 16 - row);
        }
        configuration->SetMultiMode(true);
        configuration = setup.Restart();
        QCOMPARE(LinesOf(configuration->GetConfiguredProviders()), lines);
        configuration->SetActiveLine(6);
        QCOMPARE(static_cast<ForwardProvider*>(configuration->GetForwardProvider())->CurrentProvider(),
                 configuration->GetConfiguredProviders().at(10));
    }

    void prcRoundTrip()
    {
        Setup source;
        ProviderConfiguration* exported = source.Start();
        source.Sci()->port = "ttyS1";
        source.Add("pebra", 3);
        Kind(source.Add("SCIPlus", 1))->port = "ttyACM0";
        exported->SetMultiMode(true);
        exported->SetActiveLine(1);
        // Only this instance is connected, and the export stores that as its AutoConnect flag;
        // after the import it is the one that connects.
        exported->GetConfiguredProviders().at(0)->Connect();
        const QString path = source.dir.filePath("lines.prc");
        QString message;
        QVERIFY2(exported->ExportFile(path, &message), qPrintable(message));

        Setup target;
        ProviderConfiguration* imported = target.Start();
        DaliProvider* before = target.Add("pebra", 7);
        before->Connect();
        QVERIFY2(imported->ImportFile(path, &message), qPrintable(message));
        // The import disconnects the instance it replaces. The pointer is read after that, so the
        // replaced object must not be destroyed inside ImportFile.
        QVERIFY(!before->IsConnected());
        QVERIFY(imported->IsMultiMode());
        QCOMPARE(imported->ActiveLine(), 1);
        QCOMPARE(target.Sci()->port, QString("ttyS1"));
        const QList<DaliProvider*> configured = imported->GetConfiguredProviders();
        QCOMPARE(LinesOf(configured), (QList<int>{3, 1}));
        QCOMPARE(Kind(configured[1])->port, QString("ttyACM0"));
        imported->ConnectAutoConnectProviders();
        QVERIFY(configured[0]->IsConnected());
        QVERIFY(!configured[1]->IsConnected());

        // An export replaces what the file held.
        QSettings(path, QSettings::IniFormat).setValue("Foreign/Key", 1);
        // The temporary QSettings above wrote its key when it was destroyed at the end of its
        // statement, so the file holds it before this export.
        QVERIFY(exported->ExportFile(path, &message));
        QVERIFY(!QSettings(path, QSettings::IniFormat).contains("Foreign/Key"));

        // "plain" is a file, so no directory of that name can be made and the path cannot be
        // written.
        QVERIFY(!exported->ExportFile(source.File("plain", "x") + "/inside.prc", &message));
        QVERIFY(message.contains("could not be written"));
        ProviderConfiguration unstarted(TestKinds());
        QVERIFY(!unstarted.ExportFile(source.dir.filePath("none.prc"), &message));
    }

    void refusedImports_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<QString>("expected");   // part of the message

        // A valid file from which rows below derive copies with a single fault each, so that the
        // message can be matched to its cause. QByteArray(good) makes the copy, as replace() works
        // in place.
        const QByteArray good = "[ProviderConfiguration]\nMultiMode=true\nActiveLine=2\n"
                                "[ProviderConfiguration/Provider1]\nType=pebra\nLine=2\n";
        QTest::newRow("missing") << QByteArray() << "could not be read";
        QTest::newRow("foreign INI") << QByteArray("[General]\nMultiMode=true\n") << "is not a provider configuration";
        QByteArray binary(4096, '\0');
        // 131 is odd, so each run of 256 bytes holds every byte value once, zero included: 7, 138,
        // 13 and so on.
        for (int i = 0; i < binary.size(); ++i)
            binary[i] = char((i * 131 + 7) & 0xFF);
        QTest::newRow("binary") << binary << "provider configuration";
        // Longer than the limit by the length of good. The semicolons form an INI comment, so the
        // size is the only fault.
        QTest::newRow("too large") << good + QByteArray(ProviderConfiguration::MaxImportFileSize, ';') << "too large";
        QTest::newRow("unknown kind")
            << QByteArray(good).replace("Type=pebra", "Type=Foreign") << "provider kind \"Foreign\"";
        QTest::newRow("no kind") << QByteArray(good).replace("Type=pebra\n", "") << "Provider1/Type";
        QTest::newRow("unknown selected kind")
            << good + "[ProviderConfiguration]\nSelectedProviderName=Foreign\n" << "provider kind \"Foreign\"";
        // The pattern starts with the line break so that "ActiveLine=2" is not changed as well.
        QTest::newRow("line not a number") << QByteArray(good).replace("\nLine=2", "\nLine=two") << "Provider1/Line";
        QTest::newRow("line out of range") << QByteArray(good).replace("\nLine=2", "\nLine=17") << "Provider1/Line";
        QTest::newRow("negative active line")
            << QByteArray(good).replace("ActiveLine=2", "ActiveLine=-3") << "ProviderConfiguration/ActiveLine";
        QTest::newRow("mode not a flag")
            << QByteArray(good).replace("MultiMode=true", "MultiMode=maybe") << "ProviderConfiguration/MultiMode";
        // QSettings reads an unquoted comma in an INI value as a list separator, so this flag
        // arrives as a string list.
        QTest::newRow("list for a flag")
            << QByteArray(good).replace("MultiMode=true", "MultiMode=true, false") << "MultiMode";
        QTest::newRow("kind's flag") << good + "[SCIPlus]\nAutoConnect=often\n" << "SCIPlus/AutoConnect";
        // 2 is not accepted as a flag, although QVariant would convert it to true.
        QTest::newRow("instance's flag")
            << good + "[ProviderConfiguration/Provider1/pebra]\nAutoConnect=2\n" << "Provider1/pebra/AutoConnect";
        QByteArray many = "[ProviderConfiguration]\nMultiMode=true\n";
        for (int k = 1; k <= ProviderConfiguration::MaxImportedProviders + 1; ++k)
            many += "[ProviderConfiguration/Provider" + QByteArray::number(k) + "]\nType=pebra\n";
        QTest::newRow("too many providers") << many << "more than 64 providers";
    }
    void refusedImports()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);

        Setup setup;
        ProviderConfiguration* configuration = setup.Start();
        setup.Sci()->port = "ttyS0";
        DaliProvider* kept = setup.Add("pebra", 4);
        kept->Connect();
        configuration->SetMultiMode(true);
        configuration->SetActiveLine(4);
        // Created after the preparation, so a count of 0 means that the refused import itself
        // emitted nothing.
        QSignalSpy listUpdated(configuration, &ProviderConfiguration::listUpdated);
        QSignalSpy changing(configuration, &ProviderConfiguration::singleProviderChanging);

        const QString path =
            content.isEmpty() ? setup.dir.filePath("absent.prc") : setup.File("refused.prc", content);
        QString message;
        QVERIFY(!configuration->ImportFile(path, &message));
        QVERIFY2(message.contains(expected), qPrintable(message));
        QVERIFY2(message.contains("refused.prc") || message.contains("absent.prc"), qPrintable(message));

        // An import must check the file before it changes anything: the same instance is still
        // there, still connected, and mode, line, selection and port are as before.
        QCOMPARE(configuration->GetConfiguredProviders(), QList<DaliProvider*>{kept});
        QVERIFY(kept->IsConnected());
        QVERIFY(configuration->IsMultiMode());
        QCOMPARE(configuration->ActiveLine(), 4);
        QCOMPARE(configuration->SingleProvider(), static_cast<DaliProvider*>(setup.Sci()));
        QCOMPARE(setup.Sci()->port, QString("ttyS0"));
        QCOMPARE(listUpdated.count(), 0);
        QCOMPARE(changing.count(), 0);
        QVERIFY(!configuration->ImportFile(setup.dir.path(), &message)); // a folder
    }

    // Settings of older versions keep a COM number instead of a port; no port key, or an empty one, reads
    // it, and the next save keeps the port under the new key.
    void legacyComKeyRoundTrip()
    {
        Setup setup;
        // The prototype has no Port key and Provider1 has an empty one, which covers both ways to
        // fall back to COM. The number becomes a name: COM=7 gives "COM7".
        const QString legacy = setup.File("legacy.prc",
                                          "[SCIPlus]\nCOM=7\nAutoConnect=true\n"
                                          "[ProviderConfiguration]\nMultiMode=true\nSelectedProviderName=SCIPlus\n"
                                          "[ProviderConfiguration/Provider1]\nType=SCIPlus\nLine=1\n"
                                          "[ProviderConfiguration/Provider1/SCIPlus]\nCOM=5\nPort=\n");
        const QList<ProviderFactory> kinds{[](QObject* parent) { return new ComKind(parent); }};
        ProviderConfiguration configuration(kinds);
        configuration.Initialize(setup.settings.get());
        QString message;
        QVERIFY2(configuration.ImportFile(legacy, &message), qPrintable(message));
        auto* prototype = static_cast<ComKind*>(configuration.GetPrototypes().at(0));
        QCOMPARE(prototype->CurrentPort().name, QString("COM7"));
        QVERIFY(prototype->AutoConnect());
        auto* instance = static_cast<ComKind*>(configuration.GetConfiguredProviders().at(0));
        QCOMPARE(instance->CurrentPort().name, QString("COM5"));
        // Connected at save time, so the instance is stored with AutoConnect on and connects after
        // the reload below.
        instance->Connect();

        const QString exported = setup.dir.filePath("exported.prc");
        QVERIFY2(configuration.ExportFile(exported, &message), qPrintable(message));
        configuration.SaveSettings(setup.settings.get());
        QSettings file(exported, QSettings::IniFormat);
        // The export file and the settings store must look alike: the port under the new key, and
        // no COM key at either level.
        for (const QSettings* stored : {&file, setup.settings.get()}) {
            QCOMPARE(stored->value("SCIPlus/Port").toString(), QString("COM7"));
            QCOMPARE(stored->value("ProviderConfiguration/Provider1/SCIPlus/Port").toString(), QString("COM5"));
            QVERIFY(!stored->contains("SCIPlus/COM"));
            QVERIFY(!stored->contains("ProviderConfiguration/Provider1/SCIPlus/COM"));
        }

        ProviderConfiguration reloaded(kinds);
        reloaded.Initialize(setup.settings.get());
        QCOMPARE(static_cast<ComKind*>(reloaded.GetPrototypes().at(0))->CurrentPort().name, QString("COM7"));
        // MultiMode came in with the imported file and was saved, so it is the configured instance
        // that connects here.
        reloaded.ConnectAutoConnectProviders();
        auto* again = static_cast<ComKind*>(reloaded.GetConfiguredProviders().at(0));
        QCOMPARE(again->CurrentPort().name, QString("COM5"));
        QVERIFY(again->IsConnected());
    }

    void prototypesReadTheirLogRecords()
    {
        Setup setup;
        ProviderConfiguration* configuration = setup.Start();
        // The registry is shared by the whole process; the reader under "SCIPlus" is there while
        // the configuration lives.
        const ProviderRecordReader* reader = ProviderDataRegistry::Instance().Find("SCIPlus");
        QVERIFY(reader);
        // The registered reader is the prototype's: the base consumes the record's leading count.
        QByteArray bytes;
        // The record has a count of 0 followed by 99. Only the count may be consumed, so that
        // whoever reads the log stays in step: the next value must be 99.
        QDataStream(&bytes, QIODevice::WriteOnly) << qint32(0) << qint32(99);
        QDataStream in(bytes);
        QVERIFY(!reader->read(in, DaliForward, 0xFF00, QDateTime()));
        qint32 next = 0;
        in >> next;
        QCOMPARE(next, 99);
        Q_UNUSED(configuration)

        setup.configuration.reset();
        // The reader pointer from above must not be used from here on: the prototype it belonged
        // to is gone, and its registration with it.
        QVERIFY(!ProviderDataRegistry::Instance().Find("SCIPlus"));
        // The USB interface's data has a reader of its own without a provider.
        QVERIFY(ProviderDataRegistry::Instance().Find("pebra"));
    }

    // Scripts and bus functions send from their threads while the GUI thread edits the configuration:
    // every send reaches exactly one provider of the configuration (checked under ThreadSanitizer).
    void forwardingFromWorkerThreadsWhileEditing()
    {
        Setup setup;
        ProviderConfiguration* configuration = setup.Start();
        ForwardProvider* forward = static_cast<ForwardProvider*>(configuration->GetForwardProvider());
        std::atomic<bool> stop{false};
        std::atomic<int> answered{0};
        std::atomic<int> manchester{0};
        std::atomic<int> loops{0};
        // The loop runs on both threads. The three status queries after the sends are made only
        // for the concurrent access, so their results are dropped.
        auto work = [&] {
            const quint8 bits[] = {0xA0};
            while (!stop.load()) {
                // Send of TestKind always answers, and without a provider the result is NotSent,
                // so answered counts exactly the sends that reached a provider.
                if (forward->Send(DaliForward, 0xFF90, 0).status == SendResult::Answer)
                    ++answered;
                if (forward->SendManchester(bits, 4))
                    ++manchester;
                forward->IsConnected();
                forward->IsFrameTypeSupported(DaliForward);
                forward->IsManchesterSupported();
                ++loops;
            }
        };
        std::thread script(work);
        std::thread addressing(work);

        // At least 300 rounds, and more until the workers have made 1000 passes, so that edits and
        // sends overlap even if the threads start late.
        for (int round = 0; round < 300 || loops.load() < 1000; ++round) {
            // The moduli 2, 3, 4 and 5 drift against each other, which mixes kinds, lines, modes
            // and selections. Round 0, for example, ends up in single mode without a single
            // provider, so a send then reaches nothing.
            DaliProvider* added = setup.Add(round % 2 ? "pebra" : "SCIPlus", 1 + round % 3);
            configuration->SetMultiMode(round % 3 != 0);
            configuration->SetActiveLine(round % 4);
            configuration->SetSingleProvider(round % 5 ? configuration->GetPrototypes().at(round % 2) : nullptr);
            added->Connect();
            // Holds the list at four: a fifth instance triggers a move within the list and a
            // removal.
            if (configuration->GetConfiguredProviders().size() > 4) {
                configuration->MoveConfiguredProvider(0, 3);
                configuration->RemoveConfiguredProvider(1);
            }
            if (round % 50 == 0) {
                configuration->SaveSettings(setup.settings.get());
                configuration->LoadSettings(setup.settings.get());
            }
        }
        // Both threads must have ended before the counters are added up, otherwise a send could be
        // counted on one side only.
        stop = true;
        script.join();
        addressing.join();

        int sends = 0;
        int manchesterSends = 0;
        for (DaliProvider* prototype : configuration->GetPrototypes()) {
            sends += Kind(prototype)->sends;
            manchesterSends += Kind(prototype)->manchesterSends;
            // Instances that were removed or replaced count too. They still have to be children of
            // their prototype, or their sends would be absent from the sum.
            for (QObject* child : prototype->children()) {
                if (auto* clone = qobject_cast<TestKind*>(child)) {
                    sends += clone->sends;
                    manchesterSends += clone->manchesterSends;
                }
            }
        }
        // No send may be lost or delivered twice: the sends counted by the providers equal the
        // answers seen by the threads.
        QCOMPARE(sends, answered.load());
        QVERIFY(answered.load() > 0);
        // Only the raw-bit kind says yes; the other kind counts its calls too.
        QVERIFY(manchester.load() <= manchesterSends);
    }
};

QTEST_MAIN(TestProviderConfiguration)
#include "tst_providerconfiguration.moc"
