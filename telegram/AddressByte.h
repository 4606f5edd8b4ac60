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
