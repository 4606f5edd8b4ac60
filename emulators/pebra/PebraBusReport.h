#pragma once

#include "bus/link/FirmwareInfo.h"
#include "bus/link/QuenorTelegram.h"
#include "emulators/dalisim/DaliBus.h"

// How the emulated interface tells the host what happened on the bus: one report per frame, in the form
// of its firmware.

namespace PebraBusReport {

// Frame flags of a bus-data report.
enum FrameFlag : quint8 {
    FlagGreyArea = 0x02,      // a valid frame whose timing lies in the grey area of the tolerances
    FlagViolation = 0x04,     // a frame rejected for its timing
    FlagSystemFailure = 0x08, // with FlagDown: the bus is down for a system failure
    FlagBadTiming = 0x20,     // a valid frame whose timing lies outside the tolerances
    FlagIdle = 0x40,
    FlagDown = 0x80
};

// Firmware 0.1 and later put the last bit of a 25-bit frame in bit 7 of its fourth byte, older firmware
// in bit 0.
bool UsesNew25BitForm(const FirmwareInfo& firmware);

// The simulated bus keeps 25-bit frames in the new form. A frame of the bus in the firmware's form, and a
// frame the host sent in the firmware's form back in the bus's; other bit counts pass unchanged.
void ToFirmwareForm(quint8 bytes[5], int bitCount, bool newForm);
void FromFirmwareForm(quint8 bytes[5], int bitCount, bool newForm);

struct Report {
    quint8 subKind = QuenorTelegram::ForwardFrameReceived;
    QuenorReport report;
};

// The report of one transmission to an interface; own: the interface sent the frame itself.
Report Of(const DaliSim::DaliTransmission& transmission, bool own, bool newForm);

// The bus-state report: down (for a system failure or not) or idle.
QuenorReport BusState(bool powered, bool systemFailure);

} // namespace PebraBusReport
