/*
 * Converts between a DAPC frame, its level and a percentage, and lays out a bit pattern for
 * sending. DapcRawValue and ReadDapcRawValue are counterparts with the address in the high byte
 * and the level in the low one. DapcLevelFromPercent and DapcPercentOfLevel treat level 0 apart
 * from the curve.
 */
#include "tools/SendDapcFrame.h"

#include "telegram/ArcPower.h"

#include <algorithm>
#include <iterator>

namespace {
constexpr double LowestCurvePercent = 0.1;
}

quint16 DapcRawValue(int addressKind, int number, quint8 level)
{
    const quint8 address = AddressByte(AddressByte::Type(addressKind), quint8(number), true).value;
    return quint16(address << 8 | level);
}

DapcReading ReadDapcRawValue(quint16 value)
{
    DapcReading reading;
    reading.level = quint8(value);
    // With the selector bit cleared, 0x0BFE reads like 0x0AFE: address byte 0x0A, level 254.
    const quint8 address = quint8(value >> 8) & 0xFE;
    const AddressByte::Type kind = AddressByte::GetType(address, true);
    switch (kind) {
    case AddressByte::ShortAddress:
    case AddressByte::Group:
        reading.addressKnown = true;
        reading.addressKind = kind;
        reading.number = AddressByte::Number(address, true);
        break;
    case AddressByte::Broadcast:
    case AddressByte::BroadcastUnaddressed:
        reading.addressKnown = true;
        reading.addressKind = kind;
        reading.number = 0;
        break;
    default:
        break;
    }
    return reading;
}

quint8 DapcLevelFromPercent(double percent)
{
    if (!(percent > 0.0)) // 0 and below, and NaN
        return 0;
    // Clamped before the conversion: below the curve the logarithm leaves the byte and wraps around.
    if (percent < LowestCurvePercent)
        return 1;
    // The lower bound of 1 keeps a percentage above 0 from turning into level 0.
    return std::max<quint8>(1, ArcPowerLevelFromPercent(std::min(percent, 100.0)));
}

quint8 DapcShownLevel(quint8 level)
{
    return level == DapcMaskLevel ? 254 : level;
}

double DapcPercentOfLevel(quint8 shownLevel)
{
    return shownLevel == 0 ? 0.0 : PercentFromArcPowerLevel(shownLevel);
}

bool PackBitPattern(quint64 value, int bitCount, quint8 (&bytes)[5])
{
    std::fill(std::begin(bytes), std::end(bytes), quint8(0));
    if (bitCount < 4 || bitCount > 40)
        return false;
    for (int k = 0; k < bitCount; ++k) {
        // With bitCount 10, k = 0 puts bit 9 of value into 0x80 of byte 0, and k = 9 puts bit 0
        // into 0x40 of byte 1.
        if ((value >> (bitCount - 1 - k)) & 1)
            bytes[k / 8] |= quint8(0x80 >> (k % 8));
    }
    return true;
}
