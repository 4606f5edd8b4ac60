/*
 * Builds and refreshes the toolbar controls and status bar labels for the bus providers, either
 * for a single provider with its own controls or for several lines with a line selector and a
 * common connect button. Signals of the configuration drive it: the handlers read the
 * configuration again and rebuild or relabel what depends on it. Choices made by the user go back
 * into the configuration, and its signals then bring the display up to date. Widgets come and go
 * with the mode, so the refresh methods test for theirs before touching it. Static helpers at the
 * end turn statuses into icon names, texts and table cells that the labels and the tooltip share.
 */
#include "app/ProviderConfigurationUi.h"

#include "app/ToolBarButtons.h"
#include "bus/ProviderConfiguration.h"
#include "bus/ProviderToolbar.h"
#include "telegram/IconProvider.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QStringList>
#include <QToolBar>
#include <QToolButton>

namespace {

// Gives numbers as strings because the form of arg that fills several places in one call takes
// strings.
QString Wide(int value)
{
    return QString::number(value, 10);
}

QString StatusTable(const QString& cells)
{
    return QStringLiteral("<table valign=\"middle\"><tr>%1</tr></table>").arg(cells);
}

} // namespace

// The toolbar is the parent and so deletes this object with itself.
ProviderConfigurationUi::ProviderConfigurationUi(QToolBar* toolBar, QStatusBar* statusBar,
                                                 ProviderConfiguration* configuration)
    : QObject(toolBar), toolBar(toolBar), statusBar(statusBar), configuration(configuration)
{
    qRegisterMetaType<DaliProvider*>("DaliProvider*");
    connect(configuration, &ProviderConfiguration::ConnectionStatusChanged, this,
            &ProviderConfigurationUi::OnConnectionStatusChanged);
    connect(configuration, &ProviderConfiguration::BusStatusChanged, this,
            &ProviderConfigurationUi::OnBusStatusChanged);
    connect(configuration, &ProviderConfiguration::multiModeChanged, this,
            &ProviderConfigurationUi::OnMultiModeChanged);
    // Slots run in the order they are connected. The provider list comes last of the three because
    // it may itself select another single provider.
    connect(configuration, &ProviderConfiguration::listUpdated, this, &ProviderConfigurationUi::UpdateBusStatusLabel);
    connect(configuration, &ProviderConfiguration::listUpdated, this, &ProviderConfigurationUi::UpdateLineComboBox);
    connect(configuration, &ProviderConfiguration::listUpdated, this, &ProviderConfigurationUi::OnProviderListUpdated);
    connect(configuration, &ProviderConfiguration::singleProviderChanging, this,
            &ProviderConfigurationUi::OnSingleProviderChanging);
    connect(configuration, &ProviderConfiguration::initializationFinished, this,
            &ProviderConfigurationUi::OnProviderInitializationFinished);
}

ProviderConfigurationUi::~ProviderConfigurationUi()
{
    // This runs in the destructor body, while the connections still stand, so a
    // singleProviderChanging raised by it still reaches the handler that removes the provider's
    // controls. The configuration must therefore outlive this object.
    configuration->SetSingleProvider(nullptr);
}

void ProviderConfigurationUi::SetDialogRunner(DialogRunner runner)
{
    // The runner may arrive before or after the menu exists: an existing entry is updated here,
    // and OnProviderListUpdated sets the state of a new one from dialogRunner.
    dialogRunner = std::move(runner);
    if (configureProvidersAction)
        configureProvidersAction->setEnabled(bool(dialogRunner));
}

void ProviderConfigurationUi::AddConfigureButton()
{
    configureButton = new QToolButton(toolBar);
    configureButton->setIcon(IconProvider::Instance().Icon(QStringLiteral(":/Icons/DaliProvider")));
    configureButton->setText(tr("Configure"));
    connect(configureButton, &QToolButton::clicked, this, &ProviderConfigurationUi::ShowConfiguration);
    UpdateConfigureButton();
    // The group must exist before OnProviderListUpdated runs below, because that puts the provider
    // entries into it. Being exclusive, it keeps at most one of them checked.
    providerActionGroup = new QActionGroup(this);
    providerActionGroup->setExclusive(true);
    connect(providerActionGroup, &QActionGroup::triggered, this,
            &ProviderConfigurationUi::OnDaliProviderActionTriggered);
    // A widget in a toolbar is shown and hidden through the action that addWidget returns, so that
    // action is kept.
    configureAction = toolBar->addWidget(configureButton);
    OnProviderListUpdated();
}

