/*
 * Builds the application's window from stored settings and examines the command definitions dock
 * inside it. The first test looks at the dock as it starts: its place, its size limits, its loaded
 * definitions and the provider it sends through. The second hides the dock with the tool-bar
 * action, destroys that window and builds another to see the stored state applied. The settings
 * outlive the windows, so they are reset before each test function, and within the second test
 * they carry the state across.
 */
#include "TestProviderKind.h"
#include "WindowTestSupport.h"

#include "bus/ProviderConfiguration.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliParser.h"
#include "tests/AnalyzerIdentity.h"
#include "tools/DaliCommandDefinitionsDockWidget.h"
#include "tools/DaliDefinitionFilterModel.h"

#include <QAction>
#include <QSettings>
#include <QSplitter>
#include <QStandardItemModel>
#include <QToolBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

// The command definitions dock as the main window's splitter pane, its tool-bar toggle and its stored
// visibility.
class TestDefinitionsDockWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        UseAnalyzerIdentity();
    }
    // Qt Test runs this before every test function, so a visibility stored by one test does not
    // reach the next.
    void init()
    {
        QSettings& settings = ApplicationSettings();
        settings.clear();
        // Has to follow the clear, which would remove it again.
        settings.setValue(QStringLiteral("LastStartedVersion"), QStringLiteral("1.4.0.0"));
    }

    void isTheSplittersSecondPaneAndSendsThroughTheForwardingProvider()
    {
        std::unique_ptr<Orbelle> window = StartedWindow(TestKinds({QStringLiteral("A")}));
        QVERIFY(window);
        DaliCommandDefinitionsDockWidget* dock = window->DefinitionsDock();
        QCOMPARE(dock->objectName(), QStringLiteral("definitionListWidget"));
        QCOMPARE(dock->windowTitle(), QStringLiteral("Commands"));
        auto* splitter = window->findChild<QSplitter*>(QStringLiteral("splitter"));
        QVERIFY(splitter);
        // indexOf gives -1 for a widget that is not a direct pane, so this also proves that the
        // splitter holds the dock itself.
        QCOMPARE(splitter->indexOf(dock), 1);
        // As wide as its send controls and its three tabs, also while it scrolls; its height scrolls, so
        // that it fits a 768 px screen with a bottom dock.
        auto* tabs = dock->findChild<QTabWidget*>(QStringLiteral("sendTabWidget"));
        auto* pane = dock->findChild<QScrollArea*>(QStringLiteral("paneScrollArea"));
        QVERIFY(tabs && pane);
        // The larger of a fixed floor and the room for tabs plus scroll bar: tabs of 300 and a bar
        // of 14 give 346, tabs of 340 give 354.
        QCOMPARE(dock->minimumWidth(),
                 qMax(346, tabs->tabBar()->sizeHint().width() + pane->verticalScrollBar()->sizeHint().width()));
        QVERIFY(dock->minimumSizeHint().height() < 200);
        // An exact comparison: the dock can be closed and moved, but a floatable dock would fail
        // here.
        QCOMPARE(dock->features(), QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
        // Initialised with the window's definitions once they loaded, then given the forwarding provider.
        QVERIFY(dock->DefinitionModel());
        QVERIFY(dock->DefinitionModel()->rowCount() > 400);
        // Compares addresses, so the first row must refer to the parser's own definition object
        // and not to an equal copy.
        QCOMPARE(DaliDefinitionFilterModel::DefinitionOf(dock->DefinitionModel()->index(0, 0)),
                 &window->Parser()->DapcCommand(false));
        QCOMPARE(dock->Communication(), window->Configuration()->GetForwardProvider());
    }

    void toolBarToggleFollowsAndStoresTheVisibility()
    {
        {
            std::unique_ptr<Orbelle> window = StartedWindow(TestKinds({QStringLiteral("A")}));
            QVERIFY(window);
            QAction* action = window->DefinitionsAction();
            QCOMPARE(action->text(), QStringLiteral("Commands"));
            QCOMPARE(action->toolTip(), QStringLiteral("Toggles command definitions and send window."));
            auto* button = qobject_cast<QToolButton*>(window->MainToolBar()->widgetForAction(action));
            QVERIFY(button);
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
            // With the settings just cleared, this is the default: the dock starts shown.
            QVERIFY(action->isCheckable() && action->isChecked());

            window->show();
            // isVisible is true only when the parents are shown too, so the window must be up
            // before the dock is checked.
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            QVERIFY(window->DefinitionsDock()->isVisible());
            action->trigger();
            // Polls, since the dock may hide only after events have run; isHidden asks for the
            // dock's own state, not that of its window.
            QTRY_VERIFY(window->DefinitionsDock()->isHidden());
            QVERIFY(!action->isChecked());
            window->close();
        }
        QCOMPARE(ApplicationSettings().value(QStringLiteral("DefinitionListVisible")).toBool(), false);

        std::unique_ptr<Orbelle> window = StartedWindow(TestKinds({QStringLiteral("A")}));
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // A cleared store would show the dock, so it is hidden here because of the value the first
        // window left.
        QVERIFY(window->DefinitionsDock()->isHidden());
        QVERIFY(!window->DefinitionsAction()->isChecked());
        // Closing the dock itself unchecks the toggle as well; the toggle opens it again.
        window->DefinitionsAction()->trigger();
        QTRY_VERIFY(window->DefinitionsDock()->isVisible());
        window->DefinitionsDock()->close();
        QTRY_VERIFY(!window->DefinitionsAction()->isChecked());
    }
};

QTEST_MAIN(TestDefinitionsDockWindow)
#include "tst_definitionsdockwindow.moc"
