/*
 * Passes each request of the server to one backend, looked up anew on every call: the installed
 * one, or the shared HID layer's when none is installed. On the way back from a read it trims the
 * record's counts. A handle goes to whichever backend is current at that moment, so the backend
 * must not be exchanged while an interface is open.
 */
#include "server/ServerHid.h"

#include <QtGlobal>

#include <atomic>

namespace {

// Atomic because the reader threads look it up while other threads open, write or cancel.
std::atomic<ServerHidBackend*> installed{nullptr};

// At 250 ms a silent interface wakes its reader about four times a second, at 50 ms about twenty
// times.
constexpr int WokenReaderWaitMs = 250;
constexpr int UnwokenReaderWaitMs = 50;

ServerHidBackend& Backend()
{
    ServerHidBackend* backend = installed.load();
    return backend ? *backend : DefaultServerHidBackend();
}

// Whatever a backend reports, a record leaves here within its limits, so no later reader (the
// encoder, a client) can be led past its arrays.
void ClampRecord(QuenorTelegram& telegram)
{
    QuenorReport& report = telegram.report;
    if (report.bitCount > QuenorTelegram::MaxBits)
        report.bitCount = QuenorTelegram::MaxBits;
    if (report.timingCount > QuenorTelegram::MaxTimings)
        report.timingCount = QuenorTelegram::MaxTimings;
    if (report.echoBitCount > QuenorTelegram::MaxBits)
        report.echoBitCount = QuenorTelegram::MaxBits;
}

} // namespace

void SetServerHidBackend(ServerHidBackend* backend)
{
    installed = backend;
}

HidLibrary::HidLibrary()
{
    Backend().Initialise();
}

HidLibrary::~HidLibrary()
{
    Backend().Release();
}

QStringList ServerHidSerials()
{
    return Backend().Serials();
}

HidInterface* ServerHidOpen(const QString& serial)
{
    return Backend().Open(serial);
}

void ServerHidClose(HidInterface* handle)
{
    if (handle)
        Backend().Close(handle);
}

int ServerHidRead(HidInterface* handle, int& kind, int& subKind, QuenorTelegram& telegram, int waitMs)
{
    const int result = Backend().Read(handle, kind, subKind, telegram, waitMs);
    // Results of 0 or below carry no event, so the record is left as it is.
    if (result > 0)
        ClampRecord(telegram);
    return result;
}

void ServerHidCancelRead(HidInterface* handle)
{
    if (handle)
        Backend().CancelRead(handle);
}

int ServerHidReaderWaitMs(HidInterface* handle)
{
    // A null handle gets the short wait.
    return handle && Backend().CanCancelRead(handle) ? WokenReaderWaitMs : UnwokenReaderWaitMs;
}

int ServerHidWrite(HidInterface* handle, const QuenorTelegram* telegram, int kind, int subKind)
{
    // A null handle gives the same -1 as a failed write.
    return handle ? Backend().Write(handle, telegram, kind, subKind) : -1;
}

bool ServerHidUsesSecondKey(HidInterface* handle)
{
    return handle && Backend().UsesSecondKey(handle);
}
