/*
 * Simulates one eDALI control that listens to two kinds of frame over one shared state. HandleDali
 * takes 16-bit special commands, which load the DTR and drive the random address search;
 * HandleEDali takes class frames, which start that search, clear the random address, store the DTR
 * as short address and answer queries. An address allocation therefore crosses both: initialise
 * comes in through HandleEDali, then randomise, compare, program and withdraw through HandleDali.
 */
#include "emulators/dalisim/DaliEDaliControl.h"

namespace DaliSim {

namespace {

constexpr quint8 EnhancedReset = 32;
constexpr quint8 EnhancedStoreShortAddress = 33;
constexpr quint8 EnhancedInitialise = 0xA5; // special address byte

} // namespace

DaliEDaliControl::DaliEDaliControl(const Config& config)
    : shortAddress(config.shortAddress)
    , classNumber(config.classNumber & 0x0F)
    , controlType(config.controlType)
    , addressing(config.randomAddress, config.randomSeed)
{
}

bool DaliEDaliControl::IsAddressed(quint8 a) const
{
    // The lowest bit is dropped, so 0x07 reaches short address 3; HandleEDali has already required
    // that bit to be set. A control without an address holds -1 and never matches here.
    if ((a & 0x80) == 0)
        return shortAddress == ((a >> 1) & 63);
    if ((a & 0xFE) == 0xFE)
        return true;
    if ((a & 0xFE) == 0xFC)
        return shortAddress < 0;
    return false; // controls take part in no group here
}

void DaliEDaliControl::ChangeShortAddress(quint8 data)
{
    ChangeShortAddressByte(data, shortAddress);
}

std::optional<quint8> DaliEDaliControl::HandleDali(quint16 frame, const FrameContext& context)
{
    // Has to precede Selected and Compare, which look at the state but not at the clock.
    addressing.Expire(context.nowUs);
    const quint8 a = quint8(frame >> 8);
    const quint8 data = quint8(frame);
    const bool selected = addressing.Selected(context.searchAddress);
    switch (a) {
    case 0xA1: // TERMINATE
        addressing.Terminate();
        break;
    case 0xA3: // DTR
        dtr = data;
        break;
    case 0xA7: // RANDOMISE
        if (context.secondOfPair)
            addressing.Randomise();
        break;
    case 0xA9: // COMPARE
        if (addressing.Compare(context.searchAddress))
            return Yes;
        break;
    case 0xAB: // WITHDRAW
        addressing.Withdraw(context.searchAddress);
        break;
    case 0xB7: // PROGRAM SHORT ADDRESS
        if (selected)
            ChangeShortAddress(data);
        break;
    case 0xB9: // VERIFY SHORT ADDRESS
        if (addressing.Initialising() && (data & 0x81) == 0x01 && shortAddress == ((data >> 1) & 63))
            return Yes;
        break;
    case 0xBB: // QUERY SHORT ADDRESS
        // Same form that PROGRAM SHORT ADDRESS takes: address 5 answers 0x0B.
        if (selected)
            return shortAddress < 0 ? Mask : quint8(shortAddress << 1 | 1);
        break;
    default:
        break;
    }
    return std::nullopt;
}

std::optional<quint8> DaliEDaliControl::HandleEDali(quint8 classByte, quint8 a, quint8 opcode,
                                                    const FrameContext& context)
{
    addressing.Expire(context.nowUs);
    // only plain class bytes (kind 0): the control's own class or all classes
    if ((classByte & 0xF0) != 0)
        return std::nullopt;
    const quint8 number = classByte & 0x0F;
    if (number != EDaliAllClasses && number != classNumber)
        return std::nullopt;

    // Tested before the address check, because IsAddressed rejects 0xA5 and would drop the frame.
    // The opcode here carries the data byte that InitialiseSelects judges.
    if (a == EnhancedInitialise) {
        if (!context.secondOfPair)
            return std::nullopt;
        if (InitialiseSelects(opcode, shortAddress))
            addressing.Initialise(context.nowUs);
        return std::nullopt;
    }
    if ((a & 1) == 0 || !IsAddressed(a))
        return std::nullopt;
    switch (opcode) {
    case EnhancedReset:
        if (context.secondOfPair)
            addressing.Clear();
        return std::nullopt;
    case EnhancedStoreShortAddress:
        // The DTR must have been loaded through HandleDali beforehand; 0xFF in it removes the
        // short address.
        if (context.secondOfPair)
            ChangeShortAddress(dtr);
        return std::nullopt;
    case EDaliQueryControlTypeNumber:
        return controlType;
    case EDaliQueryMissingShortAddress:
        if (shortAddress < 0)
            return Yes;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void EDaliFrameBits(quint8 classByte, quint8 addressByte, quint8 opcode, quint8 bytes[4])
{
    bytes[0] = classByte;
    bytes[1] = addressByte;
    // The opcode is split after the inserted 1: 49 (0x31) becomes 0x98 and 0x80. Only the top bit
    // of the last byte belongs to the frame.
    bytes[2] = quint8(0x80 | opcode >> 1);
    bytes[3] = quint8((opcode & 1) << 7);
}

} // namespace DaliSim
