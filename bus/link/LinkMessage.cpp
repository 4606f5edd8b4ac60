/*
 * Builds and parses the inner frames of the link. The builders put a payload together and end in
 * BuildLinkMessage, which holds the size limit, so its null array comes back through them. The
 * parsers that read a payload go through ParseLinkMessage, which checks the announced length
 * against the bytes present; the typed ones add their own checks of type and minimum length.
 * Nothing is enciphered here and no state is kept between calls.
 */
#include "bus/link/LinkMessage.h"

QByteArray BuildLinkMessage(quint8 type, const QByteArray& payload)
{
    // The length byte can announce 255 at most; 256 would wrap to 0. An envelope holds less: 238
    // payload bytes make a frame of 240, the most that BuildLinkEnvelope takes.
    if (payload.size() > Link::MaxPayload)
        return {};
    QByteArray message;
    message.reserve(Link::HeaderSize + payload.size());
    message.append(char(type));
    message.append(char(payload.size()));
    message.append(payload);
    return message;
}

QByteArray BuildProtocolVersionMessage()
{
    return BuildLinkMessage(MsgProtocolVersion, QByteArray(1, char(Link::ProtocolVersion)));
}

QByteArray BuildCommunicatorInfoMessage(const QString& version, const QString& name)
{
    // The zero byte divides the two texts, so version must not contain one. With the defaults the
    // payload is 3 + 1 + 13 = 17 bytes.
    return BuildLinkMessage(MsgCommunicatorInfo, version.toUtf8() + QByteArray(1, '\0') + name.toUtf8());
}

QByteArray BuildEnumerateMessage()
{
    return BuildLinkMessage(MsgEnumerate, QByteArray());
}

QByteArray BuildDeviceEntryMessage(quint8 deviceId, bool eDali, const QByteArray& serialUtf8)
{
    QByteArray payload;
    payload.append(char(deviceId));
    payload.append(char(eDali ? 1 : 0));
    payload.append(serialUtf8);
    return BuildLinkMessage(MsgDeviceEntry, payload);
}

QByteArray BuildEnumerationEndMessage()
{
    return BuildLinkMessage(MsgEnumerationEnd, QByteArray());
}

QByteArray BuildDeviceIdMessage(quint8 type, quint8 deviceId)
{
    return BuildLinkMessage(type, QByteArray(1, char(deviceId)));
}

QByteArray BuildOpenDeviceMessage(quint8 deviceId)
{
    return BuildDeviceIdMessage(MsgOpenDevice, deviceId);
}

QByteArray BuildDeviceOpenedMessage(quint8 deviceId)
{
    return BuildDeviceIdMessage(MsgDeviceOpened, deviceId);
}

QByteArray BuildCloseDeviceMessage(quint8 deviceId)
{
    return BuildDeviceIdMessage(MsgCloseDevice, deviceId);
}

QByteArray BuildDeviceClosedMessage(quint8 deviceId)
{
    return BuildDeviceIdMessage(MsgDeviceClosed, deviceId);
}

QByteArray BuildTelegramMessage(quint8 type, quint8 deviceId, const QByteArray& wire)
{
    return BuildLinkMessage(type, QByteArray(1, char(deviceId)) + wire);
}

QByteArray BuildSendTelegramMessage(quint8 deviceId, const QuenorTelegram& request)
{
    // Works on a copy because direction is overwritten; 1 is also what ParseTelegramMessage sets
    // for a telegram towards the interface.
    QuenorTelegram towards = request;
    towards.direction = 1;
    return BuildTelegramMessage(MsgSendTelegram, deviceId, EncodeQuenorTelegram(towards));
}

QByteArray BuildDeviceTelegramMessage(quint8 deviceId, const QuenorTelegram& report)
{
    QuenorTelegram from = report;
    from.direction = 0;
    return BuildTelegramMessage(MsgDeviceTelegram, deviceId, EncodeQuenorTelegram(from));
}

// Looks at the header only, so a type is returned even for a message whose payload is cut short
// and which ParseLinkMessage would refuse.
int LinkMessageTypeOf(const QByteArray& message)
{
    if (message.size() < Link::HeaderSize)
        return -1;
    return quint8(message[0]);
}