void ProviderConfigurationUi::CreateStatusBarLabels()
{
    busStatusLabel = new QLabel(statusBar);
    connectionLabel = new QLabel(statusBar);
    // Permanent widgets aren't covered by temporary messages, so both labels stay visible while a
    // failure message is shown.
    statusBar->addPermanentWidget(busStatusLabel, 0);
    statusBar->addPermanentWidget(connectionLabel, 0);
    UpdateBusStatusLabel();
    UpdateConnectionLabel();
}

void ProviderConfigurationUi::ShowConfiguration()
{
    if (!dialogRunner)
        return;
    dialogRunner(toolBar->parentWidget(), configuration);
    // The dialog may have changed the configured lines, so the selector is filled again after it
    // returns.
    UpdateLineComboBox();
}

// Fits the button to the number of offered providers: several give a menu, none gives a
// placeholder in place of the button, and one gives the button without the placeholder. Then it
// makes sure that the single provider is one of those offered.
void ProviderConfigurationUi::OnProviderListUpdated()
{
    const QList<DaliProvider*> offered = configuration->GetOfferedProviders();
    if (configureButton && configureAction) {
        if (offered.size() > 1) {
            QMenu* menu = configureButton->menu();
            // Clearing deletes the menu's own actions. The old provider entries leave the group
            // with them, and configureProvidersAction has to be assigned again below before anyone
            // uses it.
            if (menu)
                menu->clear();
            else
                menu = new QMenu(configureButton);
            const bool multi = configuration->IsMultiMode();
            DaliProvider* single = configuration->SingleProvider();
            for (DaliProvider* provider : offered) {
                QAction* action = menu->addAction(provider->DisplayName());
                action->setCheckable(true);
                action->setActionGroup(providerActionGroup);
                // Stored as a bare address. Later it is compared with known providers and not
                // dereferenced on its own, so an entry that outlives its provider does no harm.
                action->setData(QVariant::fromValue(static_cast<void*>(provider)));
                action->setChecked(!multi && provider == single);
            }
            menu->addSeparator();
            configureProvidersAction = menu->addAction(tr("Configure providers..."), this,
                                                       &ProviderConfigurationUi::ShowConfiguration);
            configureProvidersAction->setEnabled(bool(dialogRunner));
            if (placeholderAction)
                placeholderAction->setVisible(false);
            configureButton->setMenu(menu);
            configureAction->setVisible(true);
        } else if (offered.isEmpty()) {
            if (!placeholderLabel) {
                placeholderLabel = new QLabel(tr("Initializing..."), toolBar);
                placeholderLabel->setToolTip(QString());
                placeholderAction = toolBar->addWidget(placeholderLabel);
            }
            placeholderAction->setVisible(true);
            configureAction->setVisible(false);
        } else {
            if (placeholderAction)
                placeholderAction->setVisible(false);
            configureAction->setVisible(true);
        }
    }

    // Until the configuration has loaded its stored choice, a default choice here would set up a provider
    // only to replace it; the list is run again once initialisation has finished.
    if (!configuration->IsInitialized())
        return;
    // A current choice that is still offered is kept. If A and B are offered and the current one
    // is C, A is selected; with nothing offered the choice becomes null. The mode isn't considered
    // here, and OnSingleProviderChanging adds no controls in multi mode.
    DaliProvider* single = configuration->SingleProvider();
    if (!single || !offered.contains(single))
        configuration->SetSingleProvider(offered.isEmpty() ? nullptr : offered.first());
}

