/*
 * Shows the state of the server in one window: a row for each known device, a text listing the
 * clients with the devices they use, and a log. The constructor builds the empty window; Attach()
 * then connects it to the manager and the server, whose signals drive the later updates. Device
 * rows are created once and refreshed in place, while the client text is rebuilt as a whole. The
 * dialog reads its data afresh from the devices and the server at each update and changes neither.
 */
#include "server/ServerDialog.h"

#include "server/CommunicationServer.h"
#include "server/Device.h"
#include "server/DeviceManager.h"
#include "server/ServerTnaIcon.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char* const makerName = "Zelvikon";
const char* const makerAddress1 = "Lindenweg 12";
const char* const makerAddress2 = "8400 Wintrach";
const char* const makerWeb = "https://www.zelvikon.example";

void AddHeading(QVBoxLayout* layout, const QString& text, const QString& name)
{
    // The layout must already be installed on a widget, since that widget becomes the parent of
    // the label.
    auto* label = new QLabel(text, layout->parentWidget());
    label->setObjectName(name);
    layout->addWidget(label);
}

// A resizable scroll area named name, with contents "<name>Contents" on the base background.
QWidget* AddScrollArea(QVBoxLayout* layout, QScrollArea** area, const QString& name)
{
    *area = new QScrollArea(layout->parentWidget());
    (*area)->setObjectName(name);
    (*area)->setWidgetResizable(true);
    // Needs no parent here: setWidget() below hands the contents to the scroll area, which then
    // owns and deletes them. It also turns on background filling, so the Base role becomes
    // visible.
    auto* contents = new QWidget;
    contents->setObjectName(name + QStringLiteral("Contents"));
    contents->setBackgroundRole(QPalette::Base);
    (*area)->setWidget(contents);
    layout->addWidget(*area);
    return contents;
}

} // namespace

