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
        const quint32 count = bucket.counts[size_t(row.frameType)];
        if (count > 0) {
            items.append({QCoreApplication::translate("DaliHistoryGraphWidget", "%1: %2")
                              .arg(DaliCommandEntry::FrameTypeName(row.frameType))
                              .arg(count),
                          row.fill});
        }
    }
    items.append({QCoreApplication::translate("DaliHistoryGraphWidget", "Total: %1").arg(bucket.total),
                  HistoryTotalColor()});
    return items;
}

HistoryGraphGeometry::HistoryGraphGeometry(int width, int height, double scale)
    : scale(scale), width(width), height(height), left(int(20 * scale)), top(left), right(left), bottom(left),
      // at least one pixel, so a tiny scale cannot divide by zero
      pitch(std::max(1, int(8 * scale))), gap(std::min(int(2 * scale), pitch - 1))
{
}

int HistoryGraphGeometry::BarHeight(quint32 count) const
{
    return PlotHeight() * int(std::min(count, FullScale)) / int(FullScale);
}

int HistoryGraphGeometry::LevelY(quint32 value) const
{
    return height - BarHeight(value) - bottom;
}

QRect HistoryGraphGeometry::BarRect(int position, int bucketCount, quint32 total) const
{
    const int bucket = BucketOfBar(position, bucketCount);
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
        if (bucket < 0 || bucket <= bucketCount - m - 3)
            return -1;
        const int barLeft = BarLeft(k);
        if (barLeft <= x && x <= barLeft + pitch)
            return k;
    }
}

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
