/*
 * Translates between telegram records and their byte form on the link. Byte 0 holds the kind in
 * its high half and the sub-kind in bits 0 to 2; the direction is not on the wire, so the caller
 * supplies it, and it decides whether the rest is laid out as a request or a report. Decoding
 * checks the overall length first, then each variable part against it, and the throwing functions
 * wrap the non-throwing one. Encoding writes byte 0 and lets the chosen layout add the rest and
 * set the length.
 */
#include "bus/link/QuenorTelegram.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <stdexcept>

// Dividing before adding the extra byte cannot overflow, as (bits + 7) / 8 could near the int
// limit. 12 bits give 1 + 1 = 2 bytes, 16 give 2.
int BitCountToByteCount(int bits)
{
    if (bits <= 0)
        return 0;
    return bits / 8 + (bits % 8 ? 1 : 0);
}

// The lower bound of 9 lets DecodeReport read the leading bytes b[0] to b[4] without a check of
// its own; lowering it would need new checks there.
bool IsValidQuenorTelegramLength(bool towardsInterface, int length)
{
    return length >= (towardsInterface ? 1 : 9) && length <= QuenorTelegram::MaxWireLength;
}

namespace {

// Holds the byte count derived from the result at 5 or less, so that copies stay within the
// five-byte data arrays. A wire byte of 200 becomes 40.
quint8 ClampBits(int bits)
{
    return quint8(std::min(bits, int(QuenorTelegram::MaxBits)));
}

// The data bytes of a bit count and the 32-bit value after them, from offset `at`: the tail of a
// data-and-value request and of a send result.
QuenorCodecResult ReadDataAndValue(const quint8* b, int length, int at, quint8 bits, quint8* data, quint32& value)
{
    // The value has no fixed offset, as it follows straight after the data. With at = 3 and 12
    // bits, n is 2, the value sits at 5 to 8 and 9 bytes are needed. The caller must have clamped
    // bits, since data has room for five bytes.
    const int n = BitCountToByteCount(bits);
    if (length < at + n + 4)
        return QuenorCodecResult::InvalidLength;
    std::memcpy(data, b + at, size_t(n));
    value = qFromLittleEndian<quint32>(b + at + n);
    return QuenorCodecResult::Ok;
}

// Its counterpart; returns the length written up to the end of the value.
int WriteDataAndValue(quint8* b, int at, quint8 bits, const quint8* data, quint32 value)
{
    const int n = BitCountToByteCount(bits);
    std::memcpy(b + at, data, size_t(n));
    qToLittleEndian<quint32>(value, b + at + n);
    return at + n + 4;
}

QuenorCodecResult DecodeRequest(QuenorTelegram& t, const quint8* b, int length)
{
    if (t.kind == QuenorTelegram::Information)
        return QuenorCodecResult::Ok;
    if (t.kind != QuenorTelegram::Send)
        return QuenorCodecResult::UnsupportedFrameType;
    if (length < 3)
        return QuenorCodecResult::InvalidLength;
    QuenorRequest& r = t.request;
    r.sendFlags = b[1] >> 4;
    r.frameKind = b[1] & 15;
    // Outside the data-and-value form the layout is fixed at 8 bytes: five frame bytes are copied
    // whatever the bit count says, and r.value stays 0.
    if (r.frameKind != QuenorTelegram::DataAndValueFrameKind) {
        if (length < 8)
            return QuenorCodecResult::InvalidLength;
        r.bitCount = b[2];
        std::memcpy(r.frame, b + 3, 5);
        return QuenorCodecResult::Ok;
    }
    r.bitCount = ClampBits(b[2]);
    return ReadDataAndValue(b, length, 3, r.bitCount, r.frame, r.value);
}

QuenorCodecResult DecodeReport(QuenorTelegram& t, const quint8* b, int length)
{
    QuenorReport& r = t.report;
    switch (t.kind) {
    case QuenorTelegram::BusData: {
        r.errorFlag = (b[0] & 0x08) ? 1 : 0;
        r.frameFlags = b[1];
        r.status2 = b[2];
        r.violationIndex = b[3];
        r.bitCount = ClampBits(b[4]);
        const int n = BitCountToByteCount(r.bitCount);
        // A head of 5 bytes, n data bytes, 4 bytes of settling time and the timing count come
        // first. With 16 bits n is 2, the count is at 11 and the timings start at 12.
        const int timingsAt = 5 + n + 4 + 1;
        if (length < timingsAt)
            return QuenorCodecResult::InvalidLength;
        std::memcpy(r.data, b + 5, size_t(n));
        r.settlingTime = qFromLittleEndian<quint32>(b + 5 + n);
        r.timingCount = quint8(std::min(int(b[5 + n + 4]), int(QuenorTelegram::MaxTimings)));
        // This check has to wait until the count is known: 3 timings from offset 12 need 18 bytes.
        // Bytes after the last timing are ignored.
        if (length < timingsAt + 2 * r.timingCount)
            return QuenorCodecResult::InvalidLength;
        for (int i = 0; i < r.timingCount; ++i)
            r.bitTimings[i] = qFromLittleEndian<quint16>(b + timingsAt + 2 * i);
        return QuenorCodecResult::Ok;
    }
    case QuenorTelegram::Information:
        if (t.subKind == QuenorTelegram::FirmwareInformation) {
            if (length < 1 + FirmwareInfo::Size)
                return QuenorCodecResult::InvalidLength;
            r.firmwareInfo = FirmwareInfo::FromBytes(b + 1);
        } else if (t.subKind == QuenorTelegram::ExtendedInformation) {
            if (length < 1 + QuenorTelegram::ExtendedInfoSize)
                return QuenorCodecResult::InvalidLength;
            std::memcpy(r.extendedInfo, b + 1, QuenorTelegram::ExtendedInfoSize);
        }
        return QuenorCodecResult::Ok;
    case QuenorTelegram::Send: {
        r.resultCode = b[1] & 15;
        r.echoFrameKind = b[2] & 15;
        r.echoFlags = b[2] >> 4;
        r.echoBitCount = ClampBits(b[3]);
        return ReadDataAndValue(b, length, 4, r.echoBitCount, r.echoData, r.echoValue);
    }
    default:
        return QuenorCodecResult::UnsupportedFrameType;
    }
}

} // namespace

