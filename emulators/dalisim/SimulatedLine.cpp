#include "emulators/dalisim/SimulatedLine.h"

namespace DaliSim {

SimulatedLine::SimulatedLine(const Options& options) : bus(options.seed), traffic(bus, options.seed ^ 0x5EED)
{
    bus.Populate(options.gearCount, options.deviceCount, options.seed);
    clock.start();
}

void SimulatedLine::Sync()
{
    bus.AdvanceTo(quint64(clock.nsecsElapsed() / 1000));
}

std::vector<DaliTransmission> SimulatedLine::Exchange(const quint8* bytes, int bitCount, int priority)
{
    Sync();
    return bus.Send(bytes, bitCount, priority, true);
}

std::vector<DaliTransmission> SimulatedLine::NextTraffic()
{
    Sync();
    return traffic.Next();
}

} // namespace DaliSim
