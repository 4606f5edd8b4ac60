#include "server/CommunicationClient.h"

#include "bus/link/LinkEnvelope.h"
#include "bus/link/LinkMessage.h"
#include "server/Device.h"
#include "server/DeviceManager.h"

#include <QElapsedTimer>
#include <QTcpSocket>

namespace {

// The longest prefix of a UTF-8 text that fits in limit bytes without splitting a character.
QByteArray Utf8Prefix(const QByteArray& utf8, int limit)
{
    if (utf8.size() <= limit)
        return utf8;
    int end = limit;
    // Step back over continuation bytes (10xxxxxx) to the start of the character that was cut.
    while (end > 0 && (quint8(utf8[end]) & 0xC0) == 0x80)
        --end;
    return utf8.left(end);
}

// A raw frame (frame kind 5) carries at most 40 bits; the interface has no room for more, so such a
// request is refused rather than cut.
bool IsAcceptableSendRequest(const QByteArray& wire)
{
    if (wire.size() >= 3 && quint8(wire[0]) >> 4 == QuenorTelegram::Send
        && (quint8(wire[1]) & 15) == QuenorTelegram::DataAndValueFrameKind)
        return quint8(wire[2]) <= QuenorTelegram::MaxBits;
    return true;
}

} // namespace

QByteArray BuildDeviceEntryFor(const Device& device, bool enveloped)
{
    // type, length, id and eDALI flag come before the serial
    const int limit = enveloped ? Link::MaxEnvelopedFrame - 4 : Link::MaxPayload - 2;
    const QByteArray serial = Utf8Prefix(device.serial.toUtf8(), limit);
    return BuildDeviceEntryMessage(quint8(device.id), device.secondKey, serial);
}

CommunicationClient::CommunicationClient(DeviceManager* manager, QTcpSocket* socket)
    : manager(manager)
    , socket(socket)
    , kernelInput(socket->socketDescriptor())
{
    socket->setParent(this);
    socket->setReadBufferSize(inputLimit);
    sliceTimer.setSingleShot(true);
    sliceTimer.setInterval(0);
    connect(&sliceTimer, &QTimer::timeout, this, &CommunicationClient::HandleSlice);
    connect(manager, &DeviceManager::deviceUpdated, this, &CommunicationClient::OnDeviceUpdated);
}

CommunicationClient::~CommunicationClient()
{
    // Whatever this client opened, and however often, it gave one use of each device.
    const QMap<int, int> held = openDevices;
    openDevices.clear();
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        if (const QSharedPointer<Device> device = DeviceById(it.key()))
            device->Release();
    }
}

void CommunicationClient::Start()
{
    connect(socket, &QTcpSocket::readyRead, this, &CommunicationClient::OnReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &CommunicationClient::OnDisconnected);
    // A write that fails on a peer that has gone aborts the socket, and the abort empties its read
    // buffer: what the client sent before it left is taken out first.
    connect(socket, &QIODevice::aboutToClose, this, &CommunicationClient::TakeWhatIsLeft);
    connect(socket, &QTcpSocket::bytesWritten, this, &CommunicationClient::FlushOutput);
    SendWelcome();
    socket->flush();
}

QList<int> CommunicationClient::UsedDevices() const
{
    return openDevices.keys();
}

void CommunicationClient::OnDisconnected()
{
    if (closing) {
        // The server gave up on the client: what is left of its input is dropped.
        sliceTimer.stop();
        emit disconnected();
        return;
    }
    // What the client sent before it left still acts on the bus, so it is handled to its end in
    // slices as before; only the answers have nobody to go to. The next slice notices the end, also
    // when nothing is left.
    TakeWhatIsLeft();
    left = true;
    output.Clear();
    if (!sliceTimer.isActive())
        sliceTimer.start();
}

void CommunicationClient::TakeWhatIsLeft()
{
    if (closing || left)
        return;
    // Qt's buffer holds the older bytes, the kernel the newer ones.
    if (socket->bytesAvailable() > 0)
        reader.Append(socket->read(socket->bytesAvailable()));
    reader.Append(kernelInput.Take());
}

