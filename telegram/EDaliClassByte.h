#pragma once

#include <QtGlobal>

// The class byte of an eDALI frame (bits 23..16 of its frame value).
struct EDaliClassByte
{
    quint8 value = 0;

    EDaliClassByte() = default;
    explicit EDaliClassByte(quint8 byte) : value(byte) {}

    static int ClassNumber(quint8 value) { return value & 0x0F; }
    // 0 to 3 from the high nibble; 4 for every reserved high nibble.
    static int ClassKind(quint8 value) { return (value & 0xF0) > 0x3F ? 4 : value >> 4; }

    int ClassNumber() const { return ClassNumber(value); }
    int ClassKind() const { return ClassKind(value); }
};
