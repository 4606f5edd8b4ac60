/*
 * Checks the toolbar widgets against a scripted provider instead of a real connection. The
 * provider reports status changes from inside its connect and disconnect calls, so a test can
 * click a button and compare text, enabled state and recorded signals on the next line, with no
 * event loop wait. Each test builds its own widgets and provider, so no state passes between tests
 * and their order does not matter.
 */
#include "bus/ConnectButton.h"
#include "bus/DaliProvider.h"
#include "bus/ProviderToolbar.h"
#include "bus/SelectMenuButton.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QToolBar>
#include <QtTest>

namespace {

// Connect goes through Connecting to whatever the test set as outcome, recording what it saw.
class SteppingProvider : public DaliProvider
{
    Q_OBJECT

public:
    QString TypeName() const override { return QStringLiteral("test"); }
    DaliProvider* Clone() override { return nullptr; }

    void Connect() override
    {
        // Two separate changes, so listeners see the intermediate state before the result;
        // connectButtonFollowsStatus relies on getting one signal for each.
        SetConnectionStatus(Connecting);
        SetConnectionStatus(outcome);
    }
    void Disconnect() override
    {
        ++disconnects;
        SetConnectionStatus(NotConnected);
    }

    // Read when Connect() runs, so a test must set it before the click.
    ConnectionStatus outcome = Connected;
    int disconnects = 0;
};

} // namespace

class TestToolbarWidgets : public QObject
{
    Q_OBJECT

private slots:
    void toolbarCreatesWidgetsOnItsToolBar()
    {
        QToolBar bar;
        SteppingProvider provider;
        // The tool bar is the parent and deletes this object, so the test does not.
        auto* toolbar = new ProviderToolbar(&bar, nullptr, &provider);
        QCOMPARE(toolbar->parent(), &bar);

        QToolButton* iconOnly = toolbar->AddToolButton(QIcon(), QString());
        QCOMPARE(iconOnly->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QToolButton* withText = toolbar->AddToolButton(QIcon(), "Refresh");
        QCOMPARE(withText->text(), QString("Refresh"));
        QCOMPARE(withText->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QLabel* label = toolbar->AddLabel("Port:");
        QCOMPARE(label->text(), QString("Port:"));
        QCOMPARE(label->parentWidget(), &bar);
        QComboBox* box = toolbar->AddComboBox();
        QCOMPARE(box->parentWidget(), &bar);
        QCOMPARE(box->count(), 0);
        ConnectButton* connectButton = toolbar->AddConnectButton();
        QCOMPARE(connectButton->parentWidget(), &bar);
        // One action per widget added above: two tool buttons, the label, the combo box and the
        // connect button.
        QCOMPARE(bar.actions().size(), 5);
    }

    void connectButtonFollowsStatus()
    {
        SteppingProvider provider;
        ConnectButton button(nullptr, &provider);
        QCOMPARE(button.text(), QString("Connect"));
        QVERIFY(button.isEnabled());

        QList<bool> enabledStates;
        // Qt runs directly connected slots in connection order. Connecting after the button is
        // built lets the lambda sample the button once it has reacted: false at Connecting, true
        // at Connected.
        connect(&provider, &DaliProvider::ConnectionStatusChanged, this,
                [&] { enabledStates.append(button.isEnabled()); });
        button.click();
        QCOMPARE(enabledStates, (QList<bool>{false, true}));
        QCOMPARE(button.text(), QString("Disconnect"));
        QVERIFY(provider.IsConnected());

        button.click();
        QCOMPARE(provider.disconnects, 1);
        QCOMPARE(button.text(), QString("Connect"));

        // A failed attempt must leave the button enabled and back at "Connect", so the user can
        // retry.
        provider.outcome = DaliProvider::ConnectionError;
        button.click();
        QCOMPARE(button.text(), QString("Connect"));
        QVERIFY(button.isEnabled());
    }

    void connectButtonForConnectedProviderStartsAsDisconnect()
    {
        SteppingProvider provider;
        // Set before the button exists, so the button has to read the current status when
        // constructed; no later signal would correct its text.
        provider.SetConnectionStatus(DaliProvider::Connected);
        ConnectButton button(nullptr, &provider);
        QCOMPARE(button.text(), QString("Disconnect"));
    }

    void removeActionDropsEmptyMenu()
    {
        SteppingProvider provider;
        ConnectButton button(nullptr, &provider);
        QAction stray("stray");
        button.RemoveAction(&stray); // no menu: nothing happens
        QVERIFY(!button.menu());

        auto* menu = new QMenu(&button);
        // These live on the stack and addAction() does not take ownership, so RemoveAction() may
        // only detach them. Deleting one would be undefined behaviour.
        QAction first("first");
        QAction second("second");
        menu->addAction(&first);
        menu->addAction(&second);
        button.setMenu(menu);
        button.setPopupMode(QToolButton::MenuButtonPopup);

        button.RemoveAction(&first);
        QCOMPARE(button.menu(), menu);
        QCOMPARE(button.popupMode(), QToolButton::MenuButtonPopup);
        // Removing the last action also drops the menu and restores DelayedPopup, the QToolButton
        // default.
        button.RemoveAction(&second);
        QVERIFY(!button.menu());
        QCOMPARE(button.popupMode(), QToolButton::DelayedPopup);
        QCOMPARE(second.text(), QString("second")); // not deleted
    }

    void selectMenuButtonAdoptsAndSwitches()
    {
        SelectMenuButton button;
        QCOMPARE(button.CurrentValue(), -1);
        QSignalSpy spy(&button, &SelectMenuButton::switched);
        // With nothing selected yet (-1), the first item is adopted and announced once, here with
        // value 0.
        button.SetItems({{"Timestamp", QIcon(), 0}, {"Delta", QIcon(), 1}, {"Settling", QIcon(), 2}});
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().at(0).toInt(), 0);
        QCOMPARE(button.text(), QString("Timestamp"));
        QCOMPARE(button.popupMode(), QToolButton::InstantPopup);
        QVERIFY(button.menu()->actions().first()->isChecked());

        // Neither the value already selected nor the unknown 7 emits; takeFirst() above emptied
        // the spy, so the counts start from zero.
        button.SelectValue(0);
        QCOMPARE(spy.count(), 0);
        button.SelectValue(7);
        QCOMPARE(spy.count(), 0);
        button.SelectValue(2);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().at(0).toInt(), 2);
        QCOMPARE(button.text(), QString("Settling"));
        QCOMPARE(button.toolTip(), QString("Settling"));
        // Values 0 to 2 were given in order, so here a value is also its action's index.
        QVERIFY(button.menu()->actions().at(2)->isChecked());
        QVERIFY(!button.menu()->actions().at(0)->isChecked());

        // Picking from the menu goes the same way.
        button.menu()->actions().at(1)->trigger();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(button.CurrentValue(), 1);
    }
};

// Widgets need a QApplication, which this macro creates before running the tests.
QTEST_MAIN(TestToolbarWidgets)
#include "tst_toolbarwidgets.moc"
