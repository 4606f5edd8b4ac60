/*
 * Makes up exchanges of frames by weighted random choice and has the bus send them, collecting the
 * transmissions that result. Next draws a number from 0 to 99, and the ranges it is compared with
 * are the weights; the Add overloads pass each frame to the bus together with the deviations. The
 * content of the frames comes from one generator, so an added, dropped or moved Pick changes the
 * later traffic of a seed.
 */
#include "emulators/dalisim/DaliTrafficGenerator.h"

namespace DaliSim {

DaliTrafficGenerator::DaliTrafficGenerator(DaliBus& b, quint32 seed)
    : bus(b)
    , random(seed)
    , deviations(seed ^ 0xDE71A7E)
{
}

int DaliTrafficGenerator::Pick(int count)
{
    // A count of 0 gives 0 as 1 does, since a distribution may not have its maximum below its
    // minimum; a caller that indexes a list with the result must know that it is not empty.
    return std::uniform_int_distribution<int>(0, std::max(0, count - 1))(random);
}

quint8 DaliTrafficGenerator::GearAddressByte()
{
    const int gearCount = int(bus.Gears().size());
    const int choice = Pick(10);
    if (choice == 0)
        return 0xFE; // broadcast
    // The shift binds before the or: group 3 gives 0x80 | 6, which is 0x86.
    if (choice == 1)
        return quint8(0x80 | Pick(4) << 1); // group
    if (choice == 2 || gearCount == 0)
        return quint8(Pick(64) << 1); // maybe nobody
    // Seven of ten draws get here when the bus has gears.
    return SingleGearAddressByte();
}

quint8 DaliTrafficGenerator::SingleGearAddressByte()
{
    const int gearCount = int(bus.Gears().size());
    const int shortAddress = gearCount ? bus.Gears()[size_t(Pick(gearCount))].ShortAddress() : -1;
    // Bit 0 stays clear for arc power, and callers set it for a command: address 5 gives 0x0A,
    // then 0x0B. A negative short address is replaced by a random one of 64.
    return quint8((shortAddress < 0 ? Pick(64) : shortAddress) << 1);
}

void DaliTrafficGenerator::Add(std::vector<DaliTransmission>& out, std::initializer_list<quint8> bytes, int priority)
{
    const std::vector<quint8> frame(bytes);
    Add(out, frame.data(), int(frame.size()) * 8, priority);
}

void DaliTrafficGenerator::Add(std::vector<DaliTransmission>& out, const quint8* bytes, int bitCount, int priority)
{
    const std::vector<DaliTransmission> exchange = bus.Send(bytes, bitCount, priority, false, &deviations);
    out.insert(out.end(), exchange.begin(), exchange.end());
}

void DaliTrafficGenerator::AddEDali(std::vector<DaliTransmission>& out)
{
    const std::deque<DaliEDaliControl>& controls = bus.EDaliControls();
    const DaliEDaliControl& control = controls[size_t(Pick(int(controls.size())))];
    const int choice = Pick(10);
    quint8 classByte = Pick(2) ? control.ClassNumber() : EDaliAllClasses;
    quint8 addressByte = quint8((control.ShortAddress() & 63) << 1 | 1);
    quint8 opcode = EDaliQueryControlTypeNumber;
    if (choice == 0) { // who is missing a short address: nobody, as a rule
        addressByte = 0xFF;
        opcode = EDaliQueryMissingShortAddress;
    } else if (choice == 1) { // a control that is not there
        addressByte = quint8(Pick(64) << 1 | 1);
    } else if (choice == 2) { // another class
        // Adding 1 to 13 modulo 15 never returns to the control's own class: 14 with the smallest
        // step becomes 0.
        classByte = quint8((control.ClassNumber() + 1 + Pick(13)) % 15);
    }
    quint8 frame[4];
    EDaliFrameBits(classByte, addressByte, opcode, frame);
    Add(out, frame, 25, 3);
}

std::vector<DaliTransmission> DaliTrafficGenerator::Next()
{
    std::vector<DaliTransmission> out;
    // No number is drawn without power, so the traffic goes on afterwards where it stopped.
    if (!bus.IsPowered())
        return out;
    // drawn only when there are eDALI controls, so that the traffic of a bus without them stays
    if (!bus.EDaliControls().empty() && Pick(100) < 8) {
        AddEDali(out);
        return out;
    }
    const int kind = Pick(100);
    const quint8 a = GearAddressByte();
    if (kind < 22) { // direct arc power
        // Pick(255) ends at 254, so the value 255 is not sent as a level.
        Add(out, {a, quint8(Pick(255))}, 3);
    } else if (kind < 36) { // a command
        static const quint8 commands[] = {0, 1, 2, 3, 4, 5, 6, 8, 10, 16, 17, 18, 19};
        Add(out, {quint8(a | 1), commands[Pick(sizeof commands)]}, 3);
    } else if (kind < 60) { // a query, answered by whoever is addressed
        static const quint8 queries[] = {144, 145, 146, 147, 151, 153, 154, 160, 161, 162, 163, 164, 165, 192, 193};
        // to a group or to all, differing answers collide
        Add(out, {quint8(a | 1), queries[Pick(sizeof queries)]}, 3);
    } else if (kind < 70) { // configuration: DTR0, then a command sent twice
        static const quint8 settings[] = {42, 43, 44, 45, 46, 47, 96, 97, 98, 99};
        const quint8 command = settings[Pick(sizeof settings)];
        const quint8 value = command == 46 || command == 47 ? quint8(Pick(8)) : quint8(100 + Pick(155));
        Add(out, {0xA3, value}, 2);
        Add(out, {quint8(a | 1), command}, 2);
        // The repetition has priority 1 so that it follows the first copy closely.
        Add(out, {quint8(a | 1), command}, 1);
    } else if (kind < 84) { // an event of a control device instance
        if (!bus.Devices().empty()) {
            DaliControlDevice& device = bus.Devices()[size_t(Pick(int(bus.Devices().size())))];
            const int instance = Pick(device.InstanceCount());
            const DaliControlDevice::Instance& info = device.InstanceAt(instance);
            quint16 eventInfo = 0;
            if (info.type == PushButton) {
                static const quint16 button[] = {0x000, 0x001, 0x002, 0x005, 0x009, 0x00B, 0x00C};
                // These entries are two bytes wide, so the count needs the division that the
                // quint8 tables do without.
                eventInfo = button[Pick(sizeof button / sizeof button[0])];
            } else if (info.type == OccupancySensor) {
                static const quint16 occupancy[] = {0x008, 0x00B, 0x00C, 0x00E};
                eventInfo = occupancy[Pick(4)];
            } else {
                eventInfo = quint16(Pick(1024));
            }
            // Event may give nothing; then, as without any control device, the exchange is empty.
            if (std::optional<quint32> event = device.Event(instance, eventInfo))
                Add(out, {quint8(*event >> 16), quint8(*event >> 8), quint8(*event)}, info.priority);
        }
    } else if (kind < 89) { // a memory bank byte
        Add(out, {0xC3, 0x00}, 2);
        Add(out, {0xA3, quint8(Pick(0x1B))}, 2);
        // A single gear is asked, not a group, so that differing answers do not collide.
        Add(out, {quint8(SingleGearAddressByte() | 1), 197}, 2);
    } else if (kind < 93) { // colour gear: enable device type 8, then a colour query
        Add(out, {0xC1, 0x08}, 3);
        Add(out, {quint8(SingleGearAddressByte() | 1), quint8(247 + Pick(3))}, 3);
    } else if (kind < 96) { // a DALI-2 device query
        const int device = bus.Devices().empty() ? Pick(64) : bus.Devices()[size_t(Pick(int(bus.Devices().size())))].ShortAddress();
        static const quint8 deviceQueries[] = {0x30, 0x34, 0x35, 0x3E, 0x41};
        Add(out, {quint8((device & 63) << 1 | 1), 0xFE, deviceQueries[Pick(sizeof deviceQueries)]}, 3);
    } else { // somebody's sender with a bad clock
        const quint8 frame[2] = {quint8(a), quint8(Pick(255))};
        // The violation comes straight from the bus and not through Add, so it takes no turn among
        // the deviations.
        out.push_back(bus.Violation(frame, 16, 3));
    }
    return out;
}

} // namespace DaliSim
