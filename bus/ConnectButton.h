#pragma once

#include <QToolButton>

class DaliProvider;

// Connects or disconnects one provider and follows its connection status. A provider may hang its own
// connection options into the drop-down menu (popup mode MenuButtonPopup).
class ConnectButton : public QToolButton
{
    Q_OBJECT

public:
    ConnectButton(QWidget* parent, DaliProvider* provider);

    // Takes the action out of the menu (it is not deleted); an empty menu is dropped.
    void RemoveAction(QAction* action);

public slots:
    void OnConnectActionTriggered();
    void OnConnectionStatusChanged();

private:
    DaliProvider* provider; // not owned
};
