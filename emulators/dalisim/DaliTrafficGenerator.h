#pragma once

#include "emulators/dalisim/DaliBus.h"

#include <random>
#include <vector>

namespace DaliSim {

// Seeded traffic of other senders on the bus, for the demo: arc power and commands, queries with their
// answers, configuration commands sent twice, DALI-2 events of the control devices, memory bank reads,
// colour commands and now and then a frame with a timing violation. Equal seeds give equal traffic on
// equal buses.
class DaliTrafficGenerator
{
public:
    DaliTrafficGenerator(DaliBus& bus, quint32 seed);

    // The frames of the next exchange (one to a few forward frames with what followed them).
    std::vector<DaliTransmission> Next();

private:
    int Pick(int count);
    // A short address, a group or broadcast (even address bytes, as for arc power).
    quint8 GearAddressByte();
    // The short address of a gear on the bus.
    quint8 SingleGearAddressByte();
    void Add(std::vector<DaliTransmission>& out, std::initializer_list<quint8> bytes, int priority);

    DaliBus& bus;
    std::mt19937 random;
};

} // namespace DaliSim
