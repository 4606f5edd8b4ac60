#pragma once

#include <QVector>

class HistoryGraphGeometry;
class QPainter;
struct HistoryBucket;

// Drawing of the history graph on any paint device, with the painter's font; the widget draws into its
// pixmap with these, the benchmark into an image.
namespace HistoryGraphPainter {

// White background, grid, axes and, with buckets, the bars (split by frame type when stacked), the
// scale, the latest complete rate and the legend. False when nothing past the axes was drawn (no buckets
// or a widget less than 10 pixels high).
bool Render(QPainter& painter, const HistoryGraphGeometry& geometry, const QVector<HistoryBucket>* buckets,
            bool stacked);

// The read-out of the second at bar position: the marked bar with its count, the parts of that second
// and its time.
void PaintHover(QPainter& painter, const HistoryGraphGeometry& geometry, const QVector<HistoryBucket>& buckets,
                int position);

} // namespace HistoryGraphPainter
