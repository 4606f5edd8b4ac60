#pragma once

#include "server/Device.h"
#include "server/SharedQuenorTelegram.h"

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QTimer>

class CommunicationClient;
class DeviceManager;
class QTcpServer;

// The server side of the link: listens on the loopback address, publishes the address it bound,
// accepts any number of clients, fans every device telegram out to all of them, and reports
// allClientsLeft() five seconds after the last client has gone. Lives on the GUI thread.
class CommunicationServer : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 firstPort = 42000;
    static constexpr quint16 lastPort = 42999;
    static constexpr int disconnectInterval = 5000;

    explicit CommunicationServer(DeviceManager* manager, QObject* parent = nullptr);
    // Removes the published address; the connections end with the listening socket.
    ~CommunicationServer() override;

    // Listens on the first free port of 42000 to 42999 and publishes it. Kept apart from the
    // constructor so that the log line it writes reaches receivers connected in between.
    bool Start();

    // 0 while not listening.
    quint16 Port() const;
    QList<QList<int>> ClientUsage() const;
    const QList<CommunicationClient*>& Clients() const { return clients; }
    void PublishAddress(int port);
    void RemoveAddress();

    static const QString registryKey;

signals:
    void OnLog(QString text);
    void allClientsLeft();
    void usedInfoUpdated();

public slots:
    void OnNewConnection();
    void OnAcceptError(QAbstractSocket::SocketError error);
    void OnReceivedTelegram(const Device* device, SharedQuenorTelegram telegram);
    void OnDisconnectTimer();

private:
    void OnClientDisconnected(CommunicationClient* client);

    DeviceManager* const manager;
    QTcpServer* tcpServer;
    QList<CommunicationClient*> clients;
    QTimer disconnectTimer;
};
