/*
 * Adapts the shared bus-server provider to a library that reports the kind of data separately from
 * the data word and numbers its own ports in a range of their own. Initialize creates the access
 * that the base class works with. Port names and numbers are converted both ways here, and
 * incoming words are brought into the layout that the base class decodes.
 */
#include "bus/DaliBusAccessDaliProvider.h"

#include "bus/TDALIAccess.h"

#include <QSettings>

namespace {
const QString comTypeKey = QStringLiteral("ComType");
} // namespace

DaliBusAccessDaliProvider::DaliBusAccessDaliProvider(QObject* parent) : DaliAccessDaliProviderBase(parent) {}

bool DaliBusAccessDaliProvider::IsFrameTypeSupported(int frameKind)
{
    return SendCodeOf(frameKind) != 0;
}

bool DaliBusAccessDaliProvider::Initialize()
{
    if (access)
        return true;
    access = std::make_unique<TDALIAccess>();
    // A failed start in the base class may already have destroyed the access, which is why the
    // next statement tests the pointer first.
    const bool started = InitializeAccess();
    // Without the library the reason is where it was looked for; the user can name its folder and retry.
    SetStartFailure(access && !access->IsLoaded() ? TDALIAccess::LoadFailure() : QString());
    return started;
}

QString DaliBusAccessDaliProvider::DisplayName() const
{
    return QStringLiteral("DALI Access BusServer");
}

QString DaliBusAccessDaliProvider::TypeName() const
{
    return QStringLiteral("DaliBusAccessDaliProvider");
}

void DaliBusAccessDaliProvider::LoadSettings(QSettings* settings)
{
    comType = settings->value(comTypeKey, 1).toInt();
    DaliAccessDaliProviderBase::LoadSettings(settings);
}

void DaliBusAccessDaliProvider::SaveSettings(QSettings* settings)
{
    settings->setValue(comTypeKey, comType);
    DaliAccessDaliProviderBase::SaveSettings(settings);
}

DaliProvider* DaliBusAccessDaliProvider::Clone()
{
    // The copy gets this provider as its parent and takes over no settings here.
    return new DaliBusAccessDaliProvider(this);
}

int DaliBusAccessDaliProvider::PortNumberFromName(const QString& port) const
{
    if (!port.startsWith(QLatin1String("USB")))
        return DaliAccessDaliProviderBase::PortNumberFromName(port);
    bool ok = false;
    const int number = port.midRef(3).toInt(&ok);
    // Not a number: no port, rather than the one below the first bus-server port.
    return ok ? number + FirstBusServerPort - 1 : 0;
}

QString DaliBusAccessDaliProvider::PortName(int number) const
{
    if (number >= FirstBusServerPort && number <= LastBusServerPort)
        return QStringLiteral("USB%1").arg(number - FirstBusServerPort + 1);
    return DaliAccessDaliProviderBase::PortName(number);
}

void DaliBusAccessDaliProvider::OnDllData(int word, int type)
{
    // Moves the kind into bits 24 to 26: type 1 with word 0xFE becomes 0x020000FE, a backward
    // frame. An unlisted type keeps kind 0 and is logged as Trash. The top byte of the word has to
    // be clear, or the OR would change the kind.
    int kind = 0;
    switch (type) {
    case 1:
        kind = 2;
        break;
    case 2:
        kind = 3;
        break;
    case 3:
        kind = 4;
        break;
    case 4:
        kind = 5;
        break;
    case 8:
        kind = 6;
        break;
    default:
        break;
    }
    DaliAccessDaliProviderBase::OnDllData(int(quint32(word) | quint32(kind) << 24), type);
}

QList<DaliComProviderBase::Port> DaliBusAccessDaliProvider::EnumeratePorts()
{
    QList<Port> list;
    for (int number = FirstBusServerPort; access && number <= LastBusServerPort; ++number) {
        // The first port that fails the test ends the list, so the USB names have no gaps. Without
        // an access the loop does not run.
        if (access->TestPort(number) <= 0)
            break;
        list.append(Port(PortName(number)));
    }
    if (LibraryOpensSerialPorts)
        list += DaliAccessDaliProviderBase::EnumeratePorts();
    return list;
}

DaliComProviderBase::Port DaliBusAccessDaliProvider::LegacyPort(QSettings* settings)
{
    return LibraryOpensSerialPorts ? DaliAccessDaliProviderBase::LegacyPort(settings) : Port();
}
