#pragma once

#include "bus/link/QuenorTelegram.h"

#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <vector>

// The 64-byte blocks of the USB interface in both directions (before encryption and after decryption),
// the reassembly of one bus event from its first block and continuation blocks, and the block cipher.
namespace UsbReport {

enum {
    BlockSize = 64,
    ReportSize = 65,           // report id 0 and one block
    FirstBlockHeader = 11,     // bytes before the data bytes of a first bus-data block
    FirstBlockPayload = 53,    // data bytes and timing bytes in a first block
    ContinuationPayload = 63,  // timing bytes in a continuation block
    MaxTimingBytes = 2 * QuenorTelegram::MaxTimings,
    MaxContinuations = 3,      // 166 timing bytes need at most the first block and 3 continuations
};

using Block = std::array<quint8, BlockSize>;

// AES-128-CBC over one block with a fresh cipher keyed with key (16 bytes) and chain (16 bytes).
Block Encipher(const Block& plain, const QByteArray& key, const QByteArray& chain);
Block Decipher(const Block& cipher, const QByteArray& key, const QByteArray& chain);

// Towards the interface: byte 0 = kind << 4 | code; kind 4 carries the request (null for other kinds).
Block BuildRequestBlock(const QuenorRequest* request, quint8 kind, quint8 code);
// The interface's reading of such a block: false for a kind other than 3 and 4.
bool ParseRequestBlock(const Block& block, quint8& kind, quint8& code, QuenorRequest& request);

// From the interface: the first block and the continuation blocks of a bus-data report (the report's
// counts clamped to 40 bits and 83 timings), an information block, a send-result block.
std::vector<Block> BuildBusDataBlocks(quint8 subKind, const QuenorReport& report);
Block BuildInformationBlock(quint8 subKind, const QuenorReport& report);
Block BuildSendResultBlock(const QuenorReport& report);

// Collects the blocks of one interface event, as one read call sees them.
class Assembler
{
public:
    enum class Result {
        Incomplete,          // a first block or continuation taken; more is announced
        Complete,            // kind(), subKind() and report() hold the event
        SkippedUnknownKind,  // kinds 0 and 5 to 15: nothing taken
        StrayContinuation,   // a continuation block with no first block before it: dropped
        MissingContinuation, // a continuation out of order: the partial event is dropped
    };

    Result Add(const Block& block);
    void Reset();
    bool InProgress() const { return inProgress; }
    quint8 Kind() const { return kind; }
    quint8 SubKind() const { return subKind; }
    const QuenorReport& Report() const { return report; }

private:
    QuenorReport report;
    quint8 kind = 0;
    quint8 subKind = 0;
    bool inProgress = false;
    int lastBlock = 0;
    int nextBlock = 0;
    int timingBytesAnnounced = 0;
    int timingBytesFilled = 0;
    std::array<quint8, MaxTimingBytes> timingBytes{};
};

} // namespace UsbReport
