/*
 * Reads and writes memory banks over the bus, one frame per byte, relying on the unit to advance
 * DTR0 after each access. Because other senders can move DTR0 too, ReadBlock collects bytes
 * through ReadMemory and passes them on only after a DTR0 query confirms the position; WriteMemory
 * ends with the same query. The jobs split a bank or a list of values into such blocks, and each
 * calls StartJob before its first frame, which resets the cancel flag and the progress counters.
 */
#include "tools/MemoryBankProcedures.h"

#include "bus/IDaliCommunication.h"
#include "telegram/DaliCommandEntry.h"
#include "tools/MemoryBankValue.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>

namespace {

// Special commands of the two frame forms: DALI address byte, DALI-2 opcode behind C1.
constexpr quint8 DaliDtr0 = 0xA3, DaliDtr1 = 0xC3, DaliWriteMemoryLocation = 0xC7;
constexpr quint8 Dali2Dtr0 = 0x30, Dali2Dtr1 = 0x31, Dali2WriteMemoryLocation = 0x20;
constexpr quint8 Dali2SpecialAddress = 0xC1;
// Addressed commands: DALI opcode, DALI-2 opcode to the device itself (instance byte FE).
constexpr quint8 DaliEnableWriteMemory = 0x81, DaliReadMemoryLocation = 0xC5, DaliQueryContentDtr0 = 0x98;
constexpr quint8 Dali2EnableWriteMemory = 0x15, Dali2ReadMemoryLocation = 0x3C, Dali2QueryContentDtr0 = 0x36;
constexpr quint8 Dali2DeviceInstance = 0xFE;

using Reason = MemoryBankRead::Reason;

// Why a send that got no good answer, or an answer from elsewhere, left its location unread.
Reason ReasonOf(int status)
{
    switch (status) {
    case SendResult::NotSent:
        return Reason::NotSent;
    case SendResult::NoAnswer:
        return Reason::NoAnswer;
    case SendResult::Trash:
        return Reason::Garbled;
    case SendResult::SendFailed:
        return Reason::SendFailed;
    // An Answer comes here too: it is passed in only after the answered DTR0 turned out not to be
    // the expected location.
    default:
        return Reason::Moved;
    }
}

} // namespace

MemoryBankProcedures::MemoryBankProcedures(IDaliCommunication* communication) : communication(communication) {}

void MemoryBankProcedures::StartJob(int total)
{
    // A Cancel() from before this point is forgotten; one that comes later stays set until the
    // next job, also for ReadMemory and WriteMemory called on their own.
    cancelled.store(false);
    progressDone.store(0);
    progressTotal.store(total);
}

SendResult MemoryBankProcedures::SendFrame(bool dali2, quint8 first, quint8 second, quint8 third, int flags)
{
    if (!communication)
        return SendResult();
    const QDateTime now = QDateTime::currentDateTime();
    if (dali2) {
        const DaliCommandEntry entry(quint32(first) << 16 | quint32(second) << 8 | third, Dali2Forward, now);
        return communication->SendEntry(&entry, flags);
    }
    const DaliCommandEntry entry(first, second, now);
    return communication->SendEntry(&entry, flags);
}

SendResult MemoryBankProcedures::SendAddressed(bool dali2, int address, quint8 dali2Opcode, quint8 daliOpcode,
                                               int flags)
{
    // The six-bit address moves up one place and the low bit is set: address 5 gives 0B. Bits
    // above the sixth are dropped, so 64 would address unit 0.
    const quint8 addressByte = quint8((address & 63) << 1 | 1);
    if (dali2)
        return SendFrame(true, addressByte, Dali2DeviceInstance, dali2Opcode, flags);
    return SendFrame(false, addressByte, daliOpcode, 0, flags);
}

SendResult MemoryBankProcedures::SendSpecial(bool dali2, quint8 daliAddressByte, quint8 dali2Opcode, quint8 data)
{
    if (dali2)
        return SendFrame(true, Dali2SpecialAddress, dali2Opcode, data, 0);
    return SendFrame(false, daliAddressByte, data, 0, 0);
}

