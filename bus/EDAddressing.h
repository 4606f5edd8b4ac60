#pragma once

#include "bus/DaliAddressing.h"

// The random address allocation of eDALI controls: the broadcast commands and INITIALISE in their eDALI
// form (class byte 15, all controls), the search, COMPARE and programming as DALI special commands.
class EDAddressing : public DaliAddressing
{
    Q_OBJECT

public:
    explicit EDAddressing(IDaliCommunication* communication);

protected:
    SendResult SendInitialisation() override;
    bool ProgramShortAddress() override;
    SendResult QueryShortAddressUsed(int shortAddress) override;
    bool QueryMissingShortAddress() override;
    SendResult SendReset() override;
    SendResult DeleteAllShortAddresses() override;

private:
    SendResult SendEDali(quint8 addressByte, quint8 opcode, bool twice = false);
};
