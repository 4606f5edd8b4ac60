#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <QVector>

#include <array>

struct HistoryBucket;

// One coloured part of a history bar: the frame type it counts and its fill; the outline is the fill
// darker(200).
struct HistoryColor
{
    int frameType;
    QColor fill;
};

// The frame types drawn as parts of a bar and in the legend, bottom part first. eDALI has no row.
const std::array<HistoryColor, 6>& HistoryColorTable();
QColor HistoryTotalColor();

// One item of the hover read-out: a translated text and the colour of its box.
struct HistoryHoverItem
{
    QString text;
    QColor color;
};
// The parts of a second with a count above 0, in table order, then its total.
QVector<HistoryHoverItem> HistoryHoverItems(const HistoryBucket& bucket);

// Where the history graph puts its plot and bars for a widget of width × height at a UI scale. Bar k
// (0 the rightmost) shows bucket n − 2 − k of n, so the running second is never drawn. Integer
// arithmetic throughout, as on screen.
class HistoryGraphGeometry
{
public:
    // Counts are drawn up to this many telegrams per second; more take the full height.
    static constexpr quint32 FullScale = 40;

    HistoryGraphGeometry(int width, int height, double scale);
    // The same, with each margin widened where the texts beside the plot need more room in this font:
    // the title above, the scale left, the latest rate right, the legend below.
    HistoryGraphGeometry(int width, int height, double scale, const QFontMetrics& metrics);

    // The least size at which the texts around the plot stay apart: the legend row and "0 seconds" side
    // by side below the plot, and a line of text between two marks of the scale.
    static QSize MinimumSize(double scale, const QFontMetrics& metrics);

    int PlotWidth() const { return width - left - right; }
    int PlotHeight() const { return height - top - bottom; }
    QRect PlotArea() const { return QRect(left, top, PlotWidth(), PlotHeight()); }
    int BarHeight(quint32 count) const;
    // The y of the level line of a value.
    int LevelY(quint32 value) const;
    // The number m of whole pitches in the plot; positions 0 to m are drawn.
    int VisibleBars() const { return PlotWidth() / pitch; }
    int BarLeft(int position) const { return width - pitch * position - right - (pitch - gap) - 2; }
    // The bar of a position among bucketCount buckets; null when the position shows no bucket.
    QRect BarRect(int position, int bucketCount, quint32 total) const;
    // The position under the mouse column x, -1 for none.
    int BarAt(int x, int bucketCount) const;
    static int BucketOfBar(int position, int bucketCount) { return bucketCount - 2 - position; }
    // The spacing and the box width of the legend and the hover read-out.
    int Spacing() const { return int(4 * scale); }
    int BoxWidth() const { return int(16 * scale); }

    // The left end of the hover read-out row of width rowWidth: centred over the plot, kept inside it
    // and never left of minX.
    int HoverRowStart(int rowWidth, int minX) const;

    // A text around the plot: its box, the flags to draw it with, and the text.
    struct Text
    {
        QRect box;
        int flags;
        QString text;
    };
    // The title, "0 seconds" and the marks of the scale; with latest, the latest complete rate too.
    QVector<Text> Texts(const QFontMetrics& metrics, const quint32* latest) const;
    // One item of the legend below the plot: its coloured box and its name, in table order.
    struct LegendItem
    {
        QRect box;
        Text name;
        QColor fill;
    };
    QVector<LegendItem> Legend(const QFontMetrics& metrics) const;

    double scale;
    int width;
    int height;
    int left;
    int top;
    int right;
    int bottom;
    int pitch;
    int gap;
};