// In multi mode a click opens the configuration and the arrow opens the menu. With one provider
// offered there is nothing to choose, so the tooltip names the configuration alone. In the
// remaining case the button serves to choose a provider.
void ProviderConfigurationUi::UpdateConfigureButton()
{
    if (!configureButton)
        return;
    if (configuration->IsMultiMode()) {
        configureButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        configureButton->setPopupMode(QToolButton::MenuButtonPopup);
        configureButton->setToolTip(
            tr("Open multi mode configuration. Use the drop-down menu to select a provider in single mode."));
    } else if (configuration->GetOfferedProviders().size() == 1) {
        configureButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
        configureButton->setToolTip(tr("Open multi mode configuration."));
    } else {
        configureButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // Pressing the button opens the menu at once in this mode; the configuration is then
        // reached through the menu's last entry.
        configureButton->setPopupMode(QToolButton::InstantPopup);
        configureButton->setToolTip(tr("Select the Dali Provider you want to use."));
    }
}

void ProviderConfigurationUi::OnDaliProviderActionTriggered(QAction* action)
{
    auto* provider = action ? static_cast<DaliProvider*>(action->data().value<void*>()) : nullptr;
    // Only a provider the configuration offers; anything else selects none.
    if (!configuration->GetOfferedProviders().contains(provider))
        provider = nullptr;
    // Multi mode is left first because OnSingleProviderChanging builds a provider's toolbar only
    // outside it.
    if (configuration->IsMultiMode())
        configuration->SetMultiMode(false);
    configuration->SetSingleProvider(provider);
}

void ProviderConfigurationUi::CreateProviderToolbar(DaliProvider* provider)
{
    providerToolbar = new ProviderToolbar(toolBar, configuration, provider);
    provider->AddToolbarControls(providerToolbar);
}

// The provider's two calls come before the delete, while the toolbar holding its controls still
// exists. On the way to multi mode this can run twice for the same provider; the second time
// providerToolbar is null and deleting it does nothing, so the provider's calls must bear
// repetition.
void ProviderConfigurationUi::RemoveProviderControls(DaliProvider* provider)
{
    provider->apply();
    provider->RemoveToolbarControls();
    delete providerToolbar;
    providerToolbar = nullptr;
}

// Takes down the controls of both modes, whichever exist, since deleting a null pointer has no
// effect.
void ProviderConfigurationUi::RemoveToolbarControls()
{
    if (DaliProvider* single = configuration->SingleProvider())
        RemoveProviderControls(single);
    delete connectAllAction;
    connectAllAction = nullptr;
    // The action owns the widget given to addWidget and deletes it too, so the widget pointer is
    // only reset. The null pointers also make UpdateLineComboBox and UpdateButtons return early.
    delete lineComboBoxAction;
    lineComboBoxAction = nullptr;
    lineComboBox = nullptr;
    delete lineLabelAction;
    lineLabelAction = nullptr;
    lineLabel = nullptr;
}

// Expects a toolbar from which the earlier controls have been removed; otherwise the pointers to
// them would be overwritten and the widgets left behind.
void ProviderConfigurationUi::CreateToolbarControls()
{
    if (!configuration->IsMultiMode()) {
        if (DaliProvider* single = configuration->SingleProvider())
            CreateProviderToolbar(single);
        return;
    }
    lineLabel = new QLabel(toolBar);
    lineLabelAction = toolBar->addWidget(lineLabel);
    lineComboBox = new QComboBox(toolBar);
    lineComboBoxAction = toolBar->addWidget(lineComboBox);
    UpdateLineComboBox();
    connectAllAction = toolBar->addAction(IconProvider::Instance().Icon(QStringLiteral(":/Icons/Connect")),
                                          tr("Connect all"));
    connect(connectAllAction, &QAction::triggered, this, &ProviderConfigurationUi::OnConnectAction);
    connectAllAction->setToolTip(tr("Connects/disconnects all configured providers."));
    connectAllAction->setStatusTip(tr("Connects/disconnects all configured providers."));
    ShowTextBesideIcon(toolBar, connectAllAction);
    // Connected after the first fill, so the selection made while filling isn't taken for a choice
    // by the user.
    connect(lineComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ProviderConfigurationUi::OnSelectedLineChanged);
    UpdateButtons();
}

