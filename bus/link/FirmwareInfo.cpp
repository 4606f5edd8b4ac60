/*
 * Converts the firmware information between the struct and its 24-byte form, field by field, so
 * the bytes depend neither on struct padding nor on the host's byte order. FromBytes and ToBytes
 * use the same offsets and have to change together; the comparison is built on ToBytes.
 */
#include "bus/link/FirmwareInfo.h"

#include <QtEndian>

FirmwareInfo FirmwareInfo::FromBytes(const quint8* b)
{
    FirmwareInfo info;
    info.versionMajor = b[0];
    info.versionMinor = b[1];
    info.versionBuild = b[2];
    info.reserved3 = b[3];
    // The pointer form reads byte by byte order, aligned or not: 0x34 0x12 gives 0x1234.
    info.reservedWord = qFromLittleEndian<quint16>(b + 4);
    info.reserved6 = b[6];
    info.reserved7 = b[7];
    info.buildYear = qFromLittleEndian<quint16>(b + 8);
    info.buildMonth = b[10];
    info.buildDay = b[11];
    info.revision = qFromLittleEndian<quint16>(b + 12);
    info.flags = b[14];
    info.reserved15 = b[15];
    info.idHigh = qFromLittleEndian<quint32>(b + 16);
    info.idLow = qFromLittleEndian<quint32>(b + 20);
    return info;
}

void FirmwareInfo::ToBytes(quint8* b) const
{
    b[0] = versionMajor;
    b[1] = versionMinor;
    b[2] = versionBuild;
    b[3] = reserved3;
    qToLittleEndian<quint16>(reservedWord, b + 4);
    b[6] = reserved6;
    b[7] = reserved7;
    qToLittleEndian<quint16>(buildYear, b + 8);
    b[10] = buildMonth;
    b[11] = buildDay;
    qToLittleEndian<quint16>(revision, b + 12);
    b[14] = flags;
    b[15] = reserved15;
    qToLittleEndian<quint32>(idHigh, b + 16);
    qToLittleEndian<quint32>(idLow, b + 20);
}

// Compares the written bytes, so the reserved fields count too, and a new field takes part once
// ToBytes writes it.
bool FirmwareInfo::operator==(const FirmwareInfo& other) const
{
    quint8 mine[Size];
    quint8 theirs[Size];
    ToBytes(mine);
    other.ToBytes(theirs);
    for (int i = 0; i < Size; ++i)
        if (mine[i] != theirs[i])
            return false;
    return true;
}
