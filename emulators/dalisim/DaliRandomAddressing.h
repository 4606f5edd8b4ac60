#pragma once

#include <QtGlobal>

namespace DaliSim {

constexpr quint32 NoRandomAddress = 0xFFFFFF;

// Whether INITIALISE with this data byte is meant for a unit with the short address (-1: none): 0x00 all
// units, 0xFF those without short address, 0AAAAAA1 the unit with short address AAAAAA.
bool InitialiseSelects(quint8 data, int shortAddress);

// State of the random address allocation of one unit (IEC 62386-102/-103 initialisation).
enum class InitialisationState { Disabled, Enabled, Withdrawn };

// The random address of a unit and its part in the search of the random address allocation, the same
// for control gear and control devices; only the frames that drive it differ.
class DaliRandomAddressing
{
public:
    DaliRandomAddressing(quint32 randomAddress, quint32 seed);

    // The seed whose first RANDOMISE draws address (24 bits); highByte picks one of the 255 such seeds
    // (0 to 254), so units can be made to collide at the first draw and part at the next.
    static quint32 SeedForFirstAddress(quint32 address, quint8 highByte);

    quint32 Address() const { return address; }
    void Clear() { address = NoRandomAddress; }
    InitialisationState State() const { return state; }
    bool Initialising() const { return state != InitialisationState::Disabled; }

    // Initialisation ends by itself 15 minutes after INITIALISE.
    void Expire(quint64 nowUs);
    void Initialise(quint64 nowUs);
    void Terminate() { state = InitialisationState::Disabled; }
    // RANDOMISE: a new address from the unit's own sequence, only while initialising.
    void Randomise();
    // COMPARE: the unit answers while it takes part and its address is not above the search address.
    bool Compare(quint32 searchAddress) const;
    // The unit whose address is the search address (PROGRAM SHORT ADDRESS, QUERY SHORT ADDRESS).
    bool Selected(quint32 searchAddress) const;
    void Withdraw(quint32 searchAddress);

private:
    quint32 address;
    quint32 randomState;
    InitialisationState state = InitialisationState::Disabled;
    quint64 endUs = 0;
};

} // namespace DaliSim
