#pragma once

#include "bus/link/HidAccess.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The messages between the HID layer's emulator backend and pebra-emulator over a Unix-domain socket.
//
// Every message: [length, 4 bytes little-endian][version][type][payload]; length counts the bytes after
// the length field (version, type and payload), 2 to MaximumLength. Strings inside payloads are
// [length, 2 bytes little-endian][UTF-8 bytes]. A connection starts with one request: Enumerate (the
// answer follows and the emulator closes), Control (likewise), or Open; after a good OpenReply the
// connection carries OutputReport messages to the device and InputReport messages from it until either
// side closes it. The emulator closes it when the device is unplugged.
namespace HidEmulatorProtocol {

constexpr quint8 Version = 1;
constexpr int MaximumLength = 8192;
constexpr int MaximumReportLength = 65; // report id and 64 bytes

enum MessageType : quint8 {
    Enumerate = 1,        // [vendor u16][product u16]
    EnumerationReply = 2, // [count u16] then per device [vendor u16][product u16][release u16] path serial manufacturer product
    Open = 3,             // [vendor u16][product u16] serial
    OpenReply = 4,        // [status u8: 0 opened, 1 no such device, 2 refused] path
    OutputReport = 5,     // report id and data, 1 to 65 bytes
    InputReport = 6,      // data, 1 to 64 bytes
    Control = 7,          // command text
    ControlReply = 8,     // [status u8: 0 done, 1 failed] reply text
};

enum OpenStatus : quint8 { Opened = 0, NoSuchDevice = 1, Refused = 2 };

struct Message {
    quint8 type = 0;
    QByteArray payload;
};

enum class TakeResult { Complete, NeedMore, Invalid };

// The message framed for the socket.
QByteArray Frame(quint8 type, const QByteArray& payload);
// Takes the first complete message off buffer. Invalid: a length out of range or another version; the
// connection cannot be trusted any more and is to be closed.
TakeResult TakeMessage(QByteArray& buffer, Message& message);

// Reads a payload front to back; every read checks what is left, and a failed read leaves ok() false.
class PayloadReader
{
public:
    explicit PayloadReader(const QByteArray& payload)
        : data(payload)
    {
    }
    quint8 U8();
    quint16 U16();
    QString String();
    bool ok() const { return good; }
    bool atEnd() const { return position == data.size(); }

private:
    const QByteArray& data;
    int position = 0;
    bool good = true;
};

void AppendU16(QByteArray& out, quint16 value);
void AppendString(QByteArray& out, const QString& text);

QByteArray EncodeDeviceList(const std::vector<HidDeviceInfo>& devices);
// False for a payload that does not hold exactly a device list.
bool DecodeDeviceList(const QByteArray& payload, std::vector<HidDeviceInfo>& devices);

} // namespace HidEmulatorProtocol
