#pragma once

#include "bus/link/FirmwareInfo.h"

#include <QByteArray>
#include <QtGlobal>

// The request part of a telegram towards the interface.
struct QuenorRequest {
    quint8 frame[5] = {}; // most significant byte first; for frame kind 5 the data bytes
    quint8 bitCount = 0;
    quint8 frameKind = 0; // low 4 bits; 5 selects the data-and-value wire form
    quint32 value = 0;    // on the wire only with frame kind 5
    quint8 sendFlags = 0; // low 4 bits; bit 0 sends the frame twice
};

// The report part of a telegram from the interface.
struct QuenorReport {
    quint8 errorFlag = 0; // bus data: bit 3 of wire byte 0
    quint32 settlingTime = 0;
    quint16 bitTimings[83] = {};
    quint8 timingCount = 0; // at most 83
    quint8 data[5] = {};    // most significant byte first
    quint8 bitCount = 0;    // at most 40
    quint8 status2 = 0;
    quint8 frameFlags = 0;
    quint8 violationIndex = 0;
    quint8 resultCode = 0; // send result: low 4 bits, 0 accepted
    quint8 echoData[5] = {};
    quint8 echoBitCount = 0;
    quint8 echoFrameKind = 0;
    quint32 echoValue = 0;
    quint8 echoFlags = 0;
    FirmwareInfo firmwareInfo;   // information, sub-kind 0
    quint8 extendedInfo[28] = {}; // information, sub-kind 3: two uint16, then a FirmwareInfo
};

// One telegram exchanged with the USB interface, in the form in which it travels on the link.
// `direction` chooses the meaningful part: nonzero `request` (towards the interface), 0 `report`.
struct QuenorTelegram {
    enum Limits {
        MaxWireLength = 182,
        MaxBits = 40,
        MaxDataBytes = 5,
        MaxTimings = 83,
        ExtendedInfoSize = 28,
    };
    enum Kind { BusData = 1, BusDataContinuation = 2, Information = 3, Send = 4 };
    enum BusDataSubKind { ReceiveError = 0, ForwardFrameReceived = 1, BackwardFrameReceived = 2, SendFinished = 3, BusState = 4 };
    enum InformationSubKind { FirmwareInformation = 0, ExtendedInformation = 3, SecondInformationRequest = 4 };
    enum { DataAndValueFrameKind = 5 };

    qint32 direction = 0;
    quint8 kind = 0;
    quint8 subKind = 0; // 0 to 7 on the wire
    QuenorRequest request;
    QuenorReport report;

    bool IsTowardsInterface() const { return direction != 0; }
};

enum class QuenorCodecResult { Ok, InvalidLength, UnsupportedFrameType };

// bits / 8, plus 1 when bits is not a multiple of 8; 0 for no or negative bits.
int BitCountToByteCount(int bits);

// Towards the interface 1..182 bytes, from the interface 9..182.
bool IsValidQuenorTelegramLength(bool towardsInterface, int length);

// Decodes a wire form into `kind`, `subKind` and the part named by towardsInterface; `direction` is not
// changed. Counts above the record's room are clamped (40 bits, 83 timings); a form whose fields run past
// `length` is an invalid length. On failure the record is left as it was.
// Throws std::invalid_argument("Invalid length") or std::domain_error("Unsupported frame type.").
void DecodeQuenorTelegram(QuenorTelegram& telegram, bool towardsInterface, const quint8* bytes, int length);
// The same into a new record whose direction is set from towardsInterface.
QuenorTelegram DecodeQuenorTelegram(bool towardsInterface, const quint8* bytes, int length);

// The non-throwing path for readers of outside bytes: the same checks, reported as a result.
QuenorCodecResult TryDecodeQuenorTelegram(QuenorTelegram& telegram, bool towardsInterface, const quint8* bytes,
                                          int length) noexcept;
QuenorCodecResult TryDecodeQuenorTelegram(QuenorTelegram& telegram, bool towardsInterface,
                                          const QByteArray& bytes) noexcept;
// The exception message of a result ("Invalid length", "Unsupported frame type."), null for Ok.
const char* QuenorCodecMessage(QuenorCodecResult result);

// Writes the wire form chosen by `direction` into `buffer` (room for MaxWireLength bytes) and stores its
// length. A kind or sub-kind without a laid-out form gets byte 0 only, and `length` keeps what the
// caller preset. Counts above the limits are written clamped.
void EncodeQuenorTelegram(const QuenorTelegram& telegram, quint8* buffer, int& length);
// The wire form as bytes; a form that is not laid out comes out as byte 0 followed by zeros up to
// MaxWireLength, as the server sends such telegrams.
QByteArray EncodeQuenorTelegram(const QuenorTelegram& telegram);
