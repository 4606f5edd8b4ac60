#pragma once

#include <QList>
#include <QString>

namespace Definitions {

// The meaning of one run of locations of a memory bank.
struct MemoryBankValueDefinition
{
    enum ValueType { Number = 0, String = 1, Code = 2, Version = 3, Reserved = 4 };
    enum MemoryType { NoMemory = 0, Rom = 1, Ram = 2, Nvm = 3, AnyMemory = 4 };

    int at = 0;
    int length = 1;
    int type = Number;
    QString description;
    QString defaultValue;
    int memory = Rom;

    // The shared record for locations that no layout covers: memory kind "any".
    static const MemoryBankValueDefinition* Undefined();
};

// The layout of one memory bank; number -1 is the layout of banks without one of their own.
struct MemoryBank
{
    enum Type { Dali = 0, Dali2 = 1 };

    int number = 0;
    int type = Dali;
    QString name;
    QList<MemoryBankValueDefinition*> values;

    // The first value definition that covers the location, or null.
    const MemoryBankValueDefinition* ValueAt(int location) const;
};

} // namespace Definitions