void MemoryBankProcedures::SetDtrs(bool dali2, int dtr1, int dtr0)
{
    // Checked before either send, so that a location out of range does not leave the unit with
    // only a new bank.
    if (dtr1 > 255 || dtr0 > 255)
        return;
    if (dtr1 >= 0)
        SendSpecial(dali2, DaliDtr1, Dali2Dtr1, quint8(dtr1));
    if (dtr0 >= 0)
        SendSpecial(dali2, DaliDtr0, Dali2Dtr0, quint8(dtr0));
}

void MemoryBankProcedures::EnableWriteMemory(bool dali2, int address)
{
    SendAddressed(dali2, address, Dali2EnableWriteMemory, DaliEnableWriteMemory, 1);
}

SendResult MemoryBankProcedures::ReadMemoryLocation(int address, bool dali2)
{
    return SendAddressed(dali2, address, Dali2ReadMemoryLocation, DaliReadMemoryLocation, 0);
}

SendResult MemoryBankProcedures::WriteMemoryLocation(int address, bool dali2, quint8 data)
{
    Q_UNUSED(address) // the write goes to every unit whose memory is write-enabled
    return SendSpecial(dali2, DaliWriteMemoryLocation, Dali2WriteMemoryLocation, data);
}

SendResult MemoryBankProcedures::SendQueryContentDtr0(bool dali2, int address)
{
    return SendAddressed(dali2, address, Dali2QueryContentDtr0, DaliQueryContentDtr0, 0);
}

int MemoryBankProcedures::QueryContentDtr0(bool dali2, int address)
{
    const SendResult result = SendQueryContentDtr0(dali2, address);
    return result.status == SendResult::Answer ? int(result.answer) : -1;
}

MemoryBankRead MemoryBankProcedures::ReadMemory(int address, bool dali2, int dtr1, int dtr0, int count)
{
    SetDtrs(dali2, dtr1, dtr0);
    MemoryBankRead read;
    for (int i = 0; i < count; ++i) {
        if (cancelled.load()) {
            read.cancelled = true;
            break;
        }
        const SendResult result = ReadMemoryLocation(address, dali2);
        if (result.status != SendResult::NoAnswer && result.status != SendResult::Answer) {
            read.endedBy = ReasonOf(result.status);
            break;
        }
        // A location without an answer takes its place as well, so index i of the result stays i
        // locations beyond the start.
        read.Append(result.answer, result.status == SendResult::Answer);
        ++progressDone;
    }
    return read;
}

bool MemoryBankProcedures::WriteMemory(int address, bool dali2, int bank, int start, const QByteArray& data,
                                       QByteArray* results)
{
    qDebug().nospace() << "Writing " << data.size() << " bytes at " << start << ".";
    SetDtrs(dali2, bank, start);
    EnableWriteMemory(dali2, address);
    bool confirmed = true;
    for (const char byte : data) {
        if (cancelled.load())
            return false;
        const quint8 d = quint8(byte);
        const SendResult result = WriteMemoryLocation(address, dali2, d);
        ++progressDone;
        if (result.status == SendResult::NoAnswer) {
            results->append(char(NoAnswerCode));
            confirmed = false; // the location took nothing: not implemented, locked or read-only
        } else if (result.status == SendResult::Answer && result.answer == d) {
            results->append(char(WrittenOk));
        } else {
            // A wrong echo or a failed send ends the block here, so results can be shorter than
            // data; WriteValuesJob relies on that to tell tried bytes from untried ones.
            results->append(char(WriteError));
            return false;
        }
    }
    // the unit stops advancing DTR0 at 255
    const int expected = std::min(start + int(data.size()), 255);
    // The query goes out even when a byte was not confirmed, being the left operand. Four bytes
    // from 10 on must leave DTR0 at 14; no answer gives -1, which equals no position.
    return QueryContentDtr0(dali2, address) == expected && confirmed;
}

void MemoryBankRead::Append(quint8 byte, bool read, Reason missing)
{
    // All three containers grow by one on each call, so one index serves bytes, answered and
    // reasons.
    bytes.append(char(read ? byte : 0));
    answered.resize(int(bytes.size()));
    answered.setBit(int(bytes.size()) - 1, read);
    reasons.append(missing);
}

MemoryBankRead::Reason MemoryBankRead::ReasonAt(int location) const
{
    // Behind the stored reasons the read stopped early: endedBy tells why, and NoAnswer stands in
    // when it is empty, as after a cancel.
    return location < reasons.size() ? reasons.at(location) : endedBy.value_or(Reason::NoAnswer);
}

