/*
 * Builds address bytes of 16-bit frames and reads the number back out of a byte in either layout.
 */
#include "telegram/AddressByte.h"

AddressByte::AddressByte(Type kind, quint8 number, bool dapc)
{
    const quint8 selector = dapc ? 0 : 1;
    switch (kind) {
    case ShortAddress:
        // Short address 5 gives 10 for arc power and 11 for a command; larger numbers wrap at 64.
        value = quint8(((number & 63) << 1) | selector);
        break;
    case Group:
        value = quint8(0x80 | ((number & 15) << 1) | selector);
        break;
    case Broadcast:
        value = dapc ? 0xFE : 0xFF;
        break;
    case Special:
        // Ignores dapc. Number 16 gives 0xA1, and SpecialCommandNumber returns 16 for it.
        value = quint8((number << 1) | 0x81);
        break;
    case BroadcastUnaddressed:
        value = dapc ? 0xFC : 0xFD;
        break;
    default:
        value = 0;
        break;
    }
}

int AddressByte::Number(quint8 b, bool format16)
{
    // The kind is settled first, since the masks alone would yield a number for any byte.
    switch (GetType(b, format16)) {
    case ShortAddress:
        return (b >> 1) & 63;
    case Group:
        // 24-bit frames address 32 device groups
        return (b >> 1) & (format16 ? 15 : 31);
    default:
        return -1;
    }
}

int AddressByte::SpecialCommandNumber(quint8 b, bool format16)
{
    if (GetType(b, format16) != Special)
        return -1;
    return (b >> 1) & (format16 ? 63 : 15);
}
