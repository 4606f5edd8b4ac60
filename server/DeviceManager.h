#pragma once

#include "server/Device.h"
#include "server/SharedQuenorTelegram.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSharedPointer>

class DeviceNotificationHandler;

// Keeps every interface seen during the run as a Device with an id of its own (1, 2, ...; never
// reused, kept across unplug and replug), rescans when interfaces come or go, and passes every
// telegram of every device on. Lives on the GUI thread.
class DeviceManager : public QObject
{
    Q_OBJECT

public:
    // With notifications off no handler is built: scans then run only when asked for and after a
    // device is lost (tests drive the scans themselves).
    explicit DeviceManager(QObject* parent = nullptr, bool notifications = true);
    ~DeviceManager() override;

    void Rescan();
    int NextDeviceId() const;
    QSharedPointer<Device> DeviceById(int id) const;
    QList<QSharedPointer<Device>> Devices() const;
    QList<QSharedPointer<Device>> PresentDevices() const;
    // Tells every open device's reader to end, so that closing many devices waits for one read's wait
    // at most, not for one per device (the server's exit).
    void StopReaders();

signals:
    void deviceListUpdated();
    void deviceUpdated(Device* device);
    void receivedTelegram(const Device* device, SharedQuenorTelegram telegram);

public slots:
    void OnDeviceStateChanged(Device* device);
    void OnDevicesChanged();

private:
    bool scanning = false;
    QMap<int, QSharedPointer<Device>> devices;
    DeviceNotificationHandler* handler = nullptr;
};
