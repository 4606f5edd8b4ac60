#include "tools/ManchesterDiagramPainter.h"

#include "telegram/DaliSettlingTimeClass.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygonF>

using namespace ManchesterTiming;

namespace {

const QString Micro = QString::fromUtf8("\xC2\xB5s");

class Diagram
{
public:
    Diagram(QPainter& painter, const View& view, int rowUnit, const QRectF& visible)
        : painter(painter), view(view), a(rowUnit), visible(visible.adjusted(-200, -200, 200, 200)),
          metrics(painter.font(), painter.device())
    {
    }

    double X(double t) const { return (t + view.offset) * view.scale; }
    double Row(int row) const { return double(row) * a; }
    double Width(double microseconds) const { return microseconds * view.scale; }

    void Text(const QRectF& box, int flags, const QString& text)
    {
        if (box.intersects(visible) || box.isEmpty())
            painter.drawText(box, flags, text);
    }
    // A text centred on the column x.
    void TextOn(double x, double top, double height, int flags, const QString& text)
    {
        const double w = metrics.horizontalAdvance(text) + 4 * metrics.averageCharWidth();
        Text(QRectF(x - w / 2, top, w, height), flags | Qt::TextDontClip, text);
    }

    void Shading(const Walk& walk);
    void Bands(const Walk& walk);
    void Signal(const std::vector<quint32>& durations);
    void Markers(const Walk& walk);
    void Texts(const Walk& walk, int settlingTime, size_t elementCount);

private:
    QPainter& painter;
    const View& view;
    const int a;
    const QRectF visible;
    QFontMetricsF metrics;
};

void Diagram::Shading(const Walk& walk)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(240, 240, 240));
    for (size_t i = 0; i < walk.bits.size(); ++i) {
        const Bit& bit = walk.bits[i];
        const bool last = i + 1 == walk.bits.size();
        if (last && walk.endsMidBit) {
            const double width = double(qint64(walk.length - bit.start + Te));
            painter.drawRect(QRectF(X(bit.start), Row(4), Width(width), Row(4)));
        } else if (bit.shaded && bit.end >= 0) {
            painter.drawRect(QRectF(X(bit.start), Row(4), X(bit.end) - X(bit.start), Row(4)));
        }
    }
}

void Diagram::Bands(const Walk& walk)
{
    for (const Level& level : walk.levels) {
        if (level.gap)
            continue;
        const int factor = level.doubleLevel ? 2 : 1;
        painter.setPen(Qt::NoPen);
        for (int band = 0; band < DrawnBandCount; ++band) {
            const TimingBand& b = TimingBandTable()[size_t(band)];
            painter.setBrush(b.fill);
            const double from = X(level.start + factor * b.minimum);
            const double to = X(level.start + factor * b.maximum);
            painter.drawRect(QRectF(from, Row(4), to - from, Row(4)));
        }
        painter.setPen(Qt::green);
        const double nominal = X(level.start + (level.doubleLevel ? Te2 : Te));
        painter.drawLine(QPointF(nominal, Row(4)), QPointF(nominal, Row(8)));
    }
}

void Diagram::Signal(const std::vector<quint32>& durations)
{
    const double idle = Row(5);
    const double active = Row(7);
    QPolygonF line;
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
        const QRectF segment = QRectF(line.at(i - 1), line.at(i)).normalized();
        painter.drawRect(segment.adjusted(-half, -half, half, half));
    }
}

