/*
 * Builds and reads the 64-byte blocks exchanged with the USB interface and runs them through the
 * block cipher. A request, an information record or a send result fits in one block; a bus-data
 * report puts its fields, data and first timings in one block and the remaining timing bytes in
 * numbered continuations. Assembler reverses this, keeping the partial event in its members
 * between calls to Add and filling bitTimings only once the last announced block is in. The cipher
 * is a separate step: blocks are built before Encipher and read after Decipher.
 */
#include "bus/link/UsbReport.h"

#include "bus/link/CRijndael.h"

#include <algorithm>
#include <cstring>

namespace UsbReport {

namespace {

// Stores the least significant byte first whatever the host's byte order, and at any alignment:
// 0x01020304 becomes 04 03 02 01.
void PutU32(quint8* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = quint8(v >> (8 * i));
}

quint32 GetU32(const quint8* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

Block Cipher(const Block& in, const QByteArray& key, const QByteArray& chain, bool encrypt)
{
    Block out{};
    CRijndael cipher;
    // A new cipher object per call starts the chain from the given bytes, so no block depends on
    // one handled earlier. Key and chain must each hold 16 bytes, the sizes passed here.
    cipher.MakeKey(key.constData(), chain.constData(), 16, 16);
    const char* source = reinterpret_cast<const char*>(in.data());
    char* target = reinterpret_cast<char*>(out.data());
    if (encrypt)
        cipher.Encrypt(source, target, BlockSize, CRijndael::CBC);
    else
        cipher.Decrypt(source, target, BlockSize, CRijndael::CBC);
    return out;
}

// Builders and readers use this count to place the field after the data, so a raw bit count above
// 40 still leads both to the same offset: 48 is cut to 40 and gives 5 bytes.
int DataBytes(int bitCount)
{
    return std::min(BitCountToByteCount(std::min<int>(bitCount, QuenorTelegram::MaxBits)), int(QuenorTelegram::MaxDataBytes));
}

} // namespace

Block Encipher(const Block& plain, const QByteArray& key, const QByteArray& chain)
{
    return Cipher(plain, key, chain, true);
}

Block Decipher(const Block& cipher, const QByteArray& key, const QByteArray& chain)
{
    return Cipher(cipher, key, chain, false);
}

Block BuildRequestBlock(const QuenorRequest* request, quint8 kind, quint8 code)
{
    Block b{};
    b[0] = quint8(kind << 4 | (code & 15));
    if (kind == QuenorTelegram::Send && request) {
        b[1] = quint8((request->sendFlags & 15) << 4 | (request->frameKind & 15));
        b[2] = request->bitCount;
        if ((request->frameKind & 15) == QuenorTelegram::DataAndValueFrameKind) {
            const int n = DataBytes(request->bitCount);
            std::memcpy(&b[3], request->frame, size_t(n));
            PutU32(&b[size_t(3 + n)], request->value);
        } else {
            std::memcpy(&b[3], request->frame, 5);
        }
    }
    return b;
}

// The three outputs are overwritten even when the result is false; request is then at its
// defaults. An information request uses byte 0 alone.
bool ParseRequestBlock(const Block& b, quint8& kind, quint8& code, QuenorRequest& request)
{
    kind = b[0] >> 4;
    code = b[0] & 15;
    request = QuenorRequest();
    if (kind == QuenorTelegram::Information)
        return true;
    if (kind != QuenorTelegram::Send)
        return false;
    request.sendFlags = b[1] >> 4;
    request.frameKind = b[1] & 15;
    request.bitCount = std::min<quint8>(b[2], QuenorTelegram::MaxBits);
    if (request.frameKind == QuenorTelegram::DataAndValueFrameKind) {
        const int n = DataBytes(request.bitCount);
        std::memcpy(request.frame, &b[3], size_t(n));
        request.value = GetU32(&b[size_t(3 + n)]);
    } else {
        std::memcpy(request.frame, &b[3], 5);
    }
    return true;
}

std::vector<Block> BuildBusDataBlocks(quint8 subKind, const QuenorReport& report)
{
    const int bits = std::min<int>(report.bitCount, QuenorTelegram::MaxBits);
    const int n = DataBytes(bits);
    const int timings = std::min<int>(report.timingCount, QuenorTelegram::MaxTimings);
    quint8 timingBytes[MaxTimingBytes];
    for (int i = 0; i < timings; ++i) {
        timingBytes[2 * i] = quint8(report.bitTimings[i]);
        timingBytes[2 * i + 1] = quint8(report.bitTimings[i] >> 8);
    }
    const int total = 2 * timings;
    // With 40 data bits and 83 timings, 166 timing bytes are to go out: 48 fit beside the 5 data
    // bytes, 118 remain, and (118 + 62) / 63 rounds up to 2 continuations, of 63 and 55 bytes.
    const int inFirst = std::min(total, FirstBlockPayload - n);
    const int rest = total - inFirst;
    const int continuations = (rest + ContinuationPayload - 1) / ContinuationPayload;

    std::vector<Block> blocks(size_t(1 + continuations));
    Block& first = blocks[0];
    first[0] = quint8(0x10 | (report.errorFlag ? 0x08 : 0) | (subKind & 7));
    first[1] = report.frameFlags;
    first[2] = report.status2;
    first[3] = report.violationIndex;
    // The high half is the index of the last block, the low half that of this one, 0. Add compares
    // the two to learn whether more follows.
    first[4] = quint8(continuations << 4);
    PutU32(&first[5], report.settlingTime);
    first[9] = quint8(bits);
    first[10] = quint8(timings);
    std::memcpy(&first[FirstBlockHeader], report.data, size_t(n));
    std::memcpy(&first[size_t(FirstBlockHeader + n)], timingBytes, size_t(inFirst));
    int taken = inFirst;
    for (int c = 1; c <= continuations; ++c) {
        Block& b = blocks[size_t(c)];
        b[0] = quint8(0x20 | c);
        const int chunk = std::min(int(ContinuationPayload), total - taken);
        std::memcpy(&b[1], timingBytes + taken, size_t(chunk));
        taken += chunk;
    }
    return blocks;
}

Block BuildInformationBlock(quint8 subKind, const QuenorReport& report)
{
    Block b{};
    b[0] = quint8(0x30 | (subKind & 15));
    quint8 info[FirmwareInfo::Size];
    if (subKind == QuenorTelegram::FirmwareInformation)
        report.firmwareInfo.ToBytes(info);
    else if (subKind == QuenorTelegram::ExtendedInformation)
        std::memcpy(info, report.extendedInfo + 4, FirmwareInfo::Size);
    else
        return b;
    // bytes 1..22 carry the record without its two reserved bytes at offsets 3 and 15
    std::memcpy(&b[1], info, 3);
    std::memcpy(&b[4], info + 4, 11);
    std::memcpy(&b[15], info + 16, 8);
    if (subKind == QuenorTelegram::ExtendedInformation)
        std::memcpy(&b[24], report.extendedInfo, 4);
    return b;
}

Block BuildSendResultBlock(const QuenorReport& report)
{
    Block b{};
    b[0] = quint8(0x40 | (report.resultCode & 15));
    b[1] = quint8((report.echoFlags & 15) << 4 | (report.echoFrameKind & 15));
    b[2] = report.echoBitCount;
    const int n = DataBytes(report.echoBitCount);
    std::memcpy(&b[3], report.echoData, size_t(n));
    PutU32(&b[size_t(3 + n)], report.echoValue);
    return b;
}

// timingBytes keeps its old content; timingBytesFilled marks how much of it belongs to the current
// event.
void Assembler::Reset()
{
    report = QuenorReport();
    kind = subKind = 0;
    inProgress = false;
    lastBlock = nextBlock = 0;
    timingBytesAnnounced = timingBytesFilled = 0;
}

// Takes blocks in order of arrival. A first, information or send-result block drops a partial
// event, while an unknown kind or a stray continuation leaves the state as it was. A finished
// report stays readable until a later block resets it.
Assembler::Result Assembler::Add(const Block& b)
{
    const int blockKind = b[0] >> 4;
    switch (blockKind) {
    case QuenorTelegram::BusData: {
        // a new first block replaces an event whose continuations did not come
        Reset();
        kind = QuenorTelegram::BusData;
        subKind = b[0] & 7;
        report.errorFlag = (b[0] & 0x08) ? 1 : 0;
        report.frameFlags = b[1];
        report.status2 = b[2];
        report.violationIndex = b[3];
        report.settlingTime = GetU32(&b[5]);
        report.bitCount = std::min<quint8>(b[9], QuenorTelegram::MaxBits);
        const int timings = std::min<int>(b[10], QuenorTelegram::MaxTimings);
        const int n = DataBytes(report.bitCount);
        std::memcpy(report.data, &b[FirstBlockHeader], size_t(n));
        timingBytesAnnounced = 2 * timings;
        // With 16 data bits 51 timing bytes fit, which ends after the low byte of the 26th timing;
        // its high byte opens the next block. Bytes are therefore collected raw and paired only at
        // the end.
        timingBytesFilled = std::min(timingBytesAnnounced, FirstBlockPayload - n);
        std::memcpy(timingBytes.data(), &b[size_t(FirstBlockHeader + n)], size_t(timingBytesFilled));
        lastBlock = b[4] >> 4;
        // The low half is this block's own index, so continuations are expected from the one after
        // it. Equal halves mean that the event is complete with this block.
        nextBlock = (b[4] & 15) + 1;
        inProgress = lastBlock != (b[4] & 15);
        break;
    }
    case QuenorTelegram::BusDataContinuation: {
        if (!inProgress)
            return Result::StrayContinuation;
        const int index = b[0] & 15;
        // The order is strict: if 2 comes while 1 is due, the event is dropped, and further
        // continuations count as stray until a new first block.
        if (index != nextBlock || index > lastBlock) {
            Reset();
            return Result::MissingContinuation;
        }
        // bytes beyond the announced timings (a count that would underflow) are dropped
        const int chunk = std::max(0, std::min(int(ContinuationPayload), timingBytesAnnounced - timingBytesFilled));
        std::memcpy(timingBytes.data() + timingBytesFilled, &b[1], size_t(chunk));
        timingBytesFilled += chunk;
        ++nextBlock;
        inProgress = index != lastBlock;
        break;
    }
    case QuenorTelegram::Information: {
        Reset();
        kind = QuenorTelegram::Information;
        subKind = b[0] & 15;
        // Zeroed because the block omits the bytes at offsets 3 and 15, which therefore come back
        // as 0.
        quint8 info[FirmwareInfo::Size] = {};
        std::memcpy(info, &b[1], 3);
        std::memcpy(info + 4, &b[4], 11);
        std::memcpy(info + 16, &b[15], 8);
        if (subKind == QuenorTelegram::FirmwareInformation) {
            report.firmwareInfo = FirmwareInfo::FromBytes(info);
        } else if (subKind == QuenorTelegram::ExtendedInformation) {
            std::memcpy(report.extendedInfo, &b[24], 4);
            std::memcpy(report.extendedInfo + 4, info, FirmwareInfo::Size);
        }
        return Result::Complete;
    }
    case QuenorTelegram::Send: {
        Reset();
        kind = QuenorTelegram::Send;
        subKind = 0;
        report.resultCode = b[0] & 15;
        report.echoFrameKind = b[1] & 15;
        report.echoFlags = b[1] >> 4;
        report.echoBitCount = b[2];
        const int n = DataBytes(b[2]);
        std::memcpy(report.echoData, &b[3], size_t(n));
        report.echoValue = GetU32(&b[size_t(3 + n)]);
        return Result::Complete;
    }
    default:
        return Result::SkippedUnknownKind;
    }
    if (inProgress)
        return Result::Incomplete;
    // only the timings that arrived count, also when the blocks announced fewer than the count
    report.timingCount = quint8(timingBytesFilled / 2);
    // An odd last byte is left out, so 51 filled bytes give 25 timings. Each pair is low byte
    // first: 0x34 0x12 gives 0x1234.
    for (int i = 0; i < report.timingCount; ++i)
        report.bitTimings[i] = quint16(timingBytes[size_t(2 * i)] | timingBytes[size_t(2 * i + 1)] << 8);
    return Result::Complete;
}

} // namespace UsbReport
