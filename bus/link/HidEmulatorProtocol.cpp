/*
 * Builds and parses the socket messages and the values inside their payloads. Frame and
 * TakeMessage are the two directions of the outer message; the Append functions and PayloadReader
 * are those of the payload fields. Numbers are put together byte by byte, low byte first, whatever
 * the host's byte order.
 */
#include "bus/link/HidEmulatorProtocol.h"

namespace HidEmulatorProtocol {

QByteArray Frame(quint8 type, const QByteArray& payload)
{
    // The 2 covers version and type: a payload of 3 bytes gives length 5 and 9 bytes in all.
    const quint32 length = quint32(payload.size() + 2);
    QByteArray out;
    out.reserve(int(length) + 4);
    for (int i = 0; i < 4; ++i)
        out.append(char(length >> (8 * i)));
    out.append(char(Version));
    out.append(char(type));
    out.append(payload);
    return out;
}

TakeResult TakeMessage(QByteArray& buffer, Message& message)
{
    if (buffer.size() < 4)
        return TakeResult::NeedMore;
    quint32 length = 0;
    for (int i = 0; i < 4; ++i)
        length |= quint32(quint8(buffer[i])) << (8 * i);
    // Checked before waiting for the rest, so a bad length is refused at once. The lower bound
    // also keeps length - 2 below from going negative.
    if (length < 2 || length > quint32(MaximumLength))
        return TakeResult::Invalid;
    if (buffer.size() < int(length) + 4)
        return TakeResult::NeedMore;
    if (quint8(buffer[4]) != Version)
        return TakeResult::Invalid;
    message.type = quint8(buffer[5]);
    message.payload = buffer.mid(6, int(length) - 2);
    // Removes exactly one message, so the next one starts at index 0; with length 5 that is 9
    // bytes. On NeedMore and Invalid the buffer is unchanged.
    buffer.remove(0, int(length) + 4);
    return TakeResult::Complete;
}

quint8 PayloadReader::U8()
{
    // The first failure sticks: later reads return 0 or an empty string, so a caller can read
    // several fields and test ok() once.
    if (!good || position + 1 > data.size()) {
        good = false;
        return 0;
    }
    return quint8(data[position++]);
}

quint16 PayloadReader::U16()
{
    if (!good || position + 2 > data.size()) {
        good = false;
        return 0;
    }
    // The bytes 0x01 0x02 give 0x0201, which is 513.
    const quint16 value = quint16(quint8(data[position]) | quint8(data[position + 1]) << 8);
    position += 2;
    return value;
}

QString PayloadReader::String()
{
    // If the length itself cannot be read, it comes back as 0 and good is already false.
    const int length = U16();
    if (!good || position + length > data.size()) {
        good = false;
        return QString();
    }
    const QString text = QString::fromUtf8(data.constData() + position, length);
    position += length;
    return text;
}

void AppendU16(QByteArray& out, quint16 value)
{
    out.append(char(value));
    out.append(char(value >> 8));
}

void AppendString(QByteArray& out, const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() > 1024) // names are short; keep every message far below the limit
        utf8.truncate(1024);
    AppendU16(out, quint16(utf8.size()));
    out.append(utf8);
}

QByteArray EncodeDeviceList(const std::vector<HidDeviceInfo>& devices)
{
    QByteArray out;
    // The capped count is the one written, so it matches the entries that follow; devices after
    // the 64th are left out.
    const size_t count = std::min<size_t>(devices.size(), 64);
    AppendU16(out, quint16(count));
    for (size_t i = 0; i < count; ++i) {
        const HidDeviceInfo& d = devices[i];
        AppendU16(out, d.vendorId);
        AppendU16(out, d.productId);
        AppendU16(out, d.releaseNumber);
        // Latin-1 maps each path byte to one character, and DecodeDeviceList turns it back, so
        // bytes above 0x7F survive the UTF-8 in between.
        AppendString(out, QString::fromLatin1(d.path));
        AppendString(out, QString::fromStdWString(d.serialNumber));
        AppendString(out, QString::fromStdWString(d.manufacturer));
        AppendString(out, QString::fromStdWString(d.product));
    }
    return out;
}

bool DecodeDeviceList(const QByteArray& payload, std::vector<HidDeviceInfo>& devices)
{
    devices.clear();
    PayloadReader reader(payload);
    const int count = reader.U16();
    // Fields are read in the order EncodeDeviceList writes them. The ok() test ends the loop early
    // when the count promises more than the payload holds.
    for (int i = 0; i < count && reader.ok(); ++i) {
        HidDeviceInfo d;
        d.vendorId = reader.U16();
        d.productId = reader.U16();
        d.releaseNumber = reader.U16();
        d.path = reader.String().toLatin1();
        d.serialNumber = reader.String().toStdWString();
        d.manufacturer = reader.String().toStdWString();
        d.product = reader.String().toStdWString();
        if (reader.ok())
            devices.push_back(d);
    }
    // Bytes left over are refused as well, and entries read so far are dropped, so the caller
    // never gets a partial list.
    if (!reader.ok() || !reader.atEnd()) {
        devices.clear();
        return false;
    }
    return true;
}

} // namespace HidEmulatorProtocol
