#pragma once

#include "bus/DaliFunction.h"

#include <bitset>

class QThread;

// The random address allocation of DALI control gear (IEC 62386-102): finds the devices without short
// address one by one by a binary search over their 24-bit random addresses and gives each the lowest
// free short address. The DALI-2 and eDALI variants override only the command operations.
//
// The whole procedure (main) runs on a worker thread of its own and sends from there; the object lives
// on that thread while the procedure runs and comes back to the thread that started it when it ends.
// The options are set before Start. Devices that answer the verification together share a random
// address: they are told to forget the short address and draw new random addresses.
class DaliAddressing : public DaliFunction
{
    Q_OBJECT

public:
    explicit DaliAddressing(IDaliCommunication* communication);
    ~DaliAddressing() override;

    // "Reset all short addresses before addressing"
    void SetClearAddressesOnStart(bool value) { clearAddressesOnStart = value; }
    // "Reset all devices before addressing"
    void SetResetOnStart(bool value) { resetOnStart = value; }

public slots:
    void main();

protected:
    // How many times devices that share a random address draw new ones in one run.
    static constexpr int MaximumRedraws = 8;

    int DefaultRetryCount() const override;
    bool StartFunction() override;
    bool StopFunction() override;

    virtual SendResult SendInitialisation();
    virtual SendResult SendTerminate();
    virtual bool ProgramShortAddress();
    virtual SendResult SendCompare();
    virtual SendResult QueryShortAddressUsed(int shortAddress);
    virtual bool SendSearchAddress(quint32 address);
    virtual bool QueryMissingShortAddress();
    virtual SendResult SendReset();
    virtual SendResult DeleteAllShortAddresses();
    // PROGRAM SHORT ADDRESS with MASK: the selected devices forget their short address.
    virtual SendResult SendClearShortAddress();
    virtual SendResult SendRandomise();

    // PROGRAM and VERIFY SHORT ADDRESS for the lowest free short address, then WITHDRAW and, with
    // showLevel, arc power 10 to the new address.
    bool ProgramWithSpecialCommands(bool showLevel);
    // The lowest free short address, now taken; -1 when all 64 are taken.
    int AllocateShortAddress();
    SendResult SendFrame(int frameType, quint32 value, bool twice = false);
    SendResult SendDali(quint8 addressByte, quint8 opcode, bool twice = false);
    // Sends the bytes of the search address that differ from the last one sent completely, low byte
    // first; each frame is base | byte.
    bool SendSearchAddressFrames(quint32 address, int frameType, quint32 highBase, quint32 middleBase,
                                 quint32 lowBase);
    // Keeps the outcome of QUERY MISSING SHORT ADDRESS: Answer and Trash mean that devices are missing.
    bool NoteMissingAnswer(const SendResult& result);
    // Keeps the outcome of VERIFY SHORT ADDRESS for the report of a failed programming.
    void NoteVerification(int shortAddress, const SendResult& verify);

    int searchAddress = -1;
    bool missingFound = false;
    QThread* workerThread = nullptr;
    std::bitset<64> usedAddresses;
    bool clearAddressesOnStart = false;
    bool resetOnStart = false;

private:
    void Run();
    // 1 or 2 (several answered) when a device at or below the address is still searching, 0 when none
    // answered, -1 when the search cannot go on.
    int CompareAt(quint32 address);
    int SearchRandomAddress(quint32 low = 0);
    void HandleFailedVerification();
    // The end of a run before initialisation: nothing was given out.
    void EndBeforeInitialisation();
    bool StopRequested() const { return status.load() == Stopping; }

    QThread* homeThread = nullptr;
    // the short address and verification of the last programming
    int programmedAddress = -1;
    int verifyStatus = SendResult::NotSent;
    bool missingQueryFailed = false;
    int redraws = 0;
    bool giveUp = false;
};
