/*
 * Turns a telegram's measured level durations into levels and bits, judges a level's length
 * against the tolerance bands, and computes zoom and pan. WalkLevels comes first, since it decides
 * whether a level is a gap or spans two half-bits; ClassifyEdge, IsCollision and Deviation need
 * that last flag along with the length, and EdgeText joins their three results. The view functions
 * work apart from this, on x = (t + offset) × scale.
 */
#include "tools/ManchesterTiming.h"

#include <algorithm>

namespace ManchesterTiming {

const std::array<TimingBand, 5>& TimingBandTable()
{
    static const std::array<TimingBand, 5> table = {{
        {333, 500, QColor(255, 222, 192), QColor(240, 128, 0), "R", "Receiver"},
        {367, 467, QColor(240, 255, 192), QColor(144, 160, 0), "S", "Single Tx"},
        {400, 433, QColor(192, 255, 192), QColor(0, 128, 0), "M", "Multi Tx"},
        {0, 0, QColor(), QColor(192, 32, 0), "!", "Grey area"},
        {0, 0, QColor(), QColor(128, 0, 64), "!!", "Violation!"},
    }};
    return table;
}

EdgeClass ClassifyEdge(quint32 length, bool doubleLevel)
{
    // The violation limits apply to the full length, before halving: a double level of 1200 would
    // otherwise count as 600 and end up in the grey area.
    if ((!doubleLevel && length >= 750) || (doubleLevel && length >= 1200))
        return Violation;
    const quint32 d = doubleLevel ? length / 2 : length;
    EdgeClass found = GreyArea;
    // Each band lies inside the one before it, so the first miss ends the search and the last hit
    // is the narrowest: 450 fits 333–500 and 367–467 but not 400–433, which gives
    // SingleTransmitter.
    for (int band = 0; band < DrawnBandCount; ++band) {
        const TimingBand& b = TimingBandTable()[size_t(band)];
        if (d < quint32(b.minimum) || d > quint32(b.maximum))
            break;
        found = EdgeClass(band);
    }
    return found;
}

bool IsCollision(quint32 d, bool doubleLevel)
{
    if (d > 1400 || d < 100)
        return false;
    if (!doubleLevel)
        return d <= 357 || d >= 477;
    return d <= 357 || (d >= 477 && d <= 723) || d >= 943;
}

int Deviation(quint32 length, bool doubleLevel)
{
    return int(length) - (doubleLevel ? DoubleHalfBitStep : HalfBitStep);
}

Walk WalkLevels(const std::vector<quint32>& durations)
{
    Walk walk;
    walk.levels.reserve(durations.size());
    walk.bits.reserve(durations.size() / 2 + 2);
    qint64 p = 0;
    int h = 0;
    int value = 1;
    int bitOfFrame = 0;
    for (size_t i = 0; i < durations.size(); ++i) {
        Level level;
        level.element = int(i) + 1;
        level.duration = durations[i];
        level.start = p;
        if (level.element % 2 == 0 && level.duration >= GapLength) {
            level.gap = true;
            p += level.duration;
            level.end = p;
            h = 0;
            value = 1;
            bitOfFrame = 0;
            walk.levels.push_back(level);
            continue;
        }
        // Only a level starting in mid-bit (odd h) can be double: it covers the second half of one
        // bit and the first half of the next, which in Manchester code means that the bit value
        // changes.
        level.doubleLevel = h % 2 == 1 && level.duration >= DoubleLevelLength;
        if (level.doubleLevel)
            value ^= 1;
        const int halves = level.doubleLevel ? 2 : 1;
        for (int half = 0; half < halves; ++half) {
            if (h % 2 == 0) {
                Bit bit;
                bit.start = p;
                bit.value = value;
                bit.startBit = bitOfFrame == 0;
                bit.shaded = bitOfFrame % 2 == 0;
                walk.bits.push_back(bit);
                ++bitOfFrame;
            }
            // A double level has no edge at the bit boundary inside it, so that boundary is put
            // 417 after its start, while the last half ends at the measured time: start 1000,
            // duration 820 gives 1417 and 1820.
            p = half + 1 < halves ? p + HalfBitStep : level.start + level.duration;
            ++h;
            // There is a bit to take: h is 0 at the start and after a gap, so a frame's first half
            // has just pushed one.
            Bit& bit = walk.bits.back();
            if (h % 2 == 1)
                bit.middle = p;
            else
                bit.end = p;
        }
        level.end = p;
        walk.levels.push_back(level);
    }
    walk.length = p;
    walk.endsMidBit = h % 2 == 1;
    // The k-th completed bit is number N - k, N counting every bit begun; the data's last bit is 0.
    const int count = int(walk.bits.size());
    int completed = 0;
    for (Bit& bit : walk.bits)
        bit.number = bit.end >= 0 ? count - ++completed : -1;
    if (walk.endsMidBit) {
        walk.bits.back().number = 0;
        walk.bits.back().shaded = true;
    }
    return walk;
}

QString EdgeText(const Level& level, bool roomy)
{
    const TimingBand& band = TimingBandTable()[size_t(ClassifyEdge(level.duration, level.doubleLevel))];
    const int deviation = Deviation(level.duration, level.doubleLevel);
    if (!roomy) {
        return QStringLiteral("%1\n%2").arg(QLatin1String(band.shortLabel),
                                            deviation > 0 ? QStringLiteral("+") : QStringLiteral("-"));
    }
    const QString micro = QString::fromUtf8("\xC2\xB5s");
    return QStringLiteral("%1\n%2%3 %6\n%4 %6%5")
        .arg(QLatin1String(band.name), deviation > 0 ? QStringLiteral("+") : QString())
        .arg(deviation)
        .arg(level.end)
        .arg(IsCollision(level.duration, level.doubleLevel) ? QStringLiteral("\nCollision") : QString(), micro);
}

double ClampOffset(double offset, double length, int width, double scale)
{
    return std::max(-length, std::min(offset, width / scale));
}

bool ZoomAt(View& view, int column, double step, double length, int width)
{
    const double scale = std::max(MinimumScale, std::min(view.scale + step, MaximumScale));
    if (scale == view.scale)
        return false;
    // The time under the column is column / scale - offset; this keeps it equal, and needs the old
    // scale still in view. Column 100 going from 0.1 to 0.2 moves the offset by 500 - 1000 = -500.
    view.offset += column / scale - column / view.scale;
    view.scale = scale;
    view.offset = ClampOffset(view.offset, length, width, view.scale);
    return true;
}

double WheelZoomStep(int delta, bool fine)
{
    return delta / (fine ? 60000.0 : 6000.0);
}

double WheelPanStep(int delta, bool fine, double scale)
{
    // One notch of 120 pans 60 pixels, or 6 when fine; at a scale of 0.1 that is 600 or 60
    // microseconds.
    return delta / (fine ? 20.0 : 2.0) / scale;
}

} // namespace ManchesterTiming
