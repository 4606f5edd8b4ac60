#pragma once

#include "bus/SendResult.h"

#include <QBitArray>
#include <QByteArray>
#include <QList>
#include <QVector>

#include <atomic>
#include <optional>

class IDaliCommunication;
struct MemoryBankValue;

// What a bank read brought: the bytes from location 0 in order and, per byte, whether it was read. A
// location counts as read when the unit answered it and DTR0 was found where the reads of its block had
// to leave it; any other location holds 0x00 so that the bytes stay at their locations.
struct MemoryBankRead
{
    // Why a location was not read.
    enum class Reason : quint8 {
        NoAnswer,   // the unit gave none
        Garbled,    // a garbled answer on every try, as a rule another sender's frame on top of it
        SendFailed, // the interface could not send; the read ended there
        NotSent,    // nothing to send through; the read ended there
        Moved,      // the unit answered, but DTR0 stood elsewhere on every try
        Disturbed,  // every try failed, not always in the same way
    };
    // A run of locations not read for one reason.
    struct Gap {
        int first = 0;
        int last = 0;
        Reason reason = Reason::NoAnswer;
    };

    QByteArray bytes;
    QBitArray answered;
    // Per location of bytes: why it was not read; no meaning where it was.
    QVector<Reason> reasons;
    // Location 0 as read: the bank's last accessible location; -1 while location 0 was not read.
    int lastLocation = -1;
    // Blocks read again because DTR0 had been moved or an answer was garbled.
    int rereads = 0;
    // Set when a send ended the read before the bank's end: the reason of every location behind bytes.
    std::optional<Reason> endedBy;
    bool cancelled = false;

    // The next location: its byte when it was read, else 0x00 and why not.
    void Append(quint8 byte, bool read, Reason missing = Reason::NoAnswer);
    int AnsweredCount() const { return answered.count(true); }
    // The locations of the bank (0 to 2 while its end is not known) that were not read, ascending.
    QList<int> NotRead() const;
    // The same locations as runs of one reason.
    QList<Gap> Gaps() const;
    // Why the location was not read, also behind the end of a read that a send ended.
    Reason ReasonAt(int location) const;
};

// What "the number of the last memory bank" (location 2 of bank 0) came to.
struct LastBankRead
{
    int lastBank = -1; // -1 when it could not be read
    MemoryBankRead::Reason reason = MemoryBankRead::Reason::NoAnswer; // why not
    int rereads = 0;
    bool cancelled = false;
};

// The bus side of the memory bank window: reads and writes the memory banks of one addressed unit, a
// DALI control gear (16-bit frames) or a DALI-2 control device (24-bit frames, kind true), through DTR1
// (bank) and DTR0 (location). Every frame goes out through the communication object and every decision
// is taken on the send's result; nothing is added to the log.
//
// Threads: the operations run on the calling thread, as a rule a pool thread; one job at a time. The
// communication object must accept sends from that thread. Cancel() and the progress counters are
// atomics that the GUI thread reads and sets while a job runs.
class MemoryBankProcedures
{
public:
    enum WriteResultCode : quint8 { NotWritten = 0, WrittenOk = 1, NoAnswerCode = 2, WriteError = 3 };

    // Location 0 names the bank's end, so locations 0 to 2 are a block of their own, checked before the
    // end is trusted. Then blocks of up to BlockSize locations: one DTR0 query per eight reads costs
    // little, and a short block is seldom hit and cheap to read again (under the demo's traffic a block
    // of 16 was hit on most tries).
    static constexpr int FirstBlockSize = 3;
    static constexpr int BlockSize = 8;
    static constexpr int MaxRereads = 3;
    // From here on a location is read alone: a block that reached it would end where DTR0 stops.
    static constexpr int FirstAloneLocation = 254;

    explicit MemoryBankProcedures(IDaliCommunication* communication = nullptr);

    void SetCommunication(IDaliCommunication* value) { communication = value; }
    IDaliCommunication* Communication() const { return communication; }

    // Frame operations. A dtr of -1 is not sent; a value above 255 sends neither.
    void SetDtrs(bool dali2, int dtr1, int dtr0);
    void EnableWriteMemory(bool dali2, int address);
    SendResult ReadMemoryLocation(int address, bool dali2);
    SendResult WriteMemoryLocation(int address, bool dali2, quint8 data);
    // The answer byte, or -1.
    int QueryContentDtr0(bool dali2, int address);

    // Reads count locations from DTR1/DTR0 as set (-1 leaves a DTR as it is). Stops at the first send that
    // was not sent, not understood or refused (in `endedBy`), and when cancelled. Nothing here checks
    // where DTR0 stood: `answered` tells only which reads got an answer.
    MemoryBankRead ReadMemory(int address, bool dali2, int dtr1, int dtr0, int count);
    // Writes one run of consecutive locations and appends a write result code per byte that was tried.
    // True only when every byte was confirmed and DTR0 stands behind the block.
    bool WriteMemory(int address, bool dali2, int bank, int start, const QByteArray& data, QByteArray* results);

    // Jobs.
    // Location 2 of bank 0, read as one block of ReadBankJob is.
    LastBankRead ReadLastBankNumberJob(int address, bool dali2);
    // Locations 0 up to the last accessible location that location 0 names, in blocks whose reads count
    // only once DTR0 stands where they had to leave it. Another sender that moves DTR0 meanwhile makes the
    // block be read again, up to MaxRereads times; a block that still fails is left not read and the read
    // goes on behind it. A send that was not sent or failed ends the read. DTR0 stops at 255, so a block
    // that would end there could not show a push forward: blocks end at 253 at the latest, and locations
    // 254 and 255 are read alone, with DTR0 checked before the read as well as after it.
    MemoryBankRead ReadBankJob(int address, bool dali2, int bank);
    // Values in ascending location; runs of consecutive values go out as one block each. Every block is
    // written even when one before it failed; each value gets the worst code of its bytes that were tried.
    bool WriteValuesJob(const QList<MemoryBankValue*>& values, int address, bool dali2, int bank);

    // Asks the running job to stop before its next frame.
    void Cancel() { cancelled.store(true); }
    bool IsCancelled() const { return cancelled.load(); }
    // Locations read or written so far by the running job, and how many it expects.
    int ProgressDone() const { return progressDone.load(); }
    int ProgressTotal() const { return progressTotal.load(); }

private:
    SendResult SendFrame(bool dali2, quint8 first, quint8 second, quint8 third, int flags);
    SendResult SendAddressed(bool dali2, int address, quint8 dali2Opcode, quint8 daliOpcode, int flags);
    // A special command with its data byte: DALI's address byte, or DALI-2's opcode behind C1.
    SendResult SendSpecial(bool dali2, quint8 daliAddressByte, quint8 dali2Opcode, quint8 data);
    SendResult SendQueryContentDtr0(bool dali2, int address);
    enum class BlockEnd { Read, NotRead, ReadEnded };
    // Reads one block into the read, setting the DTRs first when asked and before every further try. A
    // block read alone sets DTR0 on every try and checks it before the reads too.
    BlockEnd ReadBlock(MemoryBankRead& read, int address, bool dali2, int bank, int start, int count,
                       bool setRegisters, bool alone = false);
    void StartJob(int total);

    IDaliCommunication* communication = nullptr;
    std::atomic<bool> cancelled{false};
    std::atomic<int> progressDone{0};
    std::atomic<int> progressTotal{0};
};
