#pragma once

#include "bus/link/HidAccess.h"
#include "bus/link/QuenorTelegram.h"
#include "bus/link/UsbReport.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>
#include <string>

// Finding, opening and talking to the USB interfaces "Pebra" (vendor 0x10C4, product 0x0002) through the
// HID access layer: enumeration by product string, the session key of each open interface and the
// handshake that chooses it, enciphered request blocks, and the read of one interface event.

constexpr quint16 PebraVendorId = 0x10C4;
constexpr quint16 PebraProductId = 0x0002;
extern const wchar_t* const PebraProductString;           // "Pebra": normal work
extern const wchar_t* const PebraBootloaderProductString; // "Pebra Bootloadermode"

// One element of a device list; the list owns its elements and their strings.
struct HidDeviceEntry {
    char* path = nullptr;
    quint16 vendorId = 0;
    quint16 productId = 0;
    wchar_t* serialNumber = nullptr;
    quint16 releaseNumber = 0;
    wchar_t* manufacturer = nullptr;
    wchar_t* product = nullptr;
    HidDeviceEntry* next = nullptr;
};

// An open interface: the device and its session key. The key changes only in a handshake, which runs
// on the thread that opens or closes the interface while no reader runs; readers and writers copy it
// under the lock.
struct PebraInterface {
    std::unique_ptr<HidDevice> device;
    HidAccess* access = nullptr;
    mutable std::mutex keyLock;
    QByteArray sessionKey; // 16 bytes
};

// What one HidReadTelegram call met besides its result (for diagnostics and tests).
enum class HidReadStatus {
    Nothing,             // no block came
    Event,               // a complete event
    ReadError,           // the first read failed
    Incomplete,          // continuation blocks stopped coming within the reads
    StrayContinuation,   // a continuation block came without its first block: dropped
    MissingContinuation, // a continuation block out of order: the partial event was dropped
    ShortReport,         // a report shorter than a block: dropped
    UnknownKind,         // only blocks of unknown kinds came
};

HidDeviceEntry* HidEnumerateByProduct(const wchar_t* productString);
bool HidIsDevicePresent(const wchar_t* serial, const wchar_t* productString);
void HidFreeDeviceList(HidDeviceEntry* list);
HidDeviceEntry* HidEnumerateInterfaces();

PebraInterface* HidOpenBySerial(const wchar_t* serial);
QByteArray HidGetSessionKey(const PebraInterface* handle);
// Builds, enciphers and writes one request block; kind 4 needs record (its request part). Returns the
// bytes written, negative on an error (also for kind 4 without a record, or no handle).
int HidWriteReport(PebraInterface* handle, const QuenorTelegram* record, quint8 kind, quint8 code);
// 1 when one event was read, 0 when none arrived (or it stayed incomplete, or only stray blocks came),
// negative when the first read failed. kind, subKind and record are filled only with 1. The first read
// waits up to waitMs for a block (a reader thread waits long, so that a silent line costs nothing);
// the blocks that follow it, 1 ms each.
int HidReadTelegram(PebraInterface* handle, quint8* kind, quint8* subKind, QuenorTelegram* record,
                    HidReadStatus* status = nullptr, int waitMs = 1);
// Ends a HidReadTelegram that waits for its first block on another thread at once (0), or the next one
// to start, where the HID access can be woken; else that read runs to the end of its wait.
void HidCancelRead(PebraInterface* handle);
bool HidCanCancelRead(const PebraInterface* handle);

// A block enciphered with key, written as report id 0 and the block (the bootloader's commands); the
// write result.
int HidWriteBlock(PebraInterface* handle, const UsbReport::Block& plain, const QByteArray& key);
// One report read within timeoutMs and deciphered with key: 1, 0 when none came (or it was not a whole
// block), negative on an error.
int HidReadBlock(PebraInterface* handle, UsbReport::Block& plain, const QByteArray& key, int timeoutMs);

// The key handshake: opening sends the challenge enciphered with the current key, closing sends it plain.
// True when an answer came that fits a key; the session key is then that key.
bool HidSessionHandshake(PebraInterface* handle, bool opening);
bool HidKeyHandshake(PebraInterface* handle, bool start);
// Chooses the session key from a 64-byte answer to the challenge; true when a key fitted.
bool HidChooseDeviceKey(PebraInterface* handle, const quint8* answer, const QByteArray& pattern);

// Open in normal mode with the handshake; null unless an interface "Pebra" with the serial is attached.
PebraInterface* HidOpenInterface(const wchar_t* serial);
// The closing handshake, then the device is closed and the handle freed.
void HidCloseInterface(PebraInterface* handle);
// Closes and frees without a handshake (the bootloader's close).
void HidCloseDevice(PebraInterface* handle);
