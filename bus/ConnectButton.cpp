/*
 * Toggles the provider's connection and shows its state. A click only asks the provider to connect
 * or disconnect; text, icon and enabled state follow the status it reports by signal, so they also
 * change without a click.
 */
#include "bus/ConnectButton.h"

#include "bus/DaliProvider.h"
#include "telegram/IconProvider.h"

#include <QCoreApplication>
#include <QMenu>

ConnectButton::ConnectButton(QWidget* parent, DaliProvider* provider) : QToolButton(parent), provider(provider)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setText(tr("Connect"));
    setToolTip(tr("Connects or disconnects the interface. The sub menu contains provider-specific connection "
                  "options."));
    setIcon(IconProvider::Instance().Icon(QStringLiteral(":/Icons/Connect")));
    connect(this, &QToolButton::clicked, this, &ConnectButton::OnConnectActionTriggered);
    // Shows the present status at once, as the signal brings only later changes.
    OnConnectionStatusChanged();
    connect(provider, &DaliProvider::ConnectionStatusChanged, this, &ConnectButton::OnConnectionStatusChanged);
}

void ConnectButton::RemoveAction(QAction* action)
{
    QMenu* dropDown = menu();
    if (!dropDown)
        return;
    dropDown->removeAction(action);
    // The menu goes with its last action, but is not deleted here: a tool button does not own its
    // menu.
    if (dropDown->actions().isEmpty()) {
        setMenu(nullptr);
        setPopupMode(QToolButton::DelayedPopup);
    }
}

void ConnectButton::OnConnectActionTriggered()
{
    if (provider->GetConnectionStatus() == DaliProvider::Connected)
        provider->Disconnect();
    else
        provider->Connect();
}

void ConnectButton::OnConnectionStatusChanged()
{
    switch (provider->GetConnectionStatus()) {
    case DaliProvider::Connecting:
        setText(tr("Connecting..."));
        // Disabled before the events below are processed, so a click among them cannot call
        // Connect again.
        setEnabled(false);
        break;
    case DaliProvider::Connected:
        setText(tr("Disconnect"));
        setIcon(IconProvider::Instance().Icon(QStringLiteral(":/Icons/Disconnect")));
        setEnabled(true);
        break;
    // Any other status offers a connect, matching the click handler.
    default:
        setText(tr("Connect"));
        setIcon(IconProvider::Instance().Icon(QStringLiteral(":/Icons/Connect")));
        setEnabled(true);
        break;
    }
    // The new text must be painted before a long connect or disconnect goes on.
    QCoreApplication::processEvents();
}
