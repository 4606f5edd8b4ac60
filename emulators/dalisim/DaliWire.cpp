/*
 * Holds the frames of a bus in a queue until the clock passes their end. The clock is the bus time
 * at construction plus the microseconds elapsed since, and Sync moves the bus up to it before new
 * frames are made.
 */
#include "emulators/dalisim/DaliWire.h"

#include <algorithm>

namespace DaliSim {

bool ParseWireTiming(const QString& text, WireTiming& timing)
{
    if (text == QLatin1String("real"))
        timing = WireTiming::Real;
    else if (text == QLatin1String("fast"))
        timing = WireTiming::Fast;
    else
        return false;
    return true;
}

QString WireTimingName(WireTiming timing)
{
    return timing == WireTiming::Real ? QStringLiteral("real") : QStringLiteral("fast");
}

DaliWire::DaliWire(DaliBus& b, WireTiming t) : bus(b), timing(t), start(b.Now())
{
    clock.start();
}

quint64 DaliWire::NowUs() const
{
    return start + quint64(clock.nsecsElapsed() / 1000);
}

void DaliWire::Sync()
{
    bus.AdvanceTo(NowUs());
}

void DaliWire::Schedule(const std::vector<DaliTransmission>& frames, int tag)
{
    for (const DaliTransmission& frame : frames)
        waiting.push_back({frame, tag});
}

std::vector<DaliWire::Due> DaliWire::TakeDue()
{
    std::vector<Due> due;
    const quint64 now = NowUs();
    // Looking at the front is enough because the queue is in wire order; fast timing ignores the
    // end times.
    while (!waiting.empty() && (timing == WireTiming::Fast || waiting.front().transmission.endUs <= now)) {
        due.push_back(std::move(waiting.front()));
        waiting.pop_front();
    }
    return due;
}

int DaliWire::MsUntilNext() const
{
    if (waiting.empty())
        return -1;
    if (timing == WireTiming::Fast)
        return 0;
    const quint64 end = waiting.front().transmission.endUs;
    const quint64 now = NowUs();
    // Rounding up keeps a timer from firing before the end: 1 us left gives 1 ms. The cap fits an
    // int.
    return end <= now ? 0 : int(std::min<quint64>((end - now + 999) / 1000, 1u << 30));
}

bool DaliWire::IsIdle() const
{
    return waiting.empty() && (timing == WireTiming::Fast || NowUs() >= bus.LastEnd());
}

} // namespace DaliSim
