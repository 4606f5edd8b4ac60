#pragma once

#include "emulators/dalisim/DaliBusTiming.h"
#include "emulators/dalisim/DaliControlDevice.h"
#include "emulators/dalisim/DaliControlGear.h"
#include "emulators/dalisim/DaliEDaliControl.h"

#include <QtGlobal>

#include <array>
#include <deque>
#include <random>
#include <vector>

namespace DaliSim {

class DaliTimingDeviations;

// One frame on the bus as an interface observes it.
struct DaliTransmission {
    enum Kind {
        ForwardFrame,    // a valid forward frame (16, 24, 25 or 32 bits, or raw bits)
        BackwardFrame,   // a valid 8-bit backward frame
        Garbled,         // colliding answers: not a valid frame
        TimingViolation, // a frame with one level out of its tolerance
        NothingFollowed  // the interface's own frame was sent and no answer came
    };
    Kind kind = ForwardFrame;
    std::array<quint8, 5> data{};
    int bitCount = 0;
    quint32 settlingTimeUs = 0; // from the end of the frame before
    // Bus time in microseconds when the frame is over, its stop condition included; for NothingFollowed,
    // when the answer window closed without an answer.
    quint64 endUs = 0;
    std::vector<quint16> levels;
    int violationIndex = -1;
    bool ownFrame = false; // sent by the interface that reports it
    // How well the frame's levels keep the half-bit tolerances, as an interface grades them (GradeLevels);
    // garbled answers and frames with a timing violation are bad.
    enum Quality { GoodTiming, GreyAreaTiming, BadTiming };
    Quality quality = GoodTiming;
};

// How the bus answered one forward frame.
struct DaliReply {
    enum Kind { None, Answer, Garbled };
    Kind kind = None;
    quint8 value = 0;
    int responders = 0;
};

// The simulated bus: its units, its clock in microseconds and its power. Every forward frame reaches every
// unit: 16-bit frames the control gear and the eDALI controls, 24-bit frames the control devices, 25-bit
// frames (eDALI) the eDALI controls. Answers of several units at once merge when they are equal and
// collide when they differ; with SetEqualAnswersCollide they always collide, as units whose backward
// frames start a little apart do. Not thread-safe: one owner drives it.
class DaliBus
{
public:
    explicit DaliBus(quint32 seed = 1);

    DaliControlGear& AddGear(const DaliControlGear::Config& config);
    DaliControlDevice& AddDevice(const DaliControlDevice::Config& config);
    DaliEDaliControl& AddEDaliControl(const DaliEDaliControl::Config& config);
    std::deque<DaliControlGear>& Gears() { return gears; }
    std::deque<DaliControlDevice>& Devices() { return devices; }
    std::deque<DaliEDaliControl>& EDaliControls() { return eDaliControls; }
    void SetEqualAnswersCollide(bool collide) { equalAnswersCollide = collide; }

    // The units a line starts with.
    struct Population {
        int gearCount = 8;   // at short addresses 0..
        int deviceCount = 2; // control devices at short addresses 0..
        int eDaliCount = 0;  // eDALI controls at short addresses 0..
        // Typical: every third gear of type 6, every fifth of type 8, all DALI-2; devices with four push
        // buttons or an occupancy and a light sensor, each sending at priority 4. Varied, as a grown
        // installation: DALI and DALI-2 gear of types 0, 6 and 8, devices with push buttons, occupancy
        // and light sensors at several priorities, and at least one eDALI control.
        bool varied = false;
        quint32 seed = 1;
    };
    void Populate(const Population& population);
    // The typical population of that many gear and devices.
    void Populate(int gearCount, int deviceCount, quint32 seed);

    quint64 Now() const { return now; }
    // When the last frame on the wire ended; the next one waits its settling time after it.
    quint64 LastEnd() const { return lastEnd; }
    void AdvanceTo(quint64 timeUs) { now = std::max(now, timeUs); }
    bool IsPowered() const { return powered; }
    void SetPowered(bool on);

    // Lets every unit handle a forward frame (MSB-first bytes) starting now; the clock moves past it.
    DaliReply Forward(const quint8* bytes, int bitCount);
    // A complete exchange: the forward frame after at least the settling window of the priority, then the
    // answer, garbage or nothing. Nothing when the bus has no power. With deviations, a frame may come
    // late or early or with levels off their tolerances, as deviations decides for each frame.
    std::vector<DaliTransmission> Send(const quint8* bytes, int bitCount, int priority, bool own,
                                       DaliTimingDeviations* deviations = nullptr);
    // A frame that no unit takes, with one level stretched out of tolerance.
    DaliTransmission Violation(const quint8* bytes, int bitCount, int priority);

    std::mt19937& Random() { return random; }
    quint32 GearSearchAddress() const { return gearSearchAddress; }
    quint32 DeviceSearchAddress() const { return deviceSearchAddress; }

private:
    quint32 Settle(const SettlingWindow& window);
    DaliTransmission Frame(DaliTransmission::Kind kind, const quint8* bytes, int bitCount, quint32 settling,
                           DaliTransmission::Quality levels = DaliTransmission::GoodTiming);

    std::deque<DaliControlGear> gears;
    std::deque<DaliControlDevice> devices;
    std::deque<DaliEDaliControl> eDaliControls;
    bool equalAnswersCollide = false;
    quint64 now = 0;
    quint64 lastEnd = 0;
    bool powered = true;
    quint32 gearSearchAddress = NoRandomAddress;
    quint32 deviceSearchAddress = NoRandomAddress;
    // "send twice" tracking: the last forward frame, when it ended, and whether it opened a pair
    std::array<quint8, 5> lastFrame{};
    int lastBits = -1;
    quint64 lastForwardEnd = 0;
    bool pairOpen = false;
    std::mt19937 random;
};

} // namespace DaliSim
