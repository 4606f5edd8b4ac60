/*
 * Looks up which value definition covers a memory bank location and supplies the shared record for
 * undefined ones.
 */
#include "telegram/MemoryBank.h"

namespace Definitions {

const MemoryBankValueDefinition* MemoryBankValueDefinition::Undefined()
{
    static const MemoryBankValueDefinition undefined = [] {
        MemoryBankValueDefinition value;
        value.memory = AnyMemory;
        return value;
    }();
    return &undefined;
}

const MemoryBankValueDefinition* MemoryBank::ValueAt(int location) const
{
    for (const MemoryBankValueDefinition* value : values) {
        // A value at 3 with length 2 covers 3 and 4; the 64-bit sum cannot overflow.
        if (value && value->at <= location && qint64(location) < qint64(value->at) + value->length)
            return value;
    }
    return nullptr;
}

} // namespace Definitions
