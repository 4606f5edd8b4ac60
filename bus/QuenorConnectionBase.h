#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The transport of the link to the interface server: the server's address, sending and receiving inner
// frames, connecting, and the discovery and start of the server. The server publishes its address in the
// per-user store (platform/RegistryStore) while it runs; an installer may record where the server
// program lies ("InstallLocation" of the machine-wide store).
//
// Discovery (DiscoverAndConnect), under the start guard that keeps analyzers from starting the server at
// the same time (it does not wait for another holder): connect to the published address; else start the
// server from the install location, else from the analyzer's own folder, else from the build tree, wait
// up to 5 s for its address, and connect. It blocks the calling thread (the GUI thread).
class QuenorConnectionBase
{
public:
    enum { DefaultPort = 42000, PollIntervalMs = 200, PollLimitMs = 5000, MaxHostBytes = 1023 };
    static constexpr const char* RegistryKey = "SOFTWARE\\Zelvikon\\Quenor-Server";
    static constexpr const char* StartMutexName = "QuenorCommunicationClientStartServerMutex";
    static constexpr const char* DefaultHost = "localhost";

    virtual ~QuenorConnectionBase();

    // Every message waiting, oldest first.
    virtual QList<QByteArray> ReadAll();
    virtual bool Send(const QByteArray& message);
    // The oldest received message, waiting up to the time for one; false when none came.
    virtual bool Receive(QByteArray& message, int timeoutMs);
    // Waits up to the time until a message is waiting or the link is down; true when one is waiting.
    virtual bool WaitForMessage(int timeoutMs);
    // A count that moves with every message that arrives, every change of the link's state and every
    // WakeWaiters: a reader notes it before it looks at its reports and waits for it to move, so that
    // nothing that arrives between the look and the wait is slept through.
    virtual quint64 Changes() const;
    // Waits up to the time until Changes() is no longer seen; true when it moved. The base waits as
    // WaitForMessage does.
    virtual bool WaitForChange(quint64 seen, int timeoutMs);
    // Ends every WaitForChange at once.
    virtual void WakeWaiters();
    virtual bool IsConnected() const;
    virtual bool Connect() = 0;

    bool DiscoverAndConnect();
    virtual bool StartServerFromInstallLocation();
    virtual bool StartServerFromOwnDirectory();
    // The server built beside this build of the analyzer, for a program run from its build tree.
    virtual bool StartServerFromBuildTree();
    // Starts the program, removes the published address and waits up to 5 s for the new one.
    virtual bool StartServerAndWait(const QString& path);
    // Starts the program with no arguments, the analyzer's environment and working folder; its id is kept
    // in serverProcessId.
    virtual bool StartServerProcess(const QString& path);
    // Removes "Host" and "Port" from the per-user store.
    virtual void DeleteServerAddress();
    // The pause between two looks for the new server's address.
    virtual void WaitBeforeNextPoll();

    // The published address; false unless both values are there with their types and the host is the
    // loopback host. A port above 65535 keeps its low 16 bits.
    static bool ReadServerAddress(QString& host, quint16& port);
    // "localhost" or a loopback address: the address is outside input and the server only ever listens
    // on the loopback interface, so nothing else is connected to.
    static bool IsLoopbackHost(const QString& host);
    static QString GetServerPathFromInstallLocation();
    static QString GetServerPathFromOwnDirectory();
    // The location itself when it names a program (ends with ".exe" or ".EXE", or its last part is the
    // server's program name), else the location with the server's program name appended.
    static QString ServerPath(const QString& location);
    // "QuenorServer.exe" on Windows, "QuenorServer" elsewhere.
    static QString ServerProgramName();

    QString host = QString::fromLatin1(DefaultHost);
    quint16 port = DefaultPort;
    bool startServer = true;
    qint64 serverProcessId = 0; // the last server this connection started, 0 for none
};
