#include "../bus/EndToEndHelpers.h"
#include "../telegram/BuiltInDefinitions.h"
#include "tests/AnalyzerIdentity.h"

#include "bus/PebraRemoteProvider.h"
#include "bus/ProviderConfiguration.h"
#include "bus/QuenorQtConnection.h"
#include "bus/ReceivedEntryQueue.h"
#include "telegram/DaliCommandEntry.h"
#include "tools/DaliMemoryBanksWindow.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// The window's frames on their way to the analyzer's provider. Before the window's read of one location,
// a second analyzer puts a broadcast DTR0 := 0x40 on the same line and waits until it has gone out, so the
// disturbance falls between two reads of the window and sends the rest of them past the bank's end.
// Sends come from the window's job thread, one at a time.
//
// The server gives every report of the shared interface to both analyzers, and a report of the interface
// does not say whose send it answers. At fast timing the second analyzer's reports come in one burst; one
// still unread by the first analyzer's reader when the window's next send waits would be taken as that
// send's outcome. So the next send waits until the first analyzer has heard the other frame, and with it
// the reports before it (at real timing they are long read by then).
class SecondSenderInBetween : public IDaliCommunication
{
public:
    SecondSenderInBetween(IDaliCommunication* target, DaliProvider* second,
                          std::shared_ptr<ReceivedEntryQueue> heardByFirst)
        : target(target), second(second), heardByFirst(std::move(heardByFirst))
    {
    }

    int at = -1;          // the location whose read is disturbed
    bool everyTry = false; // on every read of it, else on the first
    std::atomic<int> strikes{0};
    std::atomic<int> notLeft{0}; // sends of the second analyzer that did not go out or were not heard

    SendResult Send(int kind, quint32 frame, int flags) override
    {
        // where the unit's DTR0 stands, followed from the frames
        if (kind == DaliForward && (frame >> 8) == 0xA3)
            location = int(frame & 0xFF);
        if (kind == DaliForward && (frame & 0xFF) == 0xC5 && (frame >> 8) & 1) {
            const int reading = location++;
            if (reading == at && (everyTry || strikes.load() == 0)) {
                heardByFirst->TakeAll();
                if (!second->Send(DaliForward, 0xA340, 0).Left() || !Heard(0xA340))
                    ++notLeft;
                ++strikes;
                location = 0x40 + 1;
            }
        }
        return target->Send(kind, frame, flags);
    }
    bool IsFrameTypeSupported(int kind) override { return target->IsFrameTypeSupported(kind); }
    bool IsConnected() override { return target->IsConnected(); }

private:
    bool Heard(quint32 frame)
    {
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            for (const ReceivedEntryQueue::Item& item : heardByFirst->TakeAll()) {
                const auto* command = dynamic_cast<const DaliCommandEntry*>(item.entry.get());
                if (command && command->frameType == DaliForward && command->frameValue == frame)
                    return true;
            }
            QThread::msleep(1);
        }
        return false;
    }

    IDaliCommunication* const target;
    DaliProvider* const second;
    const std::shared_ptr<ReceivedEntryQueue> heardByFirst;
    int location = 0;
};

} // namespace

