#pragma once

#include "bus/DaliProvider.h"

#include <QObject>
#include <QPointer>

#include <functional>

class ProviderConfiguration;
class ProviderToolbar;
class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QStatusBar;
class QToolBar;
class QToolButton;
class QWidget;

// The provider part of the main window: the "Configure" button with its provider menu, the selected
// single provider's own tool controls, the line selector and "Connect all" of multi mode, and the bus
// status and connection labels of the status bar. Owns no provider; follows the configuration's
// signals. GUI thread; status signals that providers emit on other threads arrive queued.
class ProviderConfigurationUi : public QObject
{
    Q_OBJECT

public:
    // How long the status bar says why a connect failed; the status tooltip keeps saying it.
    enum { FailureMessageTimeoutMs = 10000 };

    // Runs the provider configuration dialog modally.
    using DialogRunner = std::function<void(QWidget* parent, ProviderConfiguration* configuration)>;

    // The tool bar is also the QObject parent.
    ProviderConfigurationUi(QToolBar* toolBar, QStatusBar* statusBar, ProviderConfiguration* configuration);
    // Deselects the single provider, which disconnects it.
    ~ProviderConfigurationUi() override;

    void AddConfigureButton();
    void CreateStatusBarLabels();
    // Where "Configure providers..." and a click in multi mode lead; without one both are disabled.
    void SetDialogRunner(DialogRunner runner);

    static QString ConnectionIconName(int status);
    static QString ConnectionText(int status);
    // Empty for Unknown.
    static QString BusIconName(int status);
    static QString BusText(int status);
    // The connection text, followed by the reason of a failure when the provider gave one:
    // "Connection error: no port chosen".
    static QString ConnectionStatusText(const DaliProvider* provider);
    static QString ConnectionStatusCell(const DaliProvider* provider);
    static QString BusStatusCell(const DaliProvider* provider);
    static QString LineCell(const DaliProvider* provider);
    static QString ToolTipRow(const DaliProvider* provider);

    // What the status bar says after a connect failed: "Line %1: reason" for every configured line
    // whose provider is in a failure status (multi mode), or the selected provider's name and reason
    // (single mode); empty when nothing shown has failed.
    QString ConnectionFailureMessage() const;

    // For the window's tests and the status of its parts.
    QToolButton* ConfigureButton() const { return configureButton; }
    QAction* ConfigureAction() const { return configureAction; }
    // "Configure providers..." of the configure menu; null while the button has no menu.
    QAction* ConfigureProvidersAction() const { return configureProvidersAction; }
    QAction* PlaceholderAction() const { return placeholderAction; }
    QComboBox* LineComboBox() const { return lineComboBox; }
    QAction* ConnectAllAction() const { return connectAllAction; }
    QLabel* BusStatusLabel() const { return busStatusLabel; }
    QLabel* ConnectionLabel() const { return connectionLabel; }
    ProviderToolbar* CurrentProviderToolbar() const { return providerToolbar; }

public slots:
    void ShowConfiguration();
    void CreateToolbarControls();
    void RemoveToolbarControls();
    void OnProviderListUpdated();
    void OnSingleProviderChanging(DaliProvider* oldProvider, DaliProvider* newProvider);
    void UpdateSelectedProvider(DaliProvider* provider);
    void OnDaliProviderActionTriggered(QAction* action);
    void UpdateButtons();
    void OnConnectAction();
    void OnConnectionStatusChanged(DaliProvider* provider, DaliProvider::ConnectionStatus status);
    void OnBusStatusChanged(DaliProvider* provider, DaliProvider::BusStatus status);
    void OnMultiModeChanged();
    void OnProviderInitializationFinished();
    void UpdateBusStatusLabel();
    void UpdateConnectionLabel();
    void UpdateLineComboBox();
    void OnSelectedLineChanged(int index);

private:
    void CreateProviderToolbar(DaliProvider* provider);
    // apply() first, so the choices made in the controls stay in the provider's settings.
    void RemoveProviderControls(DaliProvider* provider);
    void UpdateConfigureButton();
    int CountProvidersWithStatus(DaliProvider::ConnectionStatus status) const;
    QString StatusToolTip() const;
    // The providers the labels show: the configured ones in multi mode, else the selected one.
    QList<DaliProvider*> ShownProviders() const;

    QToolBar* toolBar;
    QStatusBar* statusBar;
    ProviderConfiguration* configuration; // not owned
    ProviderToolbar* providerToolbar = nullptr;
    QToolButton* configureButton = nullptr;
    QAction* configureAction = nullptr;
    QActionGroup* providerActionGroup = nullptr;
    QLabel* lineLabel = nullptr;
    QAction* placeholderAction = nullptr;
    QLabel* placeholderLabel = nullptr;
    QComboBox* lineComboBox = nullptr;
    QAction* connectAllAction = nullptr;
    QLabel* busStatusLabel = nullptr;
    QLabel* connectionLabel = nullptr;
    int lastBusStatus = DaliProvider::Unknown;
    bool fillingLineComboBox = false;

    // The tool-bar actions that hold the line label and selector; deleting one deletes its widget.
    QAction* lineLabelAction = nullptr;
    QAction* lineComboBoxAction = nullptr;
    QPointer<QAction> configureProvidersAction; // in the configure menu, which may delete it
    DialogRunner dialogRunner;
    QString failureMessage; // the last connect failure said in the status bar
};
