#pragma once

#include "bus/link/QuenorTelegram.h"

#include <QByteArray>
#include <QString>

// The server's side of the link messages: what it builds for its clients, and the checks a
// client's bytes pass before anything reads them.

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

constexpr quint8 LinkEnvelopeMarker = 0x2A;

QByteArray BuildProtocolVersion();
QByteArray BuildCommunicatorInfo();
// [6][s + 2][id][eDALI flag][serial]; a serial too long for the length byte is cut at a character
// boundary, never wrapped.
QByteArray BuildDeviceEntry(int id, bool eDali, const QString& serial);
QByteArray BuildEnumerationEnd();
QByteArray BuildDeviceMessage(quint8 type, int id);
QByteArray BuildDeviceTelegram(int id, const QByteArray& linkBytes);

// The envelope around one message.
QByteArray WrapLinkEnvelope(const QByteArray& message);
// One complete frame as read from a client (length byte + 2 bytes): an envelope is deciphered and
// its fill bytes cut; a plain frame is returned as it is. False for an envelope without cipher
// bytes or one that does not decipher: such a frame is dropped.
bool UnwrapLinkFrame(const QByteArray& frame, QByteArray& message);

// Decodes the telegram of a send message (towards the interface). Refuses, before the decoder
// reads anything, a telegram shorter than its own wire form, a raw frame of more than 40 bits and
// whatever the decoder rejects.
bool DecodeSendRequest(const quint8* bytes, int length, QuenorTelegram& telegram);
