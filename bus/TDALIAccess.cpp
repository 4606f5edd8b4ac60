/*
 * Loads the bus-server access library, opens ports through it and passes the data messages that
 * reach a relay window on to a callback. The library, its function pointers and the counts sit in
 * one process-wide record, while port, handle and window belong to each object. The constructor
 * loads the library if none is loaded, Open creates the window and hands it to the library,
 * RelayProcedure finds the object behind the window, and OnMessage calls the callback. The
 * destructor of the last object unloads the library.
 */
#include "bus/TDALIAccess.h"

#include "platform/RegistryStore.h"
#include "platform/RelayWindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <memory>

const char* const TDALIAccess::RelayClassName = "DALIAccessRelayClass";

namespace {

// The library and its functions, shared by every TDALIAccess of the process. Changed on the GUI thread
// only (construction and destruction); Send reads the function pointers while a port is open.
struct SharedLibrary
{
    std::unique_ptr<QLibrary> library;
    QString path;
    QString loadFailure; // why the last attempt loaded nothing
    // Counts objects, not loads, so each destructor can take one off whether or not its object
    // found a library.
    int holders = 0;
    int variant = TDALIAccess::NoLibrary;
    TDALIAccess::GetDLLVersionFunction getDllVersion = nullptr;
    TDALIAccess::OpenPortFunction openPort = nullptr;
    TDALIAccess::ClosePortFunction closePort = nullptr;
    TDALIAccess::SendBusDataFunction sendBusData = nullptr;
    // Goes up when a load finds or registers the window class, not with each object.
    int relayClassHolders = 0;
};

SharedLibrary& Shared()
{
    static SharedLibrary shared;
    return shared;
}

struct LibraryLocation
{
    const char* keyPath;
    const char* valueName;
    const char* fileName;
    int variant;
};

// The order is the priority: LoadLibrary stops at the first entry that loads, so the second is
// tried only when the first is missing or fails to load.
const LibraryLocation Locations[] = {
    {"Software\\Corvane\\DALIBusServer", "DALIBusAccessDLLPath", "libDaliBusAccess.so", TDALIAccess::CurrentVariant},
    {"Software\\CorvaneTools\\DALIBusServer", "DALIBusAccessDLLPath25", "libDaliBusAccess25.so",
     TDALIAccess::Variant25},
};

// The folder a registry value names. The value is the user's to change, so only an absolute folder is
// taken: a relative one would be resolved against whatever the working folder happens to be. passedOver
// gets such a value.
QString FolderOf(const LibraryLocation& location, const QString& programFolder, QString* passedOver)
{
    const std::optional<QString> value =
        RegistryStore(RegistryStore::CurrentUser, QString::fromLatin1(location.keyPath))
            .ReadString(QString::fromLatin1(location.valueName));
    // A missing value falls back silently; a value that is present but unusable is also logged and
    // handed back through passedOver for the failure text.
    if (!value)
        return programFolder;
    if (value->isEmpty() || !QDir::isAbsolutePath(*value)) {
        qWarning().noquote() << QStringLiteral("Bus-server access library: %1 is not an absolute folder (%2); "
                                               "looking in the program folder")
                                    .arg(QString::fromLatin1(location.valueName), *value);
        *passedOver = *value;
        return programFolder;
    }
    return QDir::cleanPath(*value);
}

// Gives null for a name the library does not export, which is why Open, Close, TestPort and Send
// check their pointer before calling it.
template <class Function> Function Resolve(QLibrary& library, const char* name)
{
    return reinterpret_cast<Function>(library.resolve(name));
}

void LoadLibrary(SharedLibrary& shared)
{
    const QList<TDALIAccess::Candidate> candidates =
        TDALIAccess::LibraryCandidates(QCoreApplication::applicationDirPath());
    // Gets one entry for each candidate that fails, in candidate order. When all of them fail, the
    // two lists match index by index, as LoadFailureText expects.
    QStringList problems;
    for (const TDALIAccess::Candidate& candidate : candidates) {
        // An existing file only: QLibrary would otherwise try other names and the library search path.
        if (!QFileInfo(candidate.path).isFile()) {
            problems << TDALIAccess::tr("no such file");
            continue;
        }
        auto library = std::make_unique<QLibrary>(candidate.path);
        if (!library->load()) {
            qWarning().noquote() << "Bus-server access library" << candidate.path
                                 << "could not be loaded:" << library->errorString();
            problems << TDALIAccess::tr("found, but it could not be loaded: %1").arg(library->errorString());
            continue;
        }
        qInfo().noquote() << "Bus-server access library loaded from" << candidate.path;
        // Handed over only after a successful load, so a non-null shared.library stands for a
        // loaded one.
        shared.library = std::move(library);
        shared.path = candidate.path;
        shared.variant = candidate.variant;
        break;
    }
    if (!shared.library) {
        QStringList paths;
        for (const TDALIAccess::Candidate& candidate : candidates)
            paths << candidate.path;
        qInfo().noquote() << "No bus-server access library found at" << paths.join(QStringLiteral(", "));
        shared.loadFailure = TDALIAccess::LoadFailureText(candidates, problems);
        return;
    }
    shared.loadFailure.clear();
    shared.getDllVersion = Resolve<TDALIAccess::GetDLLVersionFunction>(*shared.library, "GetDLLVersion");
    shared.openPort = Resolve<TDALIAccess::OpenPortFunction>(*shared.library, "OpenPort");
    shared.closePort = Resolve<TDALIAccess::ClosePortFunction>(*shared.library, "ClosePort");
    shared.sendBusData = Resolve<TDALIAccess::SendBusDataFunction>(*shared.library, "SendBusData");
}

} // namespace

