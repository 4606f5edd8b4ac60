/*
 * Plays a DALI bus in memory: its units are filled in by Populate or the Add calls, and Send puts
 * a forward frame on it and works out what comes back. Send picks a settling time, builds the
 * frame with its half-bit levels, passes the bytes to Forward, which asks the units of the
 * matching frame length, and turns their answers into one backward or garbled frame. Time here is
 * a microsecond count, now, which Settle and each frame move forward; lastEnd marks the end of the
 * last frame, and settling is measured from it. Random draws share one generator, so the order of
 * calls decides the times and levels that come out.
 */
#include "emulators/dalisim/DaliBus.h"

#include "emulators/dalisim/DaliTimingDeviations.h"

#include <algorithm>

namespace DaliSim {

namespace {
// Microseconds, measured from the end of the first frame to the start of its repeat, so the
// repeat's own duration does not count against it.
constexpr quint64 TwiceWindowUs = 100 * 1000;
}

DaliBus::DaliBus(quint32 seed)
    : random(seed)
{
}

DaliControlGear& DaliBus::AddGear(const DaliControlGear::Config& config)
{
    gears.emplace_back(config);
    return gears.back();
}

DaliControlDevice& DaliBus::AddDevice(const DaliControlDevice::Config& config)
{
    devices.emplace_back(config);
    return devices.back();
}

DaliEDaliControl& DaliBus::AddEDaliControl(const DaliEDaliControl::Config& config)
{
    eDaliControls.emplace_back(config);
    return eDaliControls.back();
}

void DaliBus::Populate(int gearCount, int deviceCount, quint32 seed)
{
    Population population;
    population.gearCount = gearCount;
    population.deviceCount = deviceCount;
    population.seed = seed;
    Populate(population);
}

// At most 64 units of each sort are made, since the loop index becomes the short address and those
// run from 0 to 63. Each unit takes two draws from one generator, so a seed gives the same
// addresses again, but one gear more, or a draw added or moved, changes the addresses of the units
// made after it.
void DaliBus::Populate(const Population& population)
{
    std::mt19937 draw(population.seed);
    const bool varied = population.varied;
    for (int i = 0; i < std::min(population.gearCount, 64); ++i) {
        DaliControlGear::Config config;
        config.shortAddress = i;
        if (varied) {
            static const quint8 types[] = {6, 8, 0, 6, 0, 8};
            config.deviceType = types[i % 6];
            config.version102 = i % 3 == 1 ? DaliEdition1Version : DaliEdition2Version;
        } else {
            // The test for 8 goes first: unit 14 fits both (14 % 5 is 4 and 14 % 3 is 2) and gets
            // 8, while unit 2 gets 6 and unit 3 gets 0.
            config.deviceType = i % 5 == 4 ? 8 : i % 3 == 2 ? 6 : 0;
        }
        config.randomAddress = draw() & 0xFFFFFF;
        config.identification = 0x1000 + quint64(i);
        // Setting the lowest bit keeps the seed from being 0.
        config.randomSeed = draw() | 1;
        // Cycles through 1, 41 and 81.
        config.physicalMinimum = 1 + quint8(i % 3) * 40;
        DaliControlGear& gear = AddGear(config);
        // a few groups and scenes so that group commands and scenes do something
        FrameContext context;
        context.searchAddress = NoRandomAddress;
        // 0xA3 loads the data transfer register with a level from 100 to 190, which SET SCENE then
        // stores, so this frame has to go first.
        const quint8 dtr[2] = {0xA3, quint8(100 + 10 * (i % 10))};
        // The frames go straight to this one gear and not through Forward, so the bus time, the
        // open pair and the other units stay as they are.
        gear.HandleForward(quint16(dtr[0] << 8 | dtr[1]), context);
        // Configuration commands count only when received twice; marking the context as the repeat
        // lets one call do for both.
        context.secondOfPair = true;
        // The address byte is the short address shifted left with the low bit set for a command:
        // gear 5 gets 0x0B41, scene 1, and then 0x0B61, group 1.
        gear.HandleForward(quint16((i << 1 | 1) << 8 | (64 + i % 4)), context); // SET SCENE
        gear.HandleForward(quint16((i << 1 | 1) << 8 | (96 + i % 4)), context); // ADD TO GROUP
    }
    for (int i = 0; i < std::min(population.deviceCount, 64); ++i) {
        DaliControlDevice::Config config;
        config.shortAddress = i;
        config.randomAddress = draw() & 0xFFFFFF;
        config.identification = 0x2000 + quint64(i);
        config.randomSeed = draw() | 1;
        if (!varied) {
            config.instanceTypes = i % 2 == 0 ? std::vector<quint8>{PushButton, PushButton, PushButton, PushButton}
                                              : std::vector<quint8>{OccupancySensor, LightSensor};
            // Units of the plain population keep the instance priorities they were made with; the
            // ones below are for the varied one.
            AddDevice(config);
            continue;
        }
        static const std::vector<quint8> kinds[] = {{PushButton, PushButton, PushButton, PushButton},
                                                    {OccupancySensor, LightSensor},
                                                    {PushButton, PushButton},
                                                    {LightSensor},
                                                    {OccupancySensor}};
        config.instanceTypes = kinds[i % 5];
        DaliControlDevice& device = AddDevice(config);
        // buttons a person presses come first, daylight readings last
        for (int k = 0; k < device.InstanceCount(); ++k) {
            DaliControlDevice::Instance& instance = device.InstanceAt(k);
            instance.priority = instance.type == PushButton ? 3 : instance.type == OccupancySensor ? 4 : 5;
        }
    }
    // A varied population has at least one eDALI control even when none was asked for; otherwise
    // the count is taken as given, up to 64.
    const int eDaliCount = std::min(varied ? std::max(population.eDaliCount, 1) : population.eDaliCount, 64);
    for (int i = 0; i < eDaliCount; ++i) {
        DaliEDaliControl::Config config;
        config.shortAddress = i;
        config.randomAddress = draw() & 0xFFFFFF;
        config.randomSeed = draw() | 1;
        // Classes run from 1 to 14 and types from 1 to 4, each wrapping by itself: control 14 gets
        // class 1 and type 3.
        config.classNumber = quint8(1 + i % 14);
        config.controlType = quint8(1 + i % 4);
        AddEDaliControl(config);
    }
}

// The gear hear of real changes only, with the bus time of the change. The open pair is dropped,
// so a frame from before the change cannot be completed by a repeat after it.
void DaliBus::SetPowered(bool on)
{
    if (on == powered)
        return;
    powered = on;
    for (DaliControlGear& gear : gears)
        gear.SetBusPowered(on, now);
    pairOpen = false;
}

// Carries one forward frame to the units and gathers their answers without giving the answer any
// bus time; Send does that. The caller must supply (bitCount + 7) / 8 readable bytes. Time and
// pair state move on even without power, though no unit then gets the frame. Lengths other than
// 16, 24 and the marked 25 bits reach no unit either.
DaliReply DaliBus::Forward(const quint8* bytes, int bitCount)
{
    DaliReply reply;
    bitCount = std::max(0, std::min(bitCount, MaximumFrameBits));
    // Five bytes hold 40 bits, so MaximumFrameBits must not grow past that. The zero fill matters
    // as well: whole arrays are compared with lastFrame below.
    std::array<quint8, 5> frame{};
    std::copy(bytes, bytes + (bitCount + 7) / 8, frame.begin());

    FrameContext context;
    context.nowUs = now;
    // Has to be worked out before now moves past this frame and before lastFrame is overwritten.
    context.secondOfPair = pairOpen && frame == lastFrame && bitCount == lastBits && now - lastForwardEnd <= TwiceWindowUs;
    // A completed pair closes, so of three equal frames in a row the second is a repeat and the
    // third opens a new pair.
    pairOpen = !context.secondOfPair;
    lastFrame = frame;
    lastBits = bitCount;
    now += FrameDurationUs(bitCount);
    lastForwardEnd = lastEnd = now;
    if (!powered)
        return reply;

    std::vector<quint8> answers;
    if (bitCount == 16) {
        const quint8 a = frame[0];
        // the search address is the bus's own, since every gear sets it from the same frames
        if (a == 0xB1)
            gearSearchAddress = (gearSearchAddress & 0x00FFFF) | quint32(frame[1]) << 16;
        else if (a == 0xB3)
            gearSearchAddress = (gearSearchAddress & 0xFF00FF) | quint32(frame[1]) << 8;
        else if (a == 0xB5)
            gearSearchAddress = (gearSearchAddress & 0xFFFF00) | frame[1];
        // Taken after the update above, so a frame that changes the search address reaches the
        // gear with the new value already in place.
        context.searchAddress = gearSearchAddress;
        const quint16 value = quint16(frame[0] << 8 | frame[1]);
        for (DaliControlGear& gear : gears)
            if (std::optional<quint8> answer = gear.HandleForward(value, context))
                answers.push_back(*answer);
        // These controls hear 16-bit frames along with the gear, and their answers go into the
        // same list, so the two can collide.
        for (DaliEDaliControl& control : eDaliControls)
            if (std::optional<quint8> answer = control.HandleDali(value, context))
                answers.push_back(*answer);
    } else if (bitCount == 25 && (frame[2] & 0x80)) {
        // eDALI: class byte, address byte, a 1, then the opcode
        context.searchAddress = gearSearchAddress;
        // The marker bit pushes the opcode across a byte border: its upper seven bits are in
        // frame[2], its last in the top of frame[3]. With 0x90 and 0x80 the result is 0x21.
        const quint8 opcode = quint8(frame[2] << 1 | frame[3] >> 7);
        for (DaliEDaliControl& control : eDaliControls)
            if (std::optional<quint8> answer = control.HandleEDali(frame[0], frame[1], opcode, context))
                answers.push_back(*answer);
    } else if (bitCount == 24) {
        if (frame[0] == 0xC1 && frame[1] >= 0x05 && frame[1] <= 0x07) {
            // 0x05 gives shift 16 (high byte), 0x06 gives 8 and 0x07 gives 0; the other two bytes
            // of the address are kept.
            const int shift = 8 * (0x07 - frame[1]);
            deviceSearchAddress = (deviceSearchAddress & ~(0xFFu << shift)) | quint32(frame[2]) << shift;
        }
        context.searchAddress = deviceSearchAddress;
        const quint32 value = quint32(frame[0]) << 16 | quint32(frame[1]) << 8 | frame[2];
        for (DaliControlDevice& device : devices)
            if (std::optional<quint8> answer = device.HandleForward(value, context))
                answers.push_back(*answer);
    }
    reply.responders = int(answers.size());
    if (answers.empty())
        return reply;
    reply.value = answers.front();
    const bool allEqual = std::all_of(answers.begin(), answers.end(), [&](quint8 v) { return v == answers.front(); });
    // Equal answers at the same time read as one valid answer unless equalAnswersCollide is set;
    // differing ones are garbled. The number of units that answered stays in responders either
    // way.
    reply.kind = allEqual && !(equalAnswersCollide && answers.size() > 1) ? DaliReply::Answer : DaliReply::Garbled;
    return reply;
}

// Moves now to the start of the next frame and returns the gap since lastEnd. With lastEnd and now
// at 100000 and a pick of 14000, now becomes 114000 and the result is 14000; had now already been
// 200000, it would stay there and the result would be 100000. The window's minimum must not exceed
// its maximum.
quint32 DaliBus::Settle(const SettlingWindow& window)
{
    std::uniform_int_distribution<quint32> pick(window.minimum, window.maximum);
    const quint64 earliest = lastEnd + pick(random);
    now = std::max(now, earliest);
    return quint32(std::min<quint64>(now - lastEnd, 0xFFFFFFFFu));
}

// Builds a transmission without moving the bus time, so the caller sets endUs. The levels are
// graded after the deviation is applied, so the quality describes what is really on the wire.
DaliTransmission DaliBus::Frame(DaliTransmission::Kind kind, const quint8* bytes, int bitCount, quint32 settling,
                                DaliTransmission::Quality levels)
{
    DaliTransmission t;
    t.kind = kind;
    t.bitCount = std::max(0, std::min(bitCount, MaximumFrameBits));
    std::copy(bytes, bytes + (t.bitCount + 7) / 8, t.data.begin());
    t.settlingTimeUs = settling;
    t.levels = ManchesterLevels(t.data.data(), t.bitCount, &random, 12);
    DeviateLevels(t.levels, levels, random);
    t.quality = GradeLevels(t.levels);
    return t;
}

// Returns the frames of one exchange in wire order: the forward frame, then the answer if there
// was one. An own frame without an answer is followed by a NothingFollowed entry, so own exchanges
// have two entries; for other senders the forward frame stands alone. An empty result means no bus
// power.
std::vector<DaliTransmission> DaliBus::Send(const quint8* bytes, int bitCount, int priority, bool own,
                                           DaliTimingDeviations* deviations)
{
    std::vector<DaliTransmission> out;
    if (!powered)
        return out;
    priority = std::max(1, std::min(priority, 5));
    // after a bus idle for longer than the frame's own window its settling time is just the idle time
    const bool afterIdleBus = now > lastEnd + SettlingWindowOfPriority(priority).maximum;
    // The idle test and the deviation both come before Settle, which needs the deviation's window
    // and moves now, wiping out the idle time being tested.
    const FrameDeviation forwardDeviation = deviations ? deviations->Forward(priority, afterIdleBus) : FrameDeviation();
    const quint32 settling = Settle(forwardDeviation.WindowFor(priority));
    DaliTransmission forward = Frame(DaliTransmission::ForwardFrame, bytes, bitCount, settling, forwardDeviation.levels);
    forward.ownFrame = own;
    // The units get the bytes and not the levels, so a frame with deviating timing is still heard
    // and answered. The call also moves now to the frame's end, which is why endUs is read after
    // it.
    const DaliReply reply = Forward(forward.data.data(), forward.bitCount);
    forward.endUs = now;
    out.push_back(forward);
    if (reply.kind == DaliReply::None) {
        if (own) {
            DaliTransmission nothing;
            nothing.kind = DaliTransmission::NothingFollowed;
            // Only the entry carries the end of the answer window; now and lastEnd stay at the end
            // of the forward frame.
            nothing.endUs = now + AnswerWindowUs;
            out.push_back(nothing);
        }
        return out;
    }
    const FrameDeviation answerDeviation = deviations ? deviations->Backward() : FrameDeviation();
    // 0 selects the window of a backward frame; a sender's priority cannot be mistaken for it,
    // having been raised to at least 1 above.
    const quint32 answerSettling = Settle(answerDeviation.WindowFor(0));
    DaliTransmission answer = Frame(DaliTransmission::BackwardFrame, &reply.value, 8, answerSettling, answerDeviation.levels);
    if (reply.kind == DaliReply::Garbled) {
        // overlapping answers: the levels no longer fit the half-bit grid
        answer.kind = DaliTransmission::Garbled;
        std::uniform_int_distribution<int> length(150, 1300);
        for (quint16& level : answer.levels)
            level = quint16(length(random));
        answer.violationIndex = 0;
        // Set by hand, because Frame graded the levels before they were replaced.
        answer.quality = DaliTransmission::BadTiming;
    }
    now += FrameDurationUs(8);
    // lastForwardEnd is left alone, so the time allowed for a repeat runs from the forward frame
    // and not from the answer.
    lastEnd = now;
    answer.endUs = now;
    out.push_back(answer);
    return out;
}

// Puts a broken frame on the wire: it takes up bus time like any other, but is not passed to
// Forward, so no unit reacts. It also ends an open pair, so equal frames on either side of it do
// not count as sent twice.
DaliTransmission DaliBus::Violation(const quint8* bytes, int bitCount, int priority)
{
    const quint32 settling = Settle(SettlingWindowOfPriority(std::max(1, priority)));
    DaliTransmission t = Frame(DaliTransmission::TimingViolation, bytes, bitCount, settling);
    // Without levels there is none to spoil, and size() - 1 would wrap round to a huge upper
    // bound.
    if (!t.levels.empty()) {
        std::uniform_int_distribution<size_t> where(0, t.levels.size() - 1);
        const size_t index = where(random);
        t.levels[index] = quint16(t.levels[index] + 260); // beyond the tolerance of a half bit
        t.violationIndex = int(index);
    }
    t.quality = DaliTransmission::BadTiming;
    now += FrameDurationUs(t.bitCount);
    lastEnd = now;
    t.endUs = now;
    pairOpen = false;
    return t;
}

} // namespace DaliSim