void CommunicationClient::OnReadyRead()
{
    // A pending slice takes the new bytes in its turn.
    if (!sliceTimer.isActive())
        HandleSlice();
}

void CommunicationClient::HandleSlice()
{
    QElapsedTimer clock;
    clock.start();
    while (!closing) {
        QByteArray message;
        bool envelope = false;
        const LinkStreamReader::Result result = reader.Next(message, &envelope);
        if (result == LinkStreamReader::NeedMoreData) {
            // Only what the next messages need leaves the socket, so the rest stays bounded there
            // and in the kernel.
            const QByteArray more = left ? QByteArray() : socket->read(inputChunk);
            if (!more.isEmpty()) {
                reader.Append(more);
                continue;
            }
            if (left) {
                // All it sent is handled.
                closing = true;
                emit disconnected();
                return;
            }
            break; // readyRead comes with the next bytes
        }
        // An envelope, even one that does not open, shows that the client speaks envelopes.
        if (envelope)
            enveloped = true;
        // A frame that does not open (an envelope without cipher bytes, say) is dropped; the
        // client stays and its next message is read.
        if (result == LinkStreamReader::Message)
            OnReceivedTelegram(message);
        if (clock.elapsed() >= sliceTime) {
            if (!closing)
                sliceTimer.start();
            break;
        }
    }
    // The answers leave now, not after another client's slice.
    if (!closing && !left)
        socket->flush();
}

void CommunicationClient::OnReceivedTelegram(QByteArray message)
{
    switch (LinkMessageTypeOf(message)) {
    case MsgEnumerate:
        SendEnumeration();
        break;
    case MsgOpenDevice:
        OnOpenDevice(message);
        break;
    case MsgCloseDevice:
        OnCloseDevice(message);
        break;
    case MsgSendTelegram:
        OnSendMessage(message);
        break;
    default:
        break;
    }
}

void CommunicationClient::SendDeviceMessage(quint8 type, int id)
{
    SendMessage(BuildDeviceIdMessage(type, quint8(id)));
}

QSharedPointer<Device> CommunicationClient::DeviceById(int id) const
{
    // Without a manager there are no devices: opens are refused, closes answered, sends dropped.
    return manager ? manager->DeviceById(id) : QSharedPointer<Device>();
}

void CommunicationClient::SendEnumeration()
{
    if (!manager)
        return;
    for (const QSharedPointer<Device>& device : manager->Devices()) {
        // The id travels as one byte; a device beyond that cannot be addressed by a client.
        if (device->id > 255)
            continue;
        SendMessage(BuildDeviceEntryFor(*device, enveloped));
    }
    SendMessage(BuildEnumerationEndMessage());
}

void CommunicationClient::OnOpenDevice(QByteArray message)
{
    quint8 id = 0;
    if (!ParseDeviceIdMessage(message, id))
        return;
    const QSharedPointer<Device> device = DeviceById(id);
    if (device && AcquireDevice(device.data()))
        SendDeviceMessage(MsgDeviceOpened, id);
    else
        SendDeviceMessage(MsgDeviceClosed, id);
}

bool CommunicationClient::AcquireDevice(Device* device)
{
    emit OnLog(tr("Client opens device %1.").arg(device->id));
    auto it = openDevices.find(device->id);
    if (it != openDevices.end()) {
        ++it.value();
        emit usedDevicesUpdated();
        return true;
    }
    openDevices.insert(device->id, 1);
    emit usedDevicesUpdated();
    if (device->Acquire())
        return true;
    openDevices.remove(device->id);
    emit usedDevicesUpdated();
    return false;
}

void CommunicationClient::OnCloseDevice(QByteArray message)
{
    quint8 id = 0;
    if (!ParseDeviceIdMessage(message, id))
        return;
    if (const QSharedPointer<Device> device = DeviceById(id))
        ReleaseDevice(device.data());
    SendDeviceMessage(MsgDeviceClosed, id);
}

void CommunicationClient::ReleaseDevice(Device* device)
{
    auto it = openDevices.find(device->id);
    if (it != openDevices.end()) {
        if (--it.value() <= 0) {
            openDevices.erase(it);
            device->Release();
        }
    }
    emit usedDevicesUpdated();
    emit OnLog(tr("Client closed device %1.").arg(device->id));
}

