#pragma once

#include "bus/link/PebraSession.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The commands of the USB interface in its bootloader mode: 64-byte blocks under the device key, a status
// reply (0xFF accepted, 0xEE refused) to most of them. Worker thread; one interface, one caller.
namespace PebraBoot {

enum Command : quint8 { Hello = 0, Leave = 2, QueryCheckWord = 3, StartTransfer = 6, Data = 7, EndTransfer = 8 };
constexpr int DataBytesPerBlock = 32;

struct InterfaceCloser {
    void operator()(PebraInterface* handle) const { HidCloseDevice(handle); }
};
// An interface opened in bootloader mode; closing it is its destruction, so no path leaves it open.
using Interface = std::unique_ptr<PebraInterface, InterfaceCloser>;

// How far a transfer came.
struct FlashReport {
    enum Stage { Started, Transfer, Ended, Checked };
    Stage failedAt = Started;
    int blocksAccepted = 0;
    int blocks = 0;
    bool checkWordRead = false;
    quint16 checkWord = 0;
    quint16 expectedCheckWord = 0;
};

// Opens the interface with this serial number when it waits in bootloader mode, and greets it.
Interface BootOpen(const QString& serial);
// 1 accepted, 0 refused, -1 no status within 100 passes of 100 reads of 1 ms.
int BootWaitStatus(PebraInterface* handle);
// Writes the command and reads one reply within 100 reads of 1 ms: 1 with its first two bytes in word,
// 0 when none came, negative on an error (also a failed write).
int BootQuery(PebraInterface* handle, quint8 command, quint16* word);
// Sends the whole firmware: start, the data blocks (the last filled with 0xFF), end, and compares the
// check word that the interface reports with the file's.
bool BootFlash(PebraInterface* handle, const QByteArray& firmware, FlashReport* report = nullptr);
// Tells the interface to restart in normal mode; what it answers does not matter.
void BootLeave(PebraInterface* handle);

} // namespace PebraBoot