TDALIAccess::TDALIAccess()
{
    SharedLibrary& shared = Shared();
    ++shared.holders; // also a request that finds no library
    // While nothing is loaded, each new object tries again, so a corrected registry value can take
    // effect without restarting the program.
    if (!shared.library) {
        LoadLibrary(shared);
        if (shared.library) {
            if (RelayWindow::IsClassRegistered(QString::fromLatin1(RelayClassName)))
                ++shared.relayClassHolders;
            else if (RelayWindow::RegisterClass(QString::fromLatin1(RelayClassName), &TDALIAccess::RelayProcedure))
                shared.relayClassHolders = 1;
        }
    }
    variant = shared.library ? shared.variant : NoLibrary;
    loaded = variant != NoLibrary;
    // Must fit the loaded variant, because RelayProcedure passes on only messages with this
    // number.
    messageId = variant == CurrentVariant ? DataMessageLt() : DataMessage();
}

TDALIAccess::~TDALIAccess()
{
    // Comes first, while closePort still points into the loaded library.
    Close();
    SharedLibrary& shared = Shared();
    if (--shared.holders > 0)
        return;
    shared.holders = 0;
    if (!shared.library)
        return;
    shared.getDllVersion = nullptr;
    shared.openPort = nullptr;
    shared.closePort = nullptr;
    shared.sendBusData = nullptr;
    // Destroying a QLibrary does not unload it, so the explicit call is needed. The pointers into
    // the library are cleared before it goes.
    shared.library->unload();
    shared.library.reset();
    shared.path.clear();
    shared.variant = NoLibrary;
    if (--shared.relayClassHolders < 1) {
        shared.relayClassHolders = 0;
        RelayWindow::UnregisterClass(QString::fromLatin1(RelayClassName));
    }
}

void TDALIAccess::SetCallback(Callback function, void* user)
{
    callback = function;
    callbackUser = user;
}

int TDALIAccess::Open(int number)
{
    const SharedLibrary& shared = Shared();
    // A second Open replaces the first. A number below 1 also closes the old port before 0 is
    // returned.
    if (port > 0)
        Close();
    if (number < 1)
        return 0;
    // Set before the library is called, because OnMessage drops data while port is 0 and the
    // library may deliver as soon as it has the window.
    port = number;
    window = RelayWindow::Create(QString::fromLatin1(RelayClassName), this);
    if (!shared.openPort)
        return -1;
    // The library takes both values by address; the local copy keeps it from writing to port.
    int requested = number;
    int mode = 1; // open and deliver data to the window
    const int result = shared.openPort(&requested, &mode, window);
    if (result < 1)
        return result; // port and window stay until the next Close or Open
    handle = result;
    // Success returns the mode as it stands after the call, not the handle, which is kept for Send
    // and Close.
    return mode;
}

int TDALIAccess::Close()
{
    if (port < 1)
        return 0;
    const SharedLibrary& shared = Shared();
    // Only a handle of this object's last successful open: a handle that was closed before may belong to
    // another client by now.
    const int open = handle.exchange(0);
    if (open > 0 && shared.closePort)
        shared.closePort(open);
    port = 0;
    // Follows closePort, so the window outlives the open handle that delivers to it.
    DestroyWindow();
    return 0;
}

// Asks with mode 0 and no window, and stores nothing in the object. A number below 1 means the
// current port, which is itself 0 when none is set.
int TDALIAccess::TestPort(int number)
{
    const SharedLibrary& shared = Shared();
    int probed = number > 0 ? number : port.load();
    if (!shared.openPort)
        return 0;
    int mode = 0; // probe only
    return shared.openPort(&probed, &mode, nullptr);
}

