#pragma once

#include <QtGlobal>

// The 24-byte firmware information that an interface reports and a firmware file header carries.
// Byte layout (little-endian): 0 major, 1 minor, 2 build, 3 reserved, 4-5 reserved word, 6 and 7 reserved,
// 8-9 build year, 10 month, 11 day, 12-13 revision, 14 flags, 15 reserved, 16-19 idHigh, 20-23 idLow.
struct FirmwareInfo {
    enum { Size = 24 };

    quint8 versionMajor = 0;
    quint8 versionMinor = 0;
    quint8 versionBuild = 0;
    quint8 reserved3 = 0;
    quint16 reservedWord = 0; // carried, not shown
    quint8 reserved6 = 0;
    quint8 reserved7 = 0;
    quint16 buildYear = 0;
    quint8 buildMonth = 0;
    quint8 buildDay = 0;
    quint16 revision = 0;
    quint8 flags = 0;
    quint8 reserved15 = 0;
    quint32 idHigh = 0; // first half of the interface's ID
    quint32 idLow = 0;  // second half

    // Any of the three version bytes is nonzero.
    bool IsValid() const { return versionMajor || versionMinor || versionBuild; }

    // From / to exactly Size bytes.
    static FirmwareInfo FromBytes(const quint8* bytes);
    void ToBytes(quint8* bytes) const;

    bool operator==(const FirmwareInfo& other) const;
    bool operator!=(const FirmwareInfo& other) const { return !(*this == other); }
};
