/*
 * Computes where the rows and texts of the bit-timing diagram go, without painting anything. Stack
 * divides the height into rows, and both MinimumHeight and RowsFor build on it, so the least
 * height and the actual layout agree. Labels then fills these rows with texts, taking horizontal
 * places from the view's offset and scale. The flags in Rows decide which texts appear, so the
 * rows should come from RowsFor with the same font metrics that are passed to Labels.
 */
#include "tools/ManchesterDiagramLayout.h"

#include "telegram/DaliSettlingTimeClass.h"

#include <algorithm>
#include <cmath>

using namespace ManchesterTiming;

namespace ManchesterDiagramLayout {

namespace {

const QString Micro = QString::fromUtf8("\xC2\xB5s");

double LineHeight(const QFontMetricsF& metrics)
{
    // Rounded up so that a row is never lower than the font's line.
    return std::ceil(metrics.height());
}

// Between the band's edge and the idle or active level: the shading shows beyond the signal line.
double BandMargin(double line)
{
    return std::ceil(line / 4);
}

// The rows at the least height, with spare height given first to a row for the lengths of the levels,
// then to the edge texts until their long form fits, then shared between the band and the edge texts.
// Without the row of lengths the settling time shares the first line of the edge texts: it stands
// under the settling area, left of the first edge.
Rows Stack(double line, double spare)
{
    // The rows always add up to eight lines plus the spare height. With a line of 16 and 64 spare,
    // 16 go to the lengths, 32 to the edge texts and 16 are shared: each of the two level steps
    // grows by 4 and the edge row by 8. With only 10 spare there is no row of lengths and all 10
    // go to the edge texts.
    const double toLengths = spare >= line ? line : 0;
    const double toEdges = std::min(spare - toLengths, 2 * line);
    const double shared = spare - toLengths - toEdges;
    const double step = line + shared / 4; // between two levels; the band grows by half the shared height
    Rows rows;
    rows.lineHeight = line;
    rows.namesTop = 0;
    rows.namesHeight = 2 * line;
    rows.valuesTop = rows.namesTop + rows.namesHeight;
    // The level names are one line high, centred on their levels, and stay clear of the rows above and below.
    rows.idle = rows.valuesTop + line + line / 2;
    rows.eightVolt = rows.idle + step;
    rows.active = rows.eightVolt + step;
    rows.bandTop = rows.idle - BandMargin(line);
    rows.bandBottom = rows.active + BandMargin(line);
    // Half a line below the active level is where the box of its name ends; the band stops about a
    // quarter line below the level, so this row is clear of both.
    rows.durationsTop = rows.active + line / 2;
    rows.levelLengths = toLengths > 0;
    rows.edgesTop = rows.durationsTop + toLengths;
    rows.edgesHeight = 2 * line + toEdges + shared / 2;
    return rows;
}

// Shrinks all positions and heights by one factor, which keeps their order and proportions. The
// flags are not touched. A new coordinate in Rows must be added to this list, or it would stay at
// full size.
Rows Scaled(Rows rows, double factor)
{
    for (double* y : {&rows.namesTop, &rows.namesHeight, &rows.valuesTop, &rows.lineHeight, &rows.bandTop,
                      &rows.idle, &rows.eightVolt, &rows.active, &rows.bandBottom, &rows.durationsTop,
                      &rows.edgesTop, &rows.edgesHeight})
        *y *= factor;
    return rows;
}

// Collects the labels in the order they are added, which is also the drawing order. It keeps
// references to the view, rows and metrics, so it must not outlive them.
class Layout
{
public:
    Layout(const View& view, const Rows& rows, const QFontMetricsF& metrics)
        : view(view), rows(rows), metrics(metrics)
    {
    }

    // The offset is a time, not a distance, and is added before scaling: with an offset of 2000
    // and a scale of 0.1, time 0 is at x = 200 and time 500 at x = 250.
    double X(double t) const { return (t + view.offset) * view.scale; }
    double Width(double microseconds) const { return microseconds * view.scale; }

