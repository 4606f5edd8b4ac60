#pragma once

#include <QString>

#include <optional>

// Stand-in for the Windows registry: typed values under a key path such as
// "SOFTWARE\Zelvikon\Quenor-Server". Each key is one small JSON file:
//   current user:  $XDG_CONFIG_HOME/Zelvikon/Registry/HKEY_CURRENT_USER/<key path>.json
//   local machine: <each of $XDG_CONFIG_DIRS>/Zelvikon/Registry/HKEY_LOCAL_MACHINE/<key path>.json
// Strings and 32-bit numbers are kept apart: reading a value as the other type gives nothing, as a
// registry read with a required type would. The machine-wide store is read-only.
class RegistryStore
{
public:
    enum Root { CurrentUser, LocalMachine };

    RegistryStore(Root root, const QString& keyPath);

    std::optional<QString> ReadString(const QString& name) const;
    std::optional<quint32> ReadDword(const QString& name) const;

    bool WriteString(const QString& name, const QString& value);
    bool WriteDword(const QString& name, quint32 value);
    bool DeleteValue(const QString& name);
    // Removes every value of the key (the key's file goes with them).
    bool DeleteAllValues();

    // The file that holds the key; for the machine-wide store the first one found, else the first
    // place looked at.
    QString FilePath() const;

    // The folder below which the files of a root lie.
    static QString RootFolder(Root root);

private:
    QString RelativePath() const;

    Root root;
    QString keyPath;
};
