#pragma once

#include "emulators/dalisim/DaliBus.h"
#include "emulators/dalisim/DaliTrafficGenerator.h"
#include "emulators/dalisim/DaliWire.h"

#include <vector>

namespace DaliSim {

// One bus line as an emulated interface sees it: a populated bus, its wire, and the seeded traffic of
// other senders on it. The interface's own frames and the others' go onto one wire and come back from it
// in wire order when they are over (real timing) or at once (fast timing). Not thread-safe: one owner
// drives it.
class SimulatedLine
{
public:
    struct Options {
        int gearCount = 8;
        int deviceCount = 2;
        quint32 seed = 1;
        WireTiming timing = WireTiming::Real;
        int eDaliCount = 0;
        // the varied population of a grown installation (DaliBus::Population)
        bool varied = false;
        // the share of the other senders' frames that keep bad timing; the demo takes about 0.05
        double deviationShare = 0;
    };
    // Tags of the frames that TakeDue hands out.
    enum Sender { Own = 1, Others = 2 };

    explicit SimulatedLine(const Options& options);

    DaliBus& Bus() { return bus; }
    DaliWire& Wire() { return wire; }
    DaliTrafficGenerator& Traffic() { return traffic; }
    // The share of the other senders' frames that come late or early or with levels off their tolerances.
    void SetDeviationShare(double share) { traffic.SetDeviationShare(share); }

    // The interface's own frame (MSB-first bytes) goes onto the wire after what is on it; its frames and
    // what followed them come out of TakeDue. Nothing without bus power.
    void Send(const quint8* bytes, int bitCount, int priority);
    // The next exchange of the other senders, when the wire is free; false while it is busy.
    bool GenerateTraffic();
    // The frames whose end has come, in wire order, tagged Own or Others.
    std::vector<DaliWire::Due> TakeDue() { return wire.TakeDue(); }
    // Milliseconds until TakeDue has a frame: 0 now, -1 none waits.
    int MsUntilNext() const { return wire.MsUntilNext(); }

private:
    DaliBus bus;
    DaliTrafficGenerator traffic;
    DaliWire wire;
};

} // namespace DaliSim
