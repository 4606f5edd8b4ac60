/*
 * Joins bus, traffic and wire, and tags each batch of frames with its sender as it goes onto the
 * wire.
 */
#include "emulators/dalisim/SimulatedLine.h"

namespace DaliSim {

SimulatedLine::SimulatedLine(const Options& options)
    : bus(options.seed), traffic(bus, options.seed ^ 0x5EED), wire(bus, options.timing)
{
    DaliBus::Population population;
    population.gearCount = options.gearCount;
    population.deviceCount = options.deviceCount;
    population.eDaliCount = options.eDaliCount;
    population.varied = options.varied;
    population.seed = options.seed;
    bus.Populate(population);
    traffic.SetDeviationShare(options.deviationShare);
}

void SimulatedLine::Send(const quint8* bytes, int bitCount, int priority)
{
    wire.Sync();
    wire.Schedule(bus.Send(bytes, bitCount, priority, true), Own);
}

bool SimulatedLine::GenerateTraffic()
{
    if (!wire.IsIdle())
        return false;
    // The bus clock must catch up first, or the frames would be timed from where the bus last
    // stood.
    wire.Sync();
    wire.Schedule(traffic.Next(), Others);
    return true;
}

} // namespace DaliSim
