/*
 * Finds the interface server and starts it when needed. DiscoverAndConnect first tries the address
 * published in the user's registry key; if that fails it may start the server program from one of
 * three places and poll the key until an address appears. The result is left in host and port
 * before Connect is called. The message calls in this class stand for a connection without a link:
 * they send nothing, receive nothing and report failure.
 */
#include "bus/QuenorConnectionBase.h"

#include "platform/RegistryStore.h"
#include "platform/SingleInstanceGuard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QThread>

namespace {

const QString hostValue = QStringLiteral("Host");
const QString portValue = QStringLiteral("Port");

RegistryStore UserKey()
{
    return RegistryStore(RegistryStore::CurrentUser, QString::fromLatin1(QuenorConnectionBase::RegistryKey));
}

} // namespace

QuenorConnectionBase::~QuenorConnectionBase() = default;

QList<QByteArray> QuenorConnectionBase::ReadAll()
{
    QList<QByteArray> messages;
    QByteArray message;
    // A timeout of 0 asks only for what has already arrived; the first false ends the list, so an
    // empty list means that nothing was waiting.
    while (Receive(message, 0))
        messages.append(message);
    return messages;
}

bool QuenorConnectionBase::Send(const QByteArray& message)
{
    Q_UNUSED(message)
    return false;
}

bool QuenorConnectionBase::Receive(QByteArray& message, int timeoutMs)
{
    Q_UNUSED(message)
    Q_UNUSED(timeoutMs)
    return false;
}

bool QuenorConnectionBase::WaitForMessage(int timeoutMs)
{
    Q_UNUSED(timeoutMs)
    return false;
}

quint64 QuenorConnectionBase::Changes() const
{
    return 0;
}

bool QuenorConnectionBase::WaitForChange(quint64 seen, int timeoutMs)
{
    // Changes answers a constant 0 here, so there is no count to compare with, and the call
    // becomes a plain timed wait for a message.
    Q_UNUSED(seen)
    return WaitForMessage(timeoutMs);
}

void QuenorConnectionBase::WakeWaiters() {}

bool QuenorConnectionBase::IsConnected() const
{
    return false;
}

bool QuenorConnectionBase::IsLoopbackHost(const QString& host)
{
    // The name is compared as text because QHostAddress parses only numeric addresses and looks up
    // no names. Any other host name gives a null address and is refused.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool QuenorConnectionBase::ReadServerAddress(QString& host, quint16& port)
{
    const RegistryStore key = UserKey();
    const std::optional<QString> storedHost = key.ReadString(hostValue);
    const std::optional<quint32> storedPort = key.ReadDword(portValue);
    // Both values must be there, and the host's length is measured in UTF-8 bytes, not characters.
    // On each false return host and port stay untouched, which lets DiscoverAndConnect keep its
    // defaults.
    if (!storedHost || !storedPort || storedHost->toUtf8().size() > MaxHostBytes)
        return false;
    if (!IsLoopbackHost(*storedHost)) {
        qWarning("The interface server's published host is not the loopback host; it is not used.");
        return false;
    }
    host = *storedHost;
    // Only the low 16 bits count: a stored 0x11F90 gives 0x1F90, port 8080.
    port = quint16(*storedPort & 0xFFFF);
    return true;
}

void QuenorConnectionBase::DeleteServerAddress()
{
    RegistryStore key = UserKey();
    key.DeleteValue(hostValue);
    key.DeleteValue(portValue);
}

QString QuenorConnectionBase::ServerProgramName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("QuenorServer.exe");
#else
    return QStringLiteral("QuenorServer");
#endif
}

QString QuenorConnectionBase::ServerPath(const QString& location)
{
    // The location may be the program itself or its directory, with or without a separator at the
    // end. On Linux "/opt/q", "/opt/q/" and "/opt/q/QuenorServer" all give "/opt/q/QuenorServer".
    // Without any separator lastSeparator is -1, and the whole text is compared with the program
    // name.
    if (location.endsWith(QLatin1String(".exe")) || location.endsWith(QLatin1String(".EXE")))
        return location;
    const int lastSeparator = std::max(location.lastIndexOf(QLatin1Char('\\')), location.lastIndexOf(QLatin1Char('/')));
    if (location.mid(lastSeparator + 1) == ServerProgramName())
        return location;
    if (location.endsWith(QLatin1Char('\\')) || location.endsWith(QLatin1Char('/')))
        return location + ServerProgramName();
#ifdef Q_OS_WIN
    return location + QLatin1Char('\\') + ServerProgramName();
#else
    return location + QLatin1Char('/') + ServerProgramName();
#endif
}

