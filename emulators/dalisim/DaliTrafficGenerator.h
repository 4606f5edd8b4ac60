#pragma once

#include "emulators/dalisim/DaliBus.h"
#include "emulators/dalisim/DaliTimingDeviations.h"

#include <random>
#include <vector>

namespace DaliSim {

// Seeded traffic of other senders on the bus, for the demo: arc power and commands, queries with their
// answers, configuration commands sent twice, DALI-2 events of the control devices, memory bank reads,
// colour commands, eDALI queries when the bus has eDALI controls, and now and then a frame with a timing
// violation. A share of the frames can keep bad timing (DaliTimingDeviations), none by default. Equal
// seeds give equal traffic on equal buses.
class DaliTrafficGenerator
{
public:
    DaliTrafficGenerator(DaliBus& bus, quint32 seed);

    // The frames of the next exchange (one to a few forward frames with what followed them).
    std::vector<DaliTransmission> Next();

    // The share of frames (0 to 1) that come late or early or with levels off their tolerances.
    void SetDeviationShare(double share) { deviations.SetShare(share); }
    double DeviationShare() const { return deviations.Share(); }

private:
    int Pick(int count);
    // A short address, a group or broadcast (even address bytes, as for arc power).
    quint8 GearAddressByte();
    // The short address of a gear on the bus.
    quint8 SingleGearAddressByte();
    void Add(std::vector<DaliTransmission>& out, std::initializer_list<quint8> bytes, int priority);
    void Add(std::vector<DaliTransmission>& out, const quint8* bytes, int bitCount, int priority);
    // A query or a frame to an eDALI control, in its 25 bits.
    void AddEDali(std::vector<DaliTransmission>& out);

    DaliBus& bus;
    std::mt19937 random;
    DaliTimingDeviations deviations;
};

} // namespace DaliSim
