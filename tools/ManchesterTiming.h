#pragma once

#include <QColor>
#include <QString>
#include <QtGlobal>

#include <array>
#include <vector>

// The timing rules of the bit-timing diagram: the tolerance bands of an edge, the walk over the measured
// bus levels of a telegram (bits, half-bits, gaps between frames) and the limits of zoom and pan. Plain
// functions; the diagram's painter and widget build on them. Times are in microseconds.
namespace ManchesterTiming {

// Te, the nominal half-bit time, and its multiples as the diagram draws them.
constexpr double Te = 416.67;
constexpr double Te2 = 833.34;
constexpr double Te3 = 1250.01; // width of the settling area left of time 0
constexpr double Te4 = 1666.68;
constexpr double Te8 = 3333.36;
// The integer steps of a nominal position: one half-bit, two half-bits.
constexpr int HalfBitStep = 417;
constexpr int DoubleHalfBitStep = 834;

// An idle level this long or longer is a gap between frames.
constexpr quint32 GapLength = 1401;
// A level that starts in the middle of a bit and is this long or longer spans two half-bits.
constexpr quint32 DoubleLevelLength = 584;

enum EdgeClass { Receiver = 0, SingleTransmitter = 1, MultiTransmitter = 2, GreyArea = 3, Violation = 4 };

struct TimingBand
{
    int minimum; // limits of one half-bit, inclusive; grey area and violation have none
    int maximum;
    QColor fill; // of the band; only the first three are drawn as bands
    QColor text;
    const char* shortLabel;
    const char* name;
};
// In EdgeClass order; the bands narrow from the receiver band to the multi-transmitter band.
const std::array<TimingBand, 5>& TimingBandTable();
constexpr int DrawnBandCount = 3;

// The class of a level of the given length (halved first when it spans two half-bits).
EdgeClass ClassifyEdge(quint32 length, bool doubleLevel);
// Whether a level's full length lies where a colliding transmitter would put it.
bool IsCollision(quint32 length, bool doubleLevel);
// Length minus the nominal length of one or two half-bits.
int Deviation(quint32 length, bool doubleLevel);

struct Level
{
    int element = 0; // 1 for the first; odd elements are active (low), even ones idle
    quint32 duration = 0;
    qint64 start = 0;
    qint64 end = 0;
    bool gap = false; // an idle level between frames: not split into half-bits, not classified
    bool doubleLevel = false;
};

struct Bit
{
    qint64 start = 0;
    qint64 middle = -1; // -1 while the data end before it
    qint64 end = -1;    // -1 when the data end before it
    int value = 1;      // what the bit had when it started
    bool startBit = false;
    bool shaded = false; // every other bit of a frame, its start bit first
    int number = -1;     // counts down over the completed bits to 0 for the last bit; -1 for a bit cut by a gap
};

struct Walk
{
    std::vector<Level> levels;
    std::vector<Bit> bits;
    qint64 length = 0;      // the sum of all durations
    bool endsMidBit = false; // the data end in the middle of a bit
};

Walk WalkLevels(const std::vector<quint32>& durations);

// The text under the edge at the end of a level: class, deviation, edge time and a collision line when
// there is room, else the short label and the sign of the deviation.
QString EdgeText(const Level& level, bool roomy);

// Zoom in pixels per microsecond and offset in microseconds between the left edge and time 0, so that
// x(t) = (t + offset) × scale.
struct View
{
    double scale = 0.1;
    double offset = Te4;
};
constexpr double MaximumScale = 10.0;
constexpr double MinimumScale = 0.01;

// Keeps the end of the data from passing the left edge and time 0 from passing the right edge.
double ClampOffset(double offset, double length, int width, double scale);
// Zooms by step keeping the time under column where it is; false when the scale stayed.
bool ZoomAt(View& view, int column, double step, double length, int width);
// A wheel turn of delta (120 a notch): the zoom step, and the pan in microseconds (with Shift).
double WheelZoomStep(int delta, bool fine);
double WheelPanStep(int delta, bool fine, double scale);

} // namespace ManchesterTiming
