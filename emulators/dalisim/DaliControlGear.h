#pragma once

#include "emulators/dalisim/DaliMemoryBanks.h"
#include "emulators/dalisim/DaliRandomAddressing.h"

#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

namespace DaliSim {

constexpr quint8 Mask = 0xFF;
constexpr quint8 Yes = 0xFF;

// The answers to QUERY VERSION NUMBER: gear of the first DALI edition and DALI-2 gear (version 2.0).
constexpr quint8 DaliEdition1Version = 0x01;
constexpr quint8 DaliEdition2Version = 0x08;

// A short address in the form of STORE DTR AS SHORT ADDRESS and PROGRAM SHORT ADDRESS: MASK removes it,
// 0AAAAAA1 sets AAAAAA, anything else leaves it.
void ChangeShortAddressByte(quint8 data, int& shortAddress);

// What a unit needs to know of one forward frame besides its bits.
struct FrameContext {
    quint64 nowUs = 0;        // start of the frame on the bus clock
    bool secondOfPair = false; // identical to the frame before, within 100 ms (a "send twice" repetition)
    quint32 searchAddress = NoRandomAddress;
};

// One logical control gear after IEC 62386-102 (device type 0, 6 or 8), of the first DALI edition or
// DALI-2; gear of the first edition ignores the commands that DALI-2 added. It sees every 16-bit forward
// frame of the bus and answers queries; fades are linear in level over the fade time.
class DaliControlGear
{
public:
    struct Config {
        int shortAddress = -1; // -1: no short address (MASK)
        quint32 randomAddress = NoRandomAddress;
        quint8 deviceType = 0; // 0, 6 (LED) or 8 (colour, colour temperature)
        quint8 physicalMinimum = 1;
        quint64 identification = 0; // memory bank 0 identification number
        quint32 randomSeed = 1;     // drives RANDOMISE
        quint8 version102 = DaliEdition2Version;
    };

    explicit DaliControlGear(const Config& config);

    // Handles a 16-bit forward frame; returns the backward frame when the gear answers.
    std::optional<quint8> HandleForward(quint16 frame, const FrameContext& context);
    // The bus power went away or came back.
    void SetBusPowered(bool powered, quint64 nowUs);

    int ShortAddress() const { return shortAddress; }
    quint32 RandomAddress() const { return addressing.Address(); }
    quint8 ActualLevel(quint64 nowUs) const;
    quint8 DeviceType() const { return deviceType; }
    bool IsDali2() const { return version102 >= DaliEdition2Version; }
    quint16 Groups() const { return groups; }
    quint8 SceneLevel(int scene) const { return scenes[scene & 15]; }
    quint8 Dtr(int index) const { return dtr[index % 3]; }
    quint8 MinLevel() const { return minLevel; }
    quint8 MaxLevel() const { return maxLevel; }
    quint8 PowerOnLevel() const { return powerOnLevel; }
    quint8 SystemFailureLevel() const { return systemFailureLevel; }
    quint16 ColourTemperature() const { return colourTemperature; }
    InitialisationState Initialisation() const { return addressing.State(); }
    // A memory bank byte, or nothing when the location is not implemented.
    std::optional<quint8> MemoryByte(int bank, int location) const { return memory.Byte(bank, location); }
    void SetMemoryBank(int bank, const std::vector<quint8>& bytes) { memory.SetBank(bank, bytes); }

private:
    bool IsAddressed(quint8 addressByte) const;
    std::optional<quint8> HandleCommand(quint8 opcode, const FrameContext& context);
    std::optional<quint8> HandleSpecial(quint8 addressByte, quint8 data, const FrameContext& context);
    std::optional<quint8> HandleExtended(quint8 opcode, const FrameContext& context);
    void ArcPower(quint8 level, quint64 nowUs, quint64 fadeUs);
    void ArcPowerWithFade(quint8 level, quint64 nowUs);
    quint64 FadeDurationUs() const;
    void Reset();
    void ChangeShortAddress(quint8 data);

    // persistent variables
    int shortAddress;
    quint8 deviceType;
    quint8 version102;
    quint8 physicalMinimum;
    quint8 minLevel = 1;
    quint8 maxLevel = 254;
    quint8 powerOnLevel = 254;
    quint8 systemFailureLevel = 254;
    quint8 fadeRate = 7;
    quint8 fadeTime = 0;
    quint8 extendedFadeTime = 0;
    quint16 groups = 0;
    std::array<quint8, 16> scenes;
    quint8 lastActiveLevel = 254;
    quint8 dimmingCurve = 0;                 // device type 6
    quint16 colourTemperature = 250;         // device type 8, mirek
    quint16 temporaryColourTemperature = 0xFFFF;
    DaliMemoryBanks memory;

    // volatile variables
    std::array<quint8, 3> dtr{};
    quint8 fadeFrom = 0;
    quint8 target = 254;
    quint64 fadeStartUs = 0;
    quint64 fadeLengthUs = 0;
    bool lampOn = true;
    bool limitError = false;
    bool resetState = true;
    bool powerCycleSeen = true;
    bool writeEnabled = false;
    bool powered = true;
    int enabledDeviceType = -1; // ENABLE DEVICE TYPE applies to the next command only
    DaliRandomAddressing addressing;
};

} // namespace DaliSim
