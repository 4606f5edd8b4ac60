#pragma once

#include "emulators/dalisim/DaliControlGear.h"
#include "emulators/dalisim/DaliRandomAddressing.h"

#include <QtGlobal>

#include <optional>

namespace DaliSim {

// The class number of the eDALI class byte that every control takes.
constexpr quint8 EDaliAllClasses = 15;
// The eDALI opcodes that a control answers.
constexpr quint8 EDaliQueryControlTypeNumber = 49;
constexpr quint8 EDaliQueryMissingShortAddress = 55;

// One eDALI control: an input unit with a short address of its own, addressed by 25-bit eDALI frames
// (class byte, address byte, opcode) for its configuration and queries, which takes part in the random
// address allocation through the DALI special commands of IEC 62386-102 like control gear does.
class DaliEDaliControl
{
public:
    struct Config {
        int shortAddress = -1;
        quint32 randomAddress = NoRandomAddress;
        quint8 classNumber = 1; // 0 to 14
        quint8 controlType = 1; // the answer to "Query Control Type Number"
        quint32 randomSeed = 1;
    };

    explicit DaliEDaliControl(const Config& config);

    // The 16-bit special commands of the random address allocation and the DTR; nothing else of a
    // 16-bit frame is meant for a control.
    std::optional<quint8> HandleDali(quint16 frame, const FrameContext& context);
    // An eDALI frame; the answer when the control answers.
    std::optional<quint8> HandleEDali(quint8 classByte, quint8 addressByte, quint8 opcode, const FrameContext& context);

    int ShortAddress() const { return shortAddress; }
    quint8 ClassNumber() const { return classNumber; }
    quint8 ControlType() const { return controlType; }
    quint32 RandomAddress() const { return addressing.Address(); }
    InitialisationState Initialisation() const { return addressing.State(); }

private:
    bool IsAddressed(quint8 addressByte) const;
    void ChangeShortAddress(quint8 data);

    int shortAddress;
    quint8 classNumber;
    quint8 controlType;
    quint8 dtr = 0;
    DaliRandomAddressing addressing;
};

// The eDALI frame in its 25 bus bits: class byte, address byte, a 1 and the opcode.
void EDaliFrameBits(quint8 classByte, quint8 addressByte, quint8 opcode, quint8 bytes[4]);

} // namespace DaliSim
