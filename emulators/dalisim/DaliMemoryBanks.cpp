#include "emulators/dalisim/DaliMemoryBanks.h"

namespace DaliSim {

DaliMemoryBanks::DaliMemoryBanks(quint64 identification, quint8 version102, quint8 version103, quint8 gearUnits,
                                 quint8 deviceUnits)
{
    std::vector<quint8>& bank0 = banks[0];
    bank0.assign(0x1B, 0x00);
    bank0[0x00] = 0x1A; // last accessible location
    bank0[0x01] = 0xFF;
    bank0[0x02] = 0x01; // last accessible memory bank
    const quint8 gtin[6] = {0x04, 0x01, 0x23, 0x45, 0x67, 0x89};
    for (int i = 0; i < 6; ++i)
        bank0[0x03 + i] = gtin[i];
    bank0[0x09] = 1; // firmware 1.2
    bank0[0x0A] = 2;
    for (int i = 0; i < 8; ++i)
        bank0[0x0B + i] = quint8(identification >> (8 * (7 - i)));
    bank0[0x13] = 1; // hardware 1.0
    bank0[0x14] = 0;
    bank0[0x15] = 0x08; // 101 version 2.0
    bank0[0x16] = version102;
    bank0[0x17] = version103;
    bank0[0x18] = deviceUnits;
    bank0[0x19] = gearUnits;
    bank0[0x1A] = 0;

    std::vector<quint8>& bank1 = banks[1];
    // up to the year and week of manufacture, so every value of the bank's layout can be read
    bank1.assign(0x15, 0xFF);
    bank1[0x00] = 0x14;
    bank1[0x01] = 0x00; // indicator byte
    bank1[0x02] = 0x00; // lock byte: locked
}

std::optional<quint8> DaliMemoryBanks::Byte(int bank, int location) const
{
    if (bank < 0 || bank > 1 || location < 0 || location >= int(banks[bank].size()))
        return std::nullopt;
    return banks[bank][location];
}

std::optional<quint8> DaliMemoryBanks::Read(std::array<quint8, 3>& dtr) const
{
    if (dtr[1] > 1) // a bank that is not implemented ignores the command
        return std::nullopt;
    const std::optional<quint8> value = Byte(dtr[1], dtr[0]);
    // the location moves on also past the end, so a reader sees where a bank ends
    if (dtr[0] < 0xFF)
        ++dtr[0];
    return value;
}

std::optional<quint8> DaliMemoryBanks::Write(std::array<quint8, 3>& dtr, quint8 value, bool writeEnabled)
{
    if (!writeEnabled || dtr[1] > 1)
        return std::nullopt;
    const int location = dtr[0];
    std::optional<quint8> answer;
    std::vector<quint8>& b = banks[1];
    // bank 0 is read-only; in bank 1 the lock byte can always be written, the rest only while it holds 0x55
    if (dtr[1] == 1 && location >= 1 && location < int(b.size()) && (location == 2 || b[2] == 0x55)) {
        b[location] = value;
        answer = value;
    }
    if (dtr[0] < 0xFF)
        ++dtr[0];
    return answer;
}

void DaliMemoryBanks::SetBank(int bank, const std::vector<quint8>& bytes)
{
    // bank 1 must hold a lock byte (location 2), which every write of it looks at
    if (bank == 0 || (bank == 1 && bytes.size() > 2))
        banks[size_t(bank)] = bytes;
}

void DaliMemoryBanks::ResetBank(quint8 bank)
{
    if (bank != 0 && bank != 1)
        return;
    std::vector<quint8>& b = banks[1];
    for (size_t i = 3; i < b.size(); ++i)
        b[i] = 0xFF;
    b[2] = 0x00;
}

} // namespace DaliSim
