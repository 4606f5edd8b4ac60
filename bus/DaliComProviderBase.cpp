/*
 * Keeps the chosen port of a provider in step with the last enumeration, the combo box and the
 * settings. A clone passes a refresh on to its prototype, whose PortsUpdated signal then refills
 * the choosers of the clones that are initialised. Connect takes the port from the combo box when
 * there is one, gives it to OpenConnection and publishes the status that comes back. The combo box
 * items carry whole Port values, so a choice is read from the item's data and not from its text.
 */
#include "bus/DaliComProviderBase.h"

#include "bus/ConnectButton.h"
#include "bus/ProviderToolbar.h"
#include "telegram/DaliStatusEntry.h"
#include "telegram/IconProvider.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QSerialPortInfo>
#include <QSettings>
#include <QToolButton>

namespace {
const QString portKey = QStringLiteral("Port");
const QString legacyComKey = QStringLiteral("COM");

// Qt 5.15 paints a combo box's placeholder only when the box's palette sets the placeholder colour itself.
void ShowPlaceholder(QComboBox* box, const QString& text)
{
    box->setPlaceholderText(text);
    QPalette palette = box->palette();
    // Writing the colour back unchanged alters nothing to the eye but marks the role as set in
    // this palette.
    palette.setColor(QPalette::PlaceholderText, palette.color(QPalette::PlaceholderText));
    box->setPalette(palette);
}

} // namespace

DaliComProviderBase::Port::Port(const QString& name, const QVariant& id)
    : name(name), id(id.isNull() ? QVariant(name) : id)
{
}

QString DaliComProviderBase::Port::Key() const
{
    // A port made from the name "COM3" alone has the key "COM3"; one with the number 1024 as
    // identifier has the key "1024", whatever its name.
    return id.isNull() ? name : id.toString();
}

QString DaliComProviderBase::Port::ChooserText() const
{
    return available ? name : QCoreApplication::translate("DaliComProviderBase", "%1 (n/a)").arg(name);
}

DaliComProviderBase::DaliComProviderBase(QObject* parent) : DaliProvider(parent)
{
    qRegisterMetaType<DaliComProviderBase::Port>("DaliComProviderBase::Port");
}

DaliComProviderBase* DaliComProviderBase::PortSource()
{
    // A prototype has no prototype of its own, so the cast gives null and it is its own source.
    auto* source = qobject_cast<DaliComProviderBase*>(prototype);
    return source ? source : this;
}

DaliComProviderBase::Port DaliComProviderBase::ChooserPort() const
{
    // With nothing selected the item data is invalid and converts to a default Port, so the caller
    // sees IsNone just as it does without a combo box.
    return portComboBox ? portComboBox->currentData(Qt::UserRole).value<Port>() : Port();
}

bool DaliComProviderBase::Initialize()
{
    // A second call must not reach the connect below, or each refresh of the prototype would run
    // OnPortsUpdated twice here.
    if (IsInitialized())
        return true;
    if (auto* source = qobject_cast<DaliComProviderBase*>(prototype))
        connect(source, &DaliComProviderBase::PortsUpdated, this, &DaliComProviderBase::OnPortsUpdated);
    RefreshPorts();
    FillChooser();
    initialized = true;
    return true;
}

void DaliComProviderBase::AddToolbarControls(ProviderToolbar* toolbar)
{
    portLabel = toolbar->AddLabel(tr("Port: "));
    portComboBox = toolbar->AddComboBox();
    portComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Shown while no port is selected, as in a new row of the provider configuration dialog.
    ShowPlaceholder(portComboBox, tr("No port chosen"));
    refreshButton = toolbar->AddToolButton(IconProvider::Instance().Icon(QStringLiteral(":/Icons/Refresh")), QString());
    connect(refreshButton, &QToolButton::clicked, this, &DaliComProviderBase::RefreshPorts);
    connectButton = toolbar->AddConnectButton();
    // Settings may have been loaded and ports listed before the controls existed; FillChooser did
    // nothing then, so the box is filled now.
    FillChooser();
    EnablePortControls();
}

void DaliComProviderBase::RemoveToolbarControls()
{
    delete portLabel;
    delete portComboBox;
    delete refreshButton;
    delete connectButton;
    // FillChooser, ChooserPort and EnablePortControls test these pointers, so they must not
    // outlive the deleted controls.
    portLabel = nullptr;
    portComboBox = nullptr;
    refreshButton = nullptr;
    connectButton = nullptr;
}

void DaliComProviderBase::Connect()
{
    // This status also clears the reason of the last failure, so a new reason has to be set after
    // it and before the failure status.
    SetConnectionStatus(Connecting);
    // Without a tool bar the port from the settings is used, which lets a provider connect that
    // was never shown.
    port = portComboBox ? ChooserPort() : port;
    if (port.IsNone()) {
        // Nothing to open: every kind would fail, each in its own way.
        SetConnectionFailure(NoPortFailure());
        SetConnectionStatus(ConnectionError);
        return;
    }
    SetConnectionStatus(OpenConnection(port));
}

void DaliComProviderBase::Disconnect()
{
    // The device is closed first, so whoever hears NotConnected finds it released.
    CloseConnection();
    SetConnectionStatus(NotConnected);
}

void DaliComProviderBase::apply()
{
    // An empty selection does not erase the port chosen before.
    const Port chosen = ChooserPort();
    if (!chosen.IsNone())
        port = chosen;
}

