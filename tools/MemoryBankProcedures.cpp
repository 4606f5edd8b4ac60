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

int MemoryBankProcedures::QueryContentDtr0(bool dali2, int address)
{
    const SendResult result = SendAddressed(dali2, address, Dali2QueryContentDtr0, DaliQueryContentDtr0, 0);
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
        if (result.status != SendResult::NoAnswer && result.status != SendResult::Answer)
            break;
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

int MemoryBankProcedures::ReadLastBankNumberJob(int address, bool dali2)
{
    StartJob(1);
    SetDtrs(dali2, 0, 2);
    const SendResult result = ReadMemoryLocation(address, dali2);
    ++progressDone;
    return result.status == SendResult::Answer ? int(result.answer) : -1;
}

MemoryBankRead MemoryBankProcedures::ReadBankJob(int address, bool dali2, int bank)
{
    StartJob(3);
    MemoryBankRead first = ReadMemory(address, dali2, bank, 0, 3);
    if (first.cancelled || first.bytes.size() != 3)
        return first;
    const int lastLocation = quint8(first.bytes.at(0));
    if (lastLocation < 3)
        return first;
    progressTotal.store(lastLocation + 1);
    const MemoryBankRead rest = ReadMemory(address, dali2, -1, -1, lastLocation - 2);
    const int size = first.bytes.size();
    first.bytes.append(rest.bytes);
    first.answered.resize(first.bytes.size());
    for (int i = 0; i < rest.bytes.size(); ++i)
        first.answered.setBit(size + i, rest.answered.testBit(i));
    first.cancelled = rest.cancelled;
    return first;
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