QList<int> MemoryBankRead::NotRead() const
{
    const int last = lastLocation >= 0 ? lastLocation : MemoryBankProcedures::FirstBlockSize - 1;
    QList<int> locations;
    for (int location = 0; location <= last; ++location)
        if (location >= answered.size() || !answered.testBit(location))
            locations.append(location);
    return locations;
}

QList<MemoryBankRead::Gap> MemoryBankRead::Gaps() const
{
    QList<Gap> gaps;
    for (const int location : NotRead()) {
        const Reason reason = ReasonAt(location);
        // NotRead is ascending, so comparing with the last run is enough: 5 and 6 Moved, 7 Garbled
        // gives the runs 5–6 and 7–7.
        if (!gaps.isEmpty() && gaps.last().last == location - 1 && gaps.last().reason == reason)
            gaps.last().last = location;
        else
            gaps.append(Gap{location, location, reason});
    }
    return gaps;
}

LastBankRead MemoryBankProcedures::ReadLastBankNumberJob(int address, bool dali2)
{
    StartJob(1);
    // Location 2 of bank 0, checked as a block of a bank read is: another sender's DTR0 between the
    // registers and the read would give some other location's byte, or none, as the bank count.
    MemoryBankRead read;
    ReadBlock(read, address, dali2, 0, 2, 1, true);
    LastBankRead result;
    if (read.AnsweredCount() == 1)
        result.lastBank = int(quint8(read.bytes.at(0)));
    result.reason = read.ReasonAt(0);
    result.rereads = read.rereads;
    result.cancelled = read.cancelled;
    return result;
}

// Read and NotRead each append exactly count entries, which keeps index and location equal for
// ReadBankJob; ReadEnded appends nothing and leaves cancelled or endedBy set. Without setRegisters
// the first try takes the bank, and unless alone the location too, as the block before left them,
// so the caller may leave it out only behind a confirmed block.
MemoryBankProcedures::BlockEnd MemoryBankProcedures::ReadBlock(MemoryBankRead& read, int address, bool dali2,
                                                               int bank, int start, int count, bool setRegisters,
                                                               bool alone)
{
    // the unit stops advancing DTR0 at 255
    const int expected = std::min(start + count, 255);
    std::optional<Reason> failure;
    // Keeps a reason only while all tries agree: Moved, Moved stays Moved, and a Garbled after
    // them makes it Disturbed for good.
    const auto failed = [&failure](Reason reason) {
        failure = !failure || *failure == reason ? reason : Reason::Disturbed;
    };
    const auto ended = [&read](Reason reason) {
        read.endedBy = reason;
        return BlockEnd::ReadEnded;
    };
    const int doneBefore = progressDone.load();
    for (int attempt = 0; attempt <= MaxRereads; ++attempt) {
        if (cancelled.load()) {
            read.cancelled = true;
            return BlockEnd::ReadEnded;
        }
        const bool setHere = setRegisters || attempt > 0;
        if (attempt > 0)
            ++read.rereads;
        // A further try starts counting at the block's beginning again, so reread locations are
        // not counted twice.
        progressDone.store(doneBefore);
        if (alone) {
            // a push forward of DTR0 before this read would not show behind it
            SetDtrs(dali2, setHere ? bank : -1, start);
            // Needed since DTR0 stops at 255: were it already moved to 255 before reading 254, the
            // byte would come from 255 and the query afterwards would still find the expected 255.
            const SendResult before = SendQueryContentDtr0(dali2, address);
            if (!before.Left())
                return ended(ReasonOf(before.status));
            if (before.status != SendResult::Answer || before.answer != start) {
                failed(ReasonOf(before.status));
                if (before.status == SendResult::NoAnswer)
                    break; // the unit is gone, which another try does not change
                continue;
            }
        }
        const bool setBoth = setHere && !alone;
        const MemoryBankRead block = ReadMemory(address, dali2, setBoth ? bank : -1, setBoth ? start : -1, count);
        if (block.cancelled) {
            read.cancelled = true;
            return BlockEnd::ReadEnded;
        }
        if (block.endedBy == Reason::NotSent || block.endedBy == Reason::SendFailed)
            return ended(*block.endedBy);
        // a garbled answer, as a rule another sender's frame on top of it
        if (block.endedBy) {
            failed(*block.endedBy);
            continue;
        }
        const SendResult position = SendQueryContentDtr0(dali2, address);
        if (!position.Left())
            return ended(ReasonOf(position.status));
        // Eight reads from 3 on must leave DTR0 at 11. Locations that gave no answer are passed on
        // as not answered, yet the block as a whole counts as read.
        if (position.status == SendResult::Answer && position.answer == expected) {
            for (int i = 0; i < block.bytes.size(); ++i)
                read.Append(quint8(block.bytes.at(i)), block.answered.testBit(i));
            return BlockEnd::Read;
        }
        failed(ReasonOf(position.status));
        // nothing answered at all: no unit (or no bank) there, which another try does not change
        if (position.status == SendResult::NoAnswer && block.AnsweredCount() == 0)
            break;
    }
    for (int i = 0; i < count; ++i)
        read.Append(0, false, failure.value_or(Reason::NoAnswer));
    progressDone.store(doneBefore + count);
    return BlockEnd::NotRead;
}