    void Add(const QRectF& box, int flags, const QString& text, const QColor& color = Qt::black)
    {
        labels.push_back({box, flags, text, color});
    }
    // A text centred on the column x.
    void AddOn(double x, double top, double height, int flags, const QString& text, const QColor& color = Qt::black)
    {
        // A text with line breaks is measured as if it were one line, so its box is wider than
        // needed, but it stays centred on x.
        const double w = metrics.horizontalAdvance(text) + 4 * metrics.averageCharWidth();
        Add(QRectF(x - w / 2, top, w, height), flags | Qt::TextDontClip, text, color);
    }

    const View& view;
    const Rows& rows;
    const QFontMetricsF& metrics;
    std::vector<Label> labels;
};

} // namespace

double MinimumHeight(const QFontMetricsF& metrics)
{
    // No spare height gives the bare stack of eight lines, 128 for a line of 16.
    const Rows rows = Stack(LineHeight(metrics), 0);
    return rows.edgesTop + rows.edgesHeight;
}

double DeepHeight(const QFontMetricsF& metrics)
{
    // One line for the row of lengths and two more for the edge texts, in the order Stack hands
    // them out.
    return MinimumHeight(metrics) + 3 * LineHeight(metrics);
}

Rows RowsFor(double height, const QFontMetricsF& metrics)
{
    const double least = MinimumHeight(metrics);
    // Too low a picture gets the least layout squeezed to fit: at half the least height every row
    // is halved. A negative height counts as 0. The flags tall and deep stay false here, which
    // drops the bit values and the long edge texts.
    if (height < least)
        return Scaled(Stack(LineHeight(metrics), 0), std::max(height, 0.0) / least);
    Rows rows = Stack(LineHeight(metrics), height - least);
    rows.tall = true;
    rows.deep = height >= DeepHeight(metrics);
    return rows;
}

double LevelNamesWidth(const QFontMetricsF& metrics)
{
    double widest = 0;
    for (const char* name : {"Idle ", "8 V ", "Active "})
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1String(name)));
    return std::ceil(widest) + 2;
}

double HomeOffset(const QFontMetricsF& metrics, double scale)
{
    // The settling area starts at -Te3, so the names need their width beyond that. Dividing by the
    // scale turns pixels into time: 50 pixels at a scale of 0.05 need 1000 more. The scale must
    // not be 0.
    return std::max(Te4, Te3 + LevelNamesWidth(metrics) / scale);
}

