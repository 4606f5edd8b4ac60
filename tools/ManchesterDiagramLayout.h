#pragma once

#include "tools/ManchesterTiming.h"

#include <QColor>
#include <QFontMetricsF>
#include <QRectF>
#include <QString>

#include <vector>

// Where the bit-timing diagram puts its rows and texts, from the height of the picture and the metrics of
// its font: the rows of texts above the signal, the band of the signal with its three levels, and the rows
// below it. Every row of texts is at least one line of the font high, so no text runs into its neighbour;
// height beyond the least one goes to the lengths of the levels, the band and the texts under the edges. Plain functions; the
// painter draws what they give.
namespace ManchesterDiagramLayout {

struct Rows
{
    double namesTop = 0;    // bit names, "Settling Time" and the stop condition, two lines
    double namesHeight = 0;
    double valuesTop = 0;   // bit values and the settling class, one line
    double lineHeight = 0;  // of one line of text
    double bandTop = 0;     // shading, tolerance bands and markers from here to bandBottom
    double idle = 0;
    double eightVolt = 0;
    double active = 0;
    double bandBottom = 0;
    double durationsTop = 0; // the settling time in ms and the lengths of the levels, one line
    bool levelLengths = false; // the lengths of the levels have a row of their own
    double edgesTop = 0;     // the texts under the edges, down to the bottom of the picture
    double edgesHeight = 0;
    bool tall = false;  // the picture is high enough for every row: the bit values are shown
    bool deep = false;  // the edge texts have room for their long form of four lines
};

// The least height at which every row holds its line of text.
double MinimumHeight(const QFontMetricsF& metrics);
// The least height at which the edge texts have room for their long form.
double DeepHeight(const QFontMetricsF& metrics);
Rows RowsFor(double height, const QFontMetricsF& metrics);

// The room left of the settling area for the names of the levels.
double LevelNamesWidth(const QFontMetricsF& metrics);
// The offset that shows time 0 four half-bits from the left edge, or further when the names of the levels
// need more room left of the settling area.
double HomeOffset(const QFontMetricsF& metrics, double scale);

struct Label
{
    QRectF box;
    int flags;
    QString text;
    QColor color;
};

// Every text of the diagram in drawing order, laid out for the rows, the view and the font.
std::vector<Label> Labels(const ManchesterTiming::Walk& walk, int settlingTime, size_t elementCount,
                          const ManchesterTiming::View& view, const Rows& rows, const QFontMetricsF& metrics);

// Where the label's text ends up inside or around its box.
QRectF TextArea(const Label& label, const QFontMetricsF& metrics);

} // namespace ManchesterDiagramLayout
