#pragma once

#include "tools/DaliHistoryGraph.h"

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class DaliHistoryGraphManager;
class HistoryGraphGeometry;

// Draws the manager's active history graph as one bar per second, with a read-out of the second under
// the mouse; a left click switches between bars split by frame type and bars of the total. The drawing
// itself is HistoryGraphPainter's. GUI thread.
class DaliHistoryGraphWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DaliHistoryGraphWidget(QWidget* parent = nullptr);

    void SetManager(DaliHistoryGraphManager* manager);
    // While false, new data and the timer do not redraw (a log file is being loaded); true draws at once.
    void SetUpdatesActive(bool active);

    DaliHistoryGraph* Graph() const { return graph; }
    int HoverBar() const { return hoverBar; }
    bool IsStacked() const { return stacked; }
    // The picture of the last drawing.
    const QPixmap& Pixmap() const { return pixmap; }
    HistoryGraphGeometry Geometry() const;

    // Room for the texts around the plot (HistoryGraphGeometry::MinimumSize); the hint at least 400 × 200.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

public slots:
    void FollowActiveGraph();
    void OnGraphUpdated();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void RenderGraph();
    void Redraw();
    int BucketCount() const;

    QPointer<DaliHistoryGraphManager> manager;
    // A graph the manager destroys turns null here, so it is neither drawn nor disconnected afterwards.
    QPointer<DaliHistoryGraph> graph;
    QPixmap pixmap;
    QTimer timer;
    bool updatesActive = true;
    int hoverBar = -1;
    bool stacked = true;
    double scale;
};