int TDALIAccess::Send(int code, int frame)
{
    const SharedLibrary& shared = Shared();
    if (!shared.sendBusData)
        return -2;
    return shared.sendBusData(handle, code, frame, 0, 0, 0, 0);
}

void TDALIAccess::OnMessage(int wParam, int lParam)
{
    if (port > 0 && callback)
        callback(wParam, lParam, callbackUser);
}

void TDALIAccess::DestroyWindow()
{
    RelayWindow::Destroy(window);
    window = nullptr;
}

// Create is given the object's pointer, which arrives here as lParam of the create message and is
// kept as the window's user data. Later messages find their object there, and those with another
// number than its messageId are ignored. A create message without a pointer is answered with -1.
qintptr TDALIAccess::RelayProcedure(RelayWindow* relay, quint32 message, quintptr wParam, qintptr lParam)
{
    auto* object = static_cast<TDALIAccess*>(relay->UserData());
    if (object && message == object->messageId)
        object->OnMessage(int(wParam), int(lParam));
    if (message == RelayWindow::CreateMessage) {
        if (!lParam)
            return -1;
        relay->SetUserData(reinterpret_cast<void*>(lParam));
    }
    return 0;
}

// With no registry values and the program in /opt/app, this gives /opt/app/libDaliBusAccess.so and
// then /opt/app/libDaliBusAccess25.so. The files need not exist; LoadLibrary checks that.
QList<TDALIAccess::Candidate> TDALIAccess::LibraryCandidates(const QString& programFolder)
{
    QList<Candidate> candidates;
    for (const LibraryLocation& location : Locations) {
        Candidate candidate;
        candidate.path = FolderOf(location, programFolder, &candidate.passedOver) + QLatin1Char('/')
                         + QString::fromLatin1(location.fileName);
        candidate.variant = location.variant;
        candidate.valueName = QString::fromLatin1(location.valueName);
        candidate.keyPath = QString::fromLatin1(location.keyPath);
        candidates.append(candidate);
    }
    return candidates;
}

QString TDALIAccess::LoadedLibraryPath()
{
    return Shared().path;
}

QString TDALIAccess::LoadFailure()
{
    const SharedLibrary& shared = Shared();
    return shared.library ? QString() : shared.loadFailure;
}

QString TDALIAccess::LoadFailureText(const QList<Candidate>& candidates, const QStringList& problems)
{
    QStringList looked;
    QStringList passedOver;
    QStringList settings;
    QStringList stores;
    for (int k = 0; k < candidates.size(); ++k) {
        const Candidate& candidate = candidates.at(k);
        const QString path = QDir::toNativeSeparators(candidate.path);
        // Problems are matched by index; a candidate beyond the end of that list is shown with its
        // path alone.
        looked << (k < problems.size() ? tr("%1 (%2)").arg(path, problems.at(k)) : path);
        // Null means that no value was passed over. The test is not for empty, so a value that is
        // present but empty can still be reported.
        if (!candidate.passedOver.isNull())
            passedOver << tr("\"%1\" holds \"%2\", which is not an absolute folder, so the program's folder was "
                             "searched instead.")
                              .arg(candidate.valueName, candidate.passedOver);
        settings << tr("the folder of %1 as the registry value \"%2\" of HKEY_CURRENT_USER\\%3")
                        .arg(QFileInfo(candidate.path).fileName(), candidate.valueName, candidate.keyPath);
        stores << QDir::toNativeSeparators(RegistryStore(RegistryStore::CurrentUser, candidate.keyPath).FilePath());
    }
    QStringList lines;
    lines << tr("No bus-server access library could be loaded.");
    lines << tr("Looked for %1.").arg(looked.join(tr(" and ")));
    lines << passedOver;
    lines << tr("Set %1, then try again.").arg(settings.join(tr(", or ")));
    // The registry of this build is a file per key.
    lines << tr("This program keeps these values in %1.").arg(stores.join(tr(" and ")));
    return lines.join(QLatin1Char('\n'));
}

int TDALIAccess::LibraryHolders()
{
    return Shared().holders;
}

int TDALIAccess::RelayClassHolders()
{
    return Shared().relayClassHolders;
}

quint32 TDALIAccess::DataMessage()
{
    // Registered at the first call; later calls return the stored number.
    static const quint32 number =
        RelayWindow::RegisterMessage(QStringLiteral("DALI_DATA-{610C388E-A776-4996-87EB-FC87513107D5}"));
    return number;
}

quint32 TDALIAccess::DataMessageLt()
{
    static const quint32 number =
        RelayWindow::RegisterMessage(QStringLiteral("DALI_DATA_LT-{710C388E-A776-4996-87EB-FC87513107D5}"));
    return number;
}
