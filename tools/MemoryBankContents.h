#pragma once

#include "tools/MemoryBankValue.h"

#include <QBitArray>
#include <QByteArray>
#include <QList>

#include <memory>
#include <vector>

namespace Definitions {
struct MemoryBank;
}
struct MemoryBankRead;

// The bank that the memory bank window shows: its bytes by location, which of them the unit gave, and the
// rows that the chosen layout makes of them. GUI thread; a running write job holds pointers to the values,
// so nothing rebuilds them meanwhile.
struct MemoryBankContents
{
    static constexpr int BankSize = 256;

    const Definitions::MemoryBank* layout = nullptr;        // chosen in the definition list; may be null
    const Definitions::MemoryBank* defaultLayout = nullptr; // for every bank; may be null
    QByteArray data;   // BankSize bytes once a layout was chosen; bytes never read hold 0
    QBitArray known;   // per location of data: the unit answered it
    int lastLocation = -1; // location 0 as last read; -1 before this bank was read
    std::vector<std::unique_ptr<MemoryBankValue>> values; // ascending location

    // A new bank: nothing of it is known.
    void Forget();
    // Lays the data out by another layout.
    void SetLayouts(const Definitions::MemoryBank* chosen, const Definitions::MemoryBank* forEveryBank);
    // Takes what a read brought in place of everything before it: bytes the read did not give are 0 and
    // not known, and when location 0 did not come the bank shows no rows at all.
    void TakeRead(const MemoryBankRead& read);
    // One value per run of locations from 0 to lastLocation.
    void BuildValues();
    // The values that can be written: read from the unit or entered by the user.
    QList<MemoryBankValue*> Writable(const QList<MemoryBankValue*>& chosen) const;
    // The row's value, or null.
    MemoryBankValue* ValueAt(int row) const;
};
