#pragma once

#include <QString>

#include <array>

// A four-part version number as the settings store keeps it ("1.4.0.0").
class ProgramVersion
{
public:
    ProgramVersion() = default;
    ProgramVersion(unsigned major, unsigned minor, unsigned patch, unsigned build);

    // Up to four parts split at "."; a missing or unreadable part is 0.
    static ProgramVersion FromText(const QString& text);
    // The version of this program.
    static ProgramVersion Current();

    // "major.minor.patch.build" in decimal.
    QString Text() const;
    unsigned Part(int index) const { return parts[index]; }

    bool operator==(const ProgramVersion& other) const { return parts == other.parts; }
    bool operator!=(const ProgramVersion& other) const { return !(*this == other); }

private:
    std::array<unsigned, 4> parts{};
};