QuenorCodecResult TryDecodeQuenorTelegram(QuenorTelegram& telegram, bool towardsInterface, const quint8* bytes,
                                          int length) noexcept
{
    if (!bytes || !IsValidQuenorTelegramLength(towardsInterface, length))
        return QuenorCodecResult::InvalidLength;
    // Decode into a copy so that a refused telegram leaves the caller's record alone.
    QuenorTelegram decoded = telegram;
    // The sub-kind leaves out bit 3, which bus data uses as its error flag: 0x19 gives kind 1,
    // sub-kind 1 and errorFlag 1.
    decoded.kind = bytes[0] >> 4;
    decoded.subKind = bytes[0] & 7;
    QuenorCodecResult result;
    if (towardsInterface) {
        // Starting from an empty part makes fields absent from this layout read as defaults, not
        // as leftovers of an earlier telegram. The part for the other direction is kept.
        decoded.request = QuenorRequest();
        result = DecodeRequest(decoded, bytes, length);
    } else {
        decoded.report = QuenorReport();
        result = DecodeReport(decoded, bytes, length);
    }
    if (result == QuenorCodecResult::Ok)
        telegram = decoded;
    return result;
}

QuenorCodecResult TryDecodeQuenorTelegram(QuenorTelegram& telegram, bool towardsInterface,
                                          const QByteArray& bytes) noexcept
{
    return TryDecodeQuenorTelegram(telegram, towardsInterface, reinterpret_cast<const quint8*>(bytes.constData()),
                                   bytes.size());
}

const char* QuenorCodecMessage(QuenorCodecResult result)
{
    switch (result) {
    case QuenorCodecResult::InvalidLength:
        return "Invalid length";
    case QuenorCodecResult::UnsupportedFrameType:
        return "Unsupported frame type.";
    case QuenorCodecResult::Ok:
        break;
    }
    return nullptr;
}

// Leaves the checks to TryDecodeQuenorTelegram and turns its result into an exception. A new
// failure result needs a branch here, or it would pass as success.
void DecodeQuenorTelegram(QuenorTelegram& telegram, bool towardsInterface, const quint8* bytes, int length)
{
    const QuenorCodecResult result = TryDecodeQuenorTelegram(telegram, towardsInterface, bytes, length);
    if (result == QuenorCodecResult::InvalidLength)
        throw std::invalid_argument(QuenorCodecMessage(result));
    if (result == QuenorCodecResult::UnsupportedFrameType)
        throw std::domain_error(QuenorCodecMessage(result));
}

