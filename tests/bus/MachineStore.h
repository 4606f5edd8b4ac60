#pragma once

#include "platform/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

// The machine-wide store is read-only to the programs; an installer writes it. Tests play the installer:
// they point XDG_CONFIG_DIRS at a folder of their own and write the server's install location there.
inline bool WriteInstallLocation(const QString& machineFolder, const QString& location)
{
    const QString path = machineFolder
                         + QStringLiteral("/Zelvikon/Registry/HKEY_LOCAL_MACHINE/SOFTWARE/Zelvikon/Quenor-Server.json");
    if (location.isNull())
        return !QFile::exists(path) || QFile::remove(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QJsonObject value{{QStringLiteral("type"), QStringLiteral("string")}, {QStringLiteral("value"), location}};
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("InstallLocation"), value}}).toJson());
    return true;
}

inline RegistryStore ServerKey()
{
    return RegistryStore(RegistryStore::CurrentUser, QStringLiteral("SOFTWARE\\Zelvikon\\Quenor-Server"));
}