std::vector<Label> Labels(const Walk& walk, int settlingTime, size_t elementCount, const View& view,
                          const Rows& rows, const QFontMetricsF& metrics)
{
    Layout l(view, rows, metrics);
    const double line = rows.lineHeight;
    // The edge texts are centred on neighbouring edges, which can be one Te apart; the sample text
    // with a fifth to spare has to fit in that distance.
    const bool wide = 1.2 * metrics.horizontalAdvance(QStringLiteral("+00000 ") + Micro) < Te * view.scale;
    // The long edge texts take four lines; without them the edge time under time 0 has no line to match.
    const bool roomy = wide && rows.deep;

    const double settlingX = l.X(-Te3);
    const double settlingWidth = l.Width(Te3);
    const QString className = QString::fromLatin1(SettlingTimeClassName(quint32(settlingTime)));
    // The longest word decides: if it fits, the title wraps inside the area. Otherwise it is
    // aligned right, so the excess runs out to the left and not into the first bit.
    if (metrics.horizontalAdvance(QStringLiteral("Settling")) <= settlingWidth) {
        l.Add(QRectF(settlingX, rows.namesTop, settlingWidth, rows.namesHeight),
              Qt::AlignCenter | Qt::TextWordWrap | Qt::TextDontClip, QStringLiteral("Settling Time"));
        l.Add(QRectF(settlingX, rows.valuesTop, settlingWidth, line), Qt::AlignCenter | Qt::TextDontClip, className);
    } else {
        l.Add(QRectF(settlingX, rows.namesTop, settlingWidth, rows.namesHeight),
              Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextDontClip, QStringLiteral("Settling \nTime "));
        l.Add(QRectF(settlingX, rows.valuesTop, settlingWidth, line),
              Qt::AlignRight | Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip, className);
    }
    l.Add(QRectF(settlingX, rows.durationsTop, settlingWidth, line), Qt::AlignCenter | Qt::TextDontClip,
          QStringLiteral("%1 ms").arg(quint32(settlingTime) / 1000.0, 0, 'f', 3));

    for (const Bit& bit : walk.bits) {
        // A negative middle or end means the bit has none, so its value or name is left out.
        if (rows.tall && bit.middle >= 0)
            l.AddOn(l.X(bit.middle), rows.valuesTop, line, Qt::AlignCenter,
                    bit.value ? QStringLiteral("1") : QStringLiteral("0"));
        if (bit.end >= 0) {
            const QString name = bit.startBit ? QStringLiteral("Start Bit") : QStringLiteral("Bit %1").arg(bit.number);
            l.Add(QRectF(l.X(bit.start), rows.namesTop, l.X(bit.end) - l.X(bit.start), rows.namesHeight),
                  Qt::AlignCenter | Qt::TextWordWrap, name);
        }
    }

    for (const Level& level : walk.levels) {
        if (level.gap)
            continue;
        // The class of the edge picks the row of the band table, so the length and the edge text
        // share one colour.
        const QColor color = TimingBandTable()[size_t(ClassifyEdge(level.duration, level.doubleLevel))].text;
        if (wide && rows.levelLengths) {
            l.Add(QRectF(l.X(level.start), rows.durationsTop, l.X(level.end) - l.X(level.start), line),
                  Qt::AlignCenter, QStringLiteral("%1 ").arg(level.duration) + Micro, color);
        }
        l.AddOn(l.X(level.end), rows.edgesTop, rows.edgesHeight, Qt::AlignHCenter | Qt::AlignTop,
                EdgeText(level, roomy), color);
    }

    // The last bit is named here as if it ran on to one Te past the walk's length, the same place
    // where the painter shades it and draws its closing marker.
    if (walk.endsMidBit) {
        const Bit& last = walk.bits.back();
        l.Add(QRectF(l.X(last.start), rows.namesTop, l.Width(double(qint64(walk.length - last.start + Te))),
                     rows.namesHeight),
              Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Bit 0"));
    }
    // The levels alternate and begin with active, so an odd count ends by going back to idle:
    // three elements are active, idle, active, and the line then rests.
    if (elementCount % 2 == 1) {
        const double from = walk.endsMidBit ? walk.length + Te : double(walk.length);
        const double span = l.Width(walk.endsMidBit ? 1250 : 1666);
        const QRectF box(l.X(from), rows.namesTop, span, rows.namesHeight);
        if (metrics.horizontalAdvance(QStringLiteral("Condition")) > span)
            l.Add(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, QStringLiteral(" Stop\n Condition"));
        else
            l.Add(box, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Stop Condition"));
    }

    const double namesRight = l.X(-Te3);
    // When the view is scrolled so far that the names end left of the picture, the width would be
    // negative. One pixel keeps the box valid, and the unclipped text still runs out to the left.
    const double namesWidth = std::max(namesRight, 1.0);
    const struct {
        double y;
        const char* text;
    } levelNames[] = {{rows.idle, "Idle "}, {rows.eightVolt, "8 V "}, {rows.active, "Active "}};
    for (const auto& name : levelNames) {
        l.Add(QRectF(namesRight - namesWidth, name.y - line / 2, namesWidth, line),
              Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, QLatin1String(name.text));
    }
    if (roomy)
        l.AddOn(l.X(0), rows.edgesTop, rows.edgesHeight, Qt::AlignHCenter | Qt::AlignTop,
                QStringLiteral("\n\n0 ") + Micro);
    // A member is not moved automatically on return; without the move the whole list would be
    // copied.
    return std::move(l.labels);
}

QRectF TextArea(const Label& label, const QFontMetricsF& metrics)
{
    // A text may need more room than its box. With TextDontClip it is drawn in full, so the whole
    // area counts; without it the painter cuts it at the box, and so does this.
    const QRectF text = metrics.boundingRect(label.box, label.flags, label.text);
    return label.flags & Qt::TextDontClip ? text : text.intersected(label.box);
}

} // namespace ManchesterDiagramLayout
