#pragma once

#include <QDateTime>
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

// When this program was built: the stamp its build writes (app/BuildStamp.h), which the program's entry
// hands over. Invalid where nothing did, as in tests of single components.
QDateTime BuildTime();
void SetBuildTime(const QDateTime& time);
// A build time as the About box shows it: "yyyy-MM-dd HH:mm" in UTC, wherever the program runs.
QString BuildTimeText(const QDateTime& time);

} // namespace ProductInfo
