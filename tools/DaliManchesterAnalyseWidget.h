#pragma once

#include "tools/ManchesterTiming.h"

#include <QWidget>

#include <vector>

class QGestureEvent;

// The bit-timing diagram of one telegram: the bus levels over time with bits, tolerance bands and the
// class and deviation of every edge, and the settling time before it. The wheel zooms (with Shift it
// pans), dragging pans, and the context menu saves the picture as an image or as SVG. The rules and the
// drawing are ManchesterTiming's and ManchesterDiagramPainter's. GUI thread.
class DaliManchesterAnalyseWidget : public QWidget
{
    Q_OBJECT

public:
    // Pixels per microsecond and height of the SVG picture.
    static constexpr double SvgScale = 0.2;
    static constexpr int SvgHeight = 500;

    explicit DaliManchesterAnalyseWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // Shows new data from time 0 at four half-bits from the left edge (further when the level names need
    // it, HomeOffset); the zoom stays.
    void SetTimings(const std::vector<quint32>& durations, int settlingTime);
    // Empties the data; zoom and offset stay.
    void ClearTimings();
    // SVG for a name ending in ".svg" in any case, else an image of the widget's picture in the format of
    // the suffix. False when the file could not be written.
    bool SaveImage(const QString& fileName);

    const std::vector<quint32>& Durations() const { return durations; }
    int SettlingTime() const { return settlingTime; }
    double Scale() const { return view.scale; }
    double Offset() const { return view.offset; }
    double Length() const { return length; }
    // The offset of new data at the current zoom.
    double HomeOffset() const;

    // Wide enough for the level names, the settling area and four half-bits at the start-up zoom, high
    // enough for every row of texts; the hint adds the room for the long edge texts and eight half-bits.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

public slots:
    // "Save image as...": asks for the name (a bare one becomes a PNG) and says so in a box when the file
    // could not be written.
    void OnSaveImageAs();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The level names and the given stretch of time at the start-up zoom, by the given height.
    QSize HintSize(double shownMicroseconds, double height) const;
    void ZoomAt(int column, double step);
    void ClampAndRepaint();
    void GestureEvent(QGestureEvent* event);
    bool SaveSvg(const QString& fileName);

    std::vector<quint32> durations;
    int settlingTime = 0;
    double length = 0.0; // of the last drawing; bound of panning
    ManchesterTiming::View view;
    int panAnchor = 0;
};