MemoryBankRead MemoryBankProcedures::ReadBankJob(int address, bool dali2, int bank)
{
    StartJob(FirstBlockSize);
    MemoryBankRead read;
    if (ReadBlock(read, address, dali2, bank, 0, FirstBlockSize, true) != BlockEnd::Read || !read.answered.testBit(0))
        return read;
    read.lastLocation = quint8(read.bytes.at(0));
    // The first block's three locations are already counted, so a bank ending at 0 or 1 still has
    // a total of 3.
    progressTotal.store(std::max(read.lastLocation + 1, FirstBlockSize));
    bool setRegisters = false;
    for (int start = FirstBlockSize; start <= read.lastLocation;) {
        const bool alone = start >= FirstAloneLocation;
        // With a last location of 20 the blocks are 3–10, 11–18 and 19–20; with 255 the last
        // shared one is 251–253, and then 254 and 255 follow singly.
        const int count = alone ? 1 : std::min({BlockSize, read.lastLocation + 1 - start, FirstAloneLocation - start});
        const BlockEnd end = ReadBlock(read, address, dali2, bank, start, count, setRegisters, alone);
        if (end == BlockEnd::ReadEnded)
            break;
        // behind a block that was not read DTR0 may stand anywhere
        setRegisters = end == BlockEnd::NotRead;
        start += count;
    }
    return read;
}

bool MemoryBankProcedures::WriteValuesJob(const QList<MemoryBankValue*>& values, int address, bool dali2, int bank)
{
    int total = 0;
    for (const MemoryBankValue* value : values)
        total += int(value->bytes.size());
    StartJob(total);

    bool ok = true;
    int i = 0;
    while (i < values.size()) {
        QList<MemoryBankValue*> block{values[i]};
        QByteArray data = values[i]->bytes;
        const int start = values[i]->location;
        int last = i;
        // Joins values that follow each other without a hole: length 2 at 10 and length 1 at 12 go
        // out together, one at 20 starts the next block. The list must be ascending and free of
        // overlaps, because i goes on behind the last joined value and does not return to one
        // passed over.
        for (int j = i + 1; j < values.size(); ++j) {
            if (values[j]->location == values[last]->location + values[last]->Length()) {
                block.append(values[j]);
                data.append(values[j]->bytes);
                last = j;
            }
        }
        if (cancelled.load())
            return false;
        QByteArray results;
        // written first, so that a failed block before never keeps this one from going out
        const bool written = WriteMemory(address, dali2, bank, start, data, &results);
        ok = written && ok;
        // A value shows the worst code of its bytes that were tried; one that was not reached keeps 0.
        int position = 0;
        for (MemoryBankValue* value : block) {
            if (position >= results.size())
                break;
            // Length() has to match the bytes sent for each value, or the codes shift to the wrong
            // one. For lengths 2, 2, 2 and codes 1, 1, 1, 3 the first value gets 1, the second 3
            // and the third is not touched.
            const int end = std::min(position + value->Length(), int(results.size()));
            quint8 code = NotWritten;
            for (; position < end; ++position)
                code = std::max(code, quint8(results.at(position)));
            value->writeResult = code;
        }
        i = last + 1;
    }
    return ok && !cancelled.load();
}
