#include "bus/EDAddressing.h"

#include "telegram/DaliCommandEntry.h"

namespace {

constexpr quint8 AllControls = 0x0F;
constexpr quint8 Broadcast = 0xFF;

} // namespace

EDAddressing::EDAddressing(IDaliCommunication* communication) : DaliAddressing(communication) {}

SendResult EDAddressing::SendEDali(quint8 addressByte, quint8 opcode, bool twice)
{
    return SendFrame(EDaliForward, quint32(AllControls) << 16 | quint32(addressByte) << 8 | opcode, twice);
}

SendResult EDAddressing::DeleteAllShortAddresses()
{
    SendDali(0xA3, 0xFF);                  // DTR := MASK
    return SendEDali(Broadcast, 33, true); // Enhanced Store Short Address
}

SendResult EDAddressing::SendReset()
{
    return SendEDali(Broadcast, 32, true); // Enhanced Reset
}

SendResult EDAddressing::SendInitialisation()
{
    SendDali(0xA1, 0x00);          // TERMINATE
    SendEDali(0xA5, 0xFF, true);   // Enhanced Initialise, controls without short address
    return SendRandomise();
}

SendResult EDAddressing::QueryShortAddressUsed(int shortAddress)
{
    return SendEDali(quint8(shortAddress << 1 | 1), 49); // Query Control Type Number
}

bool EDAddressing::QueryMissingShortAddress()
{
    return NoteMissingAnswer(SendEDali(Broadcast, 55)); // Query Missing Enhanced Short Address
}

bool EDAddressing::ProgramShortAddress()
{
    return ProgramWithSpecialCommands(false);
}
