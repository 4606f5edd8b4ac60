#pragma once

#include "telegram/AddressByte.h"

#include <QtGlobal>

// The DAPC and bit-pattern tabs' arithmetic: the DAPC frame of an address and a level, a typed DAPC raw
// value read back, the level of a percentage on the dimming curve and the packing of a bit pattern.

constexpr quint8 DapcMaskLevel = 255;

// The address byte in its DAPC form (selector bit clear) followed by the level.
quint16 DapcRawValue(int addressKind, int number, quint8 level);

// What a typed DAPC raw value sets: the level always; the address kind and number only for a short
// address, a group, broadcast and broadcast unaddressed (the high byte read with its selector bit clear).
struct DapcReading
{
    quint8 level = 0;
    bool addressKnown = false;
    AddressByte::Type addressKind = AddressByte::ShortAddress;
    int number = 0;
};
DapcReading ReadDapcRawValue(quint16 value);

// The level a percentage stands for: 0 for 0 %, level 1 for anything above 0 and below the curve's
// lowest step (0.1 %), 254 from 100 % on.
quint8 DapcLevelFromPercent(double percent);
// The level the slider and the percent box show: MASK shows as 254.
quint8 DapcShownLevel(quint8 level);
// The percentage the percent box shows for a shown level (0 for level 0).
double DapcPercentOfLevel(quint8 shownLevel);

// Packs the bitCount (4 to 40) low bits of value into five bytes, most significant bit first: the first
// bit sent is bit 7 of byte 0. Higher bits are dropped; false for a bit count outside 4 to 40.
bool PackBitPattern(quint64 value, int bitCount, quint8 (&bytes)[5]);
