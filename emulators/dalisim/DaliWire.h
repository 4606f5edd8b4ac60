#pragma once

#include "emulators/dalisim/DaliBus.h"

#include <QElapsedTimer>
#include <QString>

#include <deque>
#include <vector>

namespace DaliSim {

// How an emulator lets the time of its simulated wire pass.
enum class WireTiming {
    Real, // every frame reaches the interfaces when it is over on the wire, at 1200 bit/s, as on a line
    Fast  // every frame reaches them as soon as the bus has made it: for tests that need only the logic
};
// "real" or "fast".
bool ParseWireTiming(const QString& text, WireTiming& timing);
QString WireTimingName(WireTiming timing);

// The frames of one simulated bus in wire order, each held until its end has come. The bus gives every
// frame its start after the frame before and its settling time, so a frame an interface sends while
// others are on the wire waits behind them, as a real interface waits for the bus. In real timing the
// bus clock follows the wall clock and a frame is due at its end; in fast timing every frame is due at
// once, with the same settling times and bit timings. One owner drives it; not thread-safe.
class DaliWire
{
public:
    struct Due {
        DaliTransmission transmission;
        int tag = 0; // the owner's: who the frames were scheduled for
    };

    DaliWire(DaliBus& bus, WireTiming timing);

    WireTiming Timing() const { return timing; }
    // The bus clock comes up to the wall clock; call it before the bus makes frames.
    void Sync();
    // Frames the bus made (with their end times), to be handed out in order when due.
    void Schedule(const std::vector<DaliTransmission>& frames, int tag = 0);
    // The frames whose end has come, in wire order.
    std::vector<Due> TakeDue();
    // Milliseconds until the next frame is due, rounded up: 0 when one is, -1 when none waits.
    int MsUntilNext() const;
    // No frame waits and the wire is free: the other senders may begin their next exchange.
    bool IsIdle() const;
    // Frames scheduled and not yet handed out.
    size_t WaitingCount() const { return waiting.size(); }
    // The wire's clock in microseconds, the bus's time base.
    quint64 NowUs() const;

private:
    DaliBus& bus;
    const WireTiming timing;
    QElapsedTimer clock;
    quint64 start = 0; // the bus time when the clock started
    std::deque<Due> waiting;
};

} // namespace DaliSim
