/*
 * Polls the list of attached interfaces on a thread of its own and turns a changed list into a
 * queued devicesChanged(). Destroying the handler stops and joins that thread.
 */
#include "server/DeviceNotificationHandler.h"

#include "server/ServerHid.h"

DeviceNotificationHandler::DeviceNotificationHandler(QObject* parent)
    : QObject(parent)
    , window(new DeviceNotificationWindow(this))
{
    connect(window, &DeviceNotificationWindow::deviceNotification, this, &DeviceNotificationHandler::devicesChanged,
            Qt::QueuedConnection);
}

DeviceNotificationHandler::~DeviceNotificationHandler()
{
    delete window;
}

DeviceNotificationHandler::DeviceNotificationWindow::DeviceNotificationWindow(QObject* parent)
    : QObject(parent)
    , thread(&DeviceNotificationWindow::Run, this)
{
}

DeviceNotificationHandler::DeviceNotificationWindow::~DeviceNotificationWindow()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_all();
    thread.join();
}

void DeviceNotificationHandler::DeviceNotificationWindow::Run()
{
    // The first list is just the baseline; interfaces already in it raise no signal.
    QStringList last = ServerHidSerials();
    std::unique_lock<std::mutex> lock(mutex);
    while (!wake.wait_for(lock, std::chrono::milliseconds(pollInterval), [this] { return stop; })) {
        // Enumerating without the mutex lets the destructor set stop meanwhile; its join still
        // waits for the enumeration to return.
        lock.unlock();
        const QStringList now = ServerHidSerials();
        if (now != last) {
            last = now;
            emit deviceNotification();
        }
        lock.lock();
    }
}