// Runs after the mode has changed. It first removes the old controls, then builds those of the new
// mode, and refreshes the labels, selector and button last, once the widgets they write to exist.
void ProviderConfigurationUi::OnMultiModeChanged()
{
    RemoveToolbarControls();
    const bool multi = configuration->IsMultiMode();
    DaliProvider* single = configuration->SingleProvider();
    if (single) {
        if (multi)
            RemoveProviderControls(single);
        else
            CreateProviderToolbar(single);
    }
    if (multi)
        CreateToolbarControls();
    // In multi mode no provider counts as selected, so null is passed and the menu entries are
    // unchecked.
    UpdateSelectedProvider(multi ? nullptr : single);
    UpdateConnectionLabel();
    UpdateBusStatusLabel();
    UpdateLineComboBox();
    UpdateConfigureButton();
}

// Called before the configuration stores the new provider, so SingleProvider still gives the old
// one. The new provider is therefore taken from the parameter throughout.
void ProviderConfigurationUi::OnSingleProviderChanging(DaliProvider* oldProvider, DaliProvider* newProvider)
{
    if (oldProvider)
        RemoveProviderControls(oldProvider);
    if (newProvider && !configuration->IsMultiMode())
        CreateProviderToolbar(newProvider);
    UpdateSelectedProvider(newProvider);
    // The labels show the new provider once the configuration has stored it.
    QMetaObject::invokeMethod(this, [this] {
        // This runs later from the event loop, and not at all if this object has been destroyed by
        // then, because it is the context of the call.
        UpdateConnectionLabel();
        UpdateBusStatusLabel();
    }, Qt::QueuedConnection);
}

void ProviderConfigurationUi::UpdateSelectedProvider(DaliProvider* provider)
{
    if (!providerActionGroup)
        return;
    const bool multi = configuration->IsMultiMode();
    for (QAction* action : providerActionGroup->actions()) {
        // The group is exclusive, so in single mode checking the matching entry unchecks the
        // previous one. Multi mode has no entry to check and must clear them itself.
        if (multi)
            action->setChecked(false);
        else if (action->data().value<void*>() == static_cast<void*>(provider))
            action->setChecked(true);
    }
}

void ProviderConfigurationUi::UpdateButtons()
{
    if (!connectAllAction)
        return;
    // A single provider that is still connecting outweighs the others: the button is disabled
    // until none is, so no second request can come in between.
    if (CountProvidersWithStatus(DaliProvider::Connecting) > 0) {
        connectAllAction->setText(tr("Connecting..."));
        connectAllAction->setEnabled(false);
        return;
    }
    connectAllAction->setEnabled(true);
    // One connected provider is enough to offer disconnecting. OnConnectAction decides by the same
    // count, which keeps the button's text and its effect in step.
    if (CountProvidersWithStatus(DaliProvider::Connected) > 0) {
        connectAllAction->setText(tr("Disconnect all"));
        connectAllAction->setIcon(IconProvider::Instance().Icon(QStringLiteral(":/Icons/Disconnect")));
    } else {
        connectAllAction->setText(tr("Connect all"));
        connectAllAction->setIcon(IconProvider::Instance().Icon(QStringLiteral(":/Icons/Connect")));
    }
}

void ProviderConfigurationUi::OnConnectAction()
{
    const QList<DaliProvider*> configured = configuration->GetConfiguredProviders();
    // With one of three lines connected a click disconnects all three; a further click, with none
    // connected, connects them.
    if (CountProvidersWithStatus(DaliProvider::Connected) == 0) {
        for (DaliProvider* provider : configured) {
            if (provider->GetConnectionStatus() != DaliProvider::Connected)
                provider->Connect();
        }
    } else {
        for (DaliProvider* provider : configured)
            provider->Disconnect();
    }
    // Shows the new state right away, without waiting for a status signal.
    UpdateButtons();
}

