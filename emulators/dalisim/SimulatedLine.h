#pragma once

#include "emulators/dalisim/DaliBus.h"
#include "emulators/dalisim/DaliTrafficGenerator.h"

#include <QElapsedTimer>

#include <vector>

namespace DaliSim {

// One bus line as an emulated interface sees it: a populated bus whose clock follows real time, and the
// seeded traffic of other senders on it. Not thread-safe: one owner drives it.
class SimulatedLine
{
public:
    struct Options {
        int gearCount = 8;
        int deviceCount = 2;
        quint32 seed = 1;
    };

    explicit SimulatedLine(const Options& options);

    DaliBus& Bus() { return bus; }
    // The interface's own frame (MSB-first bytes) with what followed it; nothing without bus power.
    std::vector<DaliTransmission> Exchange(const quint8* bytes, int bitCount, int priority);
    // The next exchange of the other senders.
    std::vector<DaliTransmission> NextTraffic();

private:
    void Sync();

    DaliBus bus;
    DaliTrafficGenerator traffic;
    QElapsedTimer clock;
};

} // namespace DaliSim
