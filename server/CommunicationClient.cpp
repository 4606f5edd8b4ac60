#include "server/CommunicationClient.h"

#include "server/Device.h"
#include "server/DeviceManager.h"
#include "server/LinkMessages.h"

#include <QTcpSocket>

#include <stdexcept>

CommunicationClient::CommunicationClient(DeviceManager* manager, QTcpSocket* socket)
    : manager(manager)
    , socket(socket)
{
    socket->setParent(this);
    connect(manager, &DeviceManager::deviceUpdated, this, &CommunicationClient::OnDeviceUpdated);
}

CommunicationClient::~CommunicationClient()
{
    // Whatever this client opened, and however often, it gave one use of each device.
    const QMap<int, int> held = openDevices;
    openDevices.clear();
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        if (const QSharedPointer<Device> device = manager->DeviceById(it.key()))
            device->Release();
    }
}

void CommunicationClient::Start()
{
    connect(socket, &QTcpSocket::readyRead, this, &CommunicationClient::OnReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &CommunicationClient::OnDisconnected);
    SendWelcome();
}

QList<int> CommunicationClient::UsedDevices() const
{
    return openDevices.keys();
}

void CommunicationClient::OnDisconnected()
{
    emit disconnected();
}

void CommunicationClient::OnReadyRead()
{
    while (socket->bytesAvailable() >= 2) {
        const QByteArray head = socket->peek(2);
        if (head.size() < 2)
            return;
        const int total = quint8(head[1]) + 2;
        if (socket->bytesAvailable() < total)
            return;
        const QByteArray frame = socket->read(total);
        if (frame.size() != total)
            return;
        QByteArray message;
        if (!UnwrapLinkFrame(frame, message))
            continue; // an envelope that does not decipher is dropped; the client stays
        if (quint8(frame[0]) == LinkEnvelopeMarker)
            enveloped = true;
        OnReceivedTelegram(message);
    }
}

void CommunicationClient::OnReceivedTelegram(QByteArray message)
{
    if (message.size() < 2)
        return;
    switch (quint8(message[0])) {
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
    SendMessage(BuildDeviceMessage(type, id));
}

void CommunicationClient::SendEnumeration()
{
    for (const QSharedPointer<Device>& device : manager->Devices()) {
        // The id travels as one byte; a device beyond that cannot be addressed by a client.
        if (device->id > 255)
            continue;
        SendMessage(BuildDeviceEntry(device->id, device->secondKey, device->serial));
    }
    SendMessage(BuildEnumerationEnd());
}

void CommunicationClient::OnOpenDevice(QByteArray message)
{
    if (message.size() < 3)
        return;
    const int id = quint8(message[2]);
    const QSharedPointer<Device> device = manager->DeviceById(id);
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
    if (message.size() < 3)
        return;
    const int id = quint8(message[2]);
    if (const QSharedPointer<Device> device = manager->DeviceById(id))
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
    if (message.size() < 3)
        return;
    const QSharedPointer<Device> device = manager->DeviceById(quint8(message[2]));
    if (!device)
        return;
    QuenorTelegram telegram{};
    if (!DecodeSendRequest(reinterpret_cast<const quint8*>(message.constData()) + 3, message.size() - 3, telegram))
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
    SendMessage(BuildDeviceTelegram(device->id, TelegramLinkBytes(telegram)));
}

bool CommunicationClient::SendMessage(const QByteArray& message)
{
    return SendMessage(reinterpret_cast<const quint8*>(message.constData()), message.size());
}

bool CommunicationClient::SendMessage(const quint8* bytes, int length)
{
    const QByteArray plain(reinterpret_cast<const char*>(bytes), length);
    const QByteArray out = enveloped ? WrapLinkEnvelope(plain) : plain;
    return socket->write(out) == out.size();
}

void CommunicationClient::SendProtocolVersionInfo()
{
    SendMessage(BuildProtocolVersion());
}

void CommunicationClient::SendCommunicatorInfo()
{
    SendMessage(BuildCommunicatorInfo());
}

void CommunicationClient::SendWelcome()
{
    SendProtocolVersionInfo();
    SendCommunicatorInfo();
}
