#pragma once

#include <QObject>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// The source of device-change reports. A plain system thread watches the attached interfaces and
// reports every change of the list; the report crosses to the handler's (GUI) thread as a queued
// call, where it becomes devicesChanged().
class DeviceNotificationHandler : public QObject
{
    Q_OBJECT

public:
    class DeviceNotificationWindow;

    explicit DeviceNotificationHandler(QObject* parent = nullptr);
    ~DeviceNotificationHandler() override;

signals:
    void devicesChanged();

private:
    DeviceNotificationWindow* window = nullptr;
};

// The watcher behind the handler. Its thread asks the HID layer for the attached interfaces every
// poll interval (the emulator answers at once; hidapi enumerates) and emits deviceNotification()
// when the list differs from the one before. Thread data: the stop flag, under the mutex.
class DeviceNotificationHandler::DeviceNotificationWindow : public QObject
{
    Q_OBJECT

public:
    explicit DeviceNotificationWindow(QObject* parent = nullptr);
    ~DeviceNotificationWindow() override;

    static constexpr int pollInterval = 250;

signals:
    void deviceNotification();

private:
    void Run();

    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;
};