void DaliComProviderBase::RefreshPorts()
{
    if (auto* source = qobject_cast<DaliComProviderBase*>(prototype)) {
        // The prototype enumerates and emits before this returns, so the list copied next is the
        // new one.
        source->RefreshPorts();
        ports = source->ports;
    } else {
        ports = EnumeratePorts();
    }
    OnPortsUpdated();
}

void DaliComProviderBase::OnPortsUpdated()
{
    FillChooser();
    emit PortsUpdated();
}

void DaliComProviderBase::OnInterfaceLost()
{
    // The report can arrive through the event loop after a Disconnect; it is then out of date and
    // must not log a loss.
    if (connectionStatus != Connected)
        return;
    AddEntry(std::make_unique<DaliStatusEntry>(QDateTime::currentDateTime(), InterfaceLost));
    CloseConnection();
    SetConnectionStatus(NotConnected);
    // The lost port stays chosen; if the new enumeration no longer finds it, FillChooser marks it
    // "(n/a)".
    RefreshPorts();
}

void DaliComProviderBase::SetConnectionStatus(DaliProvider::ConnectionStatus status)
{
    // The base stores the new status first, because EnablePortControls below reads it. Listeners
    // of the signal therefore run before the chooser is updated.
    DaliProvider::SetConnectionStatus(status);
    if (status == Connected && !port.available) {
        // The device opened, so it is there: "(n/a)" goes.
        port.available = true;
        if (portComboBox) {
            // The items hold copies of the port, so the matching one gets the new value as well as
            // the new text; otherwise the next ChooserPort would bring the old mark back.
            const QString key = port.Key();
            for (int i = 0; i < portComboBox->count(); ++i) {
                if (portComboBox->itemData(i, Qt::UserRole).value<Port>().Key() == key) {
                    portComboBox->setItemText(i, port.ChooserText());
                    portComboBox->setItemData(i, QVariant::fromValue(port), Qt::UserRole);
                }
            }
        }
    }
    if (connectButton)
        EnablePortControls();
}

void DaliComProviderBase::EnablePortControls()
{
    const bool enabled = connectionStatus != Connected;
    if (refreshButton)
        refreshButton->setEnabled(enabled);
    if (portComboBox)
        portComboBox->setEnabled(enabled);
}

void DaliComProviderBase::LoadSettings(QSettings* settings)
{
    // An absent key reads as empty text; it means no port, so that the legacy key is still read.
    const QString key = settings->value(portKey, QString()).toString();
    // MakePort lets a kind turn the stored text into its own sort of identifier, which FillChooser
    // then compares with the listed ones.
    port = key.isEmpty() ? Port() : MakePort(key);
    if (port.IsNone())
        port = LegacyPort(settings);
    FillChooser();
}

void DaliComProviderBase::SaveSettings(QSettings* settings)
{
    // The old number was turned into a port at load: 3 under "COM" became "COM3", which is now
    // stored under "Port".
    settings->remove(legacyComKey);
    settings->setValue(portKey, port.Key());
}

DaliComProviderBase::Port DaliComProviderBase::LegacyPort(QSettings* settings)
{
    return Port(QStringLiteral("COM%1").arg(settings->value(legacyComKey, 1).toInt()));
}

// Rebuilds the list and selects by identifier. The selection follows the port field, so apply or
// Connect must have taken over a user's choice for it to last through a refill.
void DaliComProviderBase::FillChooser()
{
    if (!portComboBox)
        return;
    portComboBox->clear();
    // Reads the prototype's list and not the own copy, which is still the old one when the
    // prototype's signal arrives here.
    for (const Port& p : PortSource()->ports)
        portComboBox->addItem(QIcon(), p.ChooserText(), QVariant::fromValue(p));
    if (port.IsNone()) {
        // A combo box selects the first item added to it by itself; this undoes that, so no port
        // looks chosen when none is.
        portComboBox->setCurrentIndex(-1);
        return;
    }
    for (int i = 0; i < portComboBox->count(); ++i) {
        if (portComboBox->itemData(i, Qt::UserRole).value<Port>().id == port.id) {
            port.available = true;
            portComboBox->setCurrentIndex(i);
            return;
        }
    }
    // The missing port is kept as an extra last item: with three ports listed it gets index 3. It
    // can still be tried, and a successful open removes the mark.
    port.available = false;
    portComboBox->addItem(QIcon(), port.ChooserText(), QVariant::fromValue(port));
    portComboBox->setCurrentIndex(portComboBox->count() - 1);
}

QString DaliComProviderBase::NoPortFailure() const
{
    return tr("no port chosen");
}

DaliComProviderBase::Port DaliComProviderBase::MakePort(const QString& key)
{
    return Port(key);
}

DaliProvider::ConnectionStatus DaliComProviderBase::OpenConnection(const Port& port)
{
    Q_UNUSED(port)
    return ConnectionError;
}

void DaliComProviderBase::CloseConnection() {}

QList<DaliComProviderBase::Port> DaliComProviderBase::EnumeratePorts()
{
    return SerialPorts();
}

QList<DaliComProviderBase::Port> DaliComProviderBase::SerialPorts()
{
    QList<Port> list;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos) {
#ifdef Q_OS_WIN
        if (!info.portName().startsWith(QLatin1String("COM")))
            continue;
#endif
        list.append(Port(info.portName()));
    }
    return list;
}
