#pragma once

#include <QPixmap>
#include <QSystemTrayIcon>
#include <QVector>

#include <memory>

class Device;
class DeviceManager;
class QMenu;

// The tray icon: one cell per present device in a square grid, each showing the device's state,
// and the menu with the information window and Exit.
class ServerTnaIcon : public QSystemTrayIcon
{
    Q_OBJECT

public:
    struct Entry {
        int iconIndex = 0;
        int deviceId = -1;
    };

    explicit ServerTnaIcon(DeviceManager* manager);
    ~ServerTnaIcon() override;

    void UpdateIcon();
    const QVector<Entry>& Entries() const { return entries; }
    // The pixmap last set as the icon (16 x 16).
    const QPixmap& IconPixmap() const { return iconPixmap; }

    // 1 Opened and idle, 2 Opened and active, 3 Opened and down, 0 otherwise.
    static int DeviceStateIconIndex(const Device& device);
    static QString StatePixmapName(int iconIndex);
    // The side of the smallest square grid with room for count cells.
    static int GridSide(int count);

signals:
    void wantsToClose();

public slots:
    void UpdateAllDevices();
    void UpdateDevice(Device* device);

private:
    QVector<Entry> entries;
    DeviceManager* const manager;
    std::unique_ptr<QMenu> menu;
    QPixmap statePixmaps[4];
    QPixmap iconPixmap;
};
