/*
 * Renders the active graph into a pixmap, copies that to the screen and adds the read-out under
 * the mouse on the screen only. FollowActiveGraph moves the Updated connection when the manager
 * picks another graph. That signal and the timer both end in OnGraphUpdated, which draws unless
 * updates are switched off, while the mouse handlers just change hoverBar or stacked and ask for a
 * repaint.
 */
#include "tools/DaliHistoryGraphWidget.h"

#include "telegram/IconProvider.h"
#include "tools/DaliHistoryGraph.h"
#include "tools/DaliHistoryGraphManager.h"
#include "tools/HistoryGraphGeometry.h"
#include "tools/HistoryGraphPainter.h"

#include <QMouseEvent>
#include <QPainter>

DaliHistoryGraphWidget::DaliHistoryGraphWidget(QWidget* parent)
    : QWidget(parent), scale(IconProvider::Instance().scale)
{
    timer.setInterval(1000);
    connect(&timer, &QTimer::timeout, this, &DaliHistoryGraphWidget::OnGraphUpdated);
    setMouseTracking(true);
}

HistoryGraphGeometry DaliHistoryGraphWidget::Geometry() const
{
    return HistoryGraphGeometry(width(), height(), scale, fontMetrics());
}

QSize DaliHistoryGraphWidget::minimumSizeHint() const
{
    return HistoryGraphGeometry::MinimumSize(scale, fontMetrics());
}

QSize DaliHistoryGraphWidget::sizeHint() const
{
    return minimumSizeHint().expandedTo(QSize(400, 200));
}

void DaliHistoryGraphWidget::SetManager(DaliHistoryGraphManager* value)
{
    if (manager)
        disconnect(manager, nullptr, this, nullptr);
    manager = value;
    if (manager)
        connect(manager, &DaliHistoryGraphManager::activeGraphChanged, this, &DaliHistoryGraphWidget::FollowActiveGraph);
    FollowActiveGraph();
}

void DaliHistoryGraphWidget::FollowActiveGraph()
{
    DaliHistoryGraph* active = manager ? manager->ActiveGraph() : nullptr;
    if (active == graph)
        return;
    if (graph)
        disconnect(graph, &DaliHistoryGraph::Updated, this, &DaliHistoryGraphWidget::OnGraphUpdated);
    graph = active;
    if (graph)
        connect(graph, &DaliHistoryGraph::Updated, this, &DaliHistoryGraphWidget::OnGraphUpdated);
    update();
}

void DaliHistoryGraphWidget::SetUpdatesActive(bool active)
{
    updatesActive = active;
    if (active)
        Redraw();
}

void DaliHistoryGraphWidget::OnGraphUpdated()
{
    if (updatesActive)
        Redraw();
}

// A hidden widget gets no paint event, so its pixmap is rendered directly and Pixmap() stays
// current.
void DaliHistoryGraphWidget::Redraw()
{
    // A paint event renders the pixmap itself.
    if (isVisible())
        repaint();
    else
        RenderGraph();
}

int DaliHistoryGraphWidget::BucketCount() const
{
    return graph ? graph->Buckets().size() : 0;
}

void DaliHistoryGraphWidget::RenderGraph()
{
    // A widget with no width or height would give a null pixmap, on which QPainter cannot start,
    // so each side is at least 1.
    if (pixmap.isNull() || pixmap.size() != size())
        pixmap = QPixmap(size().expandedTo(QSize(1, 1)));
    QPainter painter(&pixmap);
    painter.setFont(font());
    // Starting a running timer restarts it, so the second counts from the last drawing.
    if (HistoryGraphPainter::Render(painter, Geometry(), graph ? &graph->Buckets() : nullptr, stacked))
        timer.start(); // an idle graph is drawn again once a second
}

void DaliHistoryGraphWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    RenderGraph();
    QPainter painter(this);
    painter.drawPixmap(0, 0, pixmap);
    const int n = BucketCount();
    // The last bucket gets no read-out: with 10 buckets, bars 0 to 8 do. The check is made here
    // because hoverBar may come from a graph with more buckets.
    if (graph && hoverBar >= 0 && hoverBar <= n - 2)
        HistoryGraphPainter::PaintHover(painter, Geometry(), graph->Buckets(), hoverBar);
}

void DaliHistoryGraphWidget::mouseMoveEvent(QMouseEvent* event)
{
    hoverBar = Geometry().BarAt(event->pos().x(), BucketCount());
    update();
}

void DaliHistoryGraphWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        stacked = !stacked;
        update();
    }
}