QuenorTelegram DecodeQuenorTelegram(bool towardsInterface, const quint8* bytes, int length)
{
    QuenorTelegram telegram;
    telegram.direction = towardsInterface ? 1 : 0;
    DecodeQuenorTelegram(telegram, towardsInterface, bytes, length);
    return telegram;
}

namespace {

void EncodeRequest(const QuenorTelegram& t, quint8* b, int& length)
{
    const QuenorRequest& r = t.request;
    if (t.kind == QuenorTelegram::Information) {
        length = 1;
        return;
    }
    if (t.kind != QuenorTelegram::Send)
        return;
    const quint8 frameKind = r.frameKind & 15;
    b[1] = quint8((r.sendFlags & 15) << 4 | frameKind);
    if (frameKind != QuenorTelegram::DataAndValueFrameKind) {
        b[2] = r.bitCount;
        std::memcpy(b + 3, r.frame, 5);
        length = 8;
        return;
    }
    // The clamped count is both written and used for the copy, so the receiver derives the same
    // data length. A count of 48 goes out as 40, making 3 + 5 + 4 = 12 bytes in all.
    b[2] = ClampBits(r.bitCount);
    length = WriteDataAndValue(b, 3, b[2], r.frame, r.value);
}

void EncodeReport(const QuenorTelegram& t, quint8* b, int& length)
{
    const QuenorReport& r = t.report;
    switch (t.kind) {
    case QuenorTelegram::BusData: {
        if (r.errorFlag)
            b[0] |= 0x08;
        b[1] = r.frameFlags;
        b[2] = r.status2;
        b[3] = r.violationIndex;
        b[4] = ClampBits(r.bitCount);
        const int n = BitCountToByteCount(b[4]);
        std::memcpy(b + 5, r.data, size_t(n));
        qToLittleEndian<quint32>(r.settlingTime, b + 5 + n);
        // At both limits the telegram takes 5 + 10 + 2 * 83 = 181 bytes, which still fits
        // MaxWireLength; check that constant when raising a limit.
        const int count = std::min(int(r.timingCount), int(QuenorTelegram::MaxTimings));
        b[9 + n] = quint8(count);
        for (int i = 0; i < count; ++i)
            qToLittleEndian<quint16>(r.bitTimings[i], b + 10 + n + 2 * i);
        length = n + 10 + 2 * count;
        return;
    }
    case QuenorTelegram::Information:
        if (t.subKind == QuenorTelegram::FirmwareInformation) {
            r.firmwareInfo.ToBytes(b + 1);
            length = 1 + FirmwareInfo::Size;
        } else if (t.subKind == QuenorTelegram::ExtendedInformation) {
            std::memcpy(b + 1, r.extendedInfo, QuenorTelegram::ExtendedInfoSize);
            length = 1 + QuenorTelegram::ExtendedInfoSize;
        }
        return;
    case QuenorTelegram::Send: {
        b[1] = r.resultCode & 15;
        b[2] = quint8((r.echoFlags & 15) << 4 | (r.echoFrameKind & 15));
        b[3] = ClampBits(r.echoBitCount);
        length = WriteDataAndValue(b, 4, b[3], r.echoData, r.echoValue);
        return;
    }
    default:
        return;
    }
}

} // namespace

void EncodeQuenorTelegram(const QuenorTelegram& telegram, quint8* buffer, int& length)
{
    // Must come before the layouts, because EncodeReport adds the error flag to this byte by OR.
    buffer[0] = quint8((telegram.kind & 15) << 4 | (telegram.subKind & 7));
    if (telegram.IsTowardsInterface())
        EncodeRequest(telegram, buffer, length);
    else
        EncodeReport(telegram, buffer, length);
}

QByteArray EncodeQuenorTelegram(const QuenorTelegram& telegram)
{
    // The zero fill and the full preset length belong together: a kind without a layout changes
    // neither, and all 182 bytes are returned.
    QByteArray bytes(QuenorTelegram::MaxWireLength, '\0');
    int length = QuenorTelegram::MaxWireLength;
    EncodeQuenorTelegram(telegram, reinterpret_cast<quint8*>(bytes.data()), length);
    bytes.truncate(length);
    return bytes;
}
