#pragma once

#include "bus/link/LinkEnvelope.h"
#include "bus/link/LinkMessage.h"
#include "bus/link/LinkStreamReader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

// A test client that speaks the link: it writes plain frames or envelopes and reads frames,
// deciphering envelopes. Waits keep the thread's event loop running (the server may live in the
// same thread) and are bounded.
class LinkTestClient
{
public:
    bool Connect(quint16 port, int timeout = 5000)
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return WaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, timeout);
    }

    // Connects and takes the welcome (protocol version, then the server's information).
    bool ConnectPastWelcome(quint16 port)
    {
        if (!Connect(port))
            return false;
        QByteArray message;
        if (!Next(message) || message != QByteArray::fromHex("010101"))
            return false;
        return Next(message) && LinkMessageTypeOf(message) == MsgCommunicatorInfo;
    }

    void Disconnect()
    {
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            WaitFor([this] { return socket.state() == QAbstractSocket::UnconnectedState; }, 2000);
    }

    void SendRaw(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }

    void Send(const QByteArray& message)
    {
        SendRaw(enveloped ? BuildLinkEnvelope(message) : message);
    }

    // The next inner message; envelopes are noted in lastWasEnvelope. False when none came in time.
    bool Next(QByteArray& message, int timeout = 5000)
    {
        LinkStreamReader::Result result = LinkStreamReader::NeedMoreData;
        const bool arrived = WaitFor([&] {
            reader.Append(socket.readAll());
            result = reader.Next(message, &lastWasEnvelope);
            return result != LinkStreamReader::NeedMoreData;
        }, timeout);
        return arrived && result == LinkStreamReader::Message;
    }

    // The next message of a type, skipping others (device telegrams that arrive in between).
    bool NextOfType(quint8 type, QByteArray& message, int timeout = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeout) {
            if (!Next(message, int(timeout - clock.elapsed())))
                return false;
            if (quint8(message[0]) == type)
                return true;
        }
        return false;
    }

    // Every message that arrives within the time, in order.
    QList<QByteArray> Collect(int time)
    {
        QList<QByteArray> messages;
        QElapsedTimer clock;
        clock.start();
        QByteArray message;
        while (clock.elapsed() < time) {
            if (Next(message, int(time - clock.elapsed())))
                messages << message;
        }
        return messages;
    }

    bool IsConnected() const { return socket.state() == QAbstractSocket::ConnectedState; }

    template <typename Condition>
    static bool WaitFor(Condition condition, int timeout)
    {
        QDeadlineTimer deadline(timeout);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return true;
    }

    QTcpSocket socket;
    bool enveloped = false;
    bool lastWasEnvelope = false;

private:
    LinkStreamReader reader;
};