bool ParseLinkMessage(const QByteArray& message, quint8& type, QByteArray& payload)
{
    if (message.size() < Link::HeaderSize)
        return false;
    const int length = quint8(message[1]);
    if (message.size() < Link::HeaderSize + length)
        return false;
    type = quint8(message[0]);
    // Bytes behind the announced payload are left out: [10][1][3][0] gives the payload [3].
    payload = message.mid(Link::HeaderSize, length);
    return true;
}

namespace {

// The payload of a message of the expected type with at least minimum bytes.
bool Payload(const QByteArray& message, quint8 expectedType, int minimum, QByteArray& payload)
{
    // ParseLinkMessage fills payload before the type is compared, so after false it may hold the
    // bytes of another message type. The callers pass a local array for that reason.
    quint8 type = 0;
    return ParseLinkMessage(message, type, payload) && type == expectedType && payload.size() >= minimum;
}

} // namespace

bool ParseProtocolVersionMessage(const QByteArray& message, quint8& version)
{
    QByteArray payload;
    if (!Payload(message, MsgProtocolVersion, 1, payload))
        return false;
    version = quint8(payload[0]);
    return true;
}

bool ParseCommunicatorInfoMessage(const QByteArray& message, QString& version, QString& name)
{
    QByteArray payload;
    if (!Payload(message, MsgCommunicatorInfo, 1, payload))
        return false;
    // The first zero byte ends the version. A payload of just that byte is accepted and gives two
    // empty texts.
    const int separator = payload.indexOf('\0');
    if (separator < 0)
        return false;
    version = QString::fromUtf8(payload.left(separator));
    name = QString::fromUtf8(payload.mid(separator + 1));
    return true;
}

bool ParseDeviceEntryMessage(const QByteArray& message, LinkDeviceEntry& entry)
{
    QByteArray payload;
    if (!Payload(message, MsgDeviceEntry, 2, payload))
        return false;
    // The id is built as an unsigned byte but read as signed here, so 200 becomes -56; a cast to
    // quint8 gives 200 back.
    entry.deviceId = qint8(payload[0]);
    entry.eDali = quint8(payload[1]);
    entry.serial = payload.mid(2);
    return true;
}

bool ParseDeviceIdMessage(const QByteArray& message, quint8& deviceId)
{
    quint8 type = 0;
    QByteArray payload;
    if (!ParseLinkMessage(message, type, payload) || payload.isEmpty())
        return false;
    // Four types pass and the one that came is not reported, so a caller that must tell them apart
    // also needs LinkMessageTypeOf.
    if (type != MsgOpenDevice && type != MsgDeviceOpened && type != MsgCloseDevice && type != MsgDeviceClosed)
        return false;
    deviceId = quint8(payload[0]);
    return true;
}

bool ParseTelegramMessageBytes(const QByteArray& message, bool towardsInterface, quint8& deviceId, QByteArray& wire)
{
    QByteArray payload;
    if (!Payload(message, towardsInterface ? MsgSendTelegram : MsgDeviceTelegram, 1, payload))
        return false;
    // One payload byte is the id; the minimum of 1 above keeps this length from falling below 0.
    if (!IsValidQuenorTelegramLength(towardsInterface, payload.size() - 1))
        return false;
    deviceId = quint8(payload[0]);
    wire = payload.mid(1);
    return true;
}

bool ParseTelegramMessage(const QByteArray& message, bool towardsInterface, quint8& deviceId,
                          QuenorTelegram& telegram)
{
    // Id and telegram go into locals first, so a telegram the codec refuses leaves the caller's
    // variables untouched.
    quint8 id = 0;
    QByteArray wire;
    if (!ParseTelegramMessageBytes(message, towardsInterface, id, wire))
        return false;
    QuenorTelegram decoded;
    decoded.direction = towardsInterface ? 1 : 0;
    if (TryDecodeQuenorTelegram(decoded, towardsInterface, wire) != QuenorCodecResult::Ok)
        return false;
    deviceId = id;
    telegram = decoded;
    return true;
}
