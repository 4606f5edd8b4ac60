#pragma once

#include "bus/link/QuenorTelegram.h"

#include <QString>
#include <QStringList>

// The server's access to its USB interfaces, on top of the shared HID layer: the list of attached
// interfaces in normal mode, open with the key handshake, close, reading one interface event as a
// telegram record, and writing requests.
// One open interface; each backend keeps its own handle in a derived record.
struct HidInterface {
    virtual ~HidInterface() = default;
};

// Where the functions below go: the shared HID layer (hidapi, or the emulator when
// PEBRA_EMULATOR_SOCKET names its socket), or a stand-in installed by a test.
class ServerHidBackend
{
public:
    virtual ~ServerHidBackend() = default;
    virtual void Initialise() {}
    virtual void Release() {}
    virtual QStringList Serials() = 0;
    virtual HidInterface* Open(const QString& serial) = 0;
    virtual void Close(HidInterface* handle) = 0;
    // Waits up to waitMs for the event's first report.
    virtual int Read(HidInterface* handle, int& kind, int& subKind, QuenorTelegram& telegram, int waitMs) = 0;
    // Ends a Read that waits on the reader thread, where the backend can; else it runs to its wait's end.
    virtual void CancelRead(HidInterface* handle) { Q_UNUSED(handle) }
    virtual bool CanCancelRead(HidInterface* handle) { Q_UNUSED(handle) return false; }
    virtual int Write(HidInterface* handle, const QuenorTelegram* telegram, int kind, int subKind) = 0;
    virtual bool UsesSecondKey(HidInterface* handle) = 0;
};

// Installs a backend (not owned); null returns to the shared HID layer.
void SetServerHidBackend(ServerHidBackend* backend);
// The shared HID layer's backend.
ServerHidBackend& DefaultServerHidBackend();

// Initialises the HID library for the process and releases it at the end, once each: closing an
// interface leaves the library's state alone, since other interfaces may still be open.
class HidLibrary
{
public:
    HidLibrary();
    ~HidLibrary();
    HidLibrary(const HidLibrary&) = delete;
    HidLibrary& operator=(const HidLibrary&) = delete;
};

// The serial numbers of the attached interfaces in enumeration order, up to the first entry
// without one.
QStringList ServerHidSerials();

struct HidDeviceEntry;
// The serial numbers of a device list, up to the first entry without one (no serial, or an empty
// one: such an entry cannot be told apart from the others, and opening it by serial would open
// whichever interface comes first).
QStringList ServerHidSerialsOf(const HidDeviceEntry* list);

// Null when the interface is not attached or does not open; the handshake decides the device key.
HidInterface* ServerHidOpen(const QString& serial);
void ServerHidClose(HidInterface* handle);

// 1 when one event was read, 0 when nothing (or an incomplete event) came, negative on a read
// error before the first report. The record's counts are within its limits (40 bits, 83 timings).
// Waits up to waitMs for the first report.
int ServerHidRead(HidInterface* handle, int& kind, int& subKind, QuenorTelegram& telegram, int waitMs);
// Ends a ServerHidRead that waits on another thread at once, where the backend can be woken.
void ServerHidCancelRead(HidInterface* handle);
// How long a device's reader waits for a report before it looks at its stop flag again. A read that the
// stop wakes (the emulator's) waits long; one of the HID library, which nothing wakes, waits tens of
// milliseconds, since a stop waits that long for it. A silent interface costs a few wake-ups a second,
// not a poll per millisecond.
int ServerHidReaderWaitMs(HidInterface* handle);

// Writes a request (kind 3: no telegram; kind 4: the telegram's request part); the bytes written,
// or -1.
int ServerHidWrite(HidInterface* handle, const QuenorTelegram* telegram, int kind, int subKind);

// Whether the interface answered the handshake under the second device key.
bool ServerHidUsesSecondKey(HidInterface* handle);
