/*
 * Simulates one control device: it turns 24-bit command frames into state changes and at most one
 * answer byte, and builds the event and power notification frames the device sends. HandleForward
 * splits a frame into address, instance and opcode bytes and passes it to HandleSpecial,
 * HandleDevice or HandleInstance. Operands travel through dtr, which special frames must load
 * before the command that uses them. The memory write enable lasts only over an unbroken run of
 * certain opcodes. Event reads the instance settings that earlier commands left behind.
 */
#include "emulators/dalisim/DaliControlDevice.h"

namespace DaliSim {

namespace {

// These opcodes act only on the second frame of a pair; the first is dropped silently. The caller
// detects pairs and reports them in FrameContext::secondOfPair.
bool DeviceNeedsRepetition(quint8 opcode) { return opcode >= 0x10 && opcode <= 0x21; }
bool InstanceNeedsRepetition(quint8 opcode) { return opcode >= 0x61 && opcode <= 0x68; }

} // namespace

DaliControlDevice::DaliControlDevice(const Config& config)
    : shortAddress(config.shortAddress)
    , memory(config.identification, 0xFF, 0x08, 0, 1)
    , addressing(config.randomAddress, config.randomSeed)
{
    // Only the type comes from the configuration. The other settings keep the defaults of
    // Instance, so every instance starts enabled, with an open event filter and no groups.
    for (quint8 type : config.instanceTypes) {
        Instance instance;
        instance.type = type;
        instances.push_back(instance);
    }
}

// Bit 0 is not looked at in the short and group forms, because HandleForward has already turned
// away frames where it is clear. Address byte 0x0B means short address 5 (0x0B >> 1), and 0x85
// means group 2. A device without a short address holds -1, which no short address byte matches;
// 0xFD reaches exactly those devices.
bool DaliControlDevice::IsAddressed(quint8 a) const
{
    if ((a & 0x80) == 0)
        return shortAddress == ((a >> 1) & 63);
    if ((a & 0xC0) == 0x80)
        return (groups >> ((a >> 1) & 31)) & 1;
    if (a == 0xFF)
        return true;
    if (a == 0xFD)
        return shortAddress < 0;
    return false;
}

// Takes the plain address 0 to 63, not the shifted form that control gear uses. Mask removes the
// address, and other values leave it unchanged.
void DaliControlDevice::ChangeShortAddress(quint8 data)
{
    if (data == Mask)
        shortAddress = -1;
    else if (data < 64)
        shortAddress = data;
}

std::optional<quint32> DaliControlDevice::Event(int index, quint16 eventInfo) const
{
    if (index < 0 || index >= int(instances.size()) || quiescent)
        return std::nullopt;
    const Instance& instance = instances[size_t(index)];
    if (!instance.enabled)
        return std::nullopt;
    const quint32 info = eventInfo & 0x3FF;
    // The filter has 24 bits, one for each event number 0 to 23. Larger event information passes
    // unfiltered, and the range check also keeps the shift below the width of the filter.
    if (info < 24 && !((instance.eventFilter >> info) & 1))
        return std::nullopt;
    const quint32 type = instance.type & 31;
    const quint32 number = quint32(index) & 31;
    // The fallbacks below change only this copy, so the configured scheme applies again as soon as
    // the device gets a short address or the instance a primary group.
    int scheme = instance.scheme;
    // schemes that name the device fall back to the instance scheme while it has no short address
    if ((scheme == SchemeDevice || scheme == SchemeDeviceInstance) && shortAddress < 0)
        scheme = SchemeInstance;
    if (scheme == SchemeDeviceGroup && instance.primaryGroup == Mask)
        scheme = SchemeInstance;
    if (scheme == SchemeInstanceGroup && instance.primaryGroup == Mask)
        scheme = SchemeInstance;
    // Each layout leaves bit 16 clear, which is how HandleForward recognises an event. Device and
    // instance scheme, address 5, instance 1, information 2: 5 << 17 | 0x8000 | 1 << 10 | 2 =
    // 0x0A8402.
    switch (scheme) {
    case SchemeDevice:
        return quint32(shortAddress) << 17 | type << 10 | info;
    case SchemeDeviceInstance:
        return quint32(shortAddress) << 17 | 0x8000 | number << 10 | info;
    case SchemeDeviceGroup:
        return 0x800000 | quint32(instance.primaryGroup & 31) << 17 | type << 10 | info;
    case SchemeInstanceGroup:
        return 0xC00000 | quint32(instance.primaryGroup & 31) << 17 | type << 10 | info;
    default:
        return 0x800000 | type << 17 | 0x8000 | number << 10 | info;
    }
}

quint32 DaliControlDevice::PowerNotification() const
{
    // Bit 6 marks the low six bits as a valid short address: address 5 gives 0xFEE045, no address
    // leaves 0xFEE000. Bit 16 is clear here too, so other devices pass over the frame as they do
    // an event.
    quint32 frame = 0xFEE000;
    if (shortAddress >= 0)
        frame |= 0x40 | quint32(shortAddress);
    return frame;
}

std::optional<quint8> DaliControlDevice::HandleForward(quint32 frame, const FrameContext& context)
{
    // Comes before any decoding, so that the handlers see the addressing state as of this frame's
    // time.
    addressing.Expire(context.nowUs);
    const quint8 a = quint8(frame >> 16);
    const quint8 i = quint8(frame >> 8);
    const quint8 op = quint8(frame);
    // Returns before writeEnabled is touched, so an event that falls between two memory commands
    // does not end the write enable.
    if ((a & 1) == 0) // an event of another device
        return std::nullopt;
    // Must come before the address check: IsAddressed is false for 0xC1, so the special commands
    // would be lost and the write enable cleared.
    if (a == 0xC1)
        return HandleSpecial(i, op, context);
    if (!IsAddressed(a)) {
        writeEnabled = false;
        return std::nullopt;
    }
    if (i == 0xFE) {
        const std::optional<quint8> answer = HandleDevice(op, context);
        // The opcodes that keep the write enable: the one that sets it, the three DTR queries and
        // the memory read. Since this runs after HandleDevice, leaving out 0x15 would clear the
        // flag right after it was set.
        if (op != 0x15 && op != 0x36 && op != 0x37 && op != 0x38 && op != 0x3C)
            writeEnabled = false;
        return answer;
    }
    writeEnabled = false;
    std::optional<quint8> answer;
    int answered = 0;
    for (size_t n = 0; n < instances.size(); ++n) {
        Instance& instance = instances[n];
        // The instance byte selects by number (0 to 31), instance group (0x80 to 0x9F), type (0xC0
        // to 0xDF) or all (0xFF); 0xC3, for example, reaches the occupancy sensors. Other values
        // match no instance, and the frame has no effect on them.
        bool match = false;
        if (i < 32)
            match = n == i;
        else if ((i & 0xE0) == 0x80) // instance group
            match = instance.primaryGroup == (i & 31) || instance.group1 == (i & 31) || instance.group2 == (i & 31);
        else if ((i & 0xE0) == 0xC0) // instance type
            match = instance.type == (i & 31);
        else if (i == 0xFF)
            match = true;
        if (!match)
            continue;
        const std::optional<quint8> a2 = HandleInstance(instance, op, context);
        if (a2) {
            answer = a2;
            ++answered;
        }
    }
    // several instances answering one query at once would collide; the device then answers garbage
    // no better than the bus would, so it answers the first
    return answered ? answer : std::nullopt;
}

std::optional<quint8> DaliControlDevice::HandleDevice(quint8 op, const FrameContext& context)
{
    if (DeviceNeedsRepetition(op) && !context.secondOfPair)
        return std::nullopt;
    // "No" is expressed by silence on this bus, so a false condition gives no answer instead of a
    // zero byte.
    const auto yesIf = [](bool c) -> std::optional<quint8> {
        if (c)
            return Yes;
        return std::nullopt;
    };
    // DTR1 holds the lower eight groups of a half and DTR2 the upper eight. With DTR1 = 0x02 and
    // DTR2 = 0x80, opcode 0x19 adds groups 1 and 15, and 0x1A adds groups 17 and 31.
    const quint16 groupBits = quint16(dtr[2] << 8 | dtr[1]);
    switch (op) {
    case 0x00: // IDENTIFY DEVICE
    case 0x01: // RESET POWER CYCLE SEEN
        return std::nullopt;
    case 0x10: // RESET
        groups = 0;
        quiescent = false;
        addressing.Clear();
        for (Instance& instance : instances) {
            // The type describes the simulated hardware, so it is carried over while every other
            // setting, the input value included, returns to its default.
            const quint8 type = instance.type;
            instance = Instance();
            instance.type = type;
        }
        resetState = true;
        return std::nullopt;
    case 0x11:
        memory.ResetBank(dtr[0]);
        return std::nullopt;
    case 0x14: // SET SHORT ADDRESS
        ChangeShortAddress(dtr[0]);
        return std::nullopt;
    case 0x15:
        writeEnabled = true;
        return std::nullopt;
    case 0x16:
        applicationControllerEnabled = true;
        return std::nullopt;
    case 0x17:
        applicationControllerEnabled = false;
        return std::nullopt;
    case 0x19:
        groups |= groupBits;
        resetState = false;
        return std::nullopt;
    case 0x1A:
        groups |= quint32(groupBits) << 16;
        resetState = false;
        return std::nullopt;
    case 0x1B:
        // The complement of the widened value has its upper 16 bits set, so groups 16 to 31 stay
        // as they are.
        groups &= ~quint32(groupBits);
        return std::nullopt;
    case 0x1C:
        groups &= ~(quint32(groupBits) << 16);
        return std::nullopt;
    case 0x1D:
        quiescent = true;
        return std::nullopt;
    case 0x1E:
        quiescent = false;
        return std::nullopt;
    case 0x1F:
        powerCycleNotification = true;
        return std::nullopt;
    case 0x20:
        powerCycleNotification = false;
        return std::nullopt;
    case 0x30: { // QUERY DEVICE STATUS
        quint8 status = 0;
        if (quiescent)
            status |= 0x04;
        if (shortAddress < 0)
            status |= 0x08;
        if (applicationControllerEnabled)
            status |= 0x10;
        if (resetState)
            status |= 0x40;
        return status;
    }
    case 0x31:
    case 0x32:
        return std::nullopt;
    case 0x33: // QUERY MISSING SHORT ADDRESS
        return yesIf(shortAddress < 0);
    case 0x34: // QUERY VERSION NUMBER
        return 0x08;
    case 0x35: // QUERY NUMBER OF INSTANCES
        return quint8(instances.size());
    case 0x36:
        return dtr[0];
    case 0x37:
        return dtr[1];
    case 0x38:
        return dtr[2];
    case 0x39:
        return quint8(addressing.Address() >> 16);
    case 0x3A:
        return quint8(addressing.Address() >> 8);
    case 0x3B:
        return quint8(addressing.Address());
    case 0x3C: // READ MEMORY LOCATION
        return memory.Read(dtr);
    case 0x3D:
        return yesIf(applicationControllerEnabled);
    case 0x3E: // QUERY OPERATING MODE
        return 0;
    case 0x40: // QUERY QUIESCENT MODE
        return yesIf(quiescent);
    case 0x41:
    case 0x42:
    case 0x43:
    case 0x44:
        // Answers one byte of the group mask per opcode, lowest first: 0x43 shifts by 16 and
        // reports groups 16 to 23.
        return quint8(groups >> (8 * (op - 0x41)));
    case 0x45:
        return yesIf(powerCycleNotification);
    case 0x46: // QUERY DEVICE CAPABILITIES: input device without application controller
        return 0x02;
    case 0x48: // QUERY RESET STATE
        return yesIf(resetState);
    default:
        return std::nullopt;
    }
}

// Runs once for each matching instance with the same dtr, so one frame to a group, a type or all
// instances gives them the same setting.
std::optional<quint8> DaliControlDevice::HandleInstance(Instance& instance, quint8 op, const FrameContext& context)
{
    if (InstanceNeedsRepetition(op) && !context.secondOfPair)
        return std::nullopt;
    switch (op) {
    case 0x61:
        // A value outside 2 to 5 keeps the old priority. The group commands below likewise ignore
        // values that are neither 0 to 31 nor Mask.
        instance.priority = dtr[0] >= 2 && dtr[0] <= 5 ? dtr[0] : instance.priority;
        return std::nullopt;
    case 0x62:
        instance.enabled = true;
        return std::nullopt;
    case 0x63:
        instance.enabled = false;
        return std::nullopt;
    case 0x64:
        instance.primaryGroup = dtr[0] < 32 || dtr[0] == Mask ? dtr[0] : instance.primaryGroup;
        return std::nullopt;
    case 0x65:
        instance.group1 = dtr[0] < 32 || dtr[0] == Mask ? dtr[0] : instance.group1;
        return std::nullopt;
    case 0x66:
        instance.group2 = dtr[0] < 32 || dtr[0] == Mask ? dtr[0] : instance.group2;
        return std::nullopt;
    case 0x67:
        // Unlike the settings above, an unknown scheme does not keep the old one but selects the
        // instance scheme.
        instance.scheme = dtr[0] <= 4 ? dtr[0] : quint8(SchemeInstance);
        return std::nullopt;
    case 0x68:
        // All three DTRs must be loaded first, DTR0 with the lowest bits. DTR0 = 0x05 with the
        // others zero lets events 0 and 2 through, besides those of 24 and above that Event does
        // not filter.
        instance.eventFilter = quint32(dtr[2]) << 16 | quint32(dtr[1]) << 8 | dtr[0];
        return std::nullopt;
    case 0x80: // QUERY INSTANCE TYPE
        return instance.type;
    case 0x81: // QUERY RESOLUTION
        return instance.type == LightSensor ? 10 : 1;
    case 0x82: // QUERY INSTANCE ERROR
        return std::nullopt;
    case 0x83: // QUERY INSTANCE STATUS
        return quint8(instance.enabled ? 0x02 : 0x00);
    case 0x84:
        return instance.priority;
    case 0x86:
        if (instance.enabled)
            return Yes;
        return std::nullopt;
    case 0x88:
        return instance.primaryGroup;
    case 0x89:
        return instance.group1;
    case 0x8A:
        return instance.group2;
    case 0x8B:
        return instance.scheme;
    case 0x8C: // QUERY INPUT VALUE
    case 0x8D:
        return instance.inputValue;
    case 0x90:
    case 0x91:
    case 0x92:
        return quint8(instance.eventFilter >> (8 * (op - 0x90)));
    default:
        return std::nullopt;
    }
}

// Special commands carry no device address, so every device on the bus handles them; the
// addressing state and the search address decide which ones act or answer.
std::optional<quint8> DaliControlDevice::HandleSpecial(quint8 op, quint8 data, const FrameContext& context)
{
    const bool initialising = addressing.Initialising();
    const bool selected = addressing.Selected(context.searchAddress);
    // Loading a DTR and writing memory keep the write enable, so one enable command can be
    // followed by setting bank and location and then by a series of writes.
    if (op != 0x30 && op != 0x31 && op != 0x32 && op != 0x20 && op != 0x21)
        writeEnabled = false;
    switch (op) {
    case 0x00: // TERMINATE
        addressing.Terminate();
        return std::nullopt;
    case 0x01: { // INITIALISE
        if (!context.secondOfPair)
            return std::nullopt;
        // 0x7F: the devices without short address; 0xFF: all devices
        const bool forMe = data == 0x7F ? shortAddress < 0 : data == 0xFF ? true : data < 64 && shortAddress == data;
        if (forMe)
            addressing.Initialise(context.nowUs);
        return std::nullopt;
    }
    case 0x02: // RANDOMISE
        if (context.secondOfPair)
            addressing.Randomise();
        return std::nullopt;
    case 0x03: // COMPARE
        // Several devices may answer the same comparison. Whether their answers merge or collide,
        // the searching side learns that at least one device matched.
        if (addressing.Compare(context.searchAddress))
            return Yes;
        return std::nullopt;
    case 0x04: // WITHDRAW
        addressing.Withdraw(context.searchAddress);
        return std::nullopt;
    case 0x08: // PROGRAM SHORT ADDRESS
        if (selected)
            ChangeShortAddress(data);
        return std::nullopt;
    case 0x09: // VERIFY SHORT ADDRESS
        if (initialising && data < 64 && shortAddress == data)
            return Yes;
        return std::nullopt;
    case 0x0A: // QUERY SHORT ADDRESS
        // Mask tells the asking side that the selected device has no short address, which differs
        // from the silence of a device that is not selected.
        if (selected)
            return shortAddress < 0 ? Mask : quint8(shortAddress);
        return std::nullopt;
    case 0x20:
        return memory.Write(dtr, data, writeEnabled);
    case 0x21:
        // Does the same write as 0x20 but drops the result, so no answer goes out on the bus.
        memory.Write(dtr, data, writeEnabled);
        return std::nullopt;
    case 0x30:
        dtr[0] = data;
        return std::nullopt;
    case 0x31:
        dtr[1] = data;
        return std::nullopt;
    case 0x32:
        dtr[2] = data;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace DaliSim