ServerDialog::ServerDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ServerDialog"));
    resize(533, 409);
    setWindowTitle(tr("Quenor Server"));

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    auto* topRow = new QWidget(this);
    topRow->setObjectName(QStringLiteral("topRow"));
    topRow->setFixedHeight(84);
    topRow->setStyleSheet(QStringLiteral("background-color: palette(base);"));
    auto* topLayout = new QHBoxLayout(topRow);
    titleLabel = new QLabel(topRow);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    titleLabel->setText(QStringLiteral("<b>%1</b><br/>%2<br/>%3<br/>%4<br/><a href=\"%5\">%5</a>")
                            .arg(QCoreApplication::applicationName(), QString::fromLatin1(makerName),
                                 QString::fromLatin1(makerAddress1), QString::fromLatin1(makerAddress2),
                                 QString::fromLatin1(makerWeb)));
    titleLabel->setTextFormat(Qt::RichText);
    // The label does not open links by itself; it reports the click, and the desktop's default
    // browser gets the address.
    connect(titleLabel, &QLabel::linkActivated, this, [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    zelvikLogoLabel = new QLabel(topRow);
    zelvikLogoLabel->setObjectName(QStringLiteral("zelvikLogoLabel"));
    zelvikLogoLabel->setPixmap(QPixmap(QStringLiteral(":/Images/zelvikBanner")));
    zelvikLogoLabel->setScaledContents(false);
    zelvikLogoLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // The stretch of 1 gives spare width to the title, which keeps the logo at the right edge.
    topLayout->addWidget(titleLabel, 1);
    topLayout->addWidget(zelvikLogoLabel);
    mainLayout->addWidget(topRow);

    auto* contentContainer = new QWidget(this);
    contentContainer->setObjectName(QStringLiteral("contentContainer"));
    auto* content = new QVBoxLayout(contentContainer);
    AddHeading(content, tr("Devices"), QStringLiteral("label"));
    QWidget* devicesContents = AddScrollArea(content, &devicesScrollArea, QStringLiteral("devicesScrollArea"));
    deviceRowsLayout = new QVBoxLayout(devicesContents);
    // Without the top alignment a few rows would spread over the full height of the area.
    deviceRowsLayout->setAlignment(Qt::AlignTop);
    deviceRowsLayout->setSpacing(0);
    deviceRowsLayout->setContentsMargins(0, 0, 0, 0);

    AddHeading(content, tr("Clients"), QStringLiteral("label_2"));
    QWidget* clientsContents = AddScrollArea(content, &clientsScrollArea, QStringLiteral("clientsScrollArea"));
    auto* clientsLayout = new QVBoxLayout(clientsContents);
    clientsLayout->setContentsMargins(4, 4, 4, 4);
    clientsLabel = new QLabel(clientsContents);
    clientsLabel->setObjectName(QStringLiteral("clientsLabel"));
    clientsLabel->setTextFormat(Qt::RichText);
    clientsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    clientsLayout->addWidget(clientsLabel);

    AddHeading(content, tr("Log"), QStringLiteral("label_3"));
    logBox = new QPlainTextEdit(contentContainer);
    logBox->setObjectName(QStringLiteral("logBox"));
    logBox->setReadOnly(true);
    // Once the limit is reached the oldest lines drop out, so a long run cannot grow the log
    // without end.
    logBox->setMaximumBlockCount(logLineLimit);
    content->addWidget(logBox);
    mainLayout->addWidget(contentContainer);
}

ServerDialog::~ServerDialog() = default;

void ServerDialog::Attach(DeviceManager* newManager, CommunicationServer* newServer)
{
    // Either pointer may be null; its part of the window then stays without updates. Call this
    // once, because the connections of an earlier pair are not removed.
    manager = newManager;
    server = newServer;
    if (manager) {
        connect(manager, &DeviceManager::deviceListUpdated, this, &ServerDialog::OnDeviceListUpdated);
        connect(manager, &DeviceManager::deviceUpdated, this, &ServerDialog::OnDeviceUpdated);
    }
    if (server)
        connect(server, &CommunicationServer::usedInfoUpdated, this, &ServerDialog::OnClientListUpdated);
    // Devices found before the connections were made sent their signals unheard, so the rows are
    // filled here. The client text waits for the first usedInfoUpdated().
    UpdateDeviceList();
}

void ServerDialog::AddLog(const QString& text)
{
    // Both values go into one arg() call, so a "%1" inside the log text is shown as it is and not
    // replaced. The time is that of the call, not of the event behind it.
    logBox->appendPlainText(QStringLiteral("%1: %2").arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")), text));
}

ServerDialog::DeviceListItem* ServerDialog::FindItem(const Device* device) const
{
    for (DeviceListItem* item : items) {
        if (item->device == device)
            return item;
    }
    return nullptr;
}

void ServerDialog::UpdateDeviceList()
{
    if (!manager)
        return;
    // Rows are added but not removed: the manager keeps unplugged devices, and their rows then
    // read "Not connected". The list comes in ascending id order and a new device has the highest
    // id, so appending keeps the rows sorted.
    for (const QSharedPointer<Device>& device : manager->Devices()) {
        if (DeviceListItem* item = FindItem(device.data())) {
            item->Update();
            continue;
        }
        // The scroll area's contents own the row, and items merely serves to find it again. The
        // row keeps a plain device pointer, which relies on the manager still holding that device.
        auto* item = new DeviceListItem(device.data(), devicesScrollArea->widget());
        item->Update();
        deviceRowsLayout->addWidget(item);
        items << item;
    }
}

void ServerDialog::OnDeviceListUpdated()
{
    UpdateDeviceList();
}

void ServerDialog::OnDeviceUpdated(Device* device)
{
    // A device without a row is skipped; it gets one with the next deviceListUpdated().
    if (DeviceListItem* item = FindItem(device))
        item->Update();
}

void ServerDialog::OnClientListUpdated()
{
    UpdateClientList();
    // The device rows need this as well: when one of several users releases a device, say from 2
    // down to 1, Device::Release() emits no stateChanged(), and the row would keep the old count.
    UpdateDeviceList();
}

void ServerDialog::UpdateClientList()
{
    if (!server)
        return;
    QString text;
    const QList<QList<int>> usage = server->ClientUsage();
    for (int i = 0; i < usage.size(); ++i) {
        // The number is the position in the current list, not a lasting identity, so a client may
        // get another number when the list changes.
        text += tr("Client %1 uses %2 devices<br/>").arg(i + 1).arg(usage[i].size());
        for (int id : usage[i]) {
            const QSharedPointer<Device> device = manager ? manager->DeviceById(id) : QSharedPointer<Device>();
            // The label renders rich text, so the serial is escaped, and the fallback text already
            // is. The serial is inserted last, so a percent sign in it cannot be taken for a
            // placeholder.
            text += QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;<b>%1</b>: %2<br/>")
                        .arg(id)
                        .arg(device ? device->serial.toHtmlEscaped() : tr("&lt;not found&gt;"));
        }
    }
    clientsLabel->setText(text);
}

ServerDialog::DeviceListItem::DeviceListItem(Device* device, QWidget* parent)
    : QWidget(parent)
    , device(device)
    , nameLabel(new QLabel(this))
    , usageLabel(new QLabel(this))
    , stateLabel(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    usageLabel->setTextFormat(Qt::RichText);
    layout->addWidget(nameLabel);
    layout->addWidget(usageLabel);
    layout->addWidget(stateLabel);
    layout->addStretch();
    // A row grows no taller than its size hint, which leaves free height below the rows.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
}

QString ServerDialog::DeviceListItem::UsageText(const Device& device)
{
    switch (device.state) {
    case Device::NotConnected:
        return tr("Not connected");
    case Device::NotInUse:
        return tr("Not in use");
    case Device::Opened:
        // The first Acquire() emits stateChanged() from Open() before it counts the user and again
        // afterwards, so the text passes through 0 before it settles at 1.
        return tr("Used by %1 client(s)").arg(device.useCount);
    }
    // Reached just for a value outside the enumeration. Without a default case, compilers can warn
    // when a new state is not handled.
    return QString();
}

QString ServerDialog::DeviceListItem::BusStatusText(const Device& device)
{
    switch (device.busStatus) {
    case Device::Idle:
        return tr("Idle");
    case Device::Active:
        return tr("Active");
    case Device::Down:
        return tr("Down");
    }
    return QString();
}

void ServerDialog::DeviceListItem::Update()
{
    nameLabel->setText(QStringLiteral("<b>%1</b>: %2").arg(device->id).arg(device->serial.toHtmlEscaped()));
    usageLabel->setText(UsageText(*device));
    stateLabel->setText(QStringLiteral("<img src=\":/Icons/%1\" />").arg(ServerTnaIcon::StatePixmapName(ServerTnaIcon::DeviceStateIconIndex(*device))));
    // Closing a device does not reset its busStatus, so the tooltip shows it just while the device
    // is open; an empty text means no tooltip.
    stateLabel->setToolTip(device->state == Device::Opened ? BusStatusText(*device) : QString());
}
