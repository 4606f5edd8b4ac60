/*
 * Decides which simulated frames break the timing rules and in what way, and grades or bends the
 * level lengths of a frame. Each call of Forward or Backward runs Draw once, and the two share one
 * rotation of kinds and one random generator, so the order of calls decides which frame gets which
 * deviation. The result only describes the departure: a settling window, or a level quality that
 * DeviateLevels can turn into lengths. GradeLevels goes the other way, from lengths to a quality,
 * with the same limits.
 */
#include "emulators/dalisim/DaliTimingDeviations.h"

#include <algorithm>

namespace DaliSim {

namespace {

// A late frame comes at most this long after the one before; later it would just be an idle bus.
constexpr quint32 LatestSettlingUs = 30000;
// The window of priority 5 ends where the analyzer's class "> Prio 5" begins.
constexpr quint32 BeyondPrio5Us = 21100;

struct Range {
    quint32 minimum;
    quint32 maximum;
};

// Half-bit lengths in the grey area (inside the receiver's tolerance, outside the sender's) and outside
// the receiver's tolerance, short and long; a bad long single level stays below DoubleLevelUs so that it
// still counts as one half bit.
constexpr Range GreyShort{ReceiverHalfBitMinimumUs + 5, SenderHalfBitMinimumUs - 5};
constexpr Range GreyLong{SenderHalfBitMaximumUs + 5, ReceiverHalfBitMaximumUs - 5};
constexpr Range BadShort{ReceiverHalfBitMinimumUs - 40, ReceiverHalfBitMinimumUs - 5};
constexpr Range BadLong{ReceiverHalfBitMaximumUs + 5, ReceiverHalfBitMaximumUs + 60};

} // namespace

DaliTimingDeviations::DaliTimingDeviations(quint32 seed)
    : random(seed)
{
}

void DaliTimingDeviations::SetShare(double s)
{
    share = std::clamp(s, 0.0, 1.0);
}

DaliTimingDeviations::Kind DaliTimingDeviations::Draw()
{
    // A share of 0 returns before the generator is touched, so its state does not move while
    // deviations are off.
    if (share <= 0 || !std::bernoulli_distribution(share)(random))
        return KindCount;
    const Kind kind = Kind(turn);
    // KindCount is both the number of kinds and the mark for good timing; the remainder keeps turn
    // below it, so BadLevels (6) is followed by LateAsPrio4 (0).
    turn = (turn + 1) % KindCount;
    return kind;
}

FrameDeviation DaliTimingDeviations::Forward(int priority, bool afterIdleBus)
{
    Kind kind = Draw();
    if (afterIdleBus && MovesSettling(kind)) {
        // At most seven kinds are kept, so a run of frames on an idle bus cannot grow the queue
        // without end; a further one is dropped. This frame itself keeps good timing.
        if (waiting.size() < size_t(KindCount))
            waiting.push_back(kind);
        kind = KindCount;
    } else if (!afterIdleBus && kind == KindCount && !waiting.empty()) {
        // Only a frame without a deviation of its own takes the oldest one waiting, so none is
        // overwritten.
        kind = waiting.front();
        waiting.pop_front();
    }
    FrameDeviation deviation;
    switch (kind) {
    case LateAsPrio4:
        // The window must lie behind the frame's own: priority 3 gets that of priority 4, but
        // priority 4 or 5 would not be late there and goes to 21100 to 30000 us.
        deviation.settling = priority < 4 ? SettlingWindowOfPriority(4) : SettlingWindow{BeyondPrio5Us, LatestSettlingUs};
        break;
    case LateAsPrio5:
        deviation.settling = priority < 5 ? SettlingWindowOfPriority(5) : SettlingWindow{BeyondPrio5Us, LatestSettlingUs};
        break;
    case LateBeyondPrio5:
        deviation.settling = {BeyondPrio5Us, LatestSettlingUs};
        break;
    case EarlyForward: // after the backward-frame window, before that of priority 1
        deviation.settling = {SettlingWindowOfPriority(0).maximum + 1, SettlingWindowOfPriority(1).minimum - 1};
        break;
    case EarlierThanAnswer:
        deviation.settling = {2500, SettlingWindowOfPriority(0).minimum - 1};
        break;
    case GreyAreaLevels:
        deviation.levels = DaliTransmission::GreyAreaTiming;
        break;
    case BadLevels:
        deviation.levels = DaliTransmission::BadTiming;
        break;
    case KindCount:
        break;
    }
    return deviation;
}

FrameDeviation DaliTimingDeviations::Backward()
{
    FrameDeviation deviation;
    switch (Draw()) {
    case LateAsPrio4:
    case LateAsPrio5:
    case LateBeyondPrio5:
    case EarlyForward: // a slow answer, still inside the answer window
        deviation.settling = {SettlingWindowOfPriority(0).maximum + 1, AnswerWindowUs};
        break;
    case EarlierThanAnswer:
        deviation.settling = {2500, SettlingWindowOfPriority(0).minimum - 1};
        break;
    case GreyAreaLevels:
        deviation.levels = DaliTransmission::GreyAreaTiming;
        break;
    case BadLevels:
        deviation.levels = DaliTransmission::BadTiming;
        break;
    case KindCount:
        break;
    }
    return deviation;
}

DaliTransmission::Quality GradeLevels(const std::vector<quint16>& levels)
{
    DaliTransmission::Quality quality = DaliTransmission::GoodTiming;
    for (const quint16 level : levels) {
        const quint32 half = level >= DoubleLevelUs ? level / 2u : level;
        // One bad level settles the grade, while a grey one does not: a later level may still be
        // bad.
        if (half < ReceiverHalfBitMinimumUs || half > ReceiverHalfBitMaximumUs)
            return DaliTransmission::BadTiming;
        if (half < SenderHalfBitMinimumUs || half > SenderHalfBitMaximumUs)
            quality = DaliTransmission::GreyAreaTiming;
    }
    return quality;
}

void DeviateLevels(std::vector<quint16>& levels, DaliTransmission::Quality quality, std::mt19937& random)
{
    if (levels.empty() || quality == DaliTransmission::GoodTiming)
        return;
    const bool grey = quality == DaliTransmission::GreyAreaTiming;
    std::uniform_int_distribution<size_t> where(0, levels.size() - 1);
    // Two draws may hit the same level, so a grey frame has one or two changed levels.
    const int count = grey ? std::uniform_int_distribution<int>(1, 2)(random) : 1;
    for (int i = 0; i < count; ++i) {
        quint16& level = levels[where(random)];
        const bool doubleLevel = level >= DoubleLevelUs;
        const bool longer = std::bernoulli_distribution(0.5)(random);
        const Range range = grey ? (longer ? GreyLong : GreyShort) : (longer ? BadLong : BadShort);
        const quint32 half = std::uniform_int_distribution<quint32>(range.minimum, range.maximum)(random);
        level = quint16(doubleLevel ? 2 * half : half);
    }
}

} // namespace DaliSim
