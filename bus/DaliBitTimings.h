#pragma once

#include <QVector>

// The settling time and the half-bit durations of one frame, as a provider measured them.
struct DaliBitTimings
{
    int settlingTime = 0;      // microseconds from the end of the previous frame to the start of this one
    QVector<quint16> timings;  // half-bit durations in the order received
};
