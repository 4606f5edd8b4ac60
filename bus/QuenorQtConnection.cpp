/*
 * Carries inner frames over a TCP socket that only the worker thread touches. The public methods
 * run on the caller's thread: they change the queues and flags under the mutex, post a queued
 * signal to the worker and, where they need a result, sleep on the wait condition. The worker's
 * slots open, write, read and drop the socket and report back through the same flags. An orderly
 * end needs Disconnect before the worker's event loop is stopped, because the worker does the
 * closing.
 */
#include "bus/QuenorQtConnection.h"

#include "bus/LinkLogging.h"
#include "bus/link/LinkEnvelope.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <vector>

QuenorQtConnection::QuenorQtConnection()
{
    worker = new QThread;
    worker->setObjectName(QStringLiteral("Quenor link"));
    // The slots run in the thread the object belongs to. The queued connections below post to that
    // thread's event loop, so a request is handled in the order it was emitted, whichever thread
    // emitted it.
    moveToThread(worker);
    connect(this, &QuenorQtConnection::connectStart, this, &QuenorQtConnection::OnConnectStart, Qt::QueuedConnection);
    connect(this, &QuenorQtConnection::exiting, this, &QuenorQtConnection::OnExiting, Qt::QueuedConnection);
    connect(this, &QuenorQtConnection::sendingMessage, this, &QuenorQtConnection::OnSendingMessage,
            Qt::QueuedConnection);
    worker->start();
}

QuenorQtConnection::~QuenorQtConnection()
{
    Shutdown();
}

void QuenorQtConnection::Shutdown()
{
    if (!worker)
        return;
    // The order matters: Disconnect needs the event loop still running, quit then ends the loop,
    // and the thread object may be deleted only once wait has returned. The null pointer
    // afterwards makes a second Shutdown return at once and Connect fail.
    Disconnect();
    worker->quit();
    worker->wait();
    delete worker;
    worker = nullptr;
}

bool QuenorQtConnection::IsConnected() const
{
    QMutexLocker lock(&mutex);
    return connected;
}

bool QuenorQtConnection::Connect()
{
    if (!worker)
        return false;
    Disconnect();
    if (!IsLoopbackHost(host))
        return false;
    {
        QMutexLocker lock(&mutex);
        // QHostAddress parses numeric addresses only, so the name "localhost" is mapped by hand.
        address = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ? QHostAddress(QHostAddress::LocalHost)
                                                                                      : QHostAddress(host);
        targetPort = port;
        // Set before the signal goes out. Otherwise the wait below could find no attempt under
        // way, and give up, before the worker has begun.
        attempting = true;
        connected = false;
        // What arrived on an earlier link belongs to that server's interfaces.
        receiveQueue.clear();
        sendQueue.clear();
    }
    emit connectStart();
    bool ok = false;
    {
        QMutexLocker lock(&mutex);
        // The socket's own limit of 5 s runs out before these 6 s, so a silent server normally
        // ends the attempt through Finish.
        QDeadlineTimer deadline(ConnectTimeoutMs);
        while (attempting && !deadline.hasExpired())
            changed.wait(&mutex, deadline);
        ok = connected;
    }
    // After a time-out this stops an attempt that could still succeed later, behind the back of a
    // caller that was told false. If the worker has already finished, it returns at once.
    if (!ok)
        Disconnect();
    return ok;
}

void QuenorQtConnection::Disconnect()
{
    {
        QMutexLocker lock(&mutex);
        if (!socketAlive && !attempting)
            return;
    }
    emit exiting();
    QMutexLocker lock(&mutex);
    // The flags are tested before the first sleep, so a worker that was done before the lock was
    // taken is not waited for.
    QDeadlineTimer deadline(DisconnectTimeoutMs);
    while ((socketAlive || attempting) && !deadline.hasExpired())
        changed.wait(&mutex, deadline);
}

bool QuenorQtConnection::Send(const QByteArray& message)
{
    bool wake = false;
    {
        QMutexLocker lock(&mutex);
        if (!connected || sendQueue.size() >= MaxSendQueue)
            return false;
        // True from here on means queued, not written: if the link drops first, Finish discards
        // the message.
        sendQueue.push_back(message);
        // One signal serves a whole burst. Of three quick sends, the first sets flushPending and
        // emits; the other two only append, and OnSendingMessage takes all three.
        wake = !flushPending;
        flushPending = true;
    }
    if (wake)
        emit sendingMessage();
    return true;
}

bool QuenorQtConnection::Receive(QByteArray& message, int timeoutMs)
{
    QMutexLocker lock(&mutex);
    // With a time of zero or less it only looks into the queue. A link that goes down does not end
    // the wait, unlike in WaitForMessage.
    if (timeoutMs > 0) {
        QDeadlineTimer deadline(timeoutMs);
        while (receiveQueue.empty() && !deadline.hasExpired())
            changed.wait(&mutex, deadline);
    }
    if (receiveQueue.empty())
        return false;
    message = std::move(receiveQueue.front());
    receiveQueue.pop_front();
    return true;
}

bool QuenorQtConnection::WaitForMessage(int timeoutMs)
{
    QMutexLocker lock(&mutex);
    QDeadlineTimer deadline(timeoutMs);
    // Messages received before the link went down still count, as Finish leaves the receive queue
    // alone.
    while (receiveQueue.empty() && connected && !deadline.hasExpired())
        changed.wait(&mutex, deadline);
    return !receiveQueue.empty();
}

