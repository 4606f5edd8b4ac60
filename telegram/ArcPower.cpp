#include "telegram/ArcPower.h"

#include <cmath>

namespace {
const double levelsPerDecade = 84.33333333333333; // 253 / 3
}

quint8 ArcPowerLevelFromPercent(double percent)
{
    // Outside 0.1 to 100 % the curve leaves the byte (and 0 % has no logarithm), so clamp first.
    if (!(percent >= 0.1)) // also catches NaN
        percent = 0.1;
    if (percent > 100.0)
        percent = 100.0;
    const int x = int((std::log10(percent) + 1.0) * levelsPerDecade);
    return quint8((x & 0xFF) + 1);
}

double PercentFromArcPowerLevel(quint8 level)
{
    return std::pow(10.0, (level - 1) / levelsPerDecade - 1.0);
}
