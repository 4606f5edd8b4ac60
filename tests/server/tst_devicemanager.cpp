#include "FakeHidBackend.h"

#include "bus/link/PebraSession.h"
#include "server/Device.h"
#include "server/DeviceManager.h"
#include "server/ServerDialog.h"
#include "server/ServerHid.h"
#include "server/ServerTnaIcon.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(Device*)
Q_DECLARE_METATYPE(const Device*)

namespace {

QuenorTelegram BusData(int subKind, quint8 frameFlags = 0, quint8 bitCount = 16)
{
    QuenorTelegram telegram;
    telegram.kind = QuenorTelegram::BusData;
    telegram.subKind = quint8(subKind);
    telegram.report.frameFlags = frameFlags;
    telegram.report.bitCount = bitCount;
    telegram.report.data[0] = 0xFF;
    telegram.report.data[1] = 0x90;
    return telegram;
}

// One interface "A", seen by a first scan; no notification thread, the test drives the scans.
struct OneInterface {
    OneInterface()
    {
        hid.Plug(QStringLiteral("A"));
        manager.Rescan();
        device = manager.DeviceById(1);
    }
    FakeHidBackend hid;
    DeviceManager manager{nullptr, false};
    QSharedPointer<Device> device;
};

// Waits without running the event loop, so that queued calls stay queued.
template <typename Condition>
bool LinkWait(Condition condition, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(1);
    }
    return true;
}

} // namespace