void Diagram::Markers(const Walk& walk)
{
    const QPen dashed(Qt::gray, 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    const QPen dotted(Qt::gray, 1, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(dashed);
    painter.drawLine(QPointF(X(0), Row(1)), QPointF(X(0), Row(8)));
    for (const Bit& bit : walk.bits) {
        if (bit.end >= 0) {
            painter.setPen(dashed);
            painter.drawLine(QPointF(X(bit.end), Row(1)), QPointF(X(bit.end), Row(8)));
        }
        if (bit.middle >= 0) {
            painter.setPen(dotted);
            painter.drawLine(QPointF(X(bit.middle), Row(4)), QPointF(X(bit.middle), Row(8)));
        }
    }
    if (walk.endsMidBit) {
        painter.setPen(dashed);
        painter.drawLine(QPointF(X(walk.length + Te), Row(1)), QPointF(X(walk.length + Te), Row(8)));
    }
    painter.setPen(dotted);
    painter.drawLine(QPointF(X(-Te3), Row(6)), QPointF(X(0), Row(6)));
    painter.drawLine(QPointF(X(-Te3), Row(7)), QPointF(X(0), Row(7)));
}

void Diagram::Texts(const Walk& walk, int settlingTime, size_t elementCount)
{
    const bool roomy = 1.2 * metrics.horizontalAdvance(QStringLiteral("+00000 ") + Micro) < Te * view.scale;
    const bool tall = 0.9 * metrics.height() < a;
    const double below = std::max(Row(3), painter.device()->height() - Row(9));
    painter.setPen(Qt::black);

    const double settlingX = X(-Te3);
    const double settlingWidth = Width(Te3);
    const QString className = QString::fromLatin1(SettlingTimeClassName(quint32(settlingTime)));
    if (metrics.horizontalAdvance(QStringLiteral("Settling")) <= settlingWidth) {
        Text(QRectF(settlingX, Row(1), settlingWidth, a), Qt::AlignCenter | Qt::TextWordWrap | Qt::TextDontClip,
             QStringLiteral("Settling Time"));
        Text(QRectF(settlingX, Row(3), settlingWidth, a), Qt::AlignCenter | Qt::TextDontClip, className);
    } else {
        Text(QRectF(settlingX, Row(1), settlingWidth, a),
             Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextDontClip,
             QStringLiteral("Settling \nTime "));
        Text(QRectF(settlingX, Row(3), settlingWidth, a),
             Qt::AlignRight | Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip, className);
    }
    Text(QRectF(settlingX, Row(8), settlingWidth, a), Qt::AlignCenter | Qt::TextDontClip,
         QStringLiteral("%1 ms").arg(quint32(settlingTime) / 1000.0, 0, 'f', 3));

    for (size_t i = 0; i < walk.bits.size(); ++i) {
        const Bit& bit = walk.bits[i];
        if (tall && bit.middle >= 0)
            TextOn(X(bit.middle), Row(3), a, Qt::AlignCenter, bit.value ? QStringLiteral("1") : QStringLiteral("0"));
        if (bit.end >= 0) {
            const QString name = bit.startBit ? QStringLiteral("Start Bit") : QStringLiteral("Bit %1").arg(bit.number);
            Text(QRectF(X(bit.start), Row(1), X(bit.end) - X(bit.start), a), Qt::AlignCenter | Qt::TextWordWrap,
                 name);
        }
    }

    for (const Level& level : walk.levels) {
        if (level.gap)
            continue;
        painter.setPen(TimingBandTable()[size_t(ClassifyEdge(level.duration, level.doubleLevel))].text);
        if (roomy && tall) {
            Text(QRectF(X(level.start), Row(8), X(level.end) - X(level.start), a), Qt::AlignCenter,
                 QStringLiteral("%1 ").arg(level.duration) + Micro);
        }
        TextOn(X(level.end), Row(9), below, Qt::AlignHCenter | Qt::AlignTop, EdgeText(level, roomy));
    }
    painter.setPen(Qt::black);

    if (walk.endsMidBit) {
        const Bit& last = walk.bits.back();
        Text(QRectF(X(last.start), Row(1), Width(double(qint64(walk.length - last.start + Te))), a),
             Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Bit 0"));
    }
    if (elementCount % 2 == 1) {
        const double from = walk.endsMidBit ? walk.length + Te : double(walk.length);
        const double span = Width(walk.endsMidBit ? 1250 : 1666);
        if (metrics.horizontalAdvance(QStringLiteral("Condition")) > span)
            Text(QRectF(X(from), Row(1), span, a), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                 QStringLiteral(" Stop\n Condition"));
        else
            Text(QRectF(X(from), Row(1), span, a), Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Stop Condition"));
    }

    const double namesRight = X(-Te3);
    const double namesWidth = std::max(namesRight, 1.0);
    const struct {
        int row;
        const char* text;
    } levelNames[] = {{5, "Idle "}, {6, "8 V "}, {7, "Active "}};
    for (const auto& name : levelNames) {
        Text(QRectF(namesRight - namesWidth, Row(name.row) - a / 2.0, namesWidth, a),
             Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, QLatin1String(name.text));
    }
    if (roomy)
        TextOn(X(0), Row(9), below, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("\n\n0 ") + Micro);
}

} // namespace

namespace ManchesterDiagramPainter {

qint64 Draw(QPainter& painter, const std::vector<quint32>& durations, int settlingTime, const View& view, int rowUnit,
            const QRectF& visible)
{
    const Walk walk = WalkLevels(durations);
    Diagram diagram(painter, view, rowUnit, visible);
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
