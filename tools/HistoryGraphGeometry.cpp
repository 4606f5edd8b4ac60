/*
 * Computes where everything in a telegram-rate history graph goes, without painting: margins,
 * bars, scale texts, legend and hover row. The constructors fix margins and bar pitch from the
 * scale, and the one with font metrics widens the margins until the texts fit. Bars, scale texts
 * and the latest rate share BarHeight and LevelY, so they agree on the same level. Frame colours
 * come from one table, which also sets the order of legend and hover items.
 */
#include "tools/HistoryGraphGeometry.h"

#include "telegram/DaliCommandEntry.h"
#include "tools/DaliHistoryGraph.h"

#include <QCoreApplication>

#include <algorithm>

const std::array<HistoryColor, 6>& HistoryColorTable()
{
    static const std::array<HistoryColor, 6> table = {{
        {DaliForward, QColor(100, 255, 128)},
        {Dali2Forward, QColor(160, 192, 255)},
        {DaliFwForward, QColor(171, 66, 249)},
        {BackwardFrame, QColor(64, 192, 64)},
        {DsiFrame, QColor(255, 255, 0)},
        {InvalidFrame, QColor(255, 96, 96)},
    }};
    return table;
}

QColor HistoryTotalColor()
{
    return QColor(128, 128, 255);
}

QVector<HistoryHoverItem> HistoryHoverItems(const HistoryBucket& bucket)
{
    QVector<HistoryHoverItem> items;
    for (const HistoryColor& row : HistoryColorTable()) {
        // The frame type is used directly as an index, so the counts need a slot for each type in
        // the colour table.
        const quint32 count = bucket.counts[size_t(row.frameType)];
        if (count > 0) {
            items.append({QCoreApplication::translate("DaliHistoryGraphWidget", "%1: %2")
                              .arg(DaliCommandEntry::FrameTypeName(row.frameType))
                              .arg(count),
                          row.fill});
        }
    }
    // Appended even for an empty bucket, so the result never is an empty list.
    items.append({QCoreApplication::translate("DaliHistoryGraphWidget", "Total: %1").arg(bucket.total),
                  HistoryTotalColor()});
    return items;
}

// Scale 1 gives margins of 20, a pitch of 8 and a gap of 2, so bars are 6 wide. Scale 0.1 gives
// pitch 1 and gap 0: the gap stays below the pitch, so a bar keeps at least one pixel.
HistoryGraphGeometry::HistoryGraphGeometry(int width, int height, double scale)
    : scale(scale), width(width), height(height), left(int(20 * scale)), top(left), right(left), bottom(left),
      // at least one pixel, so a tiny scale cannot divide by zero
      pitch(std::max(1, int(8 * scale))), gap(std::min(int(2 * scale), pitch - 1))
{
}

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("DaliHistoryGraphWidget", text);
}

// The widest rate beside the right axis that keeps clear of the widget's edge: two digits, as a bus
// carries no more than about 40 telegrams a second.
const QString WidestRate = QStringLiteral("00");

} // namespace

HistoryGraphGeometry::HistoryGraphGeometry(int width, int height, double scale, const QFontMetrics& metrics)
    : HistoryGraphGeometry(width, height, scale)
{
    const int th = metrics.height();
    // Texts puts the title th + 2 above the plot, so a smaller margin would push it off the
    // widget. The bottom margin likewise holds the legend, which starts 4 pixels below the plot.
    top = std::max(top, th + 2);
    bottom = std::max(bottom, th + 4 + 1);
    left = std::max(left, metrics.horizontalAdvance(QStringLiteral("40")) + 2 + 2);
    right = std::max(right, 4 + metrics.horizontalAdvance(WidestRate) + 1);
}

QSize HistoryGraphGeometry::MinimumSize(double scale, const QFontMetrics& metrics)
{
    // The size of 0 by 0 does not matter here: only the margins and the horizontal extent of the
    // legend are read.
    const HistoryGraphGeometry margins(0, 0, scale, metrics);
    const QVector<LegendItem> legend = margins.Legend(metrics);
    const QRect& lastName = legend.last().name.box;
    // Not QRect::right(), which gives x + width - 1.
    const int legendRight = lastName.x() + lastName.width();
    const int nowWidth = metrics.horizontalAdvance(Tr("0 seconds"));
    const int th = metrics.height();
    // The scale's marks are a quarter of the plot apart.
    return QSize(legendRight + margins.Spacing() + nowWidth + margins.right,
                 margins.top + 4 * th + margins.bottom + 1);
}

