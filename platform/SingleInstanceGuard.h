#pragma once

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

// Lets one process per user login run: the first one holds a small shared memory segment, later
// ones find it attached and step back. The keys include the user's login scope, so two users of one
// machine, or two isolated sessions of one user, each get their own instance.
class SingleInstanceGuard
{
public:
    explicit SingleInstanceGuard(const QString& key);
    ~SingleInstanceGuard();

    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // True when this process may run; it then holds the segment until the guard is destroyed.
    bool TryToRun();

    // The lower-case hexadecimal SHA-1 over the key, the login scope and the suffix.
    static QString DeriveKey(const QString& key, const QString& suffix);
    // What tells one login from another: the user id and the login's runtime folder.
    static QString LoginScope();

private:
    bool IsAnotherRunning();
    void Release();

    const QString key;
    const QString memLockKey;
    const QString sharedmemKey;
    QSharedMemory sharedMem;
    QSystemSemaphore memLock;
};
