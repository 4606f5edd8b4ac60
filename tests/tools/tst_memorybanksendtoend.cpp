#include "../bus/EndToEndHelpers.h"
#include "../telegram/BuiltInDefinitions.h"
#include "tests/AnalyzerIdentity.h"

#include "bus/ProviderConfiguration.h"
#include "tools/DaliMemoryBanksWindow.h"

#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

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
};

QTEST_MAIN(TestMemoryBanksEndToEnd)
#include "tst_memorybanksendtoend.moc"
