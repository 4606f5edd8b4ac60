#pragma once

#include "bus/DaliAddressing.h"

// The random address allocation of DALI-2 control devices (IEC 62386-103), in 24-bit frames: the special
// commands behind the address byte 0xC1, and device commands with the instance byte 0xFE.
class Dali103Addressing : public DaliAddressing
{
    Q_OBJECT

public:
    explicit Dali103Addressing(IDaliCommunication* communication);

protected:
    SendResult SendInitialisation() override;
    SendResult SendTerminate() override;
    bool ProgramShortAddress() override;
    SendResult SendCompare() override;
    SendResult QueryShortAddressUsed(int shortAddress) override;
    bool SendSearchAddress(quint32 address) override;
    bool QueryMissingShortAddress() override;
    SendResult SendReset() override;
    SendResult DeleteAllShortAddresses() override;
    SendResult SendClearShortAddress() override;
    SendResult SendRandomise() override;

private:
    SendResult SendSpecial(quint8 command, quint8 data, bool twice = false);
    SendResult SendDevice(quint8 addressByte, quint8 opcode, bool twice = false);
};