quint64 QuenorQtConnection::Changes() const
{
    QMutexLocker lock(&mutex);
    return changes;
}

bool QuenorQtConnection::WaitForChange(quint64 seen, int timeoutMs)
{
    QMutexLocker lock(&mutex);
    QDeadlineTimer deadline(timeoutMs);
    // A change made between the caller's Changes() and this call already differs from the noted
    // count, so the wait ends without sleeping.
    while (changes == seen && !deadline.hasExpired())
        changed.wait(&mutex, deadline);
    return changes != seen;
}

void QuenorQtConnection::WakeWaiters()
{
    QMutexLocker lock(&mutex);
    NotifyLocked();
}

void QuenorQtConnection::NotifyLocked()
{
    ++changes;
    changed.wakeAll();
}

void QuenorQtConnection::OnConnectStart()
{
    Finish();
    // The remains of a cut-off envelope must not be joined to the first bytes of the new stream.
    reader.Clear();
    // Created in this slot so that the socket belongs to the worker thread.
    socket = new QTcpSocket(this);
    {
        QMutexLocker lock(&mutex);
        socketAlive = true;
        attempting = true;
    }
    connect(socket, &QTcpSocket::connected, this, [this]() {
        // Turns off the gathering of small writes, so a short telegram leaves without delay.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        {
            QMutexLocker lock(&mutex);
            connected = true;
            attempting = false;
            NotifyLocked();
        }
        qCDebug(lcLink) << "Connected to the interface server on port" << targetPort;
    });
    connect(socket, &QTcpSocket::readyRead, this, &QuenorQtConnection::OnReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &QuenorQtConnection::Finish);
    connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        qCDebug(lcLink) << "Link error" << error;
        Finish();
    });
    // The socket is the timer's context, so the timer dies with it and cannot hit a later attempt.
    QTimer::singleShot(SocketConnectTimeoutMs, socket, [this]() {
        if (socket && socket->state() != QAbstractSocket::ConnectedState)
            Finish();
    });
    QHostAddress target;
    quint16 targetPortCopy = 0;
    {
        QMutexLocker lock(&mutex);
        target = address;
        targetPortCopy = targetPort;
    }
    socket->connectToHost(target, targetPortCopy);
}

void QuenorQtConnection::OnExiting()
{
    Finish();
    // Finish does nothing without a socket; a waiting Disconnect must still learn that it is done.
    QMutexLocker lock(&mutex);
    attempting = false;
    NotifyLocked();
}

void QuenorQtConnection::Finish()
{
    if (!socket)
        return;
    QTcpSocket* gone = socket;
    // Cleared and disconnected before abort, because abort can emit disconnected and would enter
    // Finish again. deleteLater is needed since Finish may be running inside a signal of this very
    // socket.
    socket = nullptr;
    gone->disconnect(this);
    gone->abort();
    gone->deleteLater();
    QMutexLocker lock(&mutex);
    const bool wasConnected = connected;
    connected = false;
    attempting = false;
    socketAlive = false;
    flushPending = false;
    // Unsent messages must not reach the next server.
    sendQueue.clear();
    NotifyLocked();
    if (wasConnected)
        qCDebug(lcLink) << "The link to the interface server is down.";
}

void QuenorQtConnection::OnSendingMessage()
{
    std::deque<QByteArray> messages;
    {
        QMutexLocker lock(&mutex);
        // Takes the whole queue in one step, so senders are not held up while the socket is
        // written. The flag falls under the same lock: a message queued after the swap emits a new
        // signal.
        messages.swap(sendQueue);
        flushPending = false;
    }
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    for (const QByteArray& message : messages) {
        const QByteArray envelope = BuildLinkEnvelope(message);
        if (envelope.isEmpty())
            continue; // too long for an envelope; no message of the analyzer is
        qCDebug(lcLink) << "Outgoing telegram:" << message.size() << "bytes :" << message.toHex(' ');
        socket->write(envelope);
    }
}

void QuenorQtConnection::OnReadyRead()
{
    if (!socket)
        return;
    // One read may bring part of an envelope or several; the loop takes messages until the reader
    // asks for more data.
    reader.Append(socket->readAll());
    std::vector<QByteArray> messages;
    QByteArray message;
    for (;;) {
        const LinkStreamReader::Result result = reader.Next(message);
        if (result == LinkStreamReader::NeedMoreData)
            break;
        if (result == LinkStreamReader::Dropped) {
            qCDebug(lcLink) << "Dropped a link message that could not be opened.";
            continue;
        }
        qCDebug(lcLink) << "After reading: still" << reader.Available() << "bytes available.";
        qCDebug(lcLink) << "Incoming telegram:" << message.size() << "bytes :" << message.toHex(' ');
        messages.push_back(message);
    }
    if (messages.empty())
        return;
    // One wake for what one read brought: every reader looks at its reports once.
    QMutexLocker lock(&mutex);
    // At 8192 waiting messages each new one pushes out the oldest, so a slow reader loses the past
    // and not the present.
    for (QByteArray& taken : messages) {
        if (receiveQueue.size() >= MaxReceiveQueue)
            receiveQueue.pop_front();
        receiveQueue.push_back(std::move(taken));
    }
    NotifyLocked();
}