QString QuenorConnectionBase::GetServerPathFromInstallLocation()
{
    const RegistryStore key(RegistryStore::LocalMachine, QString::fromLatin1(RegistryKey));
    const std::optional<QString> location = key.ReadString(QStringLiteral("InstallLocation"));
    if (!location || location->isEmpty() || location->toUtf8().size() > MaxHostBytes)
        return QString();
    return ServerPath(*location);
}

QString QuenorConnectionBase::GetServerPathFromOwnDirectory()
{
    if (!QCoreApplication::instance())
        return QString();
    const QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty())
        return QString();
    const int lastSeparator = std::max(program.lastIndexOf(QLatin1Char('\\')), program.lastIndexOf(QLatin1Char('/')));
    // For a program directly in the root directory, such as "/app", the part before the separator
    // is empty, and ServerPath puts the separator back: "/QuenorServer".
    return ServerPath(lastSeparator < 0 ? QString() : program.left(lastSeparator));
}

bool QuenorConnectionBase::StartServerProcess(const QString& path)
{
    // Nothing of the analyzer's is inherited: the server's standard streams go nowhere.
    QProcess process;
    process.setProgram(path);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    // The detached server goes on running when the analyzer ends. Success means only that the
    // process was started, not that it listens yet, which is why StartServerAndWait polls for its
    // address.
    if (!process.startDetached(&pid))
        return false;
    serverProcessId = pid;
    return true;
}

bool QuenorConnectionBase::StartServerAndWait(const QString& path)
{
    if (!StartServerProcess(path))
        return false;
    // The values still there are those of a server that has gone; wait for the new server's.
    DeleteServerAddress();
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QString newHost;
        quint16 newPort = 0;
        if (ReadServerAddress(newHost, newPort)) {
            host = newHost;
            port = newPort;
            return true;
        }
        // The limit is checked after a look that found nothing, so the key is read at least once,
        // and once more after the last pause. The wait can therefore run past PollLimitMs by about
        // one interval.
        if (clock.elapsed() >= PollLimitMs)
            return false;
        WaitBeforeNextPoll();
    }
}

void QuenorConnectionBase::WaitBeforeNextPoll()
{
    QThread::msleep(PollIntervalMs);
}

bool QuenorConnectionBase::StartServerFromInstallLocation()
{
    const QString path = GetServerPathFromInstallLocation();
    return !path.isEmpty() && StartServerAndWait(path);
}

bool QuenorConnectionBase::StartServerFromOwnDirectory()
{
    const QString path = GetServerPathFromOwnDirectory();
    // The file is checked first, so a directory without the server costs no start attempt and no
    // polling.
    return !path.isEmpty() && QFileInfo(path).isFile() && StartServerAndWait(path);
}

bool QuenorConnectionBase::StartServerFromBuildTree()
{
#ifdef TARVEX_BUILD_SERVER_PATH
    const QString path = QStringLiteral(TARVEX_BUILD_SERVER_PATH);
    return QFileInfo(path).isFile() && StartServerAndWait(path);
#else
    return false;
#endif
}

bool QuenorConnectionBase::DiscoverAndConnect()
{
    // Stands in for the named start mutex: taken when free, never waited for.
    SingleInstanceGuard startGuard(QString::fromLatin1(StartMutexName));
    startGuard.TryToRun();

    // The defaults are set first, so that a registry key without a usable address still leaves
    // something to connect to.
    host = QString::fromLatin1(DefaultHost);
    port = DefaultPort;
    QString publishedHost;
    quint16 publishedPort = 0;
    if (ReadServerAddress(publishedHost, publishedPort)) {
        host = publishedHost;
        port = publishedPort;
        if (Connect())
            return true;
    }
    // Each place is tried only when the one before returned false, because nothing could be
    // started there or because no address appeared in time. One success skips the rest.
    if (startServer && !StartServerFromInstallLocation() && !StartServerFromOwnDirectory())
        StartServerFromBuildTree();
    // Uses the new server's address if one was started, else the published address once more, else
    // the default. With startServer off this is simply the last attempt.
    return Connect();
}