// The memory bank window on the analyzer's own provider configuration, whose USB interface kind starts the
// real QuenorServer, which serves the real pebra-emulator: each a process of its own. Gear 0 of the
// emulated bus is read and written.
class TestMemoryBanksEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QProcess emulator;
    std::unique_ptr<ProviderConfiguration> configuration;
    std::unique_ptr<DaliMemoryBanksWindow> window;
    QStringList bank0; // the raw texts of bank 0 as read undisturbed

    bool Click(QPushButton* button)
    {
        QSignalSpy finished(window.get(), &DaliMemoryBanksWindow::jobFinished);
        button->click();
        return window->IsBusy() && finished.wait(60000);
    }

    int RowOf(int location) const
    {
        for (int row = 0; row < int(window->Contents().values.size()); ++row)
            if (window->Contents().values[size_t(row)]->location == location)
                return row;
        return -1;
    }

    QString Text(int location, int column) const
    {
        const int row = RowOf(location);
        return row < 0 ? QString() : window->Table()->item(row, column)->text();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        QVERIFY(QFile::exists(Binary(QStringLiteral("server/QuenorServer"))));
        UseAnalyzerIdentity();
        const QString socket = UseEmulatedInstallation(folder.path());
        QVERIFY(!socket.isEmpty());
        // no traffic of its own: the DTRs are the window's alone
        // Fast timing: only the logic matters here, so frames reach the programs at once.
        QVERIFY(StartEmulator(emulator, Binary(QStringLiteral("emulators/pebra/pebra-emulator")),
                              {QStringLiteral("--socket"), socket, QStringLiteral("--serials"), QStringLiteral("PB000001"),
                               QStringLiteral("--gear"), QStringLiteral("2"), QStringLiteral("--devices"),
                               QStringLiteral("0"),
                               QStringLiteral("--timing"), QStringLiteral("fast"),
                               QStringLiteral("--rate"), QStringLiteral("0")}));

        QSettings settings(folder.filePath(QStringLiteral("Tarvex.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("ProviderConfiguration/SelectedProviderName"), QStringLiteral("pebra"));
        settings.setValue(QStringLiteral("ProviderConfiguration/AutoConnect"), true);
        settings.setValue(QStringLiteral("pebra/Port"), QStringLiteral("PB000001"));
        configuration = std::make_unique<ProviderConfiguration>();
        configuration->Initialize(&settings);
        configuration->ConnectAutoConnectProviders();
        QTRY_VERIFY_WITH_TIMEOUT(configuration->GetForwardProvider()->IsConnected(), 30000);

        window = std::make_unique<DaliMemoryBanksWindow>();
        window->Initialize(&BuiltIn(), configuration->GetForwardProvider());
        window->AddressBox()->setEditText(QStringLiteral("0"));
    }

    void cleanupTestCase()
    {
        window.reset();
        configuration.reset();
        StopServerAndEmulator(emulator);
    }

    void readsBank0()
    {
        QVERIFY(Click(window->RefreshLayoutButton()));
        QCOMPARE(window->BankNumberBox()->count(), 2);
        QVERIFY(Click(window->RefreshContentsButton()));
        QCOMPARE(window->Table()->rowCount(), 13);
        for (const auto& value : window->Contents().values)
            QVERIFY(value->known);
        // the emulated installation numbers its gear from 0x1000
        QCOMPARE(Text(0x0B, DaliMemoryBanksWindow::ValueColumn), QStringLiteral("0000000000001000"));
        QCOMPARE(Text(0x09, DaliMemoryBanksWindow::ValueColumn), QStringLiteral("1.2"));
        QCOMPARE(Text(0x16, DaliMemoryBanksWindow::ValueColumn), QStringLiteral("2.0"));
        QCOMPARE(window->ReadOutcomeLabel()->text(), QStringLiteral("Read whole: locations 0 to 26."));
        for (int row = 0; row < window->Table()->rowCount(); ++row)
            bank0 << window->Table()->item(row, DaliMemoryBanksWindow::RawColumn)->text();
    }

    void writesBank1AndReadsItBack()
    {
        window->BankNumberBox()->setCurrentIndex(1);
        QVERIFY(Click(window->RefreshContentsButton()));
        QCOMPARE(Text(3, DaliMemoryBanksWindow::RawColumn), QStringLiteral("ffffffffffff"));
        window->Table()->item(RowOf(2), DaliMemoryBanksWindow::ValueColumn)->setText(QStringLiteral("85"));
        window->Table()->item(RowOf(3), DaliMemoryBanksWindow::RawColumn)->setText(QStringLiteral("040506070809"));
        window->Table()->clearSelection();
        window->Table()->item(RowOf(2), DaliMemoryBanksWindow::NameColumn)->setSelected(true);
        window->Table()->item(RowOf(3), DaliMemoryBanksWindow::NameColumn)->setSelected(true);
        QVERIFY(Click(window->WriteButton()));
        QCOMPARE(int(window->Contents().values[size_t(RowOf(2))]->writeResult), 1);
        QCOMPARE(int(window->Contents().values[size_t(RowOf(3))]->writeResult), 1);
        QCOMPARE(window->Table()->item(RowOf(3), DaliMemoryBanksWindow::ValueColumn)->toolTip(),
                 QStringLiteral("Writing succeeded."));

        QVERIFY(Click(window->RefreshContentsButton()));
        QCOMPARE(Text(2, DaliMemoryBanksWindow::ValueColumn), QStringLiteral("85"));
        QCOMPARE(Text(3, DaliMemoryBanksWindow::RawColumn), QStringLiteral("040506070809"));
    }

    // A second analyzer, with a link of its own to the server, sends DTR0 on the line while bank 0 is
    // read (blocks 0-2, 3-10, 11-18, 19-26): the read comes out right, or says what it could not read.
    void readsBank0WhileAnotherAnalyzerSendsDtr0_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("everyTry");
        QTest::addColumn<QList<int>>("missing"); // the locations of the values not shown
        QTest::addColumn<QString>("outcome");
        QTest::newRow("once") << 14 << false << QList<int>()
                              << "Read whole: locations 0 to 26. Disturbed and read again once.";
        QTest::newRow("on every try") << 14 << true << QList<int>{11}
                                      << "Locations 11 to 18 could not be read (another sender moved DTR0 on every try). "
                                         "Disturbed and read again 3 times.";
    }

    void readsBank0WhileAnotherAnalyzerSendsDtr0()
    {
        QFETCH(int, at);
        QFETCH(bool, everyTry);
        QFETCH(QList<int>, missing);
        QFETCH(QString, outcome);
        QCOMPARE(bank0.size(), 13);
        QuenorQtConnection secondLink;
        secondLink.startServer = false;
        auto secondClient = std::make_shared<QuenorCommunication>(&secondLink);
        QVERIFY(secondLink.DiscoverAndConnect());
        PebraRemoteProvider second(nullptr, secondClient);
        second.Initialize();
        ChoosePort(second, QStringLiteral("PB000001"), folder.filePath(QStringLiteral("second.ini")));
        second.Connect();
        QCOMPARE(second.GetConnectionStatus(), int(DaliProvider::Connected));

        SecondSenderInBetween between(configuration->GetForwardProvider(), &second, configuration->EntryQueue());
        between.at = at;
        between.everyTry = everyTry;
        window->Initialize(&BuiltIn(), &between);
        window->BankNumberBox()->setCurrentIndex(0);
        QVERIFY(Click(window->RefreshContentsButton()));
        window->Initialize(&BuiltIn(), configuration->GetForwardProvider());
        second.Disconnect();
        secondLink.Disconnect();

        QCOMPARE(between.strikes.load(), everyTry ? 4 : 1);
        QCOMPARE(between.notLeft.load(), 0);
        QCOMPARE(window->ReadOutcomeLabel()->text(), outcome);
        QCOMPARE(window->Table()->rowCount(), bank0.size());
        for (int row = 0; row < window->Table()->rowCount(); ++row) {
            const MemoryBankValue& value = *window->Contents().values[size_t(row)];
            const bool shown = !missing.contains(value.location);
            QCOMPARE(window->Table()->item(row, DaliMemoryBanksWindow::RawColumn)->text(),
                     shown ? bank0.at(row) : QString());
            QCOMPARE(value.known, shown);
        }
    }
};

QTEST_MAIN(TestMemoryBanksEndToEnd)
#include "tst_memorybanksendtoend.moc"
