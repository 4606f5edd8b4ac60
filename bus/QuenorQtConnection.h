#pragma once

#include "bus/QuenorConnectionBase.h"
#include "bus/link/LinkStreamReader.h"

#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <deque>

class QTcpSocket;
class QThread;

// The link transport over a TCP socket that a worker thread of its own owns. Callers on any thread queue
// messages to send and take received messages; the worker writes every message as an envelope and cuts
// the received bytes into inner frames.
//
// Threads: the socket and the stream reader belong to the worker. The queues, the link state and the count
// of changes are guarded by one mutex; a wait condition tells waiters that a message arrived or the state
// changed.
// Nothing is queued while the link is down, and both queues are bounded, so a lost link can neither
// pretend to send nor fill the memory.
class QuenorQtConnection : public QObject, public QuenorConnectionBase
{
    Q_OBJECT

public:
    enum {
        ConnectTimeoutMs = 6000,
        SocketConnectTimeoutMs = 5000,
        DisconnectTimeoutMs = 5000,
        MaxSendQueue = 256,
        // Reports of every interface reach every analyzer; what nobody takes is dropped, oldest first.
        MaxReceiveQueue = 8192
    };

    // Starts the worker; connects nothing yet.
    QuenorQtConnection();
    ~QuenorQtConnection() override;

    // False while the link is down or the send queue is full.
    bool Send(const QByteArray& message) override;
    bool Receive(QByteArray& message, int timeoutMs) override;
    bool WaitForMessage(int timeoutMs) override;
    quint64 Changes() const override;
    bool WaitForChange(quint64 seen, int timeoutMs) override;
    void WakeWaiters() override;
    bool IsConnected() const override;
    // To host and port, which must be the loopback host; up to 6 s. A link that is up is closed first.
    bool Connect() override;
    void Disconnect();
    // Disconnects and ends the worker; the connection is of no further use.
    void Shutdown();

signals:
    void exiting();
    void connectStart();
    void sendingMessage();

private slots:
    void OnConnectStart();
    void OnExiting();
    void OnSendingMessage();
    void OnReadyRead();

private:
    // Worker: drops the socket and marks the link down.
    void Finish();
    // Under the mutex: tells every waiter that something changed.
    void NotifyLocked();

    QTcpSocket* socket = nullptr; // worker
    LinkStreamReader reader;      // worker
    QThread* worker = nullptr;

    mutable QMutex mutex;
    QWaitCondition changed;
    bool connected = false;
    bool attempting = false;  // a connect attempt is under way
    bool socketAlive = false; // the worker holds a socket
    bool flushPending = false;
    quint64 changes = 0;
    QHostAddress address;
    quint16 targetPort = 0;
    std::deque<QByteArray> receiveQueue;
    std::deque<QByteArray> sendQueue;
};
