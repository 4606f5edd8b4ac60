#pragma once

#include <QtGlobal>

#include <algorithm>

// A token bucket over bytes: at most `rate` bytes per second on average, and bursts up to `burst` bytes.
// Keeps a reader from taking more from a line than the line can carry, however fast its far end writes.
class ByteRateLimiter
{
public:
    ByteRateLimiter(qint64 bytesPerSecond, qint64 burst)
        : rate(std::max<qint64>(1, bytesPerSecond)), burst(std::max<qint64>(1, burst)), tokens(double(this->burst))
    {
    }

    // How many of `wanted` bytes may be taken at nowMs (a monotonic clock); they count as taken.
    qint64 Take(qint64 nowMs, qint64 wanted)
    {
        Refill(nowMs);
        const qint64 granted = std::min<qint64>(std::max<qint64>(wanted, 0), qint64(tokens));
        tokens -= double(granted);
        return granted;
    }

    // Milliseconds from nowMs until at least one byte may be taken; 0 when one may be taken now.
    int WaitMs(qint64 nowMs)
    {
        Refill(nowMs);
        if (tokens >= 1.0)
            return 0;
        return int((1.0 - tokens) * 1000.0 / double(rate)) + 1;
    }

private:
    void Refill(qint64 nowMs)
    {
        if (started && nowMs > lastMs)
            tokens = std::min(double(burst), tokens + double(nowMs - lastMs) * double(rate) / 1000.0);
        if (!started || nowMs > lastMs)
            lastMs = nowMs;
        started = true;
    }

    const qint64 rate;
    const qint64 burst;
    double tokens;
    qint64 lastMs = 0;
    bool started = false;
};
