#pragma once

#include "emulators/dalisim/DaliBus.h"
#include "emulators/dalisim/DaliBusTiming.h"

#include <QtGlobal>

#include <deque>
#include <random>
#include <vector>

namespace DaliSim {

// How one frame departs from the timing of a well-behaved sender.
struct FrameDeviation {
    // The settling time comes from this window instead of the priority's when its maximum is not 0.
    SettlingWindow settling{0, 0};
    // The bit timings to produce: good, in the grey area or outside the receiver's tolerance.
    DaliTransmission::Quality levels = DaliTransmission::GoodTiming;

    SettlingWindow WindowFor(int priority) const
    {
        return settling.maximum ? settling : SettlingWindowOfPriority(priority);
    }
};

// Which frames of the other senders on a line keep bad timing, as on a real installation: a share of
// their frames comes late (in the window of a lower priority or after all of them), early (too early for
// a forward or even for a backward frame) or with levels in the grey area or outside the receiver's
// tolerance. The kinds take turns, so that even a short stretch of traffic shows each of them; whether a
// frame deviates is drawn from a generator of its own, so that a share of 0 leaves the traffic of a seed
// as it was. A frame after an idle bus cannot come early or late, so such a deviation waits for the next
// forward frame that follows another directly.
class DaliTimingDeviations
{
public:
    explicit DaliTimingDeviations(quint32 seed);

    // The share of frames that deviate, 0 to 1.
    void SetShare(double share);
    double Share() const { return share; }

    // The deviation of the next forward frame of the priority (1 to 5), which starts after an idle bus or
    // right after the frame before, or of the next backward frame; most frames get none.
    FrameDeviation Forward(int priority, bool afterIdleBus);
    FrameDeviation Backward();

private:
    enum Kind { LateAsPrio4, LateAsPrio5, LateBeyondPrio5, EarlyForward, EarlierThanAnswer, GreyAreaLevels, BadLevels, KindCount };
    // The kind of the next deviating frame, or KindCount for a frame that keeps good timing.
    Kind Draw();
    static bool MovesSettling(Kind kind) { return kind < GreyAreaLevels; }

    double share = 0;
    int turn = 0;
    std::deque<Kind> waiting; // early and late frames drawn for frames after an idle bus
    std::mt19937 random;
};

// How an interface grades the measured levels of a frame: good when every half bit keeps the sender's
// tolerance, grey area when one only keeps the receiver's, bad when one is outside that.
DaliTransmission::Quality GradeLevels(const std::vector<quint16>& levels);

// Moves one or two levels into the grey area (quality GreyAreaTiming) or one outside the receiver's
// tolerance (BadTiming), keeping every level as one or two half bits, so that the frame still decodes.
void DeviateLevels(std::vector<quint16>& levels, DaliTransmission::Quality quality, std::mt19937& random);

} // namespace DaliSim
