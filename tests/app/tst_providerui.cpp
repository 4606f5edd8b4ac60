/*
 * Checks that the provider controls of a main window follow the provider configuration behind
 * them: the menu, the status bar labels and their tooltips, the line selector and the connect-all
 * action. The cell and row functions are tested on single providers without a window. The other
 * tests use Fixture, which joins a window, a configuration of test providers and the
 * ProviderConfigurationUi between them. A test calls Initialize first, MultiMode after it where
 * several lines are needed, then changes a provider or triggers an action and reads the resulting
 * texts, icons and messages.
 */
#include "TestProviderKind.h"

#include "app/ProviderConfigurationUi.h"
#include "bus/ProviderConfiguration.h"
#include "telegram/IconProvider.h"
#include "tools/ProviderConfigurationDialog.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The cast is unchecked, so the provider must really be a TestProviderKind. The fixtures ensure
// this by filling their configurations from TestKinds.
TestProviderKind* Kind(DaliProvider* provider)
{
    return static_cast<TestProviderKind*>(provider);
}

// The main window's parts that the provider controls live in, around one configuration.
struct Fixture
{
    // Leaves the configuration uninitialised, so a test can look at the controls as they are
    // before Initialize.
    explicit Fixture(const QStringList& kinds)
        : configuration(std::make_unique<ProviderConfiguration>(TestKinds(kinds, &calls)))
    {
        toolBar = window.addToolBar(QStringLiteral("main"));
        ui = new ProviderConfigurationUi(toolBar, window.statusBar(), configuration.get());
        ui->AddConfigureButton();
        ui->CreateStatusBarLabels();
    }
    // The controls go first, while the configuration and the window they work on still exist. A
    // test may have deleted either earlier, provided it left a null pointer: both steps then do
    // nothing.
    ~Fixture()
    {
        delete ui;
        configuration.reset();
    }

    void Initialize()
    {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("providerui-test"));
        // The file is shared by all tests and outlives a run; without this, entries stored earlier
        // could decide which provider is selected.
        settings.clear();
        configuration->Initialize(&settings);
    }

    // Multi mode with one configured provider of the first kind per line.
    QList<DaliProvider*> MultiMode(const QList<int>& lines)
    {
        QList<DaliProvider*> providers;
        for (int line : lines) {
            DaliProvider* provider = configuration->CreateProvider(configuration->GetPrototypes().first()->TypeName());
            provider->SetLine(line);
            configuration->AppendConfiguredProvider(provider);
            providers.append(provider);
        }
        configuration->SetMultiMode(true);
        configuration->NotifyListUpdated();
        return providers;
    }

    // The menu also holds the "Configure providers..." entry. Only provider entries are checkable,
    // and they come in the order of the prototypes.
    QList<QAction*> ProviderEntries() const
    {
        QList<QAction*> entries;
        for (QAction* action : ui->ConfigureButton()->menu()->actions()) {
            if (action->isCheckable())
                entries.append(action);
        }
        return entries;
    }

    // Declared before the configuration, whose providers get its address: it is built before them
    // and destroyed after them.
    QStringList calls;
    QMainWindow window;
    QToolBar* toolBar = nullptr;
    std::unique_ptr<ProviderConfiguration> configuration;
    // A plain pointer, so that the destructor or a test can delete the controls at a chosen
    // moment. Whoever deletes it early must set it to null.
    ProviderConfigurationUi* ui = nullptr;
};

// The markup expected for one icon and its text. The caller passes the text already escaped for
// HTML.
QString Cell(const QString& folder, const QString& icon, const QString& text)
{
    // The size is asked for and not written out, so the comparison holds for whatever icon size is
    // in use.
    const QSize size = IconProvider::Instance().IconSize();
    // The last arg() fills its three places in one pass, so a percent sign in the text cannot be
    // mistaken for a place marker.
    return QStringLiteral("<td><img width=\"%1\" height=\"%2\" src=\":/Icons/%3/%4\"></td><td><nobr>%5</nobr></td>")
        .arg(size.width())
        .arg(size.height())
        .arg(folder, icon, text);
}

