/*
 * Draws the states of all present devices into one 16 x 16 tray icon. A changed device list
 * rebuilds the entries and a changed device updates its own entry; both then repaint the whole
 * icon from pixmaps loaded once in the constructor. The entries hold ids rather than device
 * pointers, so painting never touches a device.
 */
#include "server/ServerTnaIcon.h"

#include "server/Device.h"
#include "server/DeviceManager.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QtMath>

ServerTnaIcon::ServerTnaIcon(DeviceManager* manager)
    : manager(manager)
    , menu(std::make_unique<QMenu>())
{
    for (int i = 0; i < 4; ++i)
        statePixmaps[i] = QPixmap(QStringLiteral(":/Icons/") + StatePixmapName(i));

    // The entries stay empty until the first list signal, so the icon starts as the "no device"
    // picture even if the manager already has devices.
    connect(manager, &DeviceManager::deviceListUpdated, this, &ServerTnaIcon::UpdateAllDevices);
    connect(manager, &DeviceManager::deviceUpdated, this, &ServerTnaIcon::UpdateDevice);

    menu->addAction(tr("Show information window"), this, [this] { emit activated(QSystemTrayIcon::Trigger); });
    menu->addAction(tr("Exit"), this, &ServerTnaIcon::wantsToClose);
    // The tray icon does not take ownership of the menu; the member pointer keeps it alive.
    setContextMenu(menu.get());

    setToolTip(tr("%1\nVersion %2").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()));
    UpdateIcon();
}

// Defined here because deleting the menu needs the complete QMenu, which the header only declares.
ServerTnaIcon::~ServerTnaIcon() = default;

int ServerTnaIcon::DeviceStateIconIndex(const Device& device)
{
    if (device.state != Device::Opened)
        return 0;
    switch (device.busStatus) {
    case Device::Idle:
        return 1;
    case Device::Active:
        return 2;
    case Device::Down:
        return 3;
    }
    // Reached only for a bus status outside the three values above.
    return 0;
}

QString ServerTnaIcon::StatePixmapName(int iconIndex)
{
    static const char* const names[] = {"StateOffline", "StateIdle", "StateBusy", "StateDown"};
    return QString::fromLatin1(names[qBound(0, iconIndex, 3)]);
}

int ServerTnaIcon::GridSide(int count)
{
    if (count <= 1)
        return 1;
    // Subtracting 1 first keeps full squares from growing: 4 devices give int(1.73) + 1 = 2, while
    // 5 give 2 + 1 = 3.
    return static_cast<int>(std::sqrt(static_cast<double>(count - 1))) + 1;
}

void ServerTnaIcon::UpdateAllDevices()
{
    const auto present = manager->PresentDevices();
    entries.resize(present.size());
    for (int i = 0; i < present.size(); ++i)
        entries[i] = Entry{DeviceStateIconIndex(*present[i]), present[i]->id};
    UpdateIcon();
}

void ServerTnaIcon::UpdateDevice(Device* device)
{
    // A device without an entry is ignored; it appears with the next list update.
    for (Entry& entry : entries) {
        if (entry.deviceId == device->id) {
            entry.iconIndex = DeviceStateIconIndex(*device);
            UpdateIcon();
            return;
        }
    }
}

void ServerTnaIcon::UpdateIcon()
{
    if (entries.isEmpty()) {
        iconPixmap = QPixmap(QStringLiteral(":/Icons/NoDeviceFound"));
        setIcon(QIcon(iconPixmap));
        return;
    }
    const int side = GridSide(entries.size());
    // Rounds down: 5 devices give side 3 and cells of 5 pixels, leaving one transparent pixel at
    // the right and bottom edges.
    const int cell = 16 / side;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is copied and shown.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < entries.size(); ++i) {
            // Cells fill row by row: with side 3 and cell 5, index 4 lands in column 1, row 1, at
            // (5, 5).
            const QRect target((i % side) * cell, (i / side) * cell, cell, cell);
            painter.drawPixmap(target, statePixmaps[qBound(0, entries[i].iconIndex, 3)]);
        }
    }
    iconPixmap = pixmap;
    setIcon(QIcon(iconPixmap));
}
