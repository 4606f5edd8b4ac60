/*
 * Turns a simulated transmission or the state of the bus into the report structure an interface
 * sends to its host. Of copies the timing, data and levels within the limits of the report, then
 * lets the kind of transmission set the sub-kind and flags. The 25-bit conversions are applied on
 * the way out to the host and on the way in from it.
 */
#include "emulators/pebra/PebraBusReport.h"

#include <algorithm>
#include <cstring>

namespace PebraBusReport {

bool UsesNew25BitForm(const FirmwareInfo& firmware)
{
    return firmware.versionMajor > 0 || firmware.versionMinor >= 1;
}

void ToFirmwareForm(quint8 bytes[5], int bitCount, bool newForm)
{
    // The last bit moves from bit 7 to bit 0: 0x80 becomes 0x01.
    if (bitCount == 25 && !newForm)
        bytes[3] = quint8(bytes[3] >> 7);
}

void FromFirmwareForm(quint8 bytes[5], int bitCount, bool newForm)
{
    // The mask drops stray upper bits, so 0x03 gives 0x80 as 0x01 does.
    if (bitCount == 25 && !newForm)
        bytes[3] = quint8((bytes[3] & 1) << 7);
}

Report Of(const DaliSim::DaliTransmission& t, bool own, bool newForm)
{
    using DaliSim::DaliTransmission;
    Report out;
    QuenorReport& report = out.report;
    report.settlingTime = t.settlingTimeUs;
    report.bitCount = quint8(std::clamp(t.bitCount, 0, int(QuenorTelegram::MaxBits)));
    std::memcpy(report.data, t.data.data(), QuenorTelegram::MaxDataBytes);
    ToFirmwareForm(report.data, report.bitCount, newForm);
    report.timingCount = quint8(std::min<size_t>(t.levels.size(), QuenorTelegram::MaxTimings));
    for (int i = 0; i < report.timingCount; ++i)
        report.bitTimings[i] = t.levels[size_t(i)];
    switch (t.kind) {
    case DaliTransmission::ForwardFrame:
    case DaliTransmission::BackwardFrame:
        out.subKind = t.kind == DaliTransmission::ForwardFrame ? QuenorTelegram::ForwardFrameReceived
                                                               : QuenorTelegram::BackwardFrameReceived;
        if (t.quality == DaliTransmission::GreyAreaTiming)
            report.frameFlags = FlagGreyArea;
        else if (t.quality == DaliTransmission::BadTiming)
            report.frameFlags = FlagBadTiming;
        // the interface marks the echo of a forward frame it sent
        report.errorFlag = own && t.kind == DaliTransmission::ForwardFrame ? 1 : 0;
        break;
    case DaliTransmission::Garbled:
    case DaliTransmission::TimingViolation:
        out.subKind = QuenorTelegram::ReceiveError;
        report.frameFlags = FlagViolation;
        // The field is unsigned, so a negative index becomes 0.
        report.violationIndex = quint8(std::max(0, t.violationIndex));
        break;
    case DaliTransmission::NothingFollowed:
        out.subKind = QuenorTelegram::SendFinished;
        // The bit and timing counts filled in above are cleared, as there is no frame to describe.
        report.bitCount = 0;
        report.timingCount = 0;
        break;
    }
    return out;
}

QuenorReport BusState(bool powered, bool systemFailure)
{
    QuenorReport report;
    report.frameFlags = powered ? quint8(FlagIdle) : quint8(FlagDown | (systemFailure ? FlagSystemFailure : 0));
    return report;
}

} // namespace PebraBusReport