// The lines of the multi-mode bus status label with their connection icons: "1: OK, 2: None".
QString ShownLines(const Fixture& f)
{
    // Takes the line number and the name of the icon right behind it: "<td>2:</td><td><img ...
    // src=\":/Icons/Connection/OK\"" becomes "2: OK". [^>]* keeps the match within that one image
    // tag, so a bus icon further on is not picked up.
    static const QRegularExpression cell(QStringLiteral("<td>(-?\\d+):</td><td><img [^>]*:/Icons/Connection/(\\w+)\""));
    QStringList shown;
    QRegularExpressionMatchIterator it = cell.globalMatch(f.ui->BusStatusLabel()->text());
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        shown << match.captured(1) + QStringLiteral(": ") + match.captured(2);
    }
    return shown.join(QStringLiteral(", "));
}

} // namespace

// Holds no state of its own: each test builds its own providers or fixture, so the tests do not
// depend on their order.
class TestProviderUi : public QObject
{
    Q_OBJECT

private slots:
    void connectionCells_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("text");
        // The statuses travel as int, the type of the column, and are cast back in the test. Four
        // of the six share the icon "None", so only the text tells them apart.
        QTest::newRow("not connected") << int(DaliProvider::NotConnected) << "None" << "Not connected";
        QTest::newRow("connecting") << int(DaliProvider::Connecting) << "None" << "Connecting...";
        QTest::newRow("no device") << int(DaliProvider::NoDeviceFound) << "None" << "No device found";
        QTest::newRow("no suitable") << int(DaliProvider::NoSuitableDeviceFound) << "None"
                                     << "No suitable device found";
        QTest::newRow("connected") << int(DaliProvider::Connected) << "OK" << "Connected";
        QTest::newRow("error") << int(DaliProvider::ConnectionError) << "Error" << "Connection error";
    }
    void connectionCells()
    {
        QFETCH(int, status);
        QFETCH(QString, icon);
        QFETCH(QString, text);
        TestProviderKind provider(nullptr, QStringLiteral("A"));
        provider.SetConnectionStatus(DaliProvider::ConnectionStatus(status));
        QCOMPARE(ProviderConfigurationUi::ConnectionStatusCell(&provider), Cell(QStringLiteral("Connection"), icon, text));
    }

    // The reason follows the status text after a colon. The cell is rich text, so the reason has
    // to be escaped: an unescaped "<busy>" would be read as a tag and disappear from the display.
    void aFailureCellSaysWhy()
    {
        TestProviderKind provider(nullptr, QStringLiteral("A"));
        provider.connectOutcome = DaliProvider::ConnectionError;
        provider.connectFailure = QStringLiteral("ttyS0 cannot be opened: <busy> & locked");
        provider.Connect();
        QCOMPARE(ProviderConfigurationUi::ConnectionStatusCell(&provider),
                 Cell(QStringLiteral("Connection"), QStringLiteral("Error"),
                      QStringLiteral("Connection error: ttyS0 cannot be opened: &lt;busy&gt; &amp; locked")));
        // Any status but a failure drops the reason.
        provider.SetConnectionStatus(DaliProvider::Connecting);
        // The error is set here without a new reason. Had the first one survived the change to
        // Connecting, the text would still name ttyS0.
        provider.SetConnectionStatus(DaliProvider::ConnectionError);
        QCOMPARE(ProviderConfigurationUi::ConnectionStatusText(&provider), QStringLiteral("Connection error"));
    }

    void busCells_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("text");
        QTest::newRow("idle") << int(DaliProvider::Idle) << "Idle" << "Bus idle";
        QTest::newRow("down shows the busy icon") << int(DaliProvider::Down) << "Busy" << "Bus down";
        QTest::newRow("busy") << int(DaliProvider::Busy) << "Busy" << "Bus busy";
        QTest::newRow("system failure shows the down icon") << int(DaliProvider::SystemFailure) << "Down"
                                                             << "Bus down (system failure)";
    }
    void busCells()
    {
        QFETCH(int, status);
        QFETCH(QString, icon);
        QFETCH(QString, text);
        TestProviderKind provider(nullptr, QStringLiteral("A"));
        provider.SetBus(DaliProvider::BusStatus(status));
        QCOMPARE(ProviderConfigurationUi::BusStatusCell(&provider), Cell(QStringLiteral("BusStatus"), icon, text));
        // The short cell used per line in the status bar must show the same bus icon as the full
        // cell.
        QVERIFY(ProviderConfigurationUi::LineCell(&provider).contains(QStringLiteral(":/Icons/BusStatus/") + icon));
    }

    // SetBus is never called here, so the provider has no bus status to show.
    void unknownBusStatusHasAnEmptyCell()
    {
        TestProviderKind provider(nullptr, QStringLiteral("A"));
        provider.SetLine(3);
        QCOMPARE(ProviderConfigurationUi::BusStatusCell(&provider), QStringLiteral("<td></td>"));
        const QString line = ProviderConfigurationUi::LineCell(&provider);
        QVERIFY(line.contains(QStringLiteral("<td>3:</td>")));
        // The empty cell stays in place, so the columns of the table keep their positions.
        QVERIFY(line.endsWith(QStringLiteral("<td></td>")));
    }

    void toolTipRowEscapesTheProviderName()
    {
        TestProviderKind provider(nullptr, QStringLiteral("A"));
        provider.displayName = QStringLiteral("USB <b>PB01</b> & co");
        provider.SetLine(2);
        const QString row = ProviderConfigurationUi::ToolTipRow(&provider);
        // Only the name and the line are compared here; the row goes on with the status cells.
        QVERIFY(row.startsWith(QStringLiteral("<tr><td><nobr>USB &lt;b&gt;PB01&lt;/b&gt; &amp; co:</nobr></td>"
                                              "<td><nobr>Line 2</nobr></td>")));
    }

    void initialisationBuildsTheMenuAndSelectsTheFirstProvider()
    {
        Fixture f({QStringLiteral("A"), QStringLiteral("B")});
        // Until the configuration is initialised a placeholder stands in for the configure button;
        // Initialize swaps the two.
        QVERIFY(!f.ui->ConfigureAction()->isVisible());
        QVERIFY(f.ui->PlaceholderAction() && f.ui->PlaceholderAction()->isVisible());

        f.Initialize();
        QVERIFY(f.ui->ConfigureAction()->isVisible());
        QVERIFY(!f.ui->PlaceholderAction()->isVisible());
        QCOMPARE(f.ui->ConfigureButton()->popupMode(), QToolButton::InstantPopup);
        const QList<QAction*> entries = f.ProviderEntries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0)->text(), QStringLiteral("A"));
        QVERIFY(entries.at(0)->isChecked());
        QVERIFY(!entries.at(1)->isChecked());
        QAction* configure = f.ui->ConfigureButton()->menu()->actions().last();
        QCOMPARE(configure->text(), QStringLiteral("Configure providers..."));
        // No configuration dialog in this build: the entry says so by being disabled.
        QVERIFY(!configure->isEnabled());
        // Having a runner is enough to enable the entry. This one does nothing, as the entry is
        // never triggered here.
        f.ui->SetDialogRunner([](QWidget*, ProviderConfiguration*) {});
        QVERIFY(configure->isEnabled());

        DaliProvider* a = f.configuration->GetPrototypes().at(0);
        QCOMPARE(f.configuration->SingleProvider(), a);
        QVERIFY(Kind(a)->portBox);
        // In single mode the selected provider puts its own controls straight into the main
        // toolbar.
        QCOMPARE(Kind(a)->portBox->parent(), f.toolBar);
    }

    void switchingProviderAppliesBeforeRemovingItsControls()
    {
        Fixture f({QStringLiteral("A"), QStringLiteral("B")});
        f.Initialize();
        // Drops the calls logged during initialisation, so the positions below belong to the
        // switch alone.
        f.calls.clear();
        f.ProviderEntries().at(1)->trigger();

        DaliProvider* b = f.configuration->GetPrototypes().at(1);
        QCOMPARE(f.configuration->SingleProvider(), b);
        const int apply = f.calls.indexOf(QStringLiteral("A apply"));
        const int remove = f.calls.indexOf(QStringLiteral("A remove controls"));
        const int add = f.calls.indexOf(QStringLiteral("B add controls"));
        // indexOf gives -1 for a missing call. The chain starts at 0, so it fails if any of the
        // three is missing as well as when their order is wrong: the old provider applies while
        // its controls exist, and they are gone before the new ones arrive.
        QVERIFY(apply >= 0 && apply < remove && remove < add);
        QVERIFY(!Kind(f.configuration->GetPrototypes().at(0))->portBox);
        QVERIFY(Kind(b)->portBox);
        QVERIFY(f.ProviderEntries().at(1)->isChecked());
        QVERIFY(!f.ProviderEntries().at(0)->isChecked());
    }

    void singleModeLabelsFollowTheSelectedProvider()
    {
        Fixture f({QStringLiteral("A"), QStringLiteral("B")});
        f.Initialize();
        auto* a = Kind(f.configuration->GetPrototypes().at(0));
        QLabel* bus = f.ui->BusStatusLabel();
        QLabel* connection = f.ui->ConnectionLabel();
        // The bus label stays hidden as long as the provider has reported no bus status;
        // connecting alone does not show it, as checked further down.
        QVERIFY(bus->isHidden());
        QVERIFY(connection->text().contains(QStringLiteral("Not connected")));
        f.ProviderEntries().at(1)->trigger();
        // After a switch the label is polled with the event loop running. A status change of the
        // provider already selected is expected in the label at once, so it is checked directly.
        QTRY_VERIFY(connection->text().contains(QStringLiteral("Not connected")));
        auto* b = Kind(f.configuration->GetPrototypes().at(1));
        b->Connect();
        QVERIFY(connection->text().contains(QStringLiteral(":/Icons/Connection/OK")));
        f.ProviderEntries().at(0)->trigger();
        // B is still connected: the label must drop B's state and show that of A.
        QTRY_VERIFY(connection->text().contains(QStringLiteral("Not connected")));

        a->Connect();
        QVERIFY(connection->text().contains(QStringLiteral(":/Icons/Connection/OK")));
        QVERIFY(connection->text().contains(QStringLiteral(">Connected<")));
        QVERIFY(bus->isHidden());
        a->SetBus(DaliProvider::Idle);
        QVERIFY(!bus->isHidden());
        QVERIFY(bus->text().contains(QStringLiteral("Bus idle")));
        // Single mode has no table of lines to offer as a tooltip.
        QVERIFY(bus->toolTip().isEmpty());
    }

    void nothingConfiguredShowsThatNothingIsConnected()
    {
        // Single mode without any provider, and multi mode without configured providers.
        Fixture f({});
        f.Initialize();
        QVERIFY(!f.configuration->SingleProvider());
        QCOMPARE(f.ui->ConnectionLabel()->text(), QStringLiteral("None connected."));
        QCOMPARE(f.ui->BusStatusLabel()->text(),
                 QStringLiteral("<table valign=\"middle\"><tr><td>Lines: </td></tr></table>"));

        Fixture g({QStringLiteral("A")});
        g.Initialize();
        // Provider A exists as a kind but is not configured as a line, so it must not be counted.
        g.MultiMode({});
        QCOMPARE(g.ui->ConnectionLabel()->text(), QStringLiteral("None connected."));
        QCOMPARE(g.ui->BusStatusLabel()->text(),
                 QStringLiteral("<table valign=\"middle\"><tr><td>Lines: </td></tr></table>"));
        // The selector exists even with no line to offer, so code that uses it has to cope with a
        // count of 0.
        QVERIFY(g.ui->LineComboBox());
        QCOMPARE(g.ui->LineComboBox()->count(), 0);
    }

    void multiModeControlsAndLabels()
    {
        Fixture f({QStringLiteral("A")});
        f.Initialize();
        QVERIFY(Kind(f.configuration->SingleProvider())->portBox);
        const QList<DaliProvider*> lines = f.MultiMode({4, 7, 9});
        // Multi mode removes the controls of the single provider, although SingleProvider() still
        // returns it.
        QVERIFY(!Kind(f.configuration->SingleProvider())->portBox);
        QVERIFY(!f.ui->CurrentProviderToolbar());
        // With MenuButtonPopup the button and its arrow act separately, while in single mode any
        // click opens the menu.
        QCOMPARE(f.ui->ConfigureButton()->popupMode(), QToolButton::MenuButtonPopup);
        QCOMPARE(f.ui->ConfigureButton()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QComboBox* box = f.ui->LineComboBox();
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->itemText(1), QStringLiteral("Line 7"));

        lines.at(1)->Connect();
        QCOMPARE(f.ui->ConnectionLabel()->text(), QStringLiteral("1/3 connected."));
        for (DaliProvider* provider : lines)
            provider->Connect();
        QCOMPARE(f.ui->ConnectionLabel()->text(), QStringLiteral("Connected."));
        const QString tip = f.ui->BusStatusLabel()->toolTip();
        QVERIFY(tip.startsWith(QStringLiteral("<table><tr><td><nobr>A:</nobr></td><td><nobr>Line 4</nobr></td>")));
        // Both labels carry the same table, so it can be read from either.
        QCOMPARE(tip, f.ui->ConnectionLabel()->toolTip());
        // One separator per line, not just between lines, which would make two.
        QCOMPARE(f.ui->BusStatusLabel()->text().count(QStringLiteral(":/Providers/LineSeparator")), 3);
    }

    // The dialog changes lines while it is open; the status bar, its tooltip and the line selector follow
    // each change at once.
    void statusBarLinesFollowTheDialogsLineChanges()
    {
        Fixture f({QStringLiteral("A")});
        f.Initialize();
        const QList<DaliProvider*> lines = f.MultiMode({1, 2});
        lines.at(0)->Connect();
        QCOMPARE(ShownLines(f), QStringLiteral("1: OK, 2: None"));
        ProviderConfigurationDialog dialog(&f.window, f.configuration.get());
        QComboBox* secondLine = dialog.Rows().at(1)->LineBox();

        // The second row takes line 1: the two swap.
        secondLine->setCurrentIndex(1);
        // The order is that of the configured list, not of the numbers: the first provider stays
        // in front with its OK icon and now reads 2.
        QCOMPARE(ShownLines(f), QStringLiteral("2: OK, 1: None"));
        QVERIFY(f.ui->BusStatusLabel()->toolTip().contains(QStringLiteral("<nobr>Line 2</nobr></td><td><img")));
        QCOMPARE(f.ui->LineComboBox()->itemText(0), QStringLiteral("Line 2"));
        QCOMPARE(f.ui->LineComboBox()->itemText(1), QStringLiteral("Line 1"));
        // A free line, then none.
        secondLine->setCurrentIndex(5);
        QCOMPARE(ShownLines(f), QStringLiteral("2: OK, 5: None"));
        secondLine->setCurrentIndex(0);
        QCOMPARE(ShownLines(f), QStringLiteral("2: OK, 0: None"));
    }

    void connectAll_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("after");
        const int none = DaliProvider::NotConnected, on = DaliProvider::Connected,
                  error = DaliProvider::ConnectionError;
        // A single connected line is enough to make the action disconnect. It resets the failed
        // line too, so {on, none, error} ends as three times none.
        QTest::newRow("one of three connected: all disconnect") << QList<int>{on, none, error}
                                                                << QList<int>{none, none, none};
        QTest::newRow("none connected: every one connects, the failed one too") << QList<int>{none, error, none}
                                                                                << QList<int>{on, on, on};
    }
    void connectAll()
    {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, after);
        Fixture f({QStringLiteral("A")});
        f.Initialize();
        const QList<DaliProvider*> lines = f.MultiMode({1, 2, 3});
        // Setting the status directly gives any mix of states without going through Connect.
        for (int k = 0; k < lines.size(); ++k)
            lines.at(k)->SetConnectionStatus(DaliProvider::ConnectionStatus(before.at(k)));
        f.ui->ConnectAllAction()->trigger();
        for (int k = 0; k < lines.size(); ++k)
            QCOMPARE(lines.at(k)->GetConnectionStatus(), after.at(k));
        // The action's text names what the next click would do: with all lines connected it offers
        // to disconnect, with none it offers to connect.
        const bool anyConnected = after.contains(int(DaliProvider::Connected));
        QCOMPARE(f.ui->ConnectAllAction()->text(), anyConnected ? QStringLiteral("Disconnect all")
                                                                 : QStringLiteral("Connect all"));
    }

    // Follows a failure through all the places that show it, from the attempt to connect until the
    // last failed line recovers.
    void failedLinesSayWhyInTheToolTipAndTheStatusBar()
    {
        Fixture f({QStringLiteral("A")});
        f.Initialize();
        const QList<DaliProvider*> lines = f.MultiMode({1, 2, 3});
        Kind(lines.at(0))->connectOutcome = DaliProvider::ConnectionError;
        Kind(lines.at(0))->connectFailure = QStringLiteral("no port chosen");
        Kind(lines.at(2))->connectOutcome = DaliProvider::NoDeviceFound; // a kind that cannot tell why
        QStatusBar* bar = f.window.statusBar();
        f.ui->ConnectAllAction()->trigger();
        QCOMPARE(bar->currentMessage(), QStringLiteral("Line 1: no port chosen; Line 3: No device found"));
        const QString tip = f.ui->BusStatusLabel()->toolTip();
        QVERIFY(tip.contains(QStringLiteral("<nobr>Line 1</nobr></td>") +
                             Cell(QStringLiteral("Connection"), QStringLiteral("Error"),
                                  QStringLiteral("Connection error: no port chosen"))));
        QVERIFY(tip.contains(QStringLiteral("<nobr>No device found</nobr>")));
        QCOMPARE(f.ui->ConnectionLabel()->text(), QStringLiteral("1/3 connected."));

        // While the message is up it follows the lines that still fail, and goes with the last of them.
        Kind(lines.at(0))->connectOutcome = DaliProvider::Connected;
        lines.at(0)->Connect();
        QCOMPARE(bar->currentMessage(), QStringLiteral("Line 3: No device found"));
        QVERIFY(!f.ui->BusStatusLabel()->toolTip().contains(QStringLiteral("no port chosen")));
        // Disconnecting ends a failure as well as a successful connection does, and with no failed
        // line left the message is cleared.
        lines.at(2)->Disconnect();
        QCOMPARE(bar->currentMessage(), QString());

        // Another part's message stays; a provider that is not shown says nothing.
        bar->showMessage(QStringLiteral("Loading..."));
        // A status change without any failure would clear the controls' own message, but this one
        // belongs to someone else.
        lines.at(1)->Disconnect();
        // The prototype only lent its type name to the configured providers. It is not one of the
        // lines, so its failure must stay out of the status bar.
        auto* prototype = Kind(f.configuration->GetPrototypes().first());
        prototype->connectOutcome = DaliProvider::ConnectionError;
        prototype->Connect();
        QCOMPARE(bar->currentMessage(), QStringLiteral("Loading..."));
    }

    void singleModeSaysWhyInTheLabelAndTheStatusBar()
    {
        Fixture f({QStringLiteral("A")});
        f.Initialize();
        auto* a = Kind(f.configuration->SingleProvider());
        a->connectOutcome = DaliProvider::ConnectionError;
        a->connectFailure = QStringLiteral("interface server not reachable");
        a->Connect();
        QVERIFY(f.ui->ConnectionLabel()->text().contains(
            QStringLiteral("<nobr>Connection error: interface server not reachable</nobr>")));
        // With no line number to tell providers apart, single mode puts the provider's name in
        // front. The label above has the status text as well, the message only the reason.
        QCOMPARE(f.window.statusBar()->currentMessage(), QStringLiteral("A: interface server not reachable"));
        a->connectOutcome = DaliProvider::Connected;
        a->Connect();
        QCOMPARE(f.window.statusBar()->currentMessage(), QString());
    }

    void connectAllIsDisabledWhileAProviderConnects()
    {
        Fixture f({QStringLiteral("A")});
        f.Initialize();
        const QList<DaliProvider*> lines = f.MultiMode({1, 2});
        // This outcome leaves the provider halfway, as if still waiting for its device, until the
        // test sets the final status below.
        Kind(lines.at(0))->connectOutcome = DaliProvider::Connecting;
        lines.at(0)->Connect();
        QVERIFY(!f.ui->ConnectAllAction()->isEnabled());
        QCOMPARE(f.ui->ConnectAllAction()->text(), QStringLiteral("Connecting..."));
        lines.at(0)->SetConnectionStatus(DaliProvider::Connected);
        QVERIFY(f.ui->ConnectAllAction()->isEnabled());
        // One of the two lines is connected now, which already turns the action to disconnecting.
        QCOMPARE(f.ui->ConnectAllAction()->text(), QStringLiteral("Disconnect all"));
    }

    void lineSelectorSetsTheActiveLine()
    {
        Fixture f({QStringLiteral("A")});
        f.Initialize();
        // Created before MultiMode, so the first announcement is counted too.
        QSignalSpy changed(f.configuration.get(), &ProviderConfiguration::activeLineChanged);
        f.MultiMode({5, 8});
        // Active line 0: the first configured line, announced once; refills leave it alone.
        QCOMPARE(f.configuration->ActiveLine(), 5);
        QCOMPARE(changed.count(), 1);
        // Refilling a combo box moves its current index. None of these moves may reach the
        // configuration, or a mere refresh would change the active line and announce it.
        f.ui->UpdateLineComboBox();
        f.configuration->NotifyListUpdated();
        QCOMPARE(f.configuration->ActiveLine(), 5);
        QCOMPARE(changed.count(), 1);

        f.ui->LineComboBox()->setCurrentIndex(1);
        QCOMPARE(f.configuration->ActiveLine(), 8);
        QCOMPARE(changed.count(), 2);
        f.ui->UpdateLineComboBox();
        // The refill selects the entry of the active line again: 8 is at index 1, not at the
        // default index 0.
        QCOMPARE(f.ui->LineComboBox()->currentIndex(), 1);
        QCOMPARE(f.configuration->ActiveLine(), 8);
    }

    void choosingAProviderInMultiModeLeavesMultiMode()
    {
        Fixture f({QStringLiteral("A"), QStringLiteral("B")});
        f.Initialize();
        f.MultiMode({1});
        // No single provider is in use in multi mode, so no entry may claim to be.
        for (QAction* entry : f.ProviderEntries())
            QVERIFY(!entry->isChecked());
        f.ProviderEntries().at(1)->trigger();
        QVERIFY(!f.configuration->IsMultiMode());
        // The accessors return null once the multi-mode controls are gone, so pointers fetched
        // before the switch must not be kept.
        QVERIFY(!f.ui->LineComboBox());
        QVERIFY(!f.ui->ConnectAllAction());
        DaliProvider* b = f.configuration->GetPrototypes().at(1);
        QCOMPARE(f.configuration->SingleProvider(), b);
        QVERIFY(Kind(b)->portBox);
        // A was the single provider before multi mode, but its controls do not come back on the
        // way out.
        QVERIFY(!Kind(f.configuration->GetPrototypes().at(0))->portBox);
    }

    void aMenuEntryWithoutAProviderSelectsNone()
    {
        Fixture f({QStringLiteral("A"), QStringLiteral("B")});
        f.Initialize();
        QAction stray(QStringLiteral("stray"));
        // A non-null pointer that belongs to no provider, here the action's own address. Using it
        // as a provider would be undefined behaviour.
        stray.setData(QVariant::fromValue(static_cast<void*>(&stray)));
        f.ui->OnDaliProviderActionTriggered(&stray);
        // Initialize had selected A, so null shows that the selection was really taken back and
        // not just left alone.
        QVERIFY(!f.configuration->SingleProvider());
    }

    // Deletes only the controls. The configuration and its provider live on, so their state can be
    // examined afterwards.
    void destructionDeselectsAndDisconnects()
    {
        auto f = std::make_unique<Fixture>(QStringList{QStringLiteral("A")});
        f->Initialize();
        DaliProvider* a = f->configuration->SingleProvider();
        a->Connect();
        delete f->ui;
        // Keeps the fixture's destructor from deleting the controls a second time.
        f->ui = nullptr;
        QVERIFY(!f->configuration->SingleProvider());
        QCOMPARE(a->GetConnectionStatus(), int(DaliProvider::NotConnected));
        f->configuration.reset();
    }
};

// Creates a full QApplication, which the widgets of the fixture need.
QTEST_MAIN(TestProviderUi)
#include "tst_providerui.moc"