QVector<HistoryGraphGeometry::Text> HistoryGraphGeometry::Texts(const QFontMetrics& metrics, const quint32* latest) const
{
    const int th = metrics.height();
    QVector<Text> texts;
    const QString title = Tr("Telegrams per second");
    texts.append({QRect(left, top - th - 2, metrics.horizontalAdvance(title), th), Qt::AlignCenter | Qt::TextDontClip,
                  title});
    const QString now = Tr("0 seconds");
    const int nowWidth = metrics.horizontalAdvance(now);
    texts.append({QRect(width - right - nowWidth, height - bottom, nowWidth, th), Qt::AlignLeft, now});
    for (quint32 v = 0; v <= FullScale; v += 10) {
        texts.append({QRect(0, LevelY(v) - th / 2, left - 2, th), Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip,
                      QStringLiteral("%1").arg(v)});
    }
    if (latest) {
        // The number is written unclamped, while LevelY limits its place: a rate above FullScale
        // stands at the top of the scale with its true value.
        const QString text = QStringLiteral("%1").arg(*latest);
        texts.append({QRect(width - right + 4, LevelY(*latest) - th / 2, metrics.horizontalAdvance(text), th),
                      Qt::AlignLeft | Qt::TextDontClip, text});
    }
    return texts;
}

QVector<HistoryGraphGeometry::LegendItem> HistoryGraphGeometry::Legend(const QFontMetrics& metrics) const
{
    const int s = Spacing();
    const int boxWidth = BoxWidth();
    const int th = metrics.height();
    QVector<LegendItem> items;
    int x = left + s;
    for (const HistoryColor& row : HistoryColorTable()) {
        const QRect box(x, height - bottom + 4, boxWidth, th);
        const QString name = DaliCommandEntry::FrameTypeName(row.frameType);
        const int nameWidth = metrics.horizontalAdvance(name);
        items.append({box, {QRect(box.x() + box.width() + s, box.y(), nameWidth, box.height()),
                            Qt::AlignLeft | Qt::AlignVCenter, name},
                      row.fill});
        // One box, a space, the name, then two spaces before the next box.
        x += boxWidth + 3 * s + nameWidth;
    }
    return items;
}

int HistoryGraphGeometry::BarHeight(quint32 count) const
{
    // Clamping first keeps a burst inside the plot. The division rounds down: half of FullScale in
    // a plot 201 high gives 100, and a small count in a very low plot may give 0.
    return PlotHeight() * int(std::min(count, FullScale)) / int(FullScale);
}

int HistoryGraphGeometry::LevelY(quint32 value) const
{
    // Widget y grows downwards, so value 0 lies at height - bottom and larger values have a
    // smaller y.
    return height - BarHeight(value) - bottom;
}

QRect HistoryGraphGeometry::BarRect(int position, int bucketCount, quint32 total) const
{
    const int bucket = BucketOfBar(position, bucketCount);
    // A position without a bucket gives a null rectangle.
    if (bucket < 0 || bucket >= bucketCount)
        return QRect();
    const int h = BarHeight(total);
    return QRect(BarLeft(position), height - bottom - h, pitch - gap, h);
}

int HistoryGraphGeometry::BarAt(int x, int bucketCount) const
{
    const int m = VisibleBars();
    for (int k = 0;; ++k) {
        const int bucket = BucketOfBar(k, bucketCount);
        // Ends the otherwise endless loop, either before the first bucket or a little beyond the
        // visible bars: with 100 buckets and 50 visible bars it stops at bucket 47.
        if (bucket < 0 || bucket <= bucketCount - m - 3)
            return -1;
        const int barLeft = BarLeft(k);
        // Tests the whole pitch, so the gap beside a bar counts as part of it. Both ends are
        // included, and on a shared edge the lower k wins.
        if (barLeft <= x && x <= barLeft + pitch)
            return k;
    }
}

// Centres the row on the plot, moves it left if it would pass the right edge, and falls back to
// minX if it still does not fit. With left 20, a plot width of 200 and minX 20, a row of 100
// starts at 70 and one of 240 at 20.
int HistoryGraphGeometry::HoverRowStart(int rowWidth, int minX) const
{
    const int plotRight = left + PlotWidth();
    const int centre = left + PlotWidth() / 2;
    int x = std::max(minX, centre - rowWidth / 2);
    int end = centre + rowWidth / 2 + 1;
    if (end > plotRight) {
        x = std::max(minX, plotRight - rowWidth);
        end = plotRight;
    }
    if (rowWidth > end - x)
        x = minX;
    return x;
}
