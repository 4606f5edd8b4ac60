/*
 * Paints the bit-timing diagram from a list of level durations. Draw turns the durations into bits
 * and levels with WalkLevels, and a Diagram built for that one call paints them from back to
 * front: shading, tolerance bands, signal, markers, texts. Later steps cover earlier ones, so
 * their order matters. They share the rows, which are computed once from the height and the
 * painter's font, so the font has to be set before Draw is called.
 */
#include "tools/ManchesterDiagramPainter.h"

#include "tools/ManchesterDiagramLayout.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygonF>

using namespace ManchesterTiming;
using namespace ManchesterDiagramLayout;

namespace {

class Diagram
{
public:
    Diagram(QPainter& painter, const View& view, double height, const QRectF& visible)
        : painter(painter), view(view), visible(visible.adjusted(-200, -200, 200, 200)),
          metrics(painter.font(), painter.device()), rows(RowsFor(height, metrics))
    {
    }

    double X(double t) const { return (t + view.offset) * view.scale; }
    double Width(double microseconds) const { return microseconds * view.scale; }
    double BandHeight() const { return rows.bandBottom - rows.bandTop; }

    void Shading(const Walk& walk);
    void Bands(const Walk& walk);
    void Signal(const std::vector<quint32>& durations);
    void Markers(const Walk& walk);
    void Texts(const Walk& walk, int settlingTime, size_t elementCount);

private:
    QPainter& painter;
    const View& view;
    const QRectF visible;
    // Members are initialised in the order they are declared, and rows is computed from metrics,
    // so metrics must stay in front of it.
    QFontMetricsF metrics;
    const Rows rows;
};

void Diagram::Shading(const Walk& walk)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(240, 240, 240));
    for (size_t i = 0; i < walk.bits.size(); ++i) {
        const Bit& bit = walk.bits[i];
        const bool last = i + 1 == walk.bits.size();
        // An unfinished last bit is shaded whatever its own flag says, up to one Te past the
        // walk's length.
        if (last && walk.endsMidBit) {
            const double width = double(qint64(walk.length - bit.start + Te));
            painter.drawRect(QRectF(X(bit.start), rows.bandTop, Width(width), BandHeight()));
        } else if (bit.shaded && bit.end >= 0) {
            painter.drawRect(QRectF(X(bit.start), rows.bandTop, X(bit.end) - X(bit.start), BandHeight()));
        }
    }
}

void Diagram::Bands(const Walk& walk)
{
    for (const Level& level : walk.levels) {
        if (level.gap)
            continue;
        // A double level has its limits doubled too: a band limit of 500 lies 1000 after the start
        // of such a level.
        const int factor = level.doubleLevel ? 2 : 1;
        // Set again for each level, because the nominal line of the level before leaves a green
        // pen that would outline the bands.
        painter.setPen(Qt::NoPen);
        // The bands are painted in table order, so where two overlap the later one shows.
        for (int band = 0; band < DrawnBandCount; ++band) {
            const TimingBand& b = TimingBandTable()[size_t(band)];
            painter.setBrush(b.fill);
            const double from = X(level.start + factor * b.minimum);
            const double to = X(level.start + factor * b.maximum);
            painter.drawRect(QRectF(from, rows.bandTop, to - from, BandHeight()));
        }
        painter.setPen(Qt::green);
        const double nominal = X(level.start + (level.doubleLevel ? Te2 : Te));
        painter.drawLine(QPointF(nominal, rows.bandTop), QPointF(nominal, rows.bandBottom));
    }
}

