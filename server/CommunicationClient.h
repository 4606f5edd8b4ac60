#pragma once

#include "bus/link/LinkStreamReader.h"
#include "server/ClientInputKeeper.h"
#include "server/ClientOutputQueue.h"
#include "server/Device.h"
#include "server/SharedQuenorTelegram.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>

class DeviceManager;
class QTcpSocket;

// The enumeration entry of a device; a serial too long for the message (or, for an enveloping
// client, for one envelope) is cut at a character boundary.
QByteArray BuildDeviceEntryFor(const Device& device, bool enveloped = false);

// One analyzer connection: reads and answers its messages (enumerate, open, close, send) and
// passes it the telegrams of every device. Plain until the client sends its first envelope; from
// then on every message to it is enveloped. Lives on the GUI thread.
// Its output is bounded (outputLimit bytes in the socket and waiting for it): a client that falls
// behind loses its oldest device telegrams, and one that does not read even its answers is
// disconnected, so that neither can take the server's memory from the others.
// Its input is bounded too and handled in slices: at most sliceTime of work (and at least one
// message) before the event loop serves the others again; what the client sent beyond
// inputLimit waits in the kernel, and once the kernel's buffers are full its writes block.
// A client that leaves is still handled to the end of what it sent, with its answers dropped;
// disconnected() comes once that is done (at once when nothing is left).
class CommunicationClient : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 outputLimit = 1 << 20;
    // Messages go straight to the socket while it holds less than this; past it they wait in the
    // bounded queue, where old telegrams can still give way.
    static constexpr qint64 socketWatermark = 64 << 10;
    // What the socket reads ahead of the messages being handled.
    static constexpr qint64 inputLimit = 64 << 10;
    // Bytes taken from the socket at a time, once the messages taken before are handled.
    static constexpr qint64 inputChunk = 4 << 10;
    // A slice ends after the message during which this many milliseconds passed.
    static constexpr qint64 sliceTime = 10;

    // The client takes the socket over (it becomes the socket's parent).
    CommunicationClient(DeviceManager* manager, QTcpSocket* socket);
    ~CommunicationClient() override;

    void Start();
    bool SendMessage(const quint8* bytes, int length);
    bool SendMessage(const QByteArray& message);
    bool AcquireDevice(Device* device);
    void ReleaseDevice(Device* device);
    // The ids of the devices this client has open, ascending.
    QList<int> UsedDevices() const;
    bool IsEnveloped() const { return enveloped; }
    // The bytes written for this client and not yet sent: in the socket and waiting for it.
    qint64 PendingOutputBytes() const;
    // The bytes received from this client and not yet handled, on the server's side of its socket.
    qint64 PendingInputBytes() const;

signals:
    void OnLog(QString text);
    void disconnected();
    void usedDevicesUpdated();

public slots:
    void DispatchDeviceTelegram(const Device* device, SharedQuenorTelegram telegram);
    void OnReadyRead();
    void OnDisconnected();
    void SendEnumeration();
    void OnDeviceUpdated(Device* device);
    void OnReceivedTelegram(QByteArray message);
    void OnOpenDevice(QByteArray message);
    void OnCloseDevice(QByteArray message);
    void OnSendMessage(QByteArray message);
    void SendProtocolVersionInfo();
    void SendCommunicatorInfo();
    void SendWelcome();

private:
    void HandleSlice();
    void TakeWhatIsLeft();
    void SendDeviceMessage(quint8 type, int id);
    bool Output(const QByteArray& plain, ClientOutputQueue::Kind kind);
    void FlushOutput();
    void NoteDroppedTelegrams();
    QSharedPointer<Device> DeviceById(int id) const;

    // A client that leaves is deleted later; the manager may be gone by then.
    const QPointer<DeviceManager> manager;
    QTcpSocket* const socket;
    // What the kernel still holds of the client's input when Qt's socket goes.
    ClientInputKeeper kernelInput;
    LinkStreamReader reader;
    QMap<int, int> openDevices;
    bool enveloped = false;
    ClientOutputQueue output{outputLimit};
    // Telegrams lost in the present spell of falling behind; logged when it ends.
    qint64 droppedTelegrams = 0;
    // Set when the server gives up on the client or has handled all it sent: nothing more is read
    // or written.
    bool closing = false;
    // Set when the client has gone: its input is still handled, nothing more is written.
    bool left = false;
    // Resumes the messages of a slice that ran out of time; readyRead does not come again for
    // bytes the socket already holds.
    QTimer sliceTimer;
};
