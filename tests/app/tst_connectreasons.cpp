/*
 * Runs connects that fail through the configuration, its dialog and the window's status texts, and
 * compares the words a user would read. A scripted interface stands under the one provider kind,
 * so a test decides which ports are listed and how an open ends. Each test builds its own window,
 * chooses a port or leaves it open, triggers the connect, and then reads the message, the label
 * and the tooltip. The first test goes on to a connect that succeeds; the second takes the
 * interface away between choice and connect.
 */
#include "tests/AnalyzerIdentity.h"
#include "tests/bus/FakePebraInterface.h"

#include "app/ProviderConfigurationUi.h"
#include "bus/ConnectButton.h"
#include "bus/PebraProvider.h"
#include "bus/ProviderConfiguration.h"
#include "bus/ProviderToolbar.h"
#include "tools/ProviderConfigurationDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

// A connect that fails says why, from the providers' own words to the window's status texts: the USB
// interface kind over an interface that the test scripts and that lists one interface, as the emulator
// does.

namespace {

class FakeUsbKind : public PebraProvider
{
public:
    // Inside the initialiser list fake means the parameter, so the base gets a valid pointer
    // although the member of that name is set only afterwards.
    FakeUsbKind(QObject* parent, FakePebraInterface* fake) : PebraProvider(parent, fake), fake(fake) {}
    // The copy is given the same scripted interface, so what a clone opens appears in the same
    // list that the test reads.
    DaliProvider* Clone() override { return new FakeUsbKind(this, fake); }

    FakePebraInterface* fake;
};

// The main window's provider parts around a configuration of the USB kind alone.
struct Window
{
    // The factory captures this and hands out the address of fake, so a window must stay where it
    // was built.
    explicit Window(const QString& settingsFile)
        : configuration(std::make_unique<ProviderConfiguration>(
              QList<ProviderFactory>{[this](QObject* parent) { return new FakeUsbKind(parent, &fake); }}))
    {
        toolBar = window.addToolBar(QStringLiteral("main"));
        ui = new ProviderConfigurationUi(toolBar, window.statusBar(), configuration.get());
        ui->AddConfigureButton();
        ui->CreateStatusBarLabels();
        QSettings store(settingsFile, QSettings::IniFormat);
        // Both tests use one file; without this, a port or row stored by the first would be loaded
        // by the second.
        store.clear();
        configuration->Initialize(&store);
    }
    ~Window()
    {
        // The status parts hold a plain pointer to the configuration, so they go first, while it
        // still exists; the tool bar and status bar are members' children and go last.
        delete ui;
        configuration.reset();
    }

    QString Message() const { return window.statusBar()->currentMessage(); }
    QString ToolTip() const { return ui->BusStatusLabel()->toolTip(); }

    // Declared before the configuration, and so destroyed after it, because the providers made
    // there point to it.
    FakePebraInterface fake;
    QMainWindow window;
    QToolBar* toolBar = nullptr;
    std::unique_ptr<ProviderConfiguration> configuration;
    ProviderConfigurationUi* ui = nullptr;
};

// Takes the first combo box found at any depth below the widget, or null when there is none, which
// is why callers verify the result.
QComboBox* PortBox(QWidget* controls)
{
    return controls->findChild<QComboBox*>();
}

} // namespace

class TestConnectReasons : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

    QString Store() const { return folder.filePath(QStringLiteral("store.ini")); }

private slots:
    void initTestCase()
    {
        UseAnalyzerIdentity();
        QVERIFY(folder.isValid());
    }

    void aRowAddedInTheDialogConnectsOnlyOnceItsPortIsChosen()
    {
        Window w(Store());
        ProviderConfigurationDialog dialog(&w.window, w.configuration.get());
        dialog.EnableCheckBox()->setChecked(true);
        // If no entry has this text nothing is triggered, and the count of configured providers
        // below fails.
        for (QAction* action : dialog.Rows().last()->AddButton()->menu()->actions()) {
            if (action->text() == QStringLiteral("Zelvik Quenor"))
                action->trigger();
        }
        QCOMPARE(w.configuration->GetConfiguredProviders().size(), 1);
        QComboBox* portBox = PortBox(dialog.Rows().first()->ToolbarContainer());
        QVERIFY(portBox);
        // The interface is listed, and no port is chosen: the box says so.
        QCOMPARE(portBox->count(), 1);
        QCOMPARE(portBox->currentIndex(), -1);
        QCOMPARE(portBox->placeholderText(), QStringLiteral("No port chosen"));
        dialog.close();

        w.ui->ConnectAllAction()->trigger();
        // Nothing was opened: the missing port stops the connect before the interface is asked.
        QVERIFY(w.fake.opened.isEmpty());
        QCOMPARE(w.Message(), QStringLiteral("Line 1: no port chosen"));
        QVERIFY(w.ToolTip().contains(QStringLiteral("<nobr>Connection error: no port chosen</nobr>")));
        QCOMPARE(w.ui->ConnectionLabel()->text(), QStringLiteral("None connected."));

        // Picked by hand, the port connects, and the failure is no longer said.
        portBox->setCurrentIndex(0);
        w.ui->ConnectAllAction()->trigger();
        // Compares the whole list, so the failed attempt before must have left no entry.
        QCOMPARE(w.fake.opened, QStringList{QStringLiteral("PB000001")});
        QCOMPARE(w.ui->ConnectionLabel()->text(), QStringLiteral("Connected."));
        QCOMPARE(w.Message(), QString());
        QVERIFY(!w.ToolTip().contains(QStringLiteral("no port chosen")));
        w.ui->ConnectAllAction()->trigger();
    }

    void anInterfaceThatWentAwaySaysSo()
    {
        Window w(Store());
        DaliProvider* provider = w.configuration->SingleProvider();
        QComboBox* portBox = PortBox(w.toolBar);
        QVERIFY(portBox);
        portBox->setCurrentIndex(0);
        // The port is chosen while it is still listed and vanishes only now, so the message has to
        // name it from the choice, not from the current list.
        w.fake.serials.clear();
        w.fake.openFailure = IPebraCommunication::InterfaceNotListed;
        w.toolBar->findChild<ConnectButton*>()->click();
        QCOMPARE(provider->GetConnectionStatus(), int(DaliProvider::ConnectionError));
        QCOMPARE(w.Message(), QStringLiteral("Zelvik Quenor: USB1 (PB000001) not found"));
        QVERIFY(w.ui->ConnectionLabel()->text().contains(
            QStringLiteral("<nobr>Connection error: USB1 (PB000001) not found</nobr>")));
    }
};

QTEST_MAIN(TestConnectReasons)
#include "tst_connectreasons.moc"
