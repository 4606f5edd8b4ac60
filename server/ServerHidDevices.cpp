/*
 * Implements the default backend by translating between the server's handles and types and those
 * of the shared HID layer. Open wraps the layer's interface in a record, each later call unwraps
 * it again, and Close destroys both. The serial list is cut at its first entry without a serial by
 * a separate function that works on any device list.
 */
#include "server/ServerHid.h"

#include "bus/link/PebraSession.h"
#include "platform/Secrets.h"

#include <string>

namespace {

struct SharedLayerInterface : HidInterface {
    explicit SharedLayerInterface(PebraInterface* handle)
        : handle(handle)
    {
    }
    PebraInterface* const handle;
};

PebraInterface* Pebra(HidInterface* handle)
{
    // The cast is unchecked: only handles that this backend's Open returned may come here.
    return static_cast<SharedLayerInterface*>(handle)->handle;
}

// The interfaces through the shared HID layer: hidapi, or pebra-emulator when PEBRA_EMULATOR_SOCKET
// names its socket.
class SharedHidLayerBackend : public ServerHidBackend
{
public:
    void Initialise() override { HidAccess::Instance().Init(); }
    void Release() override { HidAccess::Instance().Exit(); }

    QStringList Serials() override
    {
        HidDeviceEntry* list = HidEnumerateInterfaces();
        const QStringList serials = ServerHidSerialsOf(list);
        // The serials were copied into strings above, so the list can be freed before they are
        // returned.
        HidFreeDeviceList(list);
        return serials;
    }

    HidInterface* Open(const QString& serial) override
    {
        // Keeps the wide text alive while the layer reads it through the pointer.
        const std::wstring wide = serial.toStdWString();
        PebraInterface* handle = HidOpenInterface(wide.c_str());
        return handle ? new SharedLayerInterface(handle) : nullptr;
    }

    void Close(HidInterface* handle) override
    {
        // The closing handshake and the device's close; the library's global state stays for the
        // other interfaces and is released once, at the end of the program.
        PebraInterface* pebra = Pebra(handle);
        // The handshake talks to the device, so it must come before the delete; the wrapper goes
        // last because it does not own the interface it points to.
        HidSessionHandshake(pebra, false);
        delete pebra;
        delete handle;
    }

    int Read(HidInterface* handle, int& kind, int& subKind, QuenorTelegram& telegram, int waitMs) override
    {
        // The layer writes single bytes while the callers hold ints. Starting at 0 gives both a
        // defined value even if the read sets neither.
        quint8 readKind = 0;
        quint8 readSubKind = 0;
        const int result = HidReadTelegram(Pebra(handle), &readKind, &readSubKind, &telegram, nullptr, waitMs);
        kind = readKind;
        subKind = readSubKind;
        return result;
    }

    void CancelRead(HidInterface* handle) override { HidCancelRead(Pebra(handle)); }
    bool CanCancelRead(HidInterface* handle) override { return HidCanCancelRead(Pebra(handle)); }

    int Write(HidInterface* handle, const QuenorTelegram* telegram, int kind, int subKind) override
    {
        return HidWriteReport(Pebra(handle), telegram, quint8(kind), quint8(subKind));
    }

    bool UsesSecondKey(HidInterface* handle) override
    {
        return HidGetSessionKey(Pebra(handle)) == Secrets::Current().LinkKey();
    }
};

} // namespace

QStringList ServerHidSerialsOf(const HidDeviceEntry* list)
{
    QStringList serials;
    // Serials A, B, an empty one and C give A and B only; a null list gives an empty result.
    for (const HidDeviceEntry* entry = list; entry && entry->serialNumber && *entry->serialNumber; entry = entry->next)
        serials << QString::fromWCharArray(entry->serialNumber);
    return serials;
}

ServerHidBackend& DefaultServerHidBackend()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static SharedHidLayerBackend backend;
    return backend;
}
