#include "TestProviderKind.h"
#include "WindowTestSupport.h"

#include "telegram/ApplicationSettings.h"
#include "tests/AnalyzerIdentity.h"
#include "tools/DaliMemoryBanksWindow.h"
#include "tools/DaliTelegramDetailsDockWidget.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

// The memory bank window as a dock of the main window.
class TestMemoryBanksDock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        UseAnalyzerIdentity();
        ApplicationSettings().setValue(QStringLiteral("LastStartedVersion"), QStringLiteral("1.4.0.0"));
    }

    void hiddenAmongTheBottomTabsAndReadyOnceStarted()
    {
        std::unique_ptr<Orbelle> window = StartedWindow(TestKinds({QStringLiteral("A")}));
        QVERIFY(window);
        DaliMemoryBanksWindow* banks = window->MemoryBanksWindow();
        QVERIFY(banks);
        // Beside the log at the right its table would leave the log a sliver; it is a bottom tab.
        QCOMPARE(window->dockWidgetArea(banks), Qt::BottomDockWidgetArea);
        QVERIFY(window->tabifiedDockWidgets(window->TelegramDetailsDock()).contains(banks));
        QVERIFY(banks->isHidden());
        QCOMPARE(banks->windowTitle(), QStringLiteral("Memory banks"));

        QAction* action = window->MemoryBanksAction();
        QCOMPARE(action->text(), QStringLiteral("Memory banks"));
        QCOMPARE(action->toolTip(), QStringLiteral("Show the memory banks view"));
        QVERIFY(action->isCheckable() && !action->isChecked());
        auto* button = qobject_cast<QToolButton*>(window->MainToolBar()->widgetForAction(action));
        QVERIFY(button);
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

        // initialised with the forwarding provider: an address is all reading needs
        banks->AddressBox()->setEditText(QStringLiteral("4"));
        QVERIFY(banks->RefreshLayoutButton()->isEnabled());

        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        action->trigger();
        QTRY_VERIFY(banks->isVisible());
        QVERIFY(action->isChecked());
        banks->close();
        QTRY_VERIFY(!action->isChecked());
    }
};

QTEST_MAIN(TestMemoryBanksDock)
#include "tst_memorybanksdock.moc"
