/*
 * Keeps one unit's random address and its state in the address search. Initialise opens a limited
 * period in which Randomise draws addresses and Compare, Selected and Withdraw act on the search
 * address. The period closes only when Expire or Terminate is called, so callers run Expire before
 * each frame.
 */
#include "emulators/dalisim/DaliRandomAddressing.h"

#include <algorithm>

namespace DaliSim {

namespace {
constexpr quint64 InitialisationTimeUs = 15ull * 60 * 1000 * 1000;

// Solves y = x ^ (x << k) for x. The lowest k bits of y are already right, and each round corrects
// k more.
quint32 UndoShiftLeft(quint32 y, int k)
{
    quint32 x = y;
    for (int i = 0; i < 32 / k + 1; ++i)
        x = y ^ (x << k);
    return x;
}

quint32 UndoShiftRight(quint32 y, int k)
{
    quint32 x = y;
    for (int i = 0; i < 32 / k + 1; ++i)
        x = y ^ (x >> k);
    return x;
}

} // namespace

bool InitialiseSelects(quint8 data, int shortAddress)
{
    if (data == 0x00)
        return true;
    if (data == 0xFF)
        return shortAddress < 0;
    return (data & 0x81) == 0x01 && shortAddress == ((data >> 1) & 63);
}

quint32 DaliRandomAddressing::SeedForFirstAddress(quint32 address, quint8 highByte)
{
    // the draw of Randomise run backwards; the high byte keeps the state away from 0
    const quint32 state = quint32(std::min<quint8>(highByte, 254) + 1) << 24 | (address & 0xFFFFFF);
    // Undoes the three steps of Randomise in reverse order: 5, 17, 13.
    return UndoShiftLeft(UndoShiftRight(UndoShiftLeft(state, 5), 17), 13);
}

// A seed of 0 becomes 1, since xorshift would stay at 0 forever.
DaliRandomAddressing::DaliRandomAddressing(quint32 randomAddress, quint32 seed)
    : address(randomAddress & 0xFFFFFF)
    , randomState(seed ? seed : 1)
{
}

void DaliRandomAddressing::Expire(quint64 nowUs)
{
    if (state != InitialisationState::Disabled && nowUs >= endUs)
        state = InitialisationState::Disabled;
}

void DaliRandomAddressing::Initialise(quint64 nowUs)
{
    state = InitialisationState::Enabled;
    endUs = nowUs + InitialisationTimeUs;
}

void DaliRandomAddressing::Randomise()
{
    if (!Initialising())
        return;
    // xorshift: every unit draws its own sequence from its seed
    randomState ^= randomState << 13;
    randomState ^= randomState >> 17;
    randomState ^= randomState << 5;
    address = randomState & 0xFFFFFF;
}

bool DaliRandomAddressing::Compare(quint32 searchAddress) const
{
    // A withdrawn unit stays silent here, yet Selected still finds it.
    return state == InitialisationState::Enabled && address <= searchAddress;
}

bool DaliRandomAddressing::Selected(quint32 searchAddress) const
{
    return Initialising() && address == searchAddress;
}

void DaliRandomAddressing::Withdraw(quint32 searchAddress)
{
    if (Selected(searchAddress))
        state = InitialisationState::Withdrawn;
}

} // namespace DaliSim
