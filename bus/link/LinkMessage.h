#pragma once

#include "bus/link/QuenorTelegram.h"

#include <QByteArray>
#include <QString>

// Messages of the link between analyzer and interface server: [type][length][payload], at most 255
// payload bytes. Builders return the inner frame (a null array when the payload would not fit); parsers
// check every length before they read and return false for a message they cannot take.
//
// Who sends what, and what the other side does with it:
//   server -> analyzer  MsgProtocolVersion [1][1][1], MsgCommunicatorInfo [2][n]["1.0"][0]["Quenor Server"]
//                       on connecting; the analyzer ignores both.
//   analyzer -> server  MsgEnumerate [5][0]; answered by one MsgDeviceEntry [6][s+2][id][eDALI][serial]
//                       per interface, then MsgEnumerationEnd [7][0].
//   analyzer -> server  MsgOpenDevice [10][1][id]; answered MsgDeviceOpened [11][1][id] or, refused,
//                       MsgDeviceClosed [13][1][id].
//   analyzer -> server  MsgCloseDevice [12][1][id]; always answered MsgDeviceClosed.
//   analyzer -> server  MsgSendTelegram [20][n][id][telegram towards the interface]; no answer.
//   server -> analyzer  MsgDeviceTelegram [21][n][id][telegram from the interface], to every analyzer;
//                       MsgDeviceClosed unasked when an interface is lost.
// Types a side does not handle are ignored by it. The analyzer writes every message as an envelope; the
// server writes plain until it has received an envelope from that analyzer (LinkEnvelope.h).
enum LinkMessageType : quint8 {
    MsgProtocolVersion = 1,
    MsgCommunicatorInfo = 2,
    MsgEnumerate = 5,
    MsgDeviceEntry = 6,
    MsgEnumerationEnd = 7,
    MsgOpenDevice = 10,
    MsgDeviceOpened = 11,
    MsgCloseDevice = 12,
    MsgDeviceClosed = 13,
    MsgSendTelegram = 20,
    MsgDeviceTelegram = 21,
};

namespace Link {
constexpr int HeaderSize = 2;
constexpr int MaxPayload = 255;
constexpr quint8 ProtocolVersion = 1;
constexpr const char* ServerVersion = "1.0";
constexpr const char* ServerName = "Quenor Server";
constexpr const char* DefaultHost = "localhost";
// The server listens on 127.0.0.1 at the first of these ports that it can bind.
constexpr quint16 FirstPort = 42000;
constexpr quint16 LastPort = 42999;
// How long the analyzer waits for each answer of an enumeration.
constexpr int EnumerationTimeoutMs = 5000;
} // namespace Link

// One interface of an enumeration answer.
struct LinkDeviceEntry {
    qint32 deviceId = 0; // the id byte read as signed, as the analyzer keeps it
    quint8 eDali = 0;    // 1 when the interface supports eDALI frames
    QByteArray serial;   // UTF-8
};

// Builders.
QByteArray BuildLinkMessage(quint8 type, const QByteArray& payload);
QByteArray BuildProtocolVersionMessage();
QByteArray BuildCommunicatorInfoMessage(const QString& version = QString::fromLatin1(Link::ServerVersion),
                                        const QString& name = QString::fromLatin1(Link::ServerName));
QByteArray BuildEnumerateMessage();
// Null when the serial does not fit (more than 253 bytes in UTF-8).
QByteArray BuildDeviceEntryMessage(quint8 deviceId, bool eDali, const QByteArray& serialUtf8);
QByteArray BuildEnumerationEndMessage();
QByteArray BuildDeviceIdMessage(quint8 type, quint8 deviceId);
QByteArray BuildOpenDeviceMessage(quint8 deviceId);
QByteArray BuildDeviceOpenedMessage(quint8 deviceId);
QByteArray BuildCloseDeviceMessage(quint8 deviceId);
QByteArray BuildDeviceClosedMessage(quint8 deviceId);
// [type][wire length + 1][id][wire]; null when the wire form is longer than 254 bytes.
QByteArray BuildTelegramMessage(quint8 type, quint8 deviceId, const QByteArray& wire);
// A request towards the interface; the telegram is encoded in its request form whatever its direction.
QByteArray BuildSendTelegramMessage(quint8 deviceId, const QuenorTelegram& request);
// A report from the interface; encoded in its report form whatever its direction.
QByteArray BuildDeviceTelegramMessage(quint8 deviceId, const QuenorTelegram& report);

// Parsers. Each takes one inner frame and reads only within both its size and its length byte.
// The message's type, or -1 for fewer than 2 bytes.
int LinkMessageTypeOf(const QByteArray& message);
// The payload that the length byte announces; false when the message is shorter than that.
bool ParseLinkMessage(const QByteArray& message, quint8& type, QByteArray& payload);
bool ParseProtocolVersionMessage(const QByteArray& message, quint8& version);
bool ParseCommunicatorInfoMessage(const QByteArray& message, QString& version, QString& name);
bool ParseDeviceEntryMessage(const QByteArray& message, LinkDeviceEntry& entry);
// Messages 10 to 13: the id byte; false for a message of fewer than 3 bytes or without payload.
bool ParseDeviceIdMessage(const QByteArray& message, quint8& deviceId);
// Messages 20 and 21: the id and the wire form, when the wire length passes the telegram length check
// of the direction (towards the interface for 20, from it for 21).
bool ParseTelegramMessageBytes(const QByteArray& message, bool towardsInterface, quint8& deviceId, QByteArray& wire);
// The same, decoded without throwing; false also when the codec refuses the telegram. The telegram's
// direction is set from towardsInterface.
bool ParseTelegramMessage(const QByteArray& message, bool towardsInterface, quint8& deviceId,
                          QuenorTelegram& telegram);