// Devices, their reader threads, the device manager's bookkeeping, and how the tray icon and the
// information window show them.
class TestDeviceManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        RegisterSharedQuenorTelegram();
        qRegisterMetaType<Device*>();
        qRegisterMetaType<const Device*>();
    }

    void theWalkOfTheListEndsAtTheFirstEntryWithoutASerial()
    {
        wchar_t a[] = L"A";
        wchar_t empty[] = L"";
        wchar_t b[] = L"B";
        HidDeviceEntry third;
        third.serialNumber = b;
        HidDeviceEntry second;
        second.next = &third;
        HidDeviceEntry first;
        first.serialNumber = a;
        first.next = &second;
        QCOMPARE(ServerHidSerialsOf(&first), QStringList({QStringLiteral("A")}));
        // An empty serial is no serial either: opened by it, the first interface would answer.
        second.serialNumber = empty;
        QCOMPARE(ServerHidSerialsOf(&first), QStringList({QStringLiteral("A")}));
        second.serialNumber = b;
        QCOMPARE(ServerHidSerialsOf(&first), QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("B")}));
        QVERIFY(ServerHidSerialsOf(nullptr).isEmpty());
    }

    void idsStayFixedAcrossUnplugAndReplug()
    {
        FakeHidBackend hid;
        hid.Plug(QStringLiteral("A"));
        hid.Plug(QStringLiteral("B"), true);
        DeviceManager manager(nullptr, false);
        QSignalSpy listUpdates(&manager, &DeviceManager::deviceListUpdated);
        manager.Rescan();
        QCOMPARE(listUpdates.count(), 1);
        QCOMPARE(manager.Devices().size(), 2);
        const auto a = manager.DeviceById(1);
        const auto b = manager.DeviceById(2);
        QCOMPARE(a->serial, QStringLiteral("A"));
        QCOMPARE(b->serial, QStringLiteral("B"));
        // Each new interface was probed: opened, asked for its version and information, closed.
        QCOMPARE(hid.Opens(QStringLiteral("A")), 1);
        QCOMPARE(hid.OpenHandles(QStringLiteral("A")), 0);
        QCOMPARE(hid.Writes().size(), 4);
        QCOMPARE(hid.Writes()[0].kind, 3);
        QCOMPARE(hid.Writes()[0].subKind, 0);
        QCOMPARE(hid.Writes()[1].subKind, 4);
        QCOMPARE(a->state, Device::NotInUse);
        QVERIFY(!a->secondKey);
        QVERIFY(b->secondKey);

        // Nothing new and nothing missing: no list update.
        manager.Rescan();
        QCOMPARE(listUpdates.count(), 1);

        hid.Unplug(QStringLiteral("B"));
        manager.Rescan();
        QCOMPARE(b->state, Device::NotConnected);
        QCOMPARE(listUpdates.count(), 2);
        QCOMPARE(manager.PresentDevices().size(), 1);
        // Missing an interface that was already NotConnected reports the list again.
        manager.Rescan();
        QCOMPARE(listUpdates.count(), 3);

        hid.Plug(QStringLiteral("C"));
        manager.Rescan();
        QCOMPARE(manager.DeviceById(3)->serial, QStringLiteral("C"));
        QCOMPARE(manager.NextDeviceId(), 4);

        hid.Plug(QStringLiteral("B"), true);
        manager.Rescan();
        QCOMPARE(manager.DeviceById(2), b);
        QCOMPARE(b->state, Device::NotInUse);
        QCOMPARE(manager.Devices().size(), 3);
    }

    void acquireOpensOnceAndReleaseClosesAfterTheLast()
    {
        OneInterface one;
        auto& [hid, manager, device] = one;
        device->Release(); // nothing to release
        QCOMPARE(device->useCount, 0);

        QVERIFY(device->Acquire());
        QVERIFY(device->Acquire());
        QCOMPARE(device->useCount, 2);
        QCOMPARE(device->state, Device::Opened);
        QCOMPARE(hid.Opens(QStringLiteral("A")), 2); // the probe and this open
        device->Release();
        QCOMPARE(device->state, Device::Opened);
        device->Release();
        QCOMPARE(device->state, Device::NotInUse);
        QCOMPARE(hid.OpenHandles(QStringLiteral("A")), 0);

        // An interface that cannot be opened is refused and the count stays.
        hid.FailOpen(QStringLiteral("A"), true);
        QVERIFY(!device->Acquire());
        QCOMPARE(device->useCount, 0);
        QCOMPARE(device->state, Device::NotInUse);
    }

    void hidLibraryIsSetUpOncePerRun()
    {
        FakeHidBackend hid;
        hid.Plug(QStringLiteral("A"));
        hid.Plug(QStringLiteral("B"));
        {
            HidLibrary library;
            DeviceManager manager(nullptr, false);
            manager.Rescan();
            for (const auto& device : manager.Devices()) {
                QVERIFY(device->Acquire());
                device->Release();
            }
            QCOMPARE(hid.initialised, 1);
            QCOMPARE(hid.released, 0); // closing an interface leaves the library to the others
        }
        QCOMPARE(hid.released, 1);
    }

    void busStatusFollowsTheReports()
    {
        OneInterface one;
        auto& [hid, manager, device] = one;
        QSignalSpy telegrams(&manager, &DeviceManager::receivedTelegram);
        QVERIFY(device->Acquire());

        hid.Queue(QStringLiteral("A"), 1, 1, BusData(1));
        QTRY_COMPARE(telegrams.count(), 1);
        QCOMPARE(device->busStatus, Device::Active);
        QTRY_COMPARE(device->busStatus, Device::Idle); // 150 ms after the last report

        // Bit 7 alone and bits 7 and 3 both mean down; reports do not make a down bus active.
        hid.Queue(QStringLiteral("A"), 1, 4, BusData(4, 0x80));
        QTRY_COMPARE(telegrams.count(), 2);
        QCOMPARE(device->busStatus, Device::Down);
        hid.Queue(QStringLiteral("A"), 1, 1, BusData(1));
        hid.Queue(QStringLiteral("A"), 1, 4, BusData(4, 0x88));
        QTRY_COMPARE(telegrams.count(), 4);
        QCOMPARE(device->busStatus, Device::Down);
        // Neither bit 7 nor bit 6: unchanged.
        hid.Queue(QStringLiteral("A"), 1, 4, BusData(4, 0x01));
        QTRY_COMPARE(telegrams.count(), 5);
        QCOMPARE(device->busStatus, Device::Down);
        // Idle ends down; the report itself then shows activity for a moment.
        hid.Queue(QStringLiteral("A"), 1, 4, BusData(4, 0x40));
        QTRY_COMPARE(telegrams.count(), 6);
        QCOMPARE(device->busStatus, Device::Active);
        QTRY_COMPARE(device->busStatus, Device::Idle);
        device->Release();
    }

    void onlyTelegramsWithALinkFormArePassedOn()
    {
        OneInterface one;
        auto& [hid, manager, device] = one;
        QSignalSpy telegrams(&manager, &DeviceManager::receivedTelegram);
        QVERIFY(device->Acquire());

        QuenorTelegram nothing;
        hid.Queue(QStringLiteral("A"), 0, 0, nothing);        // a lone continuation report
        hid.Queue(QStringLiteral("A"), 3, 1, nothing);        // an information block without layout
        QuenorTelegram huge = BusData(1, 0, 60);
        huge.report.timingCount = 200;
        hid.Queue(QStringLiteral("A"), 1, 1, huge);           // counts beyond the record's room
        QTRY_COMPARE(telegrams.count(), 1);
        const SharedQuenorTelegram passed = telegrams.first().at(1).value<SharedQuenorTelegram>();
        QCOMPARE(int(passed.Telegram().kind), 1);
        QCOMPARE(int(passed.Telegram().report.bitCount), 40);
        QCOMPARE(int(passed.Telegram().report.timingCount), 83);
        const QByteArray bytes = TelegramLinkBytes(passed);
        QCOMPARE(bytes.size(), 5 + 10 + 2 * 83);
        device->Release();
    }

    void aLostDeviceForgetsItsUsersAndRescans()
    {
        OneInterface one;
        auto& [hid, manager, device] = one;
        QSignalSpy listUpdates(&manager, &DeviceManager::deviceListUpdated);
        QList<int> statesSeen;
        connect(&manager, &DeviceManager::deviceUpdated, this, [&](Device* d) { statesSeen << d->state; });
        QVERIFY(device->Acquire());
        QVERIFY(device->Acquire());

        hid.Unplug(QStringLiteral("A"));
        QTRY_COMPARE(device->state, Device::NotConnected);
        QCOMPARE(device->useCount, 0);
        QCOMPARE(hid.OpenHandles(QStringLiteral("A")), 0);
        QCOMPARE(listUpdates.count(), 1); // the rescan ran
        // Nobody saw the lost device pass through NotInUse.
        QVERIFY(!statesSeen.mid(2).contains(Device::NotInUse));
        device->Release();
        QCOMPARE(device->state, Device::NotConnected);

        hid.Plug(QStringLiteral("A"));
        manager.Rescan();
        QCOMPARE(device->state, Device::NotInUse);
        const int opens = hid.Opens(QStringLiteral("A"));
        QVERIFY(device->Acquire());
        QCOMPARE(hid.Opens(QStringLiteral("A")), opens + 1);
        device->Release();
    }

    // A silent line's reader sleeps in its read; closing the device wakes it at once, however long the
    // read would wait (a minute here; the bound is generous and far below it).
    void closingWakesTheSilentReader()
    {
        OneInterface one;
        auto& [hid, manager, device] = one;
        hid.SetReadWait(60000);
        QVERIFY(device->Acquire());
        QVERIFY(LinkWait([&hid = hid] { return hid.Sleepers() == 1; }));
        QElapsedTimer clock;
        clock.start();
        device->Release();
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(device->state, Device::NotInUse);
        QCOMPARE(hid.OpenHandles(QStringLiteral("A")), 0);
    }

    // The HID library's reads cannot be woken and end with their wait. The server's exit tells every
    // reader at once, so that each ends with the read it is in and the closes that follow wait for about
    // one read in all, not one per device; no reader begins another read.
    void theExitStopsEveryReaderBeforeTheClosesWaitForThem()
    {
        FakeHidBackend hid;
        const QStringList serials{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
        for (const QString& serial : serials)
            hid.Plug(serial);
        auto manager = std::make_unique<DeviceManager>(nullptr, false);
        manager->Rescan();
        hid.SetCancellable(false);
        hid.SetReadWait(10000);
        for (const auto& device : manager->Devices())
            QVERIFY(device->Acquire());
        QVERIFY(LinkWait([&hid] { return hid.Sleepers() == 4; }));
        const int begun = hid.ReadsBegun();
        manager->StopReaders();
        QCOMPARE(hid.Sleepers(), 4); // told, not woken
        hid.EndWaits();
        manager.reset();
        QCOMPARE(hid.ReadsBegun(), begun);
        for (const QString& serial : serials)
            QCOMPARE(hid.OpenHandles(serial), 0);
    }

    // A probe only writes and asks which key the interface uses: no reader starts, so that nothing waits
    // for a read that the HID library cannot cut short (a reader would begin one while the writes take
    // their time).
    void aProbeStartsNoReader()
    {
        FakeHidBackend hid;
        hid.SetCancellable(false);
        hid.SetReadWait(10000);
        hid.SetWriteTime(50);
        hid.Plug(QStringLiteral("A"));
        DeviceManager manager(nullptr, false);
        manager.Rescan();
        QCOMPARE(hid.Opens(QStringLiteral("A")), 1);
        QCOMPARE(hid.ReadsBegun(), 0);
        QCOMPARE(hid.OpenHandles(QStringLiteral("A")), 0);
        QCOMPARE(manager.DeviceById(1)->state, Device::NotInUse);
    }

    void theErrorOfAReaderThatHasGoneIsIgnored_data()
    {
        QTest::addColumn<bool>("reopen");
        QTest::newRow("last client closed") << false;
        QTest::newRow("closed and opened again") << true;
    }

    void theErrorOfAReaderThatHasGoneIsIgnored()
    {
        QFETCH(bool, reopen);
        OneInterface one;
        auto& [hid, manager, device] = one;
        QSignalSpy listUpdates(&manager, &DeviceManager::deviceListUpdated);
        bool seenLost = false;
        connect(&manager, &DeviceManager::deviceUpdated, this, [&](Device* d) { seenLost |= d->state == Device::NotConnected; });
        QVERIFY(device->Acquire());
        hid.FailReads(QStringLiteral("A"), true);
        QVERIFY(LinkWait([&hid = hid] { return hid.FailedReads(QStringLiteral("A")) > 0; }));
        hid.FailReads(QStringLiteral("A"), false);
        // Closed before the reader's error is handled: the error belongs to a reader that has gone,
        // and the interface is as healthy as it was.
        device->Release();
        if (reopen)
            QVERIFY(device->Acquire());
        QTest::qWait(50);
        QCOMPARE(device->state, reopen ? Device::Opened : Device::NotInUse);
        QCOMPARE(device->useCount, reopen ? 1 : 0);
        QCOMPARE(hid.OpenHandles(QStringLiteral("A")), reopen ? 1 : 0);
        QVERIFY(!seenLost);
        QCOMPARE(listUpdates.count(), 0); // not taken for lost, so no rescan
        if (reopen)
            device->Release();
    }

    void trayIconGrid_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("side");
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("2") << 2 << 2;
        QTest::newRow("4") << 4 << 2;
        QTest::newRow("5") << 5 << 3;
        QTest::newRow("9") << 9 << 3;
        QTest::newRow("10") << 10 << 4;
    }

    void trayIconGrid()
    {
        QFETCH(int, count);
        QFETCH(int, side);
        QCOMPARE(ServerTnaIcon::GridSide(count), side);
    }

    void trayIconAndWindowShowTheDevices()
    {
        FakeHidBackend hid;
        DeviceManager manager(nullptr, false);
        ServerTnaIcon tray(&manager);
        ServerDialog dialog;
        dialog.Attach(&manager, nullptr);
        manager.Rescan();
        QVERIFY(tray.Entries().isEmpty());
        QCOMPARE(tray.IconPixmap().toImage(), QPixmap(QStringLiteral(":/Icons/NoDeviceFound")).toImage());

        hid.Plug(QStringLiteral("A"));
        hid.Plug(QStringLiteral("B"));
        manager.Rescan();
        QCOMPARE(tray.Entries().size(), 2);
        // Two devices: a 2 x 2 grid of 8-pixel cells, the second one top right, the lower row empty.
        const QImage icon = tray.IconPixmap().toImage();
        QVERIFY(qAlpha(icon.pixel(12, 4)) > 0);
        QCOMPARE(qAlpha(icon.pixel(4, 12)), 0);
        QCOMPARE(qAlpha(icon.pixel(12, 12)), 0);

        auto* row = dialog.FindItem(manager.DeviceById(1).data());
        QVERIFY(row);
        QCOMPARE(row->usageLabel->text(), QStringLiteral("Not in use"));
        QCOMPARE(row->nameLabel->text(), QStringLiteral("<b>1</b>: A"));
        QVERIFY(row->stateLabel->toolTip().isEmpty());

        const auto a = manager.DeviceById(1);
        QVERIFY(a->Acquire());
        QCOMPARE(tray.Entries()[0].iconIndex, 1);
        QCOMPARE(row->usageLabel->text(), QStringLiteral("Used by 1 client(s)"));
        QCOMPARE(row->stateLabel->toolTip(), QStringLiteral("Idle"));
        hid.Queue(QStringLiteral("A"), 1, 1, BusData(1));
        QTRY_COMPARE(tray.Entries()[0].iconIndex, 2);
        QCOMPARE(row->stateLabel->toolTip(), QStringLiteral("Active"));
        QTRY_COMPARE(tray.Entries()[0].iconIndex, 1);
        a->Release();

        // A lost device leaves the tray but keeps its row.
        hid.Unplug(QStringLiteral("B"));
        manager.Rescan();
        QCOMPARE(tray.Entries().size(), 1);
        QCOMPARE(dialog.FindItem(manager.DeviceById(2).data())->usageLabel->text(), QStringLiteral("Not connected"));

        dialog.AddLog(QStringLiteral("Server listening on port 42000."));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d: Server listening on port 42000\\.$"))
                    .match(dialog.logBox->toPlainText()).hasMatch());

        // The log keeps the newest lines only.
        for (int i = 1; i <= ServerDialog::logLineLimit + 2; ++i)
            dialog.AddLog(QStringLiteral("Line %1.").arg(i));
        QCOMPARE(dialog.logBox->blockCount(), ServerDialog::logLineLimit);
        const QStringList lines = dialog.logBox->toPlainText().split(QLatin1Char('\n'));
        QVERIFY(lines.first().endsWith(QStringLiteral(": Line 3.")));
        QVERIFY(lines.last().endsWith(QStringLiteral(": Line %1.").arg(ServerDialog::logLineLimit + 2)));
    }

    void serialsAreShownAsText()
    {
        FakeHidBackend hid;
        hid.Plug(QStringLiteral("<b>x</b>"));
        DeviceManager manager(nullptr, false);
        ServerDialog dialog;
        dialog.Attach(&manager, nullptr);
        manager.Rescan();
        QCOMPARE(dialog.FindItem(manager.DeviceById(1).data())->nameLabel->text(),
                 QStringLiteral("<b>1</b>: &lt;b&gt;x&lt;/b&gt;"));
    }
};

QTEST_MAIN(TestDeviceManager)
#include "tst_devicemanager.moc"
