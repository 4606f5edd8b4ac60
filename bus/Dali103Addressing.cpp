/*
 * Supplies the 24-bit DALI-2 frames for the address allocation, while the order of the steps and
 * the binary search stay in DaliAddressing. The operations build their frames through SendSpecial
 * or SendDevice, apart from the search address, which the base class sends byte by byte.
 * Missing-device and verification results go back into base-class state through NoteMissingAnswer
 * and NoteVerification, where the search and the failure handling read them.
 */
#include "bus/Dali103Addressing.h"

#include "telegram/DaliCommandEntry.h"

namespace {

constexpr quint8 SpecialCommand = 0xC1;
constexpr quint8 DeviceInstance = 0xFE;
constexpr quint8 Broadcast = 0xFF;

} // namespace

Dali103Addressing::Dali103Addressing(IDaliCommunication* communication) : DaliAddressing(communication) {}

SendResult Dali103Addressing::SendSpecial(quint8 command, quint8 data, bool twice)
{
    // Command 0x08 with data 0x05 becomes the frame 0xC10805.
    return SendFrame(Dali2Forward, quint32(SpecialCommand) << 16 | quint32(command) << 8 | data, twice);
}

SendResult Dali103Addressing::SendDevice(quint8 addressByte, quint8 opcode, bool twice)
{
    return SendFrame(Dali2Forward, quint32(addressByte) << 16 | quint32(DeviceInstance) << 8 | opcode, twice);
}

SendResult Dali103Addressing::DeleteAllShortAddresses()
{
    SendSpecial(0x30, 0xFF);                     // DTR0 := MASK
    return SendDevice(Broadcast, 0x14, true);    // SET SHORT ADDRESS
}

SendResult Dali103Addressing::SendReset()
{
    return SendDevice(Broadcast, 0x10, true);
}

SendResult Dali103Addressing::SendInitialisation()
{
    SendSpecial(0x00, 0x00);       // TERMINATE
    SendSpecial(0x01, 0x7F, true); // INITIALISE devices without short address
    return SendRandomise();
}

SendResult Dali103Addressing::SendTerminate()
{
    return SendSpecial(0x00, 0x00);
}

SendResult Dali103Addressing::QueryShortAddressUsed(int shortAddress)
{
    // Short address 5 becomes address byte 0x0B, so the frame is 0x0BFE30.
    return SendDevice(quint8(shortAddress << 1 | 1), 0x30); // QUERY DEVICE STATUS
}

bool Dali103Addressing::QueryMissingShortAddress()
{
    return NoteMissingAnswer(SendDevice(Broadcast, 0x33));
}

SendResult Dali103Addressing::SendCompare()
{
    return SendSpecial(0x03, 0x00);
}

bool Dali103Addressing::SendSearchAddress(quint32 address)
{
    return SendSearchAddressFrames(address, Dali2Forward, 0xC10500, 0xC10600, 0xC10700);
}

bool Dali103Addressing::ProgramShortAddress()
{
    const int a = AllocateShortAddress();
    // Replaces the previous run's values before the early return; a negative address makes
    // HandleFailedVerification do nothing.
    NoteVerification(a, SendResult());
    if (a < 0)
        return false;
    // The address goes out as the plain number 0 to 63, not shifted as in the 16-bit variant.
    SendSpecial(0x08, quint8(a)); // PROGRAM SHORT ADDRESS
    const SendResult verify = SendSpecial(0x09, quint8(a));
    NoteVerification(a, verify);
    if (verify.status != SendResult::Answer)
        return false;
    SendSpecial(0x04, 0x00); // WITHDRAW
    return true;
}

SendResult Dali103Addressing::SendClearShortAddress()
{
    return SendSpecial(0x08, 0xFF);
}

SendResult Dali103Addressing::SendRandomise()
{
    return SendSpecial(0x02, 0x00, true);
}
