#pragma once

#include <QtGlobal>

// The timing windows of IEC 62386-101 into which a frame's settling time falls. The numbering is not in
// time order: 0 to 6 are frames that came in time, 7 and 8 frames that came too early, 9 no measurement.
enum DaliSettlingTimeClass {
    Bwf = 0,
    Prio1 = 1,
    Prio2 = 2,
    Prio3 = 3,
    Prio4 = 4,
    Prio5 = 5,
    AbovePrio5 = 6,
    BelowBwf = 7,
    BelowFwf = 8,
    NoSettlingTime = 9
};

// Class 0 to 8 of a settling time in microseconds; never 9.
int ClassifySettlingTime(quint32 settlingTime);

// Label of the class of a settling time, as drawn by the bit-timing diagram (not translated).
const char* SettlingTimeClassName(quint32 settlingTime);