// Builds the signal as one line of corner points. It is idle from -Te3 to 0, where it goes active,
// and every duration then ends in an edge to the other level. Durations of 400 and 800 give active
// until 400, idle until 1200, then active again.
void Diagram::Signal(const std::vector<quint32>& durations)
{
    const double idle = rows.idle;
    const double active = rows.active;
    QPolygonF line;
    // Three points for the start, two per duration and one for the tail.
    line.reserve(int(durations.size()) * 2 + 4);
    line << QPointF(X(-Te3), idle) << QPointF(X(0), idle) << QPointF(X(0), active);
    bool isActive = true;
    qint64 t = 0;
    for (quint32 duration : durations) {
        t += duration;
        const double y = isActive ? active : idle;
        line << QPointF(X(t), y) << QPointF(X(t), isActive ? idle : active);
        isActive = !isActive;
    }
    // After an even count the line ends active and is drawn on for Te; after an odd count it has
    // returned to idle and gets the longer tail of Te4.
    line << QPointF(X(t + (isActive ? Te : Te4)), isActive ? active : idle);

    const QPen pen(Qt::black, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    if (painter.paintEngine() && painter.paintEngine()->type() != QPaintEngine::Raster) {
        painter.setPen(pen);
        painter.drawPolyline(line);
        return;
    }
    // On a raster device each segment as a filled box: the same pixels as the square-capped 3 px pen,
    // for a fraction of what stroking the polyline costs.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const double half = pen.widthF() / 2;
    for (int i = 1; i < line.size(); ++i) {
        // An edge that goes up gives a rectangle of negative height, which normalized() turns
        // round. Every segment then grows by 1.5 on all sides, so a level 100 pixels long becomes
        // a box of 103 by 3, and neighbouring boxes overlap at the corners.
        const QRectF segment = QRectF(line.at(i - 1), line.at(i)).normalized();
        painter.drawRect(segment.adjusted(-half, -half, half, half));
    }
}

void Diagram::Markers(const Walk& walk)
{
    const QPen dashed(Qt::gray, 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    const QPen dotted(Qt::gray, 1, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(dashed);
    // The loop below marks only the ends of bits, so the start of the first one needs its own
    // line.
    painter.drawLine(QPointF(X(0), rows.namesTop), QPointF(X(0), rows.bandBottom));
    for (const Bit& bit : walk.bits) {
        if (bit.end >= 0) {
            painter.setPen(dashed);
            painter.drawLine(QPointF(X(bit.end), rows.namesTop), QPointF(X(bit.end), rows.bandBottom));
        }
        if (bit.middle >= 0) {
            painter.setPen(dotted);
            painter.drawLine(QPointF(X(bit.middle), rows.bandTop), QPointF(X(bit.middle), rows.bandBottom));
        }
    }
    if (walk.endsMidBit) {
        painter.setPen(dashed);
        painter.drawLine(QPointF(X(walk.length + Te), rows.namesTop), QPointF(X(walk.length + Te), rows.bandBottom));
    }
    painter.setPen(dotted);
    // Across the settling area the signal itself shows the idle level, so only the other two
    // levels get a guide line here.
    painter.drawLine(QPointF(X(-Te3), rows.eightVolt), QPointF(X(0), rows.eightVolt));
    painter.drawLine(QPointF(X(-Te3), rows.active), QPointF(X(0), rows.active));
}

void Diagram::Texts(const Walk& walk, int settlingTime, size_t elementCount)
{
    for (const Label& label : Labels(walk, settlingTime, elementCount, view, rows, metrics)) {
        // intersects() is false for a box without width or height, yet its text may still be drawn
        // outside it, so empty boxes are let through.
        if (label.box.intersects(visible) || label.box.isEmpty()) {
            painter.setPen(label.color);
            painter.drawText(label.box, label.flags, label.text);
        }
    }
}

} // namespace

namespace ManchesterDiagramPainter {

qint64 Draw(QPainter& painter, const std::vector<quint32>& durations, int settlingTime, const View& view, double height,
            const QRectF& visible)
{
    const Walk walk = WalkLevels(durations);
    Diagram diagram(painter, view, height, visible);
    // The steps change pen and brush without putting them back; save and restore hide that from
    // the caller.
    painter.save();
    diagram.Shading(walk);
    diagram.Bands(walk);
    diagram.Signal(durations);
    diagram.Markers(walk);
    diagram.Texts(walk, settlingTime, durations.size());
    painter.restore();
    return walk.length;
}

} // namespace ManchesterDiagramPainter