void CommunicationClient::OnSendMessage(QByteArray message)
{
    quint8 id = 0;
    QByteArray wire;
    if (!ParseTelegramMessageBytes(message, true, id, wire) || !IsAcceptableSendRequest(wire))
        return;
    const QSharedPointer<Device> device = DeviceById(id);
    if (!device)
        return;
    QuenorTelegram telegram;
    telegram.direction = 1;
    if (TryDecodeQuenorTelegram(telegram, true, wire) != QuenorCodecResult::Ok)
        return;
    device->Send(telegram);
}

void CommunicationClient::OnDeviceUpdated(Device* device)
{
    if (device->state != Device::NotConnected)
        return;
    // The device has forgotten its users; so does this client, whatever its count of opens.
    if (openDevices.remove(device->id) > 0)
        emit usedDevicesUpdated();
    if (device->id <= 255)
        SendDeviceMessage(MsgDeviceClosed, device->id);
}

void CommunicationClient::DispatchDeviceTelegram(const Device* device, SharedQuenorTelegram telegram)
{
    if (device->id > 255)
        return;
    Output(BuildTelegramMessage(MsgDeviceTelegram, quint8(device->id), TelegramLinkBytes(telegram)),
           ClientOutputQueue::Telegram);
}

bool CommunicationClient::SendMessage(const QByteArray& message)
{
    return SendMessage(reinterpret_cast<const quint8*>(message.constData()), message.size());
}

bool CommunicationClient::SendMessage(const quint8* bytes, int length)
{
    return Output(QByteArray(reinterpret_cast<const char*>(bytes), length), ClientOutputQueue::Answer);
}

bool CommunicationClient::Output(const QByteArray& plain, ClientOutputQueue::Kind kind)
{
    if (closing || left)
        return false;
    const QByteArray out = enveloped ? BuildLinkEnvelope(plain) : plain;
    if (out.isEmpty())
        return false;
    if (output.IsEmpty() && socket->bytesToWrite() + out.size() <= socketWatermark)
        return socket->write(out) == out.size();
    switch (output.Push(out, kind, socket->bytesToWrite())) {
    case ClientOutputQueue::Queued:
        NoteDroppedTelegrams();
        FlushOutput();
        return true;
    case ClientOutputQueue::Dropped:
        NoteDroppedTelegrams();
        return false;
    case ClientOutputQueue::Overflow:
        break;
    }
    emit OnLog(tr("Client does not read its answers; it is disconnected."));
    closing = true;
    output.Clear();
    kernelInput.Drop();
    // Emits disconnected() at once; the server deletes the client later.
    socket->abort();
    return false;
}

void CommunicationClient::NoteDroppedTelegrams()
{
    const qint64 dropped = output.TakeDroppedTelegrams();
    if (dropped == 0)
        return;
    if (droppedTelegrams == 0)
        emit OnLog(tr("Client falls behind; its oldest telegrams are dropped."));
    droppedTelegrams += dropped;
}

void CommunicationClient::FlushOutput()
{
    while (!closing && !left && !output.IsEmpty() && socket->bytesToWrite() < socketWatermark) {
        const QByteArray out = output.Take();
        // A write that fails is not retried; the socket reports its own end.
        socket->write(out);
    }
    if (output.IsEmpty() && droppedTelegrams > 0) {
        emit OnLog(tr("Client caught up; %1 telegrams were dropped.").arg(droppedTelegrams));
        droppedTelegrams = 0;
    }
}

qint64 CommunicationClient::PendingOutputBytes() const
{
    return output.Bytes() + socket->bytesToWrite();
}

qint64 CommunicationClient::PendingInputBytes() const
{
    return reader.Available() + socket->bytesAvailable();
}

void CommunicationClient::SendProtocolVersionInfo()
{
    SendMessage(BuildProtocolVersionMessage());
}

void CommunicationClient::SendCommunicatorInfo()
{
    SendMessage(BuildCommunicatorInfoMessage());
}

void CommunicationClient::SendWelcome()
{
    SendProtocolVersionInfo();
    SendCommunicatorInfo();
}
