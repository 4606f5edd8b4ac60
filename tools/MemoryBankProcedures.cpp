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

} // namespace

MemoryBankProcedures::MemoryBankProcedures(IDaliCommunication* communication) : communication(communication) {}

void MemoryBankProcedures::StartJob(int total)
{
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
            read.status = result.status;
            break;
        }
        const bool answered = result.status == SendResult::Answer;
        read.bytes.append(char(answered ? result.answer : 0));
        read.answered.resize(read.bytes.size());
        read.answered.setBit(read.bytes.size() - 1, answered);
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
            results->append(char(WriteError));
            return false;
        }
    }
    // the unit stops advancing DTR0 at 255
    const int expected = std::min(start + int(data.size()), 255);
    return QueryContentDtr0(dali2, address) == expected && confirmed;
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

int MemoryBankProcedures::ReadLastBankNumberJob(int address, bool dali2)
{
    StartJob(1);
    // Location 2 of bank 0, checked as a block of a bank read is: another sender's DTR0 between the
    // registers and the read would give some other location's byte, or none, as the bank count.
    MemoryBankRead read;
    ReadBlock(read, address, dali2, 0, 2, 1, true);
    return read.AnsweredCount() == 1 ? int(quint8(read.bytes.at(0))) : -1;
}

MemoryBankProcedures::BlockEnd MemoryBankProcedures::ReadBlock(MemoryBankRead& read, int address, bool dali2,
                                                               int bank, int start, int count, bool setRegisters)
{
    // the unit stops advancing DTR0 at 255, so a disturbance that pushes DTR0 on in a block that reaches
    // location 255 can not be seen
    const int expected = std::min(start + count, 255);
    int failure = SendResult::Answer;
    const int doneBefore = progressDone.load();
    for (int attempt = 0; attempt <= MaxRereads; ++attempt) {
        const bool setHere = setRegisters || attempt > 0;
        if (attempt > 0)
            ++read.rereads;
        progressDone.store(doneBefore);
        const MemoryBankRead block = ReadMemory(address, dali2, setHere ? bank : -1, setHere ? start : -1, count);
        if (block.cancelled) {
            read.cancelled = true;
            return BlockEnd::ReadEnded;
        }
        if (block.status == SendResult::NotSent || block.status == SendResult::SendFailed) {
            read.status = block.status;
            return BlockEnd::ReadEnded;
        }
        // a garbled answer, as a rule another sender's frame on top of it
        if (block.status == SendResult::Trash) {
            failure = SendResult::Trash;
            continue;
        }
        const SendResult position = SendQueryContentDtr0(dali2, address);
        if (!position.Left()) {
            read.status = position.status;
            return BlockEnd::ReadEnded;
        }
        if (position.status == SendResult::Answer && position.answer == expected) {
            const int from = read.bytes.size();
            read.bytes.append(block.bytes);
            read.answered.resize(read.bytes.size());
            for (int i = 0; i < block.bytes.size(); ++i)
                read.answered.setBit(from + i, block.answered.testBit(i));
            if (block.AnsweredCount() < count)
                read.status = SendResult::NoAnswer;
            return BlockEnd::Read;
        }
        failure = position.status;
        // nothing answered at all: no unit (or no bank) there, which another try does not change
        if (position.status == SendResult::NoAnswer && block.AnsweredCount() == 0)
            break;
    }
    read.bytes.append(QByteArray(count, '\0'));
    read.answered.resize(read.bytes.size());
    read.status = failure;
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
    progressTotal.store(std::max(read.lastLocation + 1, FirstBlockSize));
    bool setRegisters = false;
    for (int start = FirstBlockSize; start <= read.lastLocation; start += BlockSize) {
        const int count = std::min(BlockSize, read.lastLocation + 1 - start);
        const BlockEnd end = ReadBlock(read, address, dali2, bank, start, count, setRegisters);
        if (end == BlockEnd::ReadEnded)
            break;
        // behind a block that was not read DTR0 may stand anywhere
        setRegisters = end == BlockEnd::NotRead;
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
