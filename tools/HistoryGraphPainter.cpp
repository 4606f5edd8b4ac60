/*
 * Paints the telegram-rate graph in two passes that share one geometry and one painter. Render
 * lays down the background, grid, axes, bars, texts and legend. PaintHover draws no background of
 * its own and adds the read-out of a single bar on top of what Render left. Both go from a bar
 * position to its bucket through BucketOfBar, so the marked bar and the drawn bar are the same
 * second. Text sizes come from the font set on the painter, and pen and brush are left changed on
 * return.
 */
#include "tools/HistoryGraphPainter.h"

#include "tools/DaliHistoryGraph.h"
#include "tools/HistoryGraphGeometry.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>

namespace {

// The context is a fixed string, so these free functions find the translations filed under that
// name; changing it would lose them.
QString Tr(const char* text)
{
    return QCoreApplication::translate("DaliHistoryGraphWidget", text);
}

const QColor GridColor(230, 230, 230);
const QColor AxisColor(128, 128, 128);

void FillOutlined(QPainter& painter, const QRect& box, const QColor& fill)
{
    painter.fillRect(box, fill);
    painter.setPen(fill.darker(200));
    // A brush left over from earlier drawing would paint over the fill just laid down.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
}

} // namespace

namespace HistoryGraphPainter {

bool Render(QPainter& painter, const HistoryGraphGeometry& g, const QVector<HistoryBucket>* buckets, bool stacked)
{
    const int W = g.width;
    const int H = g.height;
    painter.fillRect(0, 0, W, H, Qt::white);
    // The background is already painted here, so even a picture this low shows no old content.
    if (H < 10)
        return false;

    painter.setPen(GridColor);
    for (quint32 v = 10; v <= 40; v += 10)
        painter.drawLine(g.left, g.LevelY(v), W - g.right, g.LevelY(v));
    painter.setPen(AxisColor);
    painter.drawLine(g.left, H - g.bottom, W - g.right, H - g.bottom);
    painter.drawLine(g.left, H - g.bottom, g.left, g.top);
    painter.drawLine(W - g.right, H - g.bottom, W - g.right, g.top);
    if (!buckets)
        return false;

    const int n = buckets->size();
    const int m = g.VisibleBars();
    const int barWidth = g.pitch - g.gap;
    // Position m is only partly inside the plot, so its bar would run over the left margin without
    // the clip.
    painter.setClipRect(g.PlotArea());
    for (int k = 0; k <= m; ++k) {
        const int i = HistoryGraphGeometry::BucketOfBar(k, n);
        // The bucket index falls as k grows, so the first negative one ends the loop. With n = 5,
        // positions 0 to 3 show buckets 3 to 0; with n = 1, nothing is drawn.
        if (i < 0)
            break;
        const HistoryBucket& bucket = buckets->at(i);
        if (!stacked) {
            const QRect bar = g.BarRect(k, n, bucket.total);
            painter.fillRect(bar, HistoryTotalColor());
            painter.setPen(AxisColor);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(bar);
            continue;
        }
        // Each part is capped by itself, so a stack may reach past the plot and is cut by the clip.
        int below = 0;
        for (const HistoryColor& row : HistoryColorTable()) {
            const quint32 count = bucket.counts[size_t(row.frameType)];
            // A part of height 0 would still leave its outline as a line across the stack.
            if (count == 0)
                continue;
            const int h = g.BarHeight(count);
            FillOutlined(painter, QRect(g.BarLeft(k), H - g.bottom - below - h, barWidth, h), row.fill);
            below += h;
        }
    }
    // The texts and the legend lie outside the plot and would be cut away if the clip stayed on.
    painter.setClipping(false);

    const QFontMetrics metrics = painter.fontMetrics();
    painter.setPen(Qt::black);
    const quint32 latest = n >= 2 ? buckets->at(n - 2).total : 0;
    // With fewer than two buckets there is no complete second, so a null pointer goes in and no
    // rate comes back as the last text.
    const QVector<HistoryGraphGeometry::Text> texts = g.Texts(metrics, n >= 2 ? &latest : nullptr);
    for (int i = 0; i < texts.size(); ++i) {
        // the last text is the latest complete rate, in the colour of the totals
        if (n >= 2 && i + 1 == texts.size())
            painter.setPen(HistoryTotalColor());
        painter.drawText(texts[i].box, texts[i].flags, texts[i].text);
    }

    for (const HistoryGraphGeometry::LegendItem& item : g.Legend(metrics)) {
        FillOutlined(painter, item.box, item.fill);
        painter.setPen(Qt::black);
        painter.drawText(item.name.box, item.name.flags, item.name.text);
    }
    return true;
}

void PaintHover(QPainter& painter, const HistoryGraphGeometry& g, const QVector<HistoryBucket>& buckets,
                int position)
{
    const int n = buckets.size();
    const int i = HistoryGraphGeometry::BucketOfBar(position, n);
    // Position -1 needs its own test: it maps to bucket n - 1, the running second, which is a
    // valid index.
    if (position < 0 || i < 0 || i >= n)
        return;
    const HistoryBucket& bucket = buckets.at(i);
    QRect hb = g.BarRect(position, n, bucket.total);
    hb.setTop(hb.top() + 1);
    hb.setRight(hb.right() + 1);
    // QRect::right() is the last column inside the box, so x plus width is used to get the first
    // column past it.
    const int hbRight = hb.x() + hb.width();

    painter.fillRect(QRect(hb.x(), g.top, hb.width(), g.PlotHeight() - hb.height()), GridColor.lighter(105));
    painter.fillRect(hb, QColor(255, 0, 0, 128));

    const QFontMetrics metrics = painter.fontMetrics();
    const int th = metrics.height();
    const QString count = QStringLiteral("%1").arg(bucket.total);
    const QRect countBox(hbRight + 6, hb.top() - th / 2, metrics.horizontalAdvance(count), th);
    painter.setPen(Qt::white);
    // Four white copies, each shifted by one pixel diagonally, form a rim that keeps the black
    // count readable over bars and grid.
    for (const QPoint& shift : {QPoint(-1, -1), QPoint(1, -1), QPoint(-1, 1), QPoint(1, 1)})
        painter.drawText(countBox.translated(shift), Qt::AlignLeft | Qt::TextDontClip, count);
    painter.setPen(Qt::black);
    painter.drawText(countBox, Qt::AlignLeft | Qt::TextDontClip, count);

    const int s = g.Spacing();
    const int q = g.BoxWidth();
    const QVector<HistoryHoverItem> items = HistoryHoverItems(bucket);
    int rowWidth = 0;
    // An item takes a space before its box, one between box and text and one after the text. At
    // scale 1 that is 3 * 4 + 16 = 28 pixels plus the text. The drawing loop below must advance x
    // by the same sum, or the row is no longer centred.
    for (const HistoryHoverItem& item : items)
        rowWidth += metrics.horizontalAdvance(item.text) + 3 * s + q;
    const int minX = g.left + metrics.horizontalAdvance(Tr("Telegrams per second"));
    int x = g.HoverRowStart(rowWidth, minX);
    for (const HistoryHoverItem& item : items) {
        const int w = metrics.horizontalAdvance(item.text);
        const QRect box(x + s, g.top / 2 - th / 2, q, th);
        FillOutlined(painter, box, item.color);
        painter.setPen(Qt::black);
        painter.drawText(QRect(x + q + 2 * s, box.y(), w, box.height()), Qt::AlignCenter | Qt::TextDontClip,
                         item.text);
        x += 3 * s + q + w;
    }

    const QString time = bucket.time.toString(QStringLiteral("HH:mm:ss"));
    const int tw = metrics.horizontalAdvance(time);
    // If the count box reaches up into the line of the time, the time moves right by two wide
    // letters and a space, so the two don't overlap.
    const int offset = countBox.top() < g.top + th + s ? metrics.horizontalAdvance(QStringLiteral("MM")) + s : 0;
    const QColor background(255, 255, 255, 191);
    const int plotRight = g.left + g.PlotWidth();
    QRect fill;
    QRect label;
    // The time goes right of the bar if it ends inside the plot, else left of it if it stays clear
    // of minX. If neither side has room, it is left out.
    if (hbRight + 2 * s + offset + tw <= plotRight) {
        fill = QRect(hbRight + s / 2 + offset, g.top + s / 2, tw + s, th + s);
        label = QRect(hbRight + offset + s, g.top + s, tw, th);
    } else if (hb.left() - 2 * s - tw >= minX) {
        fill = QRect(hb.left() - s / 2 - tw, g.top + s / 2, tw + s, th + s);
        label = QRect(hb.left() - tw - s, g.top + s, tw, th);
    } else {
        return;
    }
    painter.fillRect(fill, background);
    painter.setPen(Qt::black);
    painter.drawText(label, Qt::AlignCenter, time);
}

} // namespace HistoryGraphPainter
