#pragma once

#include <QObject>

class ConnectButton;
class DaliProvider;
class ProviderConfiguration;
class QComboBox;
class QIcon;
class QLabel;
class QToolBar;
class QToolButton;

// What a provider's AddToolbarControls receives: it creates the provider's controls at the end of a tool
// bar (the main tool bar or a row of the configuration dialog). The provider keeps the returned widgets
// and deletes them in its RemoveToolbarControls; whatever it leaves goes with the tool bar.
class ProviderToolbar : public QObject
{
    Q_OBJECT

public:
    // The tool bar is also the QObject parent.
    ProviderToolbar(QToolBar* toolBar, ProviderConfiguration* configuration, DaliProvider* provider);

    // Icon only when text is empty, else text beside the icon.
    QToolButton* AddToolButton(const QIcon& icon, const QString& text);
    QComboBox* AddComboBox();
    ConnectButton* AddConnectButton();
    QLabel* AddLabel(const QString& text);

    QToolBar* toolBar;
    ProviderConfiguration* configuration; // not used here; for the provider
    DaliProvider* provider;
};
