#pragma once

#include <QtGlobal>

// The logarithmic dimming curve of IEC 62386-102: levels 1 to 254 cover 0.1 % to 100 %. Level 0 (off) is
// not part of the curve; callers send it themselves.
quint8 ArcPowerLevelFromPercent(double percent);
double PercentFromArcPowerLevel(quint8 level);
