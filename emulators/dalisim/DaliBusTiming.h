#pragma once

#include <QtGlobal>

#include <random>
#include <vector>

namespace DaliSim {

// Nominal half-bit time Te of IEC 62386-101, rounded to microseconds.
constexpr quint32 HalfBitUs = 417;
// Largest number of bus levels of one frame (start bit and 40 bits, each two half bits, plus one).
constexpr int MaximumLevelCount = 83;
constexpr int MaximumFrameBits = 40;

// Time a frame of bitCount bits occupies the bus: start bit, data bits and the two stop bits.
quint32 FrameDurationUs(int bitCount);

// Lengths in microseconds of the successive bus levels of a Manchester frame (start bit 1, then the bits
// of bytes, most significant first), the first level active (low). jitterUs spreads each level by up to
// that much when a generator is given.
std::vector<quint16> ManchesterLevels(const quint8* bytes, int bitCount, std::mt19937* generator = nullptr,
                                      int jitterUs = 0);

// Settling-time window [minimum, maximum] in microseconds: priority 1 to 5 between forward frames, 0 for a
// backward frame after its forward frame. Every time of a window lies in the settling-time class an
// analyzer sorts that priority into.
struct SettlingWindow {
    quint32 minimum;
    quint32 maximum;
};
SettlingWindow SettlingWindowOfPriority(int priority);

// After the end of a forward frame, the longest wait for the start of its backward frame, and so when
// the answer window of a query is over without an answer.
constexpr quint32 AnswerWindowUs = 12400;

// The half-bit tolerances of IEC 62386-101 that an interface grades the levels of a frame with: a sender
// keeps its half bits within 367-467 µs, a receiver takes 333-500 µs. A level of two half bits (as long
// as DoubleLevelUs or longer) is graded by its half.
constexpr quint32 SenderHalfBitMinimumUs = 367;
constexpr quint32 SenderHalfBitMaximumUs = 467;
constexpr quint32 ReceiverHalfBitMinimumUs = 333;
constexpr quint32 ReceiverHalfBitMaximumUs = 500;
constexpr quint32 DoubleLevelUs = 584;

} // namespace DaliSim
