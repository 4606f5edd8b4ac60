#include "platform/SingleInstanceGuard.h"

#include <QCryptographicHash>

#include <unistd.h>

QString SingleInstanceGuard::LoginScope()
{
    // The runtime folder is the login's own; read as it stands, since a guard must not create
    // folders or warn before the program has even decided to run.
    return QString::number(::getuid()) + QLatin1Char(':') + qEnvironmentVariable("XDG_RUNTIME_DIR");
}

QString SingleInstanceGuard::DeriveKey(const QString& key, const QString& suffix)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(key.toUtf8());
    hash.addData(LoginScope().toUtf8());
    hash.addData(suffix.toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

SingleInstanceGuard::SingleInstanceGuard(const QString& key)
    : key(key)
    , memLockKey(DeriveKey(key, QStringLiteral("_memLockKey")))
    , sharedmemKey(DeriveKey(key, QStringLiteral("_sharedmemKey")))
    , sharedMem(sharedmemKey)
    , memLock(memLockKey, 1, QSystemSemaphore::Open)
{
    // A segment left by a crashed instance has no process attached; attaching and detaching the
    // last handle removes it.
    memLock.acquire();
    {
        QSharedMemory leftover(sharedmemKey);
        leftover.attach();
    }
    memLock.release();
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    Release();
}

bool SingleInstanceGuard::IsAnotherRunning()
{
    if (sharedMem.isAttached())
        return false;
    memLock.acquire();
    const bool running = sharedMem.attach();
    if (running)
        sharedMem.detach();
    memLock.release();
    return running;
}

bool SingleInstanceGuard::TryToRun()
{
    if (IsAnotherRunning())
        return false;
    memLock.acquire();
    const bool created = sharedMem.isAttached() || sharedMem.create(8);
    memLock.release();
    if (!created) {
        Release();
        return false;
    }
    return true;
}

void SingleInstanceGuard::Release()
{
    memLock.acquire();
    if (sharedMem.isAttached())
        sharedMem.detach();
    memLock.release();
}
