/*
 * Stores typed values as JSON, one file per key path, and turns a root and key path into a file
 * name. Nothing is cached: a read finds and parses the file again, so another process's change
 * shows at the next read. Writes and deletes refuse any root but CurrentUser; otherwise they load
 * the whole object under a lock, change it in memory and replace the file.
 */
#include "platform/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString stringType = QStringLiteral("string");
const QString dwordType = QStringLiteral("dword");

QString RootName(RegistryStore::Root root)
{
    return root == RegistryStore::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER")
                                              : QStringLiteral("HKEY_LOCAL_MACHINE");
}

// A file that is missing, unreadable, too large or not a JSON object gives an empty object, so
// callers see a key without values and need no error path.
QJsonObject ReadKeyFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A key file is a few hundred bytes; anything far larger is not ours.
    if (file.size() > 1 << 20)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() ? document.object() : QJsonObject();
}

bool WriteKeyFile(const QString& path, const QJsonObject& values)
{
    // A key without values is kept as no file at all; a file that is already gone counts as
    // success.
    if (values.isEmpty())
        return !QFile::exists(path) || QFile::remove(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and renames it over the target in commit. Readers take
    // no lock, so this is what keeps them from seeing a half-written file; after a write error
    // commit returns false and the old content stays.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(values).toJson());
    return file.commit();
}

} // namespace

RegistryStore::RegistryStore(Root root, const QString& keyPath)
    : root(root)
    , keyPath(keyPath)
{
}

QString RegistryStore::RootFolder(Root root)
{
    if (root == CurrentUser) {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
               + QStringLiteral("/Zelvikon/Registry/") + RootName(root);
    }
    // The machine-wide folders are the system configuration folders, without the user's own.
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    const QString userFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    folders.removeAll(userFolder);
    const QString first = folders.isEmpty() ? QStringLiteral("/etc/xdg") : folders.first();
    return first + QStringLiteral("/Zelvikon/Registry/") + RootName(root);
}

QString RegistryStore::RelativePath() const
{
    // Key paths use backslashes; each part becomes a folder, and parts that could leave the root
    // ("..", empty) are dropped.
    QStringList parts;
    // Dropped parts are skipped, not resolved: "A\..\B" becomes "A/B.json", not "B.json".
    for (const QString& part : QString(keyPath).replace(QLatin1Char('/'), QLatin1Char('\\')).split(QLatin1Char('\\'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            continue;
        parts << part;
    }
    return parts.join(QLatin1Char('/')) + QStringLiteral(".json");
}

QString RegistryStore::FilePath() const
{
    if (root == CurrentUser)
        return RootFolder(root) + QLatin1Char('/') + RelativePath();
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders.removeAll(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    // The folders come in order of precedence and the first one holding the file wins as a whole;
    // values of one key are not merged across folders.
    for (const QString& folder : folders) {
        const QString path = folder + QStringLiteral("/Zelvikon/Registry/") + RootName(root) + QLatin1Char('/') + RelativePath();
        if (QFile::exists(path))
            return path;
    }
    return RootFolder(root) + QLatin1Char('/') + RelativePath();
}

std::optional<QString> RegistryStore::ReadString(const QString& name) const
{
    const QJsonObject value = ReadKeyFile(FilePath()).value(name).toObject();
    // A missing name ends up here as an empty object, whose type reads as an empty string, so it
    // needs no check of its own.
    if (value.value(QStringLiteral("type")).toString() != stringType || !value.value(QStringLiteral("value")).isString())
        return std::nullopt;
    return value.value(QStringLiteral("value")).toString();
}

std::optional<quint32> RegistryStore::ReadDword(const QString& name) const
{
    const QJsonObject value = ReadKeyFile(FilePath()).value(name).toObject();
    const QJsonValue number = value.value(QStringLiteral("value"));
    if (value.value(QStringLiteral("type")).toString() != dwordType || !number.isDouble())
        return std::nullopt;
    const double d = number.toDouble();
    // The range is tested first because casting a double outside it to quint32 is undefined. The
    // round trip then rejects fractions: 1.5 casts to 1, which differs from 1.5.
    if (d < 0 || d > 4294967295.0 || d != static_cast<double>(static_cast<quint32>(d)))
        return std::nullopt;
    return static_cast<quint32>(d);
}

namespace {

// Changes one key file under a lock, so that two processes changing values of one key do not lose
// each other's changes.
template <typename Change>
bool ChangeKeyFile(const QString& path, Change change)
{
    // The lock file lies beside the key file, so the folder must exist before the lock can be
    // taken.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QLockFile lock(path + QStringLiteral(".lock"));
    // Waits up to two seconds for another holder, then fails with nothing changed.
    if (!lock.tryLock(2000))
        return false;
    // Read only once the lock is held; an object read earlier could lack a change that another
    // process has just saved.
    QJsonObject values = ReadKeyFile(path);
    change(values);
    return WriteKeyFile(path, values);
}

} // namespace

bool RegistryStore::WriteString(const QString& name, const QString& value)
{
    if (root != CurrentUser)
        return false;
    return ChangeKeyFile(FilePath(), [&](QJsonObject& values) {
        values.insert(name, QJsonObject{{QStringLiteral("type"), stringType}, {QStringLiteral("value"), value}});
    });
}

bool RegistryStore::WriteDword(const QString& name, quint32 value)
{
    if (root != CurrentUser)
        return false;
    return ChangeKeyFile(FilePath(), [&](QJsonObject& values) {
        // A double holds each 32-bit value exactly, while an int could not hold those above
        // 2147483647.
        values.insert(name, QJsonObject{{QStringLiteral("type"), dwordType}, {QStringLiteral("value"), static_cast<double>(value)}});
    });
}

bool RegistryStore::DeleteValue(const QString& name)
{
    if (root != CurrentUser)
        return false;
    // Answers early so that deleting from an absent key creates no folder or lock file.
    if (!QFile::exists(FilePath()))
        return true;
    return ChangeKeyFile(FilePath(), [&](QJsonObject& values) { values.remove(name); });
}

bool RegistryStore::DeleteAllValues()
{
    if (root != CurrentUser)
        return false;
    if (!QFile::exists(FilePath()))
        return true;
    // The emptied object makes WriteKeyFile remove the file.
    return ChangeKeyFile(FilePath(), [](QJsonObject& values) { values = QJsonObject(); });
}
