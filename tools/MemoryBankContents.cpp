/*
 * Keeps a memory bank's bytes with a known flag per location and cuts them into rows by layout.
 * TakeRead and SetLayouts change only bytes, flags and layouts; BuildValues has to follow for the
 * rows to match. It and Forget destroy the old values, so pointers got from ValueAt or Writable
 * end there.
 */
#include "tools/MemoryBankContents.h"

#include "telegram/MemoryBank.h"
#include "tools/MemoryBankProcedures.h"

#include <algorithm>

using Definitions::MemoryBankValueDefinition;

void MemoryBankContents::Forget()
{
    values.clear();
    data.clear();
    known.clear();
    lastLocation = -1;
}

void MemoryBankContents::SetLayouts(const Definitions::MemoryBank* chosen,
                                    const Definitions::MemoryBank* forEveryBank)
{
    layout = chosen;
    defaultLayout = forEveryBank;
    if (data.size() < BankSize)
        data.append(QByteArray(BankSize - data.size(), '\0'));
    // Growing keeps the flags already set and adds cleared ones, so switching layouts loses no
    // byte that was read.
    known.resize(BankSize);
}

void MemoryBankContents::TakeRead(const MemoryBankRead& read)
{
    data = QByteArray(BankSize, '\0');
    known = QBitArray(BankSize);
    const int count = std::min(int(read.bytes.size()), BankSize);
    for (int i = 0; i < count; ++i) {
        if (i < read.answered.size() && read.answered.testBit(i)) {
            data[i] = read.bytes.at(i);
            known.setBit(i);
        }
    }
    // Without quint8, a last location of 255 could turn into -1, which means not read.
    lastLocation = known.testBit(0) ? int(quint8(data.at(0))) : -1;
}

void MemoryBankContents::BuildValues()
{
    values.clear();
    if (lastLocation < 0)
        return;
    int location = 0;
    while (location <= lastLocation && location < BankSize) {
        const MemoryBankValueDefinition* definition = layout ? layout->ValueAt(location) : nullptr;
        if (!definition && defaultLayout)
            definition = defaultLayout->ValueAt(location);
        if (!definition)
            definition = MemoryBankValueDefinition::Undefined();
        auto value = std::make_unique<MemoryBankValue>();
        value->definition = definition;
        value->location = location;
        // a length below 1 would never move on: such a value covers its location alone
        const int length = std::max(1, definition->length);
        // mid() stops at the end of the data: a value of length 4 at 254 gets two bytes, and as
        // its locations run out at 256 it stays not known.
        value->bytes = data.mid(location, length);
        const int end = std::min(location + length, int(known.size()));
        value->known = end - location == length;
        for (int i = location; i < end && value->known; ++i)
            value->known = known.testBit(i);
        values.push_back(std::move(value));
        location += length;
    }
}

QList<MemoryBankValue*> MemoryBankContents::Writable(const QList<MemoryBankValue*>& chosen) const
{
    QList<MemoryBankValue*> writable;
    for (MemoryBankValue* value : chosen)
        if (value && value->known)
            writable.append(value);
    return writable;
}

MemoryBankValue* MemoryBankContents::ValueAt(int row) const
{
    return row >= 0 && row < int(values.size()) ? values[size_t(row)].get() : nullptr;
}
