#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Gives the process the settings, data and runtime folders of its own inside folder (the runtime folder
// private, as a session's is), so that a benchmark's server and emulator never meet the user's, and
// returns the path of the emulator socket there, also set as PEBRA_EMULATOR_SOCKET.
inline QString UseIsolatedFolders(const QTemporaryDir& folder)
{
    for (const char* name : {"config", "data", "run"})
        QDir().mkpath(folder.filePath(QString::fromLatin1(name)));
    QFile::setPermissions(folder.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.filePath(QStringLiteral("run"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(folder.filePath(QStringLiteral("machine"))));
    const QString socket = folder.filePath(QStringLiteral("pebra.sock"));
    qputenv("PEBRA_EMULATOR_SOCKET", QFile::encodeName(socket));
    return socket;
}
