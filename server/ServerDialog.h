#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

class CommunicationServer;
class Device;
class DeviceManager;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

// The information window: every interface of the run with its use, the connected clients with
// the devices they hold, and the server's last log lines. Closing it only hides it.
class ServerDialog : public QDialog
{
    Q_OBJECT

public:
    class DeviceListItem;

    // The log keeps this many of the newest lines: a client that opens and closes without pause
    // must not grow the server's memory line by line.
    static constexpr int logLineLimit = 5000;

    explicit ServerDialog(QWidget* parent = nullptr);
    ~ServerDialog() override;

    void Attach(DeviceManager* manager, CommunicationServer* server);
    void AddLog(const QString& text);
    DeviceListItem* FindItem(const Device* device) const;

    QLabel* titleLabel = nullptr;
    QLabel* zelvikLogoLabel = nullptr;
    QScrollArea* devicesScrollArea = nullptr;
    QScrollArea* clientsScrollArea = nullptr;
    QLabel* clientsLabel = nullptr;
    QPlainTextEdit* logBox = nullptr;

public slots:
    void UpdateDeviceList();
    void OnDeviceListUpdated();
    void OnDeviceUpdated(Device* device);
    void OnClientListUpdated();
    void UpdateClientList();

private:
    QPointer<DeviceManager> manager;
    QPointer<CommunicationServer> server;
    QVBoxLayout* deviceRowsLayout = nullptr;
    QList<DeviceListItem*> items;
};

// One device row: name, usage and state.
class ServerDialog::DeviceListItem : public QWidget
{
    Q_OBJECT

public:
    DeviceListItem(Device* device, QWidget* parent);

    static QString UsageText(const Device& device);
    static QString BusStatusText(const Device& device);

    Device* const device;
    QLabel* nameLabel;
    QLabel* usageLabel;
    QLabel* stateLabel;

public slots:
    void Update();
};
