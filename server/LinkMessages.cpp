/*
 * Builds and checks the byte messages of the link. The Build functions put a type byte and a
 * length byte before their payload, and WrapLinkEnvelope() enciphers a finished message. In the
 * other direction UnwrapLinkFrame() yields the plain message and DecodeSendRequest() turns
 * telegram bytes into a telegram.
 */
#include "server/LinkMessages.h"

#include "bus/link/CRijndael.h"

#include <exception>

namespace {

QByteArray Message(quint8 type, const QByteArray& payload)
{
    QByteArray message;
    message.reserve(payload.size() + 2);
    message.append(char(type));
    // The length is a single byte, so a payload may have 255 bytes at most; the serial and the
    // telegram bytes are cut by their builders to keep to that.
    message.append(char(quint8(payload.size())));
    message.append(payload);
    return message;
}

// The longest prefix of a UTF-8 text that fits in limit bytes without splitting a character.
QByteArray Utf8Prefix(const QByteArray& utf8, int limit)
{
    if (utf8.size() <= limit)
        return utf8;
    // utf8[end] is the first byte left out. With a limit of 253 and a three-byte character at 252
    // to 254, byte 253 is a continuation byte, so end drops to 252 and the whole character goes.
    int end = limit;
    // Step back over continuation bytes (10xxxxxx) to the start of the character that was cut.
    while (end > 0 && (quint8(utf8[end]) & 0xC0) == 0x80)
        --end;
    return utf8.left(end);
}

} // namespace

QByteArray BuildProtocolVersion()
{
    return Message(MsgProtocolVersion, QByteArray(1, '\x01'));
}

QByteArray BuildCommunicatorInfo()
{
    QByteArray payload = QByteArrayLiteral("1.0");
    // The zero byte separates the two texts: 3 + 1 + 13 gives a payload of 17 bytes.
    payload.append('\0');
    payload.append(QStringLiteral("Quenor Server").toUtf8());
    return Message(MsgCommunicatorInfo, payload);
}

QByteArray BuildDeviceEntry(int id, bool eDali, const QString& serial)
{
    QByteArray payload;
    payload.append(char(quint8(id)));
    payload.append(char(eDali ? 1 : 0));
    payload.append(Utf8Prefix(serial.toUtf8(), 255 - 2));
    return Message(MsgDeviceEntry, payload);
}

QByteArray BuildEnumerationEnd()
{
    return Message(MsgEnumerationEnd, QByteArray());
}

QByteArray BuildDeviceMessage(quint8 type, int id)
{
    return Message(type, QByteArray(1, char(quint8(id))));
}

QByteArray BuildDeviceTelegram(int id, const QByteArray& linkBytes)
{
    QByteArray payload;
    payload.append(char(quint8(id)));
    payload.append(linkBytes.left(255 - 1));
    return Message(MsgDeviceTelegram, payload);
}

QByteArray WrapLinkEnvelope(const QByteArray& message)
{
    const QByteArray cipher = LinkEncrypt(message);
    QByteArray envelope;
    envelope.append(char(LinkEnvelopeMarker));
    envelope.append(char(quint8(cipher.size())));
    envelope.append(cipher);
    return envelope;
}

bool UnwrapLinkFrame(const QByteArray& frame, QByteArray& message)
{
    if (frame.size() < 2)
        return false;
    if (quint8(frame[0]) != LinkEnvelopeMarker) {
        message = frame;
        return true;
    }
    // An envelope without cipher bytes has nothing to decipher.
    if (quint8(frame[1]) == 0 || frame.size() <= 2)
        return false;
    try {
        message = LinkDecrypt(frame, 2);
    } catch (const std::exception&) {
        return false;
    }
    if (message.size() < 2)
        return false;
    // The deciphered message carries its own length: a length byte of 5 means 7 bytes in all, so
    // 16 deciphered bytes lose their last 9.
    const int inner = quint8(message[1]) + 2;
    if (inner < message.size())
        message.truncate(inner);
    return true;
}

bool DecodeSendRequest(const quint8* bytes, int length, QuenorTelegram& telegram)
{
    if (!IsValidQuenorTelegramLength(true, length))
        return false;
    if (bytes[0] >> 4 == QuenorTelegram::Send) {
        // Byte 1 gives the frame kind and byte 2 the bit count; the frame bytes follow.
        if (length < 3)
            return false;
        const int frameKind = bytes[1] & 15;
        const int bitCount = bytes[2];
        if (frameKind == QuenorTelegram::DataAndValueFrameKind) {
            // Four more bytes follow the data here: 16 bits take 2 data bytes, so the telegram
            // needs 3 + 2 + 4 = 9 bytes. The other frame kinds need room for MaxDataBytes whatever
            // their bit count.
            if (bitCount > QuenorTelegram::MaxBits || length < 3 + BitCountToByteCount(bitCount) + 4)
                return false;
        } else if (length < 3 + QuenorTelegram::MaxDataBytes) {
            return false;
        }
    }
    // A refusal above leaves the caller's telegram untouched; from here on it is overwritten, even
    // if the decoder then rejects the bytes.
    telegram = QuenorTelegram();
    telegram.direction = 1;
    return TryDecodeQuenorTelegram(telegram, true, bytes, length) == QuenorCodecResult::Ok;
}