int ProviderConfigurationUi::CountProvidersWithStatus(DaliProvider::ConnectionStatus status) const
{
    int count = 0;
    for (const DaliProvider* provider : configuration->GetConfiguredProviders()) {
        if (provider->GetConnectionStatus() == status)
            ++count;
    }
    return count;
}

void ProviderConfigurationUi::UpdateLineComboBox()
{
    if (!lineComboBox)
        return;
    // Clearing and adding items changes the current index and emits signals. Without this flag the
    // first item added would become the active line and displace the real one.
    fillingLineComboBox = true;
    lineComboBox->clear();
    const QList<DaliProvider*> configured = configuration->GetConfiguredProviders();
    const int activeLine = configuration->ActiveLine();
    int current = 0;
    for (int k = 0; k < configured.size(); ++k) {
        const int line = configured.at(k)->Line();
        lineComboBox->addItem(tr("Line %1").arg(line), line);
        if (line == activeLine)
            current = k;
    }
    fillingLineComboBox = false;
    // An active line of 0 means none is chosen yet, so the first configured line is taken. Current
    // is 0 here as well, so the box shows that same line.
    if (activeLine == 0 && lineComboBox->count() > 0)
        configuration->SetActiveLine(configured.first()->Line());
    // The flag is off again, so a change of index here is reported and sets the active line to the
    // value it already has.
    lineComboBox->setCurrentIndex(current);
}

// An index of -1 comes from an empty box and selects nothing.
void ProviderConfigurationUi::OnSelectedLineChanged(int index)
{
    if (index < 0 || fillingLineComboBox || !lineComboBox)
        return;
    configuration->SetActiveLine(lineComboBox->itemData(index).toInt());
}

void ProviderConfigurationUi::OnConnectionStatusChanged(DaliProvider* provider, DaliProvider::ConnectionStatus status)
{
    UpdateConnectionLabel();
    UpdateBusStatusLabel();
    UpdateButtons();
    // The labels and the button follow each report, but the message concerns only providers that
    // the present mode shows.
    if (!statusBar || !ShownProviders().contains(provider))
        return;
    const bool failed = DaliProvider::IsConnectionFailure(status);
    // The message counts as shown only while the status bar still holds exactly this text, so
    // another message or an expired one isn't touched. Without the test for empty, an empty status
    // bar would match an empty failureMessage.
    const bool failureShown = !failureMessage.isEmpty() && statusBar->currentMessage() == failureMessage;
    if (!failed && !failureShown)
        return;
    // A failure is said at once; while it is said, the message follows the lines that still fail.
    failureMessage = ConnectionFailureMessage();
    if (failureMessage.isEmpty())
        statusBar->clearMessage();
    else if (failed || failureMessage != statusBar->currentMessage())
        statusBar->showMessage(failureMessage, FailureMessageTimeoutMs);
}

// Single mode without a chosen provider falls back to the configured ones, as the labels do.
QList<DaliProvider*> ProviderConfigurationUi::ShownProviders() const
{
    DaliProvider* single = configuration->SingleProvider();
    if (!configuration->IsMultiMode() && single)
        return {single};
    return configuration->GetConfiguredProviders();
}

QString ProviderConfigurationUi::ConnectionFailureMessage() const
{
    const bool single = !configuration->IsMultiMode() && configuration->SingleProvider();
    QStringList failures;
    for (const DaliProvider* provider : ShownProviders()) {
        const int status = provider->GetConnectionStatus();
        if (!DaliProvider::IsConnectionFailure(status))
            continue;
        QString reason = provider->ConnectionFailure();
        if (reason.isEmpty())
            reason = ConnectionText(status);
        // The reason is filled in together with the name or after the line number, so a "%1"
        // within it stays as it is.
        failures << (single ? tr("%1: %2").arg(provider->DisplayName(), reason)
                            : tr("Line %1: %2").arg(provider->Line()).arg(reason));
    }
    return failures.join(QStringLiteral("; "));
}

