#include "telegram/FrameText.h"

#include "telegram/HexText.h"

#include <QDateTime>

namespace FrameText {

namespace {

// Bytes from the most significant down, each as eight digits, separated by one blank; `slots` counts
// the leading empty slots, each of which adds only its separator.
QString ByteGroups(quint32 value, int byteCount, int emptySlots)
{
    QString text;
    text.reserve(emptySlots + byteCount * 9);
    for (int slot = 0; slot < emptySlots; ++slot)
        text.append(QLatin1Char(' '));
    for (int index = byteCount - 1; index >= 0; --index) {
        TextAppend::Binary(text, quint8(value >> (8 * index)));
        if (index > 0)
            text.append(QLatin1Char(' '));
    }
    return text;
}

QString RawBitsText(int bitCount, quint64 rawBits)
{
    if (bitCount <= 0)
        return QStringLiteral("-");
    // A held raw frame has at most 40 bits; the value carries no more than 64.
    if (bitCount > 64)
        bitCount = 64;
    QString text;
    text.reserve(bitCount + bitCount / 8);
    for (int i = 0; i < bitCount; ++i) {
        const int remaining = bitCount - i;
        if (i > 0 && remaining % 8 == 0)
            text.append(QLatin1Char(' '));
        text.append(QLatin1Char(((rawBits >> (remaining - 1)) & 1) ? '1' : '0'));
    }
    return text;
}

} // namespace

QString BinaryText(int frameType, quint32 frameValue, int bitCount, quint64 rawBits)
{
    switch (frameType) {
    case 6: // raw bits
        return RawBitsText(bitCount, rawBits);
    case 0: // DALI forward: an empty first slot, then address and opcode
        return ByteGroups(frameValue, 2, 1);
    case 2: // backward: two empty slots, then the answer byte
        return ByteGroups(frameValue >> 24, 1, 2);
    case 3: // DSI: the level byte in the slot of a backward frame's answer
        return ByteGroups(frameValue, 1, 2);
    case 7: // DALI FW: all four bytes
        return ByteGroups(frameValue, 4, 0);
    case 5: // invalid frame: as delivered, a fourth byte only when it carries bits
        return ByteGroups(frameValue, (frameValue >> 24) != 0 ? 4 : 3, 0);
    default: // eD and DALI 2: three bytes
        return ByteGroups(frameValue, 3, 0);
    }
}

QString TimeText(const QDateTime& timestamp)
{
    const QTime time = timestamp.time();
    if (!time.isValid())
        return QString();
    const int parts[] = {time.hour(), time.minute(), time.second()};
    char buffer[12];
    int length = 0;
    for (int part : parts) {
        buffer[length++] = char('0' + part / 10 % 10);
        buffer[length++] = char('0' + part % 10);
        buffer[length++] = ':';
    }
    buffer[length - 1] = '.';
    const int msec = time.msec();
    buffer[length++] = char('0' + msec / 100 % 10);
    buffer[length++] = char('0' + msec / 10 % 10);
    buffer[length++] = char('0' + msec % 10);
    return QString::fromLatin1(buffer, length);
}

} // namespace FrameText
