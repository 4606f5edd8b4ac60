#pragma once

#include "tools/ManchesterTiming.h"

#include <QRectF>

#include <vector>

class QPainter;

// Drawing of the bit-timing diagram on any paint device with the painter's font: bit shading, tolerance
// bands, the signal, edge markers and the texts, in that order. The widget paints and saves with it.
namespace ManchesterDiagramPainter {

// height is the picture's, which the rows are laid out in (ManchesterDiagramLayout); visible is the area
// that needs texts (texts wholly outside it are left out, since drawing them is most of the work).
// Returns the length of the data.
qint64 Draw(QPainter& painter, const std::vector<quint32>& durations, int settlingTime,
            const ManchesterTiming::View& view, double height, const QRectF& visible);

} // namespace ManchesterDiagramPainter
