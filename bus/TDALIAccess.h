#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>

class RelayWindow;

// The bus server of another vendor, reached through that vendor's access library: loads the library,
// resolves its functions by name, opens, probes and closes bus-server ports, sends frames, and owns the
// hidden relay window at which the library delivers bus data as window messages. The library and the
// relay window class are shared by every object of the process and counted.
//
// Threads: construction, destruction, Open, Close and TestPort on the GUI thread (which owns the relay
// window, so data messages are handled there); Send also from script and addressing threads, which read
// the handle as an atomic.
class TDALIAccess
{
    Q_DECLARE_TR_FUNCTIONS(TDALIAccess)

public:
    using Callback = void (*)(int wParam, int lParam, void* user);

    // The library's functions as they are called.
    using OpenPortFunction = int (*)(int* port, int* mode, void* window);
    using ClosePortFunction = void (*)(int handle);
    using SendBusDataFunction = int (*)(int handle, int code, int frame, int, int, int, int);
    using GetDLLVersionFunction = int (*)();

    // Which library was loaded.
    enum Variant { NoLibrary = 0, Variant25 = 1, CurrentVariant = 2 };

    // One place the library is looked for.
    struct Candidate
    {
        QString path;
        int variant = NoLibrary;
        // The registry value that names the folder, and its key below HKEY_CURRENT_USER.
        QString valueName;
        QString keyPath;
        // What the value holds when it was passed over for the program's folder (not an absolute folder).
        QString passedOver;
    };

    TDALIAccess();
    virtual ~TDALIAccess();

    TDALIAccess(const TDALIAccess&) = delete;
    TDALIAccess& operator=(const TDALIAccess&) = delete;

    void SetCallback(Callback callback, void* user);
    // The library's open result, 0 for a port number below 1, -1 without OpenPort, or OpenPort's own
    // result when that is below 1.
    int Open(int port);
    int Close();
    // Above 0 when the bus server has the port; the open port when port is below 1.
    int TestPort(int port);
    // SendBusData's result on the open port; -2 without SendBusData.
    int Send(int code, int frame);
    // Every data message of this object's message number, from the relay window.
    virtual void OnMessage(int wParam, int lParam);

    bool IsLoaded() const { return loaded; }
    int GetVariant() const { return variant; }
    int Port() const { return port; }
    quint32 MessageId() const { return messageId; }

    // Where the library is looked for, in order: the folder of each registry value (the program's own
    // folder when the value is missing, empty or not an absolute folder) with its file name.
    static QList<Candidate> LibraryCandidates(const QString& programFolder);
    // The file of the loaded library; empty when none is loaded.
    static QString LoadedLibraryPath();
    // Why the last attempt found no library, in words for the user: each file looked for and what was
    // wrong with it, and the registry values that name the folders. Empty while a library is loaded.
    static QString LoadFailure();
    // That text for the candidates, each with its problem ("no such file", a loader's message).
    static QString LoadFailureText(const QList<Candidate>& candidates, const QStringList& problems);
    static int LibraryHolders();
    static int RelayClassHolders();
    // The numbers of the two data messages.
    static quint32 DataMessage();
    static quint32 DataMessageLt();

    static const char* const RelayClassName;

private:
    static qintptr RelayProcedure(RelayWindow* window, quint32 message, quintptr wParam, qintptr lParam);
    void DestroyWindow();

    Callback callback = nullptr;
    void* callbackUser = nullptr;
    std::atomic<int> port{0};   // 0: closed
    std::atomic<int> handle{0}; // 0: no port opened since the last close
    RelayWindow* window = nullptr;
    int variant = NoLibrary;
    bool loaded = false;
    quint32 messageId = 0;
};