void ProviderConfigurationUi::OnBusStatusChanged(DaliProvider*, DaliProvider::BusStatus status)
{
    // The latest report from any provider is kept. It decides whether the label is visible in
    // single mode; the text comes from the provider itself.
    lastBusStatus = status;
    UpdateBusStatusLabel();
}

void ProviderConfigurationUi::OnProviderInitializationFinished()
{
    // The list is run again because the earlier runs stopped before choosing a default provider.
    OnProviderListUpdated();
    UpdateConfigureButton();
    UpdateConnectionLabel();
    UpdateBusStatusLabel();
}

// Single mode shows the provider's bus status in words. Otherwise there is one group of cells per
// configured line, and the label stays visible even with no lines.
void ProviderConfigurationUi::UpdateBusStatusLabel()
{
    if (!busStatusLabel)
        return;
    DaliProvider* single = configuration->SingleProvider();
    if (!configuration->IsMultiMode() && single) {
        busStatusLabel->setVisible(lastBusStatus != DaliProvider::Unknown);
        busStatusLabel->setText(StatusTable(BusStatusCell(single)));
    } else {
        QString cells;
        for (const DaliProvider* provider : configuration->GetConfiguredProviders())
            cells += LineCell(provider);
        busStatusLabel->setVisible(true);
        busStatusLabel->setText(
            QStringLiteral("<table valign=\"middle\"><tr><td>%1</td>%2</tr></table>").arg(tr("Lines: "), cells));
    }
    busStatusLabel->repaint();
    // Both labels share one tooltip. It is set here for the two of them, so a connection change
    // has to refresh this label as well.
    const QString toolTip = StatusToolTip();
    busStatusLabel->setToolTip(toolTip);
    if (connectionLabel)
        connectionLabel->setToolTip(toolTip);
}

void ProviderConfigurationUi::UpdateConnectionLabel()
{
    if (!connectionLabel)
        return;
    DaliProvider* single = configuration->SingleProvider();
    if (!configuration->IsMultiMode() && single) {
        connectionLabel->setText(StatusTable(ConnectionStatusCell(single)));
        connectionLabel->repaint();
        return;
    }
    // With three lines configured, 3 connected gives "Connected.", 2 gives "2/3 connected." and 0
    // gives "None connected."
    const int connected = CountProvidersWithStatus(DaliProvider::Connected);
    const int total = configuration->GetConfiguredProviders().size();
    // With nothing configured nothing is connected, whatever the counts say.
    if (total > 0 && connected == total)
        connectionLabel->setText(tr("Connected."));
    else if (connected > 0)
        connectionLabel->setText(tr("%1/%2 connected.").arg(connected).arg(total));
    else
        connectionLabel->setText(tr("None connected."));
}

QString ProviderConfigurationUi::StatusToolTip() const
{
    // In single mode the labels already say it all, and an empty text means that no tooltip
    // appears.
    if (!configuration->IsMultiMode())
        return QString();
    QString rows;
    for (const DaliProvider* provider : configuration->GetConfiguredProviders())
        rows += ToolTipRow(provider);
    return QStringLiteral("<table>%1</table>").arg(rows);
}

// Only an established connection and a connection error have icons of their own. Connecting and
// the cases where no device was found share "None", and the text tells them apart.
QString ProviderConfigurationUi::ConnectionIconName(int status)
{
    switch (status) {
    case DaliProvider::Connected:
        return QStringLiteral("OK");
    case DaliProvider::ConnectionError:
        return QStringLiteral("Error");
    default:
        return QStringLiteral("None");
    }
}

QString ProviderConfigurationUi::ConnectionText(int status)
{
    switch (status) {
    case DaliProvider::NotConnected:
        return tr("Not connected");
    case DaliProvider::Connecting:
        return tr("Connecting...");
    case DaliProvider::NoDeviceFound:
        return tr("No device found");
    case DaliProvider::NoSuitableDeviceFound:
        return tr("No suitable device found");
    case DaliProvider::Connected:
        return tr("Connected");
    case DaliProvider::ConnectionError:
        return tr("Connection error");
    default:
        return QString();
    }
}

