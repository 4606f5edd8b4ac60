#include "emulators/dalisim/DaliControlGear.h"

#include <cmath>

namespace DaliSim {

namespace {

constexpr quint64 Millisecond = 1000;
constexpr quint64 Second = 1000 * Millisecond;

// Commands that act only when they arrive twice within 100 ms.
bool NeedsRepetition(quint8 opcode)
{
    return (opcode >= 32 && opcode <= 129 && !(opcode >= 38 && opcode <= 41) && !(opcode >= 49 && opcode <= 63));
}

bool ExtendedNeedsRepetition(quint8 deviceType, quint8 opcode)
{
    return (deviceType == 6 && opcode >= 224 && opcode <= 228) || (deviceType == 8 && opcode >= 240 && opcode <= 246);
}

// Commands that keep the memory bank write enable.
bool KeepsWriteEnable(quint8 opcode)
{
    return opcode == 152 || opcode == 156 || opcode == 157 || opcode == 197 || opcode == 129;
}

// Commands of the standard set that DALI-2 added; gear of the first edition does not know them.
bool AddedByDali2(quint8 opcode)
{
    switch (opcode) {
    case 10: case 35: case 36: case 37: case 48:
    case 158: case 159: case 166: case 167: case 168: case 170:
        return true;
    default:
        return false;
    }
}

} // namespace

DaliControlGear::DaliControlGear(const Config& config)
    : shortAddress(config.shortAddress)
    , deviceType(config.deviceType)
    , version102(config.version102)
    , physicalMinimum(config.physicalMinimum ? config.physicalMinimum : 1)
    , memory(config.identification, config.version102, 0xFF, 1, 0)
    , addressing(config.randomAddress, config.randomSeed)
{
    scenes.fill(Mask);
    minLevel = physicalMinimum;
    fadeFrom = target = powerOnLevel;
}

quint8 DaliControlGear::ActualLevel(quint64 nowUs) const
{
    if (!lampOn)
        return 0;
    if (fadeLengthUs == 0 || nowUs >= fadeStartUs + fadeLengthUs)
        return target;
    const double done = double(nowUs - fadeStartUs) / double(fadeLengthUs);
    return quint8(std::lround(fadeFrom + (int(target) - int(fadeFrom)) * done));
}

quint64 DaliControlGear::FadeDurationUs() const
{
    if (fadeTime > 0)
        return quint64(500.0 * std::sqrt(std::pow(2.0, fadeTime)) * Millisecond);
    static const quint64 multipliers[] = {0, 100 * Millisecond, Second, 10 * Second, 60 * Second};
    const int multiplier = (extendedFadeTime >> 4) & 7;
    if (multiplier > 4)
        return 0;
    return quint64((extendedFadeTime & 15) + 1) * multipliers[multiplier];
}

void DaliControlGear::ArcPower(quint8 level, quint64 nowUs, quint64 fadeUs)
{
    if (level == Mask) { // stop a running fade where it stands
        const quint8 now = ActualLevel(nowUs);
        fadeFrom = target = now;
        fadeLengthUs = 0;
        return;
    }
    limitError = false;
    if (level != 0) {
        if (level < minLevel) {
            level = minLevel;
            limitError = true;
        } else if (level > maxLevel) {
            level = maxLevel;
            limitError = true;
        }
        lastActiveLevel = level;
    }
    fadeFrom = ActualLevel(nowUs);
    lampOn = true;
    target = level;
    fadeStartUs = nowUs;
    fadeLengthUs = fadeUs;
    resetState = false;
}

void DaliControlGear::ArcPowerWithFade(quint8 level, quint64 nowUs)
{
    ArcPower(level, nowUs, FadeDurationUs());
}

void DaliControlGear::SetBusPowered(bool on, quint64 nowUs)
{
    if (on == powered)
        return;
    powered = on;
    if (!on) {
        if (systemFailureLevel != Mask)
            ArcPower(systemFailureLevel, nowUs, 0);
    } else {
        powerCycleSeen = true;
        if (powerOnLevel != Mask)
            ArcPower(powerOnLevel, nowUs, 0);
    }
}

bool DaliControlGear::IsAddressed(quint8 a) const
{
    if ((a & 0x80) == 0)
        return shortAddress == ((a >> 1) & 63);
    if ((a & 0xE0) == 0x80)
        return (groups >> ((a >> 1) & 15)) & 1;
    if ((a & 0xFE) == 0xFE)
        return true;
    if ((a & 0xFE) == 0xFC)
        return shortAddress < 0;
    return false;
}

void DaliControlGear::Reset()
{
    minLevel = physicalMinimum;
    maxLevel = 254;
    powerOnLevel = 254;
    systemFailureLevel = 254;
    fadeRate = 7;
    fadeTime = 0;
    extendedFadeTime = 0;
    groups = 0;
    scenes.fill(Mask);
    addressing.Clear();
    lastActiveLevel = 254;
    colourTemperature = 250;
    temporaryColourTemperature = 0xFFFF;
    lampOn = true;
    fadeFrom = target = 254;
    fadeLengthUs = 0;
    limitError = false;
    powerCycleSeen = false;
    resetState = true;
}

void ChangeShortAddressByte(quint8 data, int& shortAddress)
{
    if (data == Mask)
        shortAddress = -1;
    else if ((data & 0x81) == 0x01)
        shortAddress = (data >> 1) & 63;
}

void DaliControlGear::ChangeShortAddress(quint8 data)
{
    ChangeShortAddressByte(data, shortAddress);
}

std::optional<quint8> DaliControlGear::HandleForward(quint16 frame, const FrameContext& context)
{
    if (!powered)
        return std::nullopt;
    addressing.Expire(context.nowUs);

    const quint8 a = quint8(frame >> 8);
    const quint8 b = quint8(frame);
    const bool special = (a >= 0xA0 && a <= 0xCB);
    if (special)
        return HandleSpecial(a, b, context);
    if (a >= 0xCC && a <= 0xFB) { // reserved address bytes
        enabledDeviceType = -1;
        return std::nullopt;
    }
    if (!IsAddressed(a)) {
        // a frame for someone else still ends the device type selection and the write enable
        enabledDeviceType = -1;
        writeEnabled = writeEnabled && (a & 1) && KeepsWriteEnable(b);
        return std::nullopt;
    }
    if ((a & 1) == 0) { // direct arc power
        enabledDeviceType = -1;
        writeEnabled = false;
        ArcPowerWithFade(b, context.nowUs);
        return std::nullopt;
    }
    std::optional<quint8> answer;
    if (b >= 224 && enabledDeviceType >= 0 && enabledDeviceType == deviceType)
        answer = HandleExtended(b, context);
    else
        answer = HandleCommand(b, context);
    if (!KeepsWriteEnable(b))
        writeEnabled = false;
    // the selection must survive the first frame of a repeated extended command
    if (!(b >= 224 && ExtendedNeedsRepetition(deviceType, b) && !context.secondOfPair))
        enabledDeviceType = -1;
    return answer;
}

std::optional<quint8> DaliControlGear::HandleCommand(quint8 opcode, const FrameContext& context)
{
    const quint64 now = context.nowUs;
    const auto yesIf = [](bool condition) -> std::optional<quint8> {
        if (condition)
            return Yes;
        return std::nullopt;
    };
    if (!IsDali2() && AddedByDali2(opcode))
        return std::nullopt;
    if (NeedsRepetition(opcode) && !context.secondOfPair)
        return std::nullopt;

    if (opcode >= 16 && opcode <= 31) { // GO TO SCENE
        const quint8 level = scenes[opcode & 15];
        if (level != Mask)
            ArcPowerWithFade(level, now);
        return std::nullopt;
    }
    if (opcode >= 64 && opcode <= 79) { // SET SCENE
        scenes[opcode & 15] = dtr[0];
        resetState = false;
        return std::nullopt;
    }
    if (opcode >= 80 && opcode <= 95) { // REMOVE FROM SCENE
        scenes[opcode & 15] = Mask;
        return std::nullopt;
    }
    if (opcode >= 96 && opcode <= 111) { // ADD TO GROUP
        groups |= quint16(1u << (opcode & 15));
        resetState = false;
        return std::nullopt;
    }
    if (opcode >= 112 && opcode <= 127) { // REMOVE FROM GROUP
        groups &= quint16(~(1u << (opcode & 15)));
        return std::nullopt;
    }
    if (opcode >= 176 && opcode <= 191) // QUERY SCENE LEVEL
        return scenes[opcode & 15];

    const quint8 actual = ActualLevel(now);
    const quint64 stepUs = 200 * Millisecond;
    switch (opcode) {
    case 0: // OFF
        ArcPower(0, now, 0);
        return std::nullopt;
    case 1:   // UP
    case 2: { // DOWN
        if (actual == 0)
            return std::nullopt;
        const double rate = 506.0 / std::sqrt(std::pow(2.0, fadeRate ? fadeRate : 7));
        const int steps = std::max(1, int(rate * 0.2));
        const int level = opcode == 1 ? std::min<int>(maxLevel, actual + steps) : std::max<int>(minLevel, actual - steps);
        ArcPower(quint8(level), now, stepUs);
        return std::nullopt;
    }
    case 3: // STEP UP
        if (actual != 0 && actual < maxLevel)
            ArcPower(actual + 1, now, 0);
        return std::nullopt;
    case 4: // STEP DOWN
        if (actual != 0 && actual > minLevel)
            ArcPower(actual - 1, now, 0);
        return std::nullopt;
    case 5: // RECALL MAX LEVEL
        ArcPower(maxLevel, now, 0);
        return std::nullopt;
    case 6: // RECALL MIN LEVEL
        ArcPower(minLevel, now, 0);
        return std::nullopt;
    case 7: // STEP DOWN AND OFF
        ArcPower(actual <= minLevel ? 0 : actual - 1, now, 0);
        return std::nullopt;
    case 8: // ON AND STEP UP
        ArcPower(actual == 0 ? minLevel : std::min<int>(maxLevel, actual + 1), now, 0);
        return std::nullopt;
    case 9: // ENABLE DAPC SEQUENCE
        return std::nullopt;
    case 10: // GO TO LAST ACTIVE LEVEL
        ArcPowerWithFade(lastActiveLevel, now);
        return std::nullopt;
    case 32: // RESET
        Reset();
        return std::nullopt;
    case 33: // STORE ACTUAL LEVEL IN DTR0
        dtr[0] = actual;
        return std::nullopt;
    case 34: // SAVE PERSISTENT VARIABLES
    case 35: // SET OPERATING MODE: only the standard mode exists here
    case 37: // IDENTIFY DEVICE
        return std::nullopt;
    case 36: // RESET MEMORY BANK
        memory.ResetBank(dtr[0]);
        return std::nullopt;
    case 42: // SET MAX LEVEL
        maxLevel = std::max(dtr[0] == Mask ? quint8(254) : dtr[0], minLevel);
        resetState = false;
        return std::nullopt;
    case 43: // SET MIN LEVEL
        minLevel = std::min(std::max(dtr[0], physicalMinimum), maxLevel);
        resetState = false;
        return std::nullopt;
    case 44: // SET SYSTEM FAILURE LEVEL
        systemFailureLevel = dtr[0];
        resetState = false;
        return std::nullopt;
    case 45: // SET POWER ON LEVEL
        powerOnLevel = dtr[0];
        resetState = false;
        return std::nullopt;
    case 46: // SET FADE TIME
        fadeTime = std::min<quint8>(dtr[0], 15);
        resetState = false;
        return std::nullopt;
    case 47: // SET FADE RATE
        fadeRate = std::min<quint8>(std::max<quint8>(dtr[0], 1), 15);
        resetState = false;
        return std::nullopt;
    case 48: // SET EXTENDED FADE TIME
        extendedFadeTime = (dtr[0] & 0x70) > 0x40 ? 0 : dtr[0] & 0x7F;
        return std::nullopt;
    case 128: // SET SHORT ADDRESS
        ChangeShortAddress(dtr[0]);
        return std::nullopt;
    case 129: // ENABLE WRITE MEMORY
        writeEnabled = true;
        return std::nullopt;
    case 144: { // QUERY STATUS
        quint8 status = 0;
        if (actual != 0)
            status |= 0x04;
        if (limitError)
            status |= 0x08;
        if (fadeLengthUs != 0 && now < fadeStartUs + fadeLengthUs)
            status |= 0x10;
        if (resetState)
            status |= 0x20;
        if (shortAddress < 0)
            status |= 0x40;
        if (powerCycleSeen)
            status |= 0x80;
        return status;
    }
    case 145: // QUERY CONTROL GEAR PRESENT
        return Yes;
    case 146: // QUERY LAMP FAILURE
        return std::nullopt;
    case 147: // QUERY LAMP POWER ON
        return yesIf(actual != 0);
    case 148: // QUERY LIMIT ERROR
        return yesIf(limitError);
    case 149: // QUERY RESET STATE
        return yesIf(resetState);
    case 150: // QUERY MISSING SHORT ADDRESS
        return yesIf(shortAddress < 0);
    case 151: // QUERY VERSION NUMBER
        return version102;
    case 152: // QUERY CONTENT DTR0
        return dtr[0];
    case 153: // QUERY DEVICE TYPE
        return deviceType;
    case 154: // QUERY PHYSICAL MINIMUM
        return physicalMinimum;
    case 155: // QUERY POWER FAILURE
        return yesIf(powerCycleSeen);
    case 156: // QUERY CONTENT DTR1
        return dtr[1];
    case 157: // QUERY CONTENT DTR2
        return dtr[2];
    case 158: // QUERY OPERATING MODE
        return 0;
    case 159: // QUERY LIGHT SOURCE TYPE: LED for the LED and colour gear, fluorescent otherwise
        return deviceType == 0 ? 0 : 6;
    case 160: // QUERY ACTUAL LEVEL
        return actual;
    case 161:
        return maxLevel;
    case 162:
        return minLevel;
    case 163:
        return powerOnLevel;
    case 164:
        return systemFailureLevel;
    case 165: // QUERY FADE TIME/FADE RATE
        return quint8(fadeTime << 4 | fadeRate);
    case 166: // QUERY MANUFACTURER SPECIFIC MODE
        return std::nullopt;
    case 167: // QUERY NEXT DEVICE TYPE: only one device type here
        return 254;
    case 168: // QUERY EXTENDED FADE TIME
        return extendedFadeTime;
    case 170: // QUERY CONTROL GEAR FAILURE
        return std::nullopt;
    case 192:
        return quint8(groups);
    case 193:
        return quint8(groups >> 8);
    case 194:
        return quint8(addressing.Address() >> 16);
    case 195:
        return quint8(addressing.Address() >> 8);
    case 196:
        return quint8(addressing.Address());
    case 197: // READ MEMORY LOCATION
        return memory.Read(dtr);
    default:
        return std::nullopt;
    }
}

std::optional<quint8> DaliControlGear::HandleExtended(quint8 opcode, const FrameContext& context)
{
    if (opcode == 255) // QUERY EXTENDED VERSION NUMBER
        return 2;
    if (deviceType == 6) {
        switch (opcode) {
        case 227: // SELECT DIMMING CURVE
            if (context.secondOfPair && dtr[0] <= 1)
                dimmingCurve = dtr[0];
            return std::nullopt;
        case 237: // QUERY GEAR TYPE: LED power supply integrated
            return 0x01;
        case 238: // QUERY DIMMING CURVE
            return dimmingCurve;
        case 239: // QUERY POSSIBLE OPERATING MODES: PWM
            return 0x01;
        case 240: // QUERY FEATURES
            return 0x00;
        case 241: // QUERY FAILURE STATUS
            return 0x00;
        case 252: // QUERY OPERATING MODE
            return 0x01;
        case 253: // QUERY FAST FADE TIME
        case 254: // QUERY MIN FAST FADE TIME
            return 0;
        default:
            return std::nullopt;
        }
    }
    if (deviceType == 8) {
        const quint16 value = quint16(dtr[1] << 8 | dtr[0]);
        switch (opcode) {
        case 226: // ACTIVATE
            if (temporaryColourTemperature != 0xFFFF)
                colourTemperature = temporaryColourTemperature;
            temporaryColourTemperature = 0xFFFF;
            return std::nullopt;
        case 231: // SET TEMPORARY COLOUR TEMPERATURE TC
            temporaryColourTemperature = std::min<quint16>(std::max<quint16>(value, 153), 370);
            return std::nullopt;
        case 232: // COLOUR TEMPERATURE TC STEP COOLER
            if (colourTemperature > 153)
                --colourTemperature;
            return std::nullopt;
        case 233: // COLOUR TEMPERATURE TC STEP WARMER
            if (colourTemperature < 370)
                ++colourTemperature;
            return std::nullopt;
        case 247: // QUERY GEAR FEATURES/STATUS
            return 0x01;
        case 248: // QUERY COLOUR STATUS: colour temperature active
            return 0x20;
        case 249: // QUERY COLOUR TYPE FEATURES: colour temperature capable
            return 0x02;
        case 250: { // QUERY COLOUR VALUE: MSB answered, LSB into DTR0
            quint16 v = 0xFFFF;
            if (dtr[0] == 2)
                v = colourTemperature;
            else if (dtr[0] == 128)
                v = 153;
            else if (dtr[0] == 130)
                v = 370;
            dtr[0] = quint8(v);
            return quint8(v >> 8);
        }
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<quint8> DaliControlGear::HandleSpecial(quint8 a, quint8 data, const FrameContext& context)
{
    const bool initialising = addressing.Initialising();
    const bool selected = addressing.Selected(context.searchAddress);
    if (a != 0xC1)
        enabledDeviceType = -1;
    if (a != 0xA3 && a != 0xC3 && a != 0xC5 && a != 0xC7 && a != 0xC9)
        writeEnabled = false;
    switch (a) {
    case 0xA1: // TERMINATE
        addressing.Terminate();
        return std::nullopt;
    case 0xA3: // DTR0
        dtr[0] = data;
        return std::nullopt;
    case 0xA5: { // INITIALISE
        if (!context.secondOfPair)
            return std::nullopt;
        if (InitialiseSelects(data, shortAddress))
            addressing.Initialise(context.nowUs);
        return std::nullopt;
    }
    case 0xA7: // RANDOMISE
        if (context.secondOfPair)
            addressing.Randomise();
        return std::nullopt;
    case 0xA9: // COMPARE
        if (addressing.Compare(context.searchAddress))
            return Yes;
        return std::nullopt;
    case 0xAB: // WITHDRAW
        addressing.Withdraw(context.searchAddress);
        return std::nullopt;
    case 0xAD: // PING
        return std::nullopt;
    case 0xB7: // PROGRAM SHORT ADDRESS
        if (selected)
            ChangeShortAddress(data);
        return std::nullopt;
    case 0xB9: // VERIFY SHORT ADDRESS
        if (initialising && (data & 0x81) == 0x01 && shortAddress == ((data >> 1) & 63))
            return Yes;
        return std::nullopt;
    case 0xBB: // QUERY SHORT ADDRESS
        if (selected)
            return shortAddress < 0 ? Mask : quint8(shortAddress << 1 | 1);
        return std::nullopt;
    case 0xC1: // ENABLE DEVICE TYPE
        enabledDeviceType = data;
        return std::nullopt;
    case 0xC3: // DTR1
        dtr[1] = data;
        return std::nullopt;
    case 0xC5: // DTR2
        dtr[2] = data;
        return std::nullopt;
    case 0xC7: // WRITE MEMORY LOCATION
        return memory.Write(dtr, data, writeEnabled);
    case 0xC9: // WRITE MEMORY LOCATION - NO REPLY
        memory.Write(dtr, data, writeEnabled);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace DaliSim
