#pragma once

#include "bus/SendResult.h"

#include <QBitArray>
#include <QByteArray>
#include <QList>

#include <atomic>

class IDaliCommunication;
struct MemoryBankValue;

// What a bank read brought: the bytes from location 0 in order and, per byte, whether it was read. A
// location counts as read when the unit answered it and DTR0 was found where the reads of its block had
// to leave it; any other location holds 0x00 so that the bytes stay at their locations.
struct MemoryBankRead
{
    QByteArray bytes;
    QBitArray answered;
    // Location 0 as read: the bank's last accessible location; -1 while location 0 was not read.
    int lastLocation = -1;
    // Blocks read again because DTR0 had been moved or an answer was garbled.
    int rereads = 0;
    // While NotRead() is not empty: the send status that kept the last of those locations from being read
    // (NoAnswer, Trash, SendFailed, NotSent), or Answer when the unit answered but DTR0 stood elsewhere on
    // every try.
    int status = SendResult::Answer;
    bool cancelled = false;

    int AnsweredCount() const { return answered.count(true); }
    // The locations of the bank (0 to 2 while its end is not known) that were not read, ascending.
    QList<int> NotRead() const;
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
    // was not sent, not understood or refused (its status in `status`), and when cancelled. Nothing here
    // checks where DTR0 stood: `answered` tells only which reads got an answer.
    MemoryBankRead ReadMemory(int address, bool dali2, int dtr1, int dtr0, int count);
    // Writes one run of consecutive locations and appends a write result code per byte that was tried.
    // True only when every byte was confirmed and DTR0 stands behind the block.
    bool WriteMemory(int address, bool dali2, int bank, int start, const QByteArray& data, QByteArray* results);

    // Jobs.
    // Location 2 of bank 0, read as one block of ReadBankJob is; -1 when it could not be read.
    int ReadLastBankNumberJob(int address, bool dali2);
    // Locations 0 up to the last accessible location that location 0 names, in blocks whose reads count
    // only once DTR0 stands where they had to leave it. Another sender that moves DTR0 meanwhile makes the
    // block be read again, up to MaxRereads times; a block that still fails is left not read and the read
    // goes on behind it. A send that was not sent or failed ends the read.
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
    // Reads one block into the read, setting the DTRs first when asked and before every further try.
    BlockEnd ReadBlock(MemoryBankRead& read, int address, bool dali2, int bank, int start, int count,
                       bool setRegisters);
    void StartJob(int total);

    IDaliCommunication* communication = nullptr;
    std::atomic<bool> cancelled{false};
    std::atomic<int> progressDone{0};
    std::atomic<int> progressTotal{0};
};
