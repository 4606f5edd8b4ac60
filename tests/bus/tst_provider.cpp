/*
 * Checks the base behaviour of DaliProvider through a fake kind whose supported frames come from a
 * bit mask and whose sends are recorded. Entries pass from AddEntry into a ReceivedEntryQueue,
 * partly from another thread, and the tests take them out again to compare order, source and line
 * tag. Others clone a prototype, load and save settings in a temporary INI file, or call the
 * defaults of the base directly. Each test builds its own providers, so nothing carries over; a
 * clone is a child of its prototype and is freed with it.
 */
#include "bus/DaliProvider.h"
#include "bus/IManchesterSender.h"
#include "bus/ReceivedEntryQueue.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliStatusEntry.h"

#include <QDataStream>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// A provider kind that supports the frame kinds in its mask and records what it was asked to send.
class TestProvider : public DaliProvider, public IManchesterSender
{
    Q_OBJECT
    Q_INTERFACES(IManchesterSender)

public:
    explicit TestProvider(QObject* parent = nullptr, quint32 kinds = 0) : DaliProvider(parent), kinds(kinds) {}

    QString TypeName() const override { return typeName; }
    DaliProvider* Clone() override
    {
        // The clone gets this object as parent, and the mask and type name are copied; port and
        // initializeResult start from their defaults.
        auto* clone = new TestProvider(this, kinds);
        clone->typeName = typeName;
        return clone;
    }
    bool Initialize() override
    {
        ++initializeCalls;
        return initializeResult && DaliProvider::Initialize();
    }
    // Bit k of the mask stands for frame kind k, so 0xE0 supports the kinds 5, 6 and 7.
    bool IsFrameTypeSupported(int kind) override { return kinds & (1u << kind); }
    SendResult Send(int kind, quint32 frame, int flags) override
    {
        sent.append({kind, frame, flags});
        SendResult result;
        // NoAnswer differs from the NotSent of the base, so a caller can tell that this override
        // ran.
        result.status = SendResult::NoAnswer;
        return result;
    }
    // The key is relative: the caller has already opened the group named after the type, as in
    // "SCIPlus/Port".
    void LoadSettings(QSettings* settings) override { port = settings->value("Port").toString(); }
    void SaveSettings(QSettings* settings) override { settings->setValue("Port", port); }

    struct Sent
    {
        int kind;
        quint32 frame;
        int flags;
    };
    quint32 kinds;
    QString typeName = QStringLiteral("SCIPlus");
    QString port;
    bool initializeResult = true;
    int initializeCalls = 0;
    QList<Sent> sent;
};

} // namespace

