/*
 * Opens USB interfaces, settles which key each one answers with, and moves enciphered blocks to
 * and from them. HidOpenInterface looks for the serial in an enumeration, opens the device with
 * the device key as session key and runs the handshake, which may change that key. HidWriteReport
 * and HidReadTelegram then copy the session key under keyLock on each call, while HidWriteBlock
 * and HidReadBlock use the key they are given. HidCloseInterface shakes hands once more and frees
 * the handle, so no other thread may still be using it by then.
 */
#include "bus/link/PebraSession.h"

#include "platform/Secrets.h"

#include <cstring>
#include <cwchar>

const wchar_t* const PebraProductString = L"Pebra";
const wchar_t* const PebraBootloaderProductString = L"Pebra Bootloadermode";

namespace {

// Bounds the read loops: a handshake waits about 101 ms for its answer, and an event gets about
// 100 further reads of 1 ms after its first one.
constexpr int ReadAttempts = 101;
constexpr int ReadTimeoutMs = 1;

// Allocated with new[] to match the delete[] in HidFreeDeviceList, as in CopyWide.
char* CopyString(const QByteArray& text)
{
    char* copy = new char[size_t(text.size()) + 1];
    std::memcpy(copy, text.constData(), size_t(text.size()));
    copy[text.size()] = 0;
    return copy;
}

wchar_t* CopyWide(const std::wstring& text)
{
    wchar_t* copy = new wchar_t[text.size() + 1];
    std::wmemcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

QByteArray SessionKey(const PebraInterface* handle)
{
    // The lock is held just for the copy, so nobody waits for it while a device read or write is
    // running.
    std::lock_guard<std::mutex> lock(handle->keyLock);
    return handle->sessionKey;
}

void SetSessionKey(PebraInterface* handle, const QByteArray& key)
{
    std::lock_guard<std::mutex> lock(handle->keyLock);
    handle->sessionKey = key;
}

int WriteBlock(PebraInterface* handle, const UsbReport::Block& block)
{
    unsigned char report[UsbReport::ReportSize];
    // Byte 0 is the report id and the block follows from byte 1, so ReportSize must be at least
    // BlockSize + 1.
    report[0] = 0;
    std::memcpy(report + 1, block.data(), UsbReport::BlockSize);
    return handle->device->Write(report, sizeof report);
}

} // namespace

HidDeviceEntry* HidEnumerateByProduct(const wchar_t* productString)
{
    if (!productString)
        return nullptr;
    HidAccess& access = HidAccess::Instance();
    HidDeviceEntry* first = nullptr;
    // tail points at the link to be filled next, at first the head itself. Entries so keep the
    // order of the enumeration, and the list stays null when nothing matches.
    HidDeviceEntry** tail = &first;
    for (const HidDeviceInfo& d : access.Enumerate(PebraVendorId, PebraProductId)) {
        // The whole string must match: a device that reports "Pebra Bootloadermode" is not listed
        // for "Pebra", although both are looked up under the same vendor and product id.
        if (d.product.empty() || d.product != productString)
            continue;
        HidDeviceEntry* entry = new HidDeviceEntry;
        entry->path = CopyString(d.path);
        entry->vendorId = d.vendorId;
        entry->productId = d.productId;
        entry->serialNumber = CopyWide(d.serialNumber);
        entry->releaseNumber = d.releaseNumber;
        entry->manufacturer = CopyWide(d.manufacturer);
        entry->product = CopyWide(d.product);
        *tail = entry;
        tail = &entry->next;
    }
    return first;
}

bool HidIsDevicePresent(const wchar_t* serial, const wchar_t* productString)
{
    if (!serial)
        return false;
    HidDeviceEntry* list = HidEnumerateByProduct(productString);
    bool found = false;
    for (const HidDeviceEntry* e = list; e && !found; e = e->next)
        found = e->serialNumber && std::wcscmp(e->serialNumber, serial) == 0;
    HidFreeDeviceList(list);
    return found;
}

void HidFreeDeviceList(HidDeviceEntry* list)
{
    while (list) {
        // Read before the element is deleted, since the link lives in it.
        HidDeviceEntry* next = list->next;
        delete[] list->path;
        delete[] list->serialNumber;
        delete[] list->manufacturer;
        delete[] list->product;
        delete list;
        list = next;
    }
}

HidDeviceEntry* HidEnumerateInterfaces()
{
    return HidEnumerateByProduct(PebraProductString);
}

PebraInterface* HidOpenBySerial(const wchar_t* serial)
{
    if (!serial)
        return nullptr;
    HidAccess& access = HidAccess::Instance();
    if (access.Init() != 0)
        return nullptr;
    std::unique_ptr<HidDevice> device = access.Open(PebraVendorId, PebraProductId, serial);
    if (!device)
        return nullptr;
    device->SetNonBlocking(true);
    auto* handle = new PebraInterface;
    handle->device = std::move(device);
    handle->access = &access;
    // In force until a handshake finds another key; the opening challenge is enciphered with it.
    handle->sessionKey = Secrets::Current().DeviceKey();
    return handle;
}

QByteArray HidGetSessionKey(const PebraInterface* handle)
{
    return handle ? SessionKey(handle) : QByteArray();
}

int HidWriteReport(PebraInterface* handle, const QuenorTelegram* record, quint8 kind, quint8 code)
{
    // Kinds other than Send may come without a record; BuildRequestBlock then gets a null request.
    if (!handle || (kind == QuenorTelegram::Send && !record))
        return -1;
    const UsbReport::Block plain = UsbReport::BuildRequestBlock(record ? &record->request : nullptr, kind, code);
    // Every block is given the same chain, not the end of the block before it, so no cipher state
    // has to be kept between calls.
    return WriteBlock(handle, UsbReport::Encipher(plain, SessionKey(handle), Secrets::Current().Chain()));
}

int HidReadTelegram(PebraInterface* handle, quint8* kind, quint8* subKind, QuenorTelegram* record, HidReadStatus* status,
                    int waitMs)
{
    HidReadStatus dummy;
    HidReadStatus& outcome = status ? *status : dummy;
    outcome = HidReadStatus::Nothing;
    if (!handle)
        return -1;
    // One copy serves all blocks of the event, and keyLock is free during the waits.
    const QByteArray key = SessionKey(handle);
    const QByteArray chain = Secrets::Current().Chain();
    // Local to the call, so a partial event ends with it and is not joined to blocks that a later
    // call reads.
    UsbReport::Assembler assembler;
    bool arrived = false;
    for (int attempt = 0; attempt < ReadAttempts; ++attempt) {
        // one spare byte shows a report longer than a block
        unsigned char buffer[UsbReport::BlockSize + 1];
        const int n = handle->device->ReadTimeout(buffer, sizeof buffer, arrived ? ReadTimeoutMs : waitMs);
        if (n <= 0) {
            // Before any report has come, a timeout or an error ends the call with the read's own
            // result. Afterwards both just use up an attempt, as the missing continuation may
            // still follow.
            if (!arrived) {
                if (n < 0)
                    outcome = HidReadStatus::ReadError;
                return n;
            }
            continue;
        }
        arrived = true;
        // A report of the wrong size is discarded. With a partial event in hand the loop goes on,
        // and the status stays ShortReport unless a later block changes it.
        if (n != UsbReport::BlockSize) {
            outcome = HidReadStatus::ShortReport;
            if (!assembler.InProgress())
                return 0;
            continue;
        }
        UsbReport::Block block;
        std::memcpy(block.data(), buffer, UsbReport::BlockSize);
        switch (assembler.Add(UsbReport::Decipher(block, key, chain))) {
        case UsbReport::Assembler::Result::Complete:
            if (kind)
                *kind = assembler.Kind();
            if (subKind)
                *subKind = assembler.SubKind();
            if (record) {
                record->direction = 0;
                record->kind = assembler.Kind();
                record->subKind = assembler.SubKind();
                record->report = assembler.Report();
            }
            outcome = HidReadStatus::Event;
            return 1;
        case UsbReport::Assembler::Result::StrayContinuation:
            outcome = HidReadStatus::StrayContinuation;
            return 0;
        case UsbReport::Assembler::Result::MissingContinuation:
            outcome = HidReadStatus::MissingContinuation;
            return 0;
        // Such a block does not end the read. In the middle of an event the earlier status is
        // kept, so Incomplete is not hidden by UnknownKind.
        case UsbReport::Assembler::Result::SkippedUnknownKind:
            if (!assembler.InProgress())
                outcome = HidReadStatus::UnknownKind;
            break;
        case UsbReport::Assembler::Result::Incomplete:
            outcome = HidReadStatus::Incomplete;
            break;
        }
    }
    return 0;
}

void HidCancelRead(PebraInterface* handle)
{
    if (handle && handle->device)
        handle->device->CancelRead();
}

bool HidCanCancelRead(const PebraInterface* handle)
{
    return handle && handle->device && handle->device->CanCancelRead();
}

int HidWriteBlock(PebraInterface* handle, const UsbReport::Block& plain, const QByteArray& key)
{
    if (!handle)
        return -1;
    return WriteBlock(handle, UsbReport::Encipher(plain, key, Secrets::Current().Chain()));
}

int HidReadBlock(PebraInterface* handle, UsbReport::Block& plain, const QByteArray& key, int timeoutMs)
{
    if (!handle)
        return -1;
    unsigned char buffer[UsbReport::BlockSize + 1];
    const int n = handle->device->ReadTimeout(buffer, sizeof buffer, timeoutMs);
    // A report that is too short or too long counts as none; the spare buffer byte is what makes a
    // longer one show.
    if (n != UsbReport::BlockSize)
        return n < 0 ? n : 0;
    UsbReport::Block block;
    std::memcpy(block.data(), buffer, UsbReport::BlockSize);
    plain = UsbReport::Decipher(block, key, Secrets::Current().Chain());
    return 1;
}

// Tries the candidates in a fixed order (device key, link key, plain echo) and compares the first
// 4 bytes with the pattern. answer must point to a whole block, since its length cannot be checked
// here. When nothing fits, the session key stays as it was.
bool HidChooseDeviceKey(PebraInterface* handle, const quint8* answer, const QByteArray& pattern)
{
    if (!handle || !answer || pattern.size() < 4)
        return false;
    const Secrets& secrets = Secrets::Current();
    UsbReport::Block block;
    std::memcpy(block.data(), answer, UsbReport::BlockSize);
    const auto matches = [&pattern](const UsbReport::Block& b) { return std::memcmp(b.data(), pattern.constData(), 4) == 0; };
    if (matches(UsbReport::Decipher(block, secrets.DeviceKey(), secrets.Chain()))) {
        SetSessionKey(handle, secrets.DeviceKey());
        return true;
    }
    if (matches(UsbReport::Decipher(block, secrets.LinkKey(), secrets.Chain()))) {
        SetSessionKey(handle, secrets.LinkKey());
        return true;
    }
    // A plain echo tells nothing about the key, so the device key is set.
    if (matches(block)) { // echoed in plain
        SetSessionKey(handle, secrets.DeviceKey());
        return true;
    }
    return false;
}

// Must not run beside a reader of the same handle, which could take the answer away from the loop
// below. After false the session key is unchanged.
bool HidSessionHandshake(PebraInterface* handle, bool opening)
{
    if (!handle)
        return false;
    const Secrets& secrets = Secrets::Current();
    const QByteArray pattern = secrets.Pattern();
    if (pattern.size() != UsbReport::BlockSize)
        return false;
    UsbReport::Block challenge;
    std::memcpy(challenge.data(), pattern.constData(), UsbReport::BlockSize);
    // On closing, the pattern goes out as it is; HidChooseDeviceKey compares against the plain
    // pattern in both cases.
    if (opening)
        challenge = UsbReport::Encipher(challenge, SessionKey(handle), secrets.Chain());
    if (WriteBlock(handle, challenge) <= 0)
        return false;
    for (int attempt = 0; attempt < ReadAttempts; ++attempt) {
        unsigned char answer[UsbReport::BlockSize + 1];
        const int n = handle->device->ReadTimeout(answer, sizeof answer, ReadTimeoutMs);
        if (n < 0)
            return false;
        if (n == 0)
            continue;
        // the first answer decides; one that is not a whole block fits no key
        return n == UsbReport::BlockSize && HidChooseDeviceKey(handle, answer, pattern);
    }
    return false;
}

bool HidKeyHandshake(PebraInterface* handle, bool start)
{
    return HidSessionHandshake(handle, start);
}

PebraInterface* HidOpenInterface(const wchar_t* serial)
{
    if (!HidIsDevicePresent(serial, PebraProductString))
        return nullptr;
    PebraInterface* handle = HidOpenBySerial(serial);
    // The result is not passed on: without a fitting answer the handle is still returned, with the
    // device key from HidOpenBySerial as its session key.
    if (handle)
        HidSessionHandshake(handle, true);
    return handle;
}

void HidCloseDevice(PebraInterface* handle)
{
    if (!handle)
        return;
    // Saved first because the handle is gone after delete. Deleting it also destroys the device,
    // which so happens before Exit is called on the access layer.
    HidAccess* access = handle->access;
    delete handle;
    if (access)
        access->Exit();
}

void HidCloseInterface(PebraInterface* handle)
{
    if (!handle)
        return;
    // Needs the open device, so it comes before the close, which follows whatever the handshake
    // returns.
    HidSessionHandshake(handle, false);
    HidCloseDevice(handle);
}
