/*
 * Listens on a loopback port, records host and port in the registry for analyzers to find, and
 * gives each accepted connection its own CommunicationClient. Telegrams from the device manager
 * fan out to the listed clients, whose log lines and usage changes are passed on as the server's
 * own signals. When the last client leaves, a timer starts; if it expires with the list still
 * empty, listening stops and allClientsLeft is emitted.
 */
#include "server/CommunicationServer.h"

#include "platform/RegistryStore.h"
#include "server/CommunicationClient.h"
#include "server/DeviceManager.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

const QString CommunicationServer::registryKey = QStringLiteral("SOFTWARE\\Zelvikon\\Quenor-Server");

CommunicationServer::CommunicationServer(DeviceManager* manager, QObject* parent)
    : QObject(parent)
    , manager(manager)
    , tcpServer(new QTcpServer(this))
{
    disconnectTimer.setInterval(disconnectInterval);
    connect(&disconnectTimer, &QTimer::timeout, this, &CommunicationServer::OnDisconnectTimer);
}

CommunicationServer::~CommunicationServer()
{
    RemoveAddress();
    // Clients release their devices while the manager still exists.
    const QList<CommunicationClient*> remaining = clients;
    // Emptied before the deletion, so that a signal raised while a client releases its devices
    // finds no half-destroyed client in the list.
    clients.clear();
    qDeleteAll(remaining);
}

bool CommunicationServer::Start()
{
    // Loopback only: the link is for the analyzers of this machine.
    const QHostAddress address(QHostAddress::LocalHost);
    // The first port that can be bound wins. The counter is wider than a port, so the loop would
    // end even with a lastPort of 65535, where a quint16 would wrap to 0.
    for (quint32 port = firstPort; port <= lastPort; ++port) {
        if (tcpServer->listen(address, static_cast<quint16>(port)))
            break;
    }
    connect(tcpServer, &QTcpServer::newConnection, this, &CommunicationServer::OnNewConnection);
    connect(tcpServer, &QTcpServer::acceptError, this, &CommunicationServer::OnAcceptError);
    connect(manager, &DeviceManager::receivedTelegram, this, &CommunicationServer::OnReceivedTelegram);
    if (!tcpServer->isListening()) {
        // No analyzer can reach a server without a port: publish nothing and end as a server whose
        // last client has gone.
        emit OnLog(tr("Server could not listen on any port from %1 to %2.").arg(firstPort).arg(lastPort));
        RemoveAddress();
        disconnectTimer.start();
        return false;
    }
    emit OnLog(tr("Server listening on port %1.").arg(tcpServer->serverPort()));
    PublishAddress(tcpServer->serverPort());
    return true;
}

quint16 CommunicationServer::Port() const
{
    return tcpServer->isListening() ? tcpServer->serverPort() : 0;
}

void CommunicationServer::PublishAddress(int port)
{
    RegistryStore store(RegistryStore::CurrentUser, registryKey);
    store.WriteString(QStringLiteral("Host"), tcpServer->serverAddress().toString());
    store.WriteDword(QStringLiteral("Port"), static_cast<quint32>(port));
}

void CommunicationServer::RemoveAddress()
{
    RegistryStore(RegistryStore::CurrentUser, registryKey).DeleteAllValues();
}

QList<QList<int>> CommunicationServer::ClientUsage() const
{
    QList<QList<int>> usage;
    for (const CommunicationClient* client : clients)
        usage << client->UsedDevices();
    return usage;
}

void CommunicationServer::OnNewConnection()
{
    // One newConnection signal may stand for several waiting connections, so the queue is emptied
    // each time.
    while (QTcpSocket* socket = tcpServer->nextPendingConnection()) {
        // Reports are small and must not wait for the analyzer's delayed acknowledgement.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto* client = new CommunicationClient(manager, socket);
        connect(client, &CommunicationClient::disconnected, this, [this, client] { OnClientDisconnected(client); });
        connect(client, &CommunicationClient::usedDevicesUpdated, this, &CommunicationServer::usedInfoUpdated);
        connect(client, &CommunicationClient::OnLog, this, &CommunicationServer::OnLog);
        // Listed before Start, which already writes to the socket: OnClientDisconnected ignores a
        // client it does not find here, and one that ended that early would stay listed.
        clients << client;
        client->Start();
        emit usedInfoUpdated();
        emit OnLog(tr("Client connected."));
    }
}

void CommunicationServer::OnClientDisconnected(CommunicationClient* client)
{
    if (!clients.contains(client))
        return;
    emit OnLog(tr("Client disconnected."));
    // The signal comes from inside the client's own methods, which still run on after it, so the
    // client must outlive this call.
    client->deleteLater();
    clients.removeAll(client);
    if (clients.isEmpty())
        disconnectTimer.start();
    emit usedInfoUpdated();
}

void CommunicationServer::OnAcceptError(QAbstractSocket::SocketError)
{
}

void CommunicationServer::OnReceivedTelegram(const Device* device, SharedQuenorTelegram telegram)
{
    // A copy: a client may leave while the telegram goes out.
    const QList<CommunicationClient*> receivers = clients;
    for (CommunicationClient* client : receivers)
        client->DispatchDeviceTelegram(device, telegram);
}

void CommunicationServer::OnDisconnectTimer()
{
    // A new connection does not stop the timer, so it can expire while a client that came in the
    // meantime is being served.
    if (!clients.isEmpty())
        return;
    tcpServer->close();
    emit allClientsLeft();
}
