/*
 * Speaks the command and status exchange that loads firmware into an interface waiting in
 * bootloader mode. BootOpen supplies the handle the other functions need, BootFlash sends start,
 * data and end and waits for a status after each block, and BootLeave ends the session. Blocks are
 * written and read with the device key. FlashReport keeps the stage reached, so the caller can
 * explain a failed transfer.
 */
#include "bus/PebraBootloaderProtocol.h"

#include "bus/FirmwareFile.h"
#include "platform/Secrets.h"

#include <cstring>
#include <string>

namespace PebraBoot {

namespace {

constexpr int ReadsPerPass = 100;
constexpr int MaximumPasses = 100;
constexpr int ReadTimeoutMs = 1;

UsbReport::Block CommandBlock(quint8 command)
{
    UsbReport::Block block{};
    block[0] = command;
    return block;
}

int Write(PebraInterface* handle, const UsbReport::Block& block)
{
    return HidWriteBlock(handle, block, Secrets::Current().DeviceKey());
}

} // namespace

Interface BootOpen(const QString& serial)
{
    const std::wstring wide = serial.toStdWString();
    if (serial.isEmpty() || !HidIsDevicePresent(wide.c_str(), PebraBootloaderProductString))
        return Interface();
    Interface handle(HidOpenBySerial(wide.c_str()));
    if (handle)
        Write(handle.get(), CommandBlock(Hello));
    return handle;
}

int BootWaitStatus(PebraInterface* handle)
{
    const QByteArray key = Secrets::Current().DeviceKey();
    int status = 0;
    // A read error or a reply other than 0xFF and 0xEE ends just the current pass, so the wait
    // goes on until a decisive status comes or the passes run out.
    for (int pass = 1;; ++pass) {
        for (int read = 0; read < ReadsPerPass; ++read) {
            UsbReport::Block reply;
            const int r = HidReadBlock(handle, reply, key, ReadTimeoutMs);
            if (r == 1) {
                status = reply[0];
                break;
            }
            if (r < 0)
                break;
        }
        if (pass > MaximumPasses)
            return -1;
        if (status == 0xFF)
            return 1;
        if (status == 0xEE)
            return 0;
    }
}

int BootQuery(PebraInterface* handle, quint8 command, quint16* word)
{
    const int written = Write(handle, CommandBlock(command));
    if (written < 1)
        return written < 0 ? written : -1;
    const QByteArray key = Secrets::Current().DeviceKey();
    for (int read = 0; read < ReadsPerPass; ++read) {
        UsbReport::Block reply;
        const int r = HidReadBlock(handle, reply, key, ReadTimeoutMs);
        if (r < 0)
            return -1;
        if (r == 1) {
            // The low byte comes first: a reply of 0x34, 0x12 gives 0x1234.
            if (word)
                *word = quint16(reply[0] | reply[1] << 8);
            return 1;
        }
    }
    return 0;
}

bool BootFlash(PebraInterface* handle, const QByteArray& firmware, FlashReport* report)
{
    FlashReport local;
    FlashReport& r = report ? *report : local;
    r = FlashReport();
    // Rounds up: 70 bytes make (70 + 31) / 32 = 3 blocks.
    r.blocks = int((firmware.size() + DataBytesPerBlock - 1) / DataBytesPerBlock);
    r.expectedCheckWord = FirmwareFile::CheckWord(firmware);
    if (Write(handle, CommandBlock(StartTransfer)) != UsbReport::ReportSize || BootWaitStatus(handle) != 1)
        return false;
    // The stage is set before its work begins, so an early return leaves failedAt at the stage
    // that failed. After a success it stays at Checked, and the return value alone tells the two
    // apart.
    r.failedAt = FlashReport::Transfer;
    for (int offset = 0; offset < firmware.size(); offset += DataBytesPerBlock) {
        UsbReport::Block block = CommandBlock(Data);
        // The filling shows in a short last block: of 70 bytes it carries 6, followed by 26 bytes
        // of 0xFF.
        std::memset(&block[1], 0xFF, DataBytesPerBlock);
        const int length = std::min<int>(DataBytesPerBlock, firmware.size() - offset);
        std::memcpy(&block[1], firmware.constData() + offset, size_t(length));
        if (Write(handle, block) < 1 || BootWaitStatus(handle) < 1)
            return false;
        ++r.blocksAccepted;
    }
    r.failedAt = FlashReport::Ended;
    Write(handle, CommandBlock(EndTransfer));
    if (BootWaitStatus(handle) != 1)
        return false;
    r.failedAt = FlashReport::Checked;
    r.checkWordRead = BootQuery(handle, QueryCheckWord, &r.checkWord) == 1;
    return r.checkWordRead && r.checkWord == r.expectedCheckWord;
}

void BootLeave(PebraInterface* handle)
{
    Write(handle, CommandBlock(Leave));
    BootWaitStatus(handle);
}

} // namespace PebraBoot
