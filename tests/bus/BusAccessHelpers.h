#pragma once

#include "platform/RegistryStore.h"

#include <QLibrary>
#include <QString>

// Helpers of the tests that run against the bus-server access library stand-ins built in busaccess/.

inline const QString busAccessDir = QStringLiteral(TARVEX_BUSACCESS_DIR);

// Where the bus server's installer names the folder of the current library, and of the older one.
inline RegistryStore CurrentKey()
{
    return RegistryStore(RegistryStore::CurrentUser, QStringLiteral("Software\\Corvane\\DALIBusServer"));
}

inline RegistryStore OlderKey()
{
    return RegistryStore(RegistryStore::CurrentUser, QStringLiteral("Software\\CorvaneTools\\DALIBusServer"));
}

// The emulated server's own controls, in the library at the path (loaded already, or loaded for the call).
inline int Control(const QString& libraryPath, const QString& command)
{
    QLibrary library(libraryPath);
    auto control = reinterpret_cast<int (*)(const char*)>(library.resolve("DaliBusAccessControl"));
    return control ? control(command.toUtf8().constData()) : -100;
}