class TestDaliProvider : public QObject
{
    Q_OBJECT

private slots:
    void addEntryStampsLine_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("expected");
        // With both top bits of the tag clear, the line is stamped as 0xC000 | line, here 0xC000 |
        // 5 = 0xC005. The rows with either top bit set keep their tag.
        QTest::newRow("line 5, no tag") << 5 << 0 << 0xC005;
        QTest::newRow("line 5, kind 0x4000 kept") << 5 << 0x4000 << 0x4000;
        QTest::newRow("line 5, C kept") << 5 << 0x8000 << 0x8000;
        QTest::newRow("line 5, other line kept") << 5 << 0xC003 << 0xC003;
        // The old low bits are replaced and not merged: 0x0007 | 0xC005 would give 0xC007.
        QTest::newRow("line 5, low bits replaced") << 5 << 0x0007 << 0xC005;
        QTest::newRow("no line") << 0 << 0 << 0;
        QTest::newRow("no line, tag kept") << 0 << 0x0003 << 0x0003;
    }
    void addEntryStampsLine()
    {
        QFETCH(int, line);
        QFETCH(int, tag);
        QFETCH(int, expected);
        TestProvider provider;
        provider.SetLine(line);
        auto entry = std::make_unique<DaliStatusEntry>(QDateTime::currentDateTime(), BusIdle);
        entry->lineTag = quint16(tag);
        // Taken before the move, which leaves entry null, to show that the queue hands back the
        // same object.
        const DaliLogEntry* sent = entry.get();
        provider.AddEntry(std::move(entry));
        std::vector<ReceivedEntryQueue::Item> received = provider.EntryQueue()->TakeAll();
        QCOMPARE(received.size(), size_t(1));
        QCOMPARE(received[0].entry.get(), sent);
        QCOMPARE(received[0].source.data(), static_cast<DaliProvider*>(&provider));
        QCOMPARE(int(received[0].entry->lineTag), expected);
    }

    // Entries made on other threads reach the GUI thread through the queue; the wake-up is one
    // signal per burst, and whatever is still queued goes with the queue.
    void entriesOfReaderThreadsArriveInOrder()
    {
        TestProvider provider;
        auto shared = std::make_shared<ReceivedEntryQueue>();
        provider.SetEntryQueue(shared);
        QSignalSpy waiting(shared.get(), &ReceivedEntryQueue::EntriesWaiting);
        const int count = 2000;
        std::unique_ptr<QThread> reader(QThread::create([&provider] {
            for (int i = 0; i < count; ++i)
                provider.AddEntry(std::make_unique<DaliCommandEntry>(quint32(i), DaliForward,
                                                                     QDateTime::currentDateTime()));
        }));
        std::vector<quint32> frames;
        reader->start();
        // isFinished() has to be tested before Count(): once the reader has ended nothing more is
        // added, so an empty queue then means that everything was taken. The other way round, an
        // entry added between the two tests would be lost.
        while (!reader->isFinished() || shared->Count() > 0) {
            for (ReceivedEntryQueue::Item& item : shared->TakeAll())
                frames.push_back(static_cast<DaliCommandEntry*>(item.entry.get())->frameValue);
        }
        reader->wait();
        QCOMPARE(int(frames.size()), count);
        for (int i = 0; i < count; ++i)
            QCOMPARE(frames[size_t(i)],
                     DaliCommandEntry(quint32(i), DaliForward, QDateTime()).frameValue);
        // How many bursts there are depends on the scheduling of the threads, so only the bounds
        // can be checked.
        QVERIFY(waiting.count() >= 1);
        QVERIFY(waiting.count() <= count);

        // A queue that goes with entries still in it frees them (checked under the sanitizers).
        provider.AddEntry(std::make_unique<DaliStatusEntry>(QDateTime::currentDateTime(), BusIdle));
        // The test gives up its own reference first, so that the provider's is the one that
        // SetEntryQueue(nullptr) drops.
        shared.reset();
        provider.SetEntryQueue(nullptr);
    }

    void statusesAreReadSafelyFromOtherThreads()
    {
        TestProvider provider;
        std::atomic<bool> stop{false};
        std::atomic<int> connectedSeen{0};
        std::unique_ptr<QThread> script(QThread::create([&] {
            while (!stop.load())
                if (provider.IsConnected())
                    ++connectedSeen;
        }));
        script->start();
        for (int i = 0; i < 2000; ++i)
            provider.SetConnectionStatus(i % 2 ? DaliProvider::Connected : DaliProvider::NotConnected);
        // The status stays Connected from here on, so the wait below ends as soon as the other
        // thread has run one pass. Setting stop earlier could end that thread before it ever saw a
        // connection.
        provider.SetConnectionStatus(DaliProvider::Connected);
        while (connectedSeen.load() == 0)
            QThread::yieldCurrentThread();
        stop = true;
        script->wait();
        QVERIFY(provider.IsConnected());
    }

    // The base answers a standard from the frame kind it needs: DALI the 16-bit, eDALI the eDALI and
    // DALI-103 the 24-bit forward frame; the firmware transfer never. Each row is a fake provider that
    // supports the kinds of its mask.
    void baseAnswersStandardsFromFrameKinds_data()
    {
        QTest::addColumn<quint32>("kinds");
        QTest::addColumn<QStringList>("standards");
        const auto kind = [](int k) { return 1u << k; };
        QTest::newRow("none") << 0u << QStringList{};
        QTest::newRow("16-bit forward frames") << kind(DaliForward) << QStringList{"DALI"};
        QTest::newRow("eDALI frames") << kind(EDaliForward) << QStringList{"eDALI"};
        QTest::newRow("24-bit forward frames") << kind(Dali2Forward) << QStringList{"103"};
        QTest::newRow("backward, DSI and the kinds above")
            << (kind(BackwardFrame) | kind(DsiFrame) | 0xE0u) << QStringList{};
        QTest::newRow("every kind but eDALI") << (0xFFu & ~kind(EDaliForward)) << QStringList{"DALI", "103"};
        QTest::newRow("every kind") << 0xFFu << QStringList{"DALI", "eDALI", "103"};
    }
    void baseAnswersStandardsFromFrameKinds()
    {
        QFETCH(quint32, kinds);
        QFETCH(QStringList, standards);
        TestProvider provider(nullptr, kinds);
        // The order here is the order of the expected lists. 103 needs the 24-bit frame, and 105
        // is expected in no row, not even with every kind supported.
        const QList<QPair<Definitions::Standard::Type, QString>> names = {
            {Definitions::Standard::Dali, "DALI"},
            {Definitions::Standard::EDali, "eDALI"},
            {Definitions::Standard::Dali103, "103"},
            {Definitions::Standard::Dali105, "105"}};
        QStringList supported;
        for (const auto& standard : names)
            if (provider.IsStandardSupported(standard.first))
                supported << standard.second;
        QCOMPARE(supported, standards);
    }

    void sendEntryUsesFrameTypeAndValue()
    {
        TestProvider provider(nullptr, 0xFF);
        DaliCommandEntry entry(0x12, BackwardFrame, QDateTime::currentDateTime());
        QCOMPARE(provider.SendEntry(&entry, 1).status, int(SendResult::NoAnswer));
        QCOMPARE(provider.sent.size(), 1);
        QCOMPARE(provider.sent[0].kind, int(BackwardFrame));
        // A backward frame is held left-aligned in 32 bits: 0x12 << 24 = 0x12000000.
        QCOMPARE(provider.sent[0].frame, 0x12000000u);
        QCOMPARE(provider.sent[0].flags, 1);
    }

    void baseSendsNothing()
    {
        // Overrides just the type name and Clone, so every other answer is that of the base. It
        // has no Q_OBJECT, which a local class cannot have, so qt_metacast is the base's as well.
        struct Bare : DaliProvider
        {
            QString TypeName() const override { return "bare"; }
            DaliProvider* Clone() override { return nullptr; }
        } bare;
        const SendResult result = bare.Send(DaliForward, 0xFF00, 0);
        QCOMPARE(result.status, int(SendResult::NotSent));
        QCOMPARE(int(result.answer), 0);
        QVERIFY(!bare.IsFrameTypeSupported(DaliForward));
        QVERIFY(!bare.IsConnected());
        // Without a kind of its own, the manchester interface is absent.
        QVERIFY(!bare.qt_metacast("IManchesterSender"));
    }

    void manchesterInterfaceFoundByMetaCast()
    {
        TestProvider provider;
        DaliProvider* base = &provider;
        QVERIFY(base->qt_metacast("IManchesterSender"));
        IManchesterSender* sender = qobject_cast<IManchesterSender*>(base);
        QVERIFY(sender);
        // The fake overrides nothing of the interface, so these are its defaults: not supported,
        // nothing sent.
        QVERIFY(!sender->IsManchesterSupported());
        const quint8 bits[] = {0xA0};
        QVERIFY(!sender->SendManchester(bits, 4));
    }

    void clonesKnowTheirPrototype()
    {
        TestProvider prototype;
        QVERIFY(!prototype.Prototype());
        DaliProvider* clone = prototype.CreateInstance();
        QVERIFY(clone);
        QCOMPARE(clone->Prototype(), &prototype);
        QCOMPARE(clone->parent(), &prototype);
        // TestProvider::Clone would return an object at any depth, so the null result of the
        // clone's own CreateInstance below comes from the base.
        QVERIFY(clone->IsInitialized());
        // A clone cannot clone again.
        QVERIFY(!clone->CreateInstance());

        // Clone does not copy this flag, so it is the prototype's own Initialize that fails here
        // and makes CreateInstance return null.
        prototype.initializeResult = false;
        QVERIFY(!prototype.CreateInstance());
    }

    void createFromSettingsNeedsMatchingType()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("p.ini"), QSettings::IniFormat);
        TestProvider prototype;
        settings.beginGroup("Provider0");
        QVERIFY(!prototype.CreateFromSettings(&settings)); // no "Type"
        settings.setValue("Type", "pebra");
        QVERIFY(!prototype.CreateFromSettings(&settings));
        settings.setValue("Type", "SCIPlus");
        settings.setValue("SCIPlus/AutoConnect", true);
        settings.setValue("SCIPlus/Port", "ttyS3");
        DaliProvider* clone = prototype.CreateFromSettings(&settings);
        QVERIFY(clone);
        QVERIFY(clone->AutoConnect());
        QCOMPARE(static_cast<TestProvider*>(clone)->port, QString("ttyS3"));
    }

    void loadWithoutAutoConnectGivesFalse()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("p.ini"), QSettings::IniFormat);
        TestProvider provider;
        // A new provider has auto-connect on, but Load reads the absent key as false.
        QVERIFY(provider.AutoConnect());
        provider.Load(&settings);
        QVERIFY(!provider.AutoConnect());
    }

    void saveOfCloneRemovesStaleGroups()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("p.ini"), QSettings::IniFormat);
        TestProvider prototype;
        prototype.typeName = "pebra";
        DaliProvider* clone = prototype.CreateInstance();
        // Save writes the connection state of the moment as AutoConnect, hence true below for the
        // clone.
        clone->SetConnectionStatus(DaliProvider::Connected);

        settings.beginGroup("Provider1");
        settings.setValue("SCIPlus/Port", "ttyS0");
        settings.setValue("pebra/Old", 1);
        clone->Save(&settings);
        // The group of the former kind is gone, while the unknown key in the provider's own group
        // survives.
        QCOMPARE(settings.childGroups(), QStringList{"pebra"});
        QCOMPARE(settings.value("pebra/AutoConnect").toBool(), true);
        QCOMPARE(settings.value("pebra/Old").toInt(), 1);
        settings.endGroup();

        // A prototype saves at the top level and removes nothing.
        settings.setValue("SCIPlus/Port", "ttyS0");
        prototype.Save(&settings);
        QVERIFY(settings.childGroups().contains("SCIPlus"));
        QCOMPARE(settings.value("pebra/AutoConnect").toBool(), false);
    }

    // Listeners must expect repeats: the second call sets the status it already has and still
    // emits.
    void connectionStatusIsEmittedEveryTime()
    {
        TestProvider provider;
        QSignalSpy spy(&provider, &DaliProvider::ConnectionStatusChanged);
        provider.SetConnectionStatus(DaliProvider::Connected);
        provider.SetConnectionStatus(DaliProvider::Connected);
        QCOMPARE(spy.count(), 2);
        QVERIFY(provider.IsConnected());
    }

    void baseReadersConsumeRecordSize()
    {
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            // Each base reader takes one leading qint32 and nothing behind it, whatever the count
            // says: the first takes the 4 and leaves 77, the second takes the 5 and ends the
            // stream without reading past it.
            out << qint32(4) << qint32(77) << qint32(5);
        }
        QDataStream in(bytes);
        TestProvider provider;
        QVERIFY(!provider.ReadEntryData(in, DaliForward, 0xFF00, QDateTime()));
        qint32 next = 0;
        in >> next;
        QCOMPARE(next, 77);
        QVERIFY(!provider.ReadRawEntryData(in, nullptr, 3, RawBits, QDateTime()));
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(in.atEnd());
    }
};

// The moc output follows here because the Q_OBJECT classes are declared in this source file and
// not in a header.
QTEST_MAIN(TestDaliProvider)
#include "tst_provider.moc"
