/*
 * Works out the bus times of a frame from its bit count, its bytes or its priority. The functions
 * keep no state between calls, and only ManchesterLevels changes anything outside itself, by
 * drawing from the caller's generator. Bit counts and priorities out of range are clamped, not
 * rejected.
 */
#include "emulators/dalisim/DaliBusTiming.h"

#include <algorithm>

namespace DaliSim {

quint32 FrameDurationUs(int bitCount)
{
    bitCount = std::max(0, std::min(bitCount, MaximumFrameBits));
    // Counts in half bits: two for the start bit and each data bit, four for the stop condition.
    // 16 bits give 2 * 17 + 4 = 38 half bits, or 15846 µs.
    return quint32(2 * (1 + bitCount) + 4) * HalfBitUs;
}

std::vector<quint16> ManchesterLevels(const quint8* bytes, int bitCount, std::mt19937* generator, int jitterUs)
{
    bitCount = std::max(0, std::min(bitCount, MaximumFrameBits));
    // half bits, true = active (low); a 1 is low then high, a 0 high then low
    std::vector<bool> halves;
    halves.reserve(size_t(2 * (bitCount + 1)));
    const auto addBit = [&halves](bool one) {
        halves.push_back(one);
        halves.push_back(!one);
    };
    addBit(true);
    for (int i = 0; i < bitCount; ++i)
        addBit((bytes[i / 8] >> (7 - i % 8)) & 1);
    // the trailing idle half belongs to the stop condition, not to the frame
    while (!halves.empty() && !halves.back())
        halves.pop_back();

    std::vector<quint16> levels;
    std::uniform_int_distribution<int> spread(-jitterUs, jitterUs);
    size_t i = 0;
    // Equal neighbouring halves form one level: a start bit followed by a single 0 is low, high,
    // high, low, which gives 417, 834, 417. Jitter is drawn once per level, not per half bit.
    while (i < halves.size() && int(levels.size()) < MaximumLevelCount) {
        size_t run = 1;
        while (i + run < halves.size() && halves[i + run] == halves[i])
            ++run;
        int length = int(run * HalfBitUs);
        if (generator && jitterUs > 0)
            length += spread(*generator);
        levels.push_back(quint16(std::max(1, length)));
        i += run;
    }
    return levels;
}

SettlingWindow SettlingWindowOfPriority(int priority)
{
    static const SettlingWindow windows[] = {
        {5500, 10500}, {13500, 14700}, {14900, 16100}, {16300, 17700}, {17900, 19300}, {19500, 21099}};
    return windows[std::max(0, std::min(priority, 5))];
}

} // namespace DaliSim
