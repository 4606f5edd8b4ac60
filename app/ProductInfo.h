#pragma once

#include <QString>

// What the program says about itself: names, version and build. The organisation names also name the
// settings store, so main sets them before anything reads a setting.
namespace ProductInfo {

inline QString OrganizationName() { return QStringLiteral("Zelvikon"); }
inline QString OrganizationDomain() { return QStringLiteral("zelvikon.example"); }
inline QString ApplicationName() { return QStringLiteral("Tarvex"); }
inline QString ProductLine() { return QStringLiteral("Zelvik Tarvex"); }

constexpr int VersionMajor = 1;
constexpr int VersionMinor = 4;
constexpr int VersionPatch = 0;
constexpr int VersionBuild = 0;
inline QString VersionShort() { return QStringLiteral("1.4.0"); }
inline QString BuildNumber() { return QStringLiteral("77"); }
inline QString BuildDate() { return QStringLiteral("2025-04-01 15:28"); }

} // namespace ProductInfo
