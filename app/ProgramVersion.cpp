/*
 * Converts between four version numbers and their dotted text, and builds the program's own
 * version from the ProductInfo constants.
 */
#include "app/ProgramVersion.h"

#include "app/ProductInfo.h"

#include <QStringList>

ProgramVersion::ProgramVersion(unsigned major, unsigned minor, unsigned patch, unsigned build)
    : parts{major, minor, patch, build}
{
}

ProgramVersion ProgramVersion::FromText(const QString& text)
{
    ProgramVersion version;
    const QStringList pieces = text.split(QLatin1Char('.'));
    for (int k = 0; k < pieces.size() && k < 4; ++k) {
        bool ok = false;
        const unsigned value = pieces.at(k).toUInt(&ok, 10);
        version.parts[k] = ok ? value : 0;
    }
    return version;
}

ProgramVersion ProgramVersion::Current()
{
    return ProgramVersion(ProductInfo::VersionMajor, ProductInfo::VersionMinor, ProductInfo::VersionPatch,
                          ProductInfo::VersionBuild);
}

QString ProgramVersion::Text() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]);
}