// The names are those of image files and don't match the statuses one to one: Down shares the
// image of Busy, and SystemFailure takes the image named "Down". An unlisted status gives an empty
// name, which callers take as a sign to leave the image out.
QString ProviderConfigurationUi::BusIconName(int status)
{
    switch (status) {
    case DaliProvider::Idle:
        return QStringLiteral("Idle");
    case DaliProvider::Down:
    case DaliProvider::Busy:
        return QStringLiteral("Busy");
    case DaliProvider::SystemFailure:
        return QStringLiteral("Down");
    default:
        return QString();
    }
}

QString ProviderConfigurationUi::BusText(int status)
{
    switch (status) {
    case DaliProvider::Idle:
        return tr("Bus idle");
    case DaliProvider::Down:
        return tr("Bus down");
    case DaliProvider::Busy:
        return tr("Bus busy");
    case DaliProvider::SystemFailure:
        return tr("Bus down (system failure)");
    default:
        return QString();
    }
}

QString ProviderConfigurationUi::ConnectionStatusText(const DaliProvider* provider)
{
    const QString text = ConnectionText(provider->GetConnectionStatus());
    const QString reason = provider->ConnectionFailure();
    return reason.isEmpty() ? text : tr("%1: %2").arg(text, reason);
}

// All values go into one arg call, so a percent sign in the reason isn't taken for a place to
// fill.
QString ProviderConfigurationUi::ConnectionStatusCell(const DaliProvider* provider)
{
    const QSize size = IconProvider::Instance().IconSize();
    const int status = provider->GetConnectionStatus();
    // A reason may name a device or carry the system's words.
    return QStringLiteral(
               "<td><img width=\"%3\" height=\"%4\" src=\":/Icons/Connection/%1\"></td><td><nobr>%2</nobr></td>")
        .arg(ConnectionIconName(status), ConnectionStatusText(provider).toHtmlEscaped(), Wide(size.width()),
             Wide(size.height()));
}

QString ProviderConfigurationUi::BusStatusCell(const DaliProvider* provider)
{
    const int status = provider->GetBusStatus();
    // A status without an icon gives one empty cell, which avoids an image whose source names no
    // file.
    if (BusIconName(status).isEmpty())
        return QStringLiteral("<td></td>");
    const QSize size = IconProvider::Instance().IconSize();
    return QStringLiteral(
               "<td><img width=\"%3\" height=\"%4\" src=\":/Icons/BusStatus/%1\"></td><td><nobr>%2</nobr></td>")
        .arg(BusIconName(status), BusText(status), Wide(size.width()), Wide(size.height()));
}

QString ProviderConfigurationUi::LineCell(const DaliProvider* provider)
{
    const QSize size = IconProvider::Instance().IconSize();
    const QString busIcon = BusIconName(provider->GetBusStatus());
    const QString busImage =
        busIcon.isEmpty() ? QString()
                          : QStringLiteral("<img width=\"%2\" height=\"%3\" src=\":/Icons/BusStatus/%1\">")
                                .arg(busIcon, Wide(size.width()), Wide(size.height()));
    return QStringLiteral("<td><img height=\"%4\" src=\":/Providers/LineSeparator\"></td><td>%1:</td>"
                          "<td><img width=\"%3\" height=\"%4\" src=\":/Icons/Connection/%2\"></td><td>%5</td>")
        .arg(Wide(provider->Line()), ConnectionIconName(provider->GetConnectionStatus()), Wide(size.width()),
             Wide(size.height()), busImage);
}

// The name is escaped here, while the two status cells arrive as finished markup; escaping those
// again would show their tags as text.
QString ProviderConfigurationUi::ToolTipRow(const DaliProvider* provider)
{
    // A provider's name may carry what a device reports about itself.
    return QStringLiteral("<tr><td><nobr>%1:</nobr></td><td><nobr>%2</nobr></td>%3%4</tr>")
        .arg(provider->DisplayName().toHtmlEscaped(), tr("Line %1").arg(provider->Line()),
             ConnectionStatusCell(provider), BusStatusCell(provider));
}
