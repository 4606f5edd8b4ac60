#pragma once

#include <QtGlobal>

// The address byte of a forward frame. format16 is set for 16-bit DALI, eDALI and DALI-FW frames and clear
// for 24-bit DALI-2 frames, whose address byte is laid out differently.
struct AddressByte
{
    enum Type {
        ShortAddress = 0,
        Group = 1,
        Broadcast = 2,
        Special = 3,
        BroadcastUnaddressed = 4,
        Invalid = 5 // reserved byte
    };

    quint8 value = 0;
    bool format16 = true;

    AddressByte() = default;
    AddressByte(quint8 byte, bool isFormat16) : value(byte), format16(isFormat16) {}
    // Builds the byte of a 16-bit frame; dapc clears the selector bit (direct arc power).
    AddressByte(Type kind, quint8 number, bool dapc);

    static Type GetType(quint8 value, bool format16);
    // The kind from its rules, as the table behind GetType holds it.
    static constexpr Type TypeOf(quint8 b, bool format16)
    {
        if (format16) {
            if ((b & 0xFE) == 0xFE)
                return Broadcast;
            if ((b & 0xFC) == 0xFC)
                return BroadcastUnaddressed;
            if ((b & 0xE0) == 0x80)
                return Group;
            if ((b & 0xE1) == 0xA1 || (b & 0xE1) == 0xC1)
                return Special;
        } else {
            if (b == 0xFF)
                return Broadcast;
            if (b == 0xFD)
                return BroadcastUnaddressed;
            if ((b & 0xC0) == 0x80)
                return Group;
            if ((b & 0xE0) == 0xC0)
                return Special;
        }
        return b < 0x80 ? ShortAddress : Invalid;
    }
    // Short address or group number; -1 for the other kinds.
    static int Number(quint8 value, bool format16);
    // Number of a special command; -1 for the other kinds.
    static int SpecialCommandNumber(quint8 value, bool format16);

    Type GetType() const { return GetType(value, format16); }
    int Number() const { return Number(value, format16); }
    int SpecialCommandNumber() const { return SpecialCommandNumber(value, format16); }

    bool operator==(const AddressByte& other) const
    {
        return value == other.value && format16 == other.format16;
    }
    bool operator!=(const AddressByte& other) const { return !(*this == other); }
};

namespace AddressByteTypes {
// The kind of every byte value, the 16-bit layout first.
struct Table {
    quint8 type[2][256];
    constexpr Table() : type()
    {
        for (int b = 0; b < 256; ++b) {
            type[0][b] = quint8(AddressByte::TypeOf(quint8(b), true));
            type[1][b] = quint8(AddressByte::TypeOf(quint8(b), false));
        }
    }
};
constexpr Table Types;
} // namespace AddressByteTypes

// Asked for every frame by the texts and the rules: looked up, not worked out.
inline AddressByte::Type AddressByte::GetType(quint8 value, bool format16)
{
    return Type(AddressByteTypes::Types.type[format16 ? 0 : 1][value]);
}
