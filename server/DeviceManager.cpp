/*
 * Compares the attached serial numbers with the devices already known and brings the two in line.
 * A scan starts from OnDevicesChanged(), from a device that turns NotConnected, or from a direct
 * call to Rescan(). Interfaces that are new or back are probed, missing ones are marked lost, and
 * deviceListUpdated() follows at the end. The scanning flag keeps state changes caused by a scan
 * from starting another one inside it.
 */
#include "server/DeviceManager.h"

#include "server/Device.h"
#include "server/DeviceNotificationHandler.h"
#include "server/ServerHid.h"

DeviceManager::DeviceManager(QObject* parent, bool notifications)
    : QObject(parent)
{
    if (notifications) {
        handler = new DeviceNotificationHandler(this);
        connect(handler, &DeviceNotificationHandler::devicesChanged, this, &DeviceManager::OnDevicesChanged);
    }
}

DeviceManager::~DeviceManager()
{
    // The notification thread goes first, so that no scan request arrives while devices close.
    delete handler;
    handler = nullptr;
    // Devices close as they go; nobody is told any more, and no scan starts.
    for (const auto& device : qAsConst(devices))
        device->disconnect(this);
    devices.clear();
}

int DeviceManager::NextDeviceId() const
{
    // Entries stay in the map until the destructor, so the highest key plus one is unused: with 1,
    // 2 and 3 taken the next is 4, even while 2 is unplugged.
    return devices.isEmpty() ? 1 : devices.lastKey() + 1;
}

void DeviceManager::StopReaders()
{
    for (const auto& device : qAsConst(devices))
        device->AskReaderToStop();
}

QSharedPointer<Device> DeviceManager::DeviceById(int id) const
{
    return devices.value(id);
}

QList<QSharedPointer<Device>> DeviceManager::Devices() const
{
    return devices.values();
}

QList<QSharedPointer<Device>> DeviceManager::PresentDevices() const
{
    QList<QSharedPointer<Device>> present;
    for (const auto& device : devices) {
        if (device->state != Device::NotConnected)
            present << device;
    }
    return present;
}

void DeviceManager::OnDeviceStateChanged(Device* device)
{
    emit deviceUpdated(device);
    // A reader error ends up here too: if the interface is still attached, the scan probes the
    // device and it returns to NotInUse.
    if (device->state == Device::NotConnected && !scanning)
        Rescan();
}

void DeviceManager::OnDevicesChanged()
{
    if (!scanning)
        Rescan();
}

void DeviceManager::Rescan()
{
    scanning = true;
    const QStringList serials = ServerHidSerials();
    QList<QSharedPointer<Device>> unseen = devices.values();
    bool changed = false;

    for (const QString& serial : serials) {
        QSharedPointer<Device> known;
        for (const auto& device : qAsConst(devices)) {
            if (device->serial == serial) {
                known = device;
                break;
            }
        }
        if (known) {
            unseen.removeAll(known);
            if (known->state == Device::NotConnected) {
                known->Probe();
                changed = true;
            }
            continue;
        }
        QSharedPointer<Device> device(new Device(serial));
        device->id = NextDeviceId();
        devices.insert(device->id, device);
        device->Probe();
        Device* raw = device.data();
        // Connected after Probe(), so the brief open and close of a new device is not passed on.
        // The lambdas hold the plain pointer, because a shared one kept in the device's own
        // connection would keep the device alive.
        connect(raw, &Device::stateChanged, this, [this, raw] { OnDeviceStateChanged(raw); });
        connect(raw, &Device::receivedTelegram, this,
                [this, raw](SharedQuenorTelegram telegram) { emit receivedTelegram(raw, telegram); });
        changed = true;
    }

    for (const auto& device : qAsConst(unseen)) {
        if (device->state != Device::NotConnected)
            device->MarkNotConnected();
    }
    if (!unseen.isEmpty() || changed)
        emit deviceListUpdated();
    scanning = false;
}
