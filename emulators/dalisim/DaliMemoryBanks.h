#pragma once

#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

namespace DaliSim {

// Memory banks 0 (identification, read-only) and 1 (OEM data, writable behind its lock byte) of a unit,
// reached through DTR1 (bank) and DTR0 (location) as IEC 62386-102 and -103 describe.
class DaliMemoryBanks
{
public:
    // units: logical control gear units and control device units of the bus unit (bank 0 bytes 0x18, 0x19)
    DaliMemoryBanks(quint64 identification, quint8 version102, quint8 version103, quint8 gearUnits, quint8 deviceUnits);

    std::optional<quint8> Byte(int bank, int location) const;
    // READ MEMORY LOCATION: the byte at DTR1/DTR0, and DTR0 moves on.
    std::optional<quint8> Read(std::array<quint8, 3>& dtr) const;
    // WRITE MEMORY LOCATION: the written byte when it was taken, and DTR0 moves on.
    std::optional<quint8> Write(std::array<quint8, 3>& dtr, quint8 value, bool writeEnabled);
    // RESET MEMORY BANK with DTR0 (0: all banks).
    void ResetBank(quint8 bank);
    // Bank 0 or 1 with other contents, location 0 included: for tests that need a bank up to location 255.
    void SetBank(int bank, const std::vector<quint8>& bytes);

private:
    std::array<std::vector<quint8>, 2> banks;
};

} // namespace DaliSim
