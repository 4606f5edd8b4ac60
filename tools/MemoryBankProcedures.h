#pragma once

#include "bus/SendResult.h"

#include <QBitArray>
#include <QByteArray>
#include <QList>

#include <atomic>

class IDaliCommunication;
struct MemoryBankValue;

// What a bank read brought: the bytes from location 0 in order and, per byte, whether the unit answered
// it. A location without answer reads as 0x00 so that the bytes stay at their locations; only answered
// bytes are data of the unit.
struct MemoryBankRead
{
    QByteArray bytes;
    QBitArray answered;
    bool cancelled = false;

    int AnsweredCount() const { return answered.count(true); }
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
    // was not sent, not understood or refused, and when cancelled.
    MemoryBankRead ReadMemory(int address, bool dali2, int dtr1, int dtr0, int count);
    // Writes one run of consecutive locations and appends a write result code per byte that was tried.
    // True only when every byte was confirmed and DTR0 stands behind the block.
    bool WriteMemory(int address, bool dali2, int bank, int start, const QByteArray& data, QByteArray* results);

    // Jobs.
    int ReadLastBankNumberJob(int address, bool dali2);
    // Locations 0 up to the last accessible location that location 0 names.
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
    void StartJob(int total);

    IDaliCommunication* communication = nullptr;
    std::atomic<bool> cancelled{false};
    std::atomic<int> progressDone{0};
    std::atomic<int> progressTotal{0};
};
