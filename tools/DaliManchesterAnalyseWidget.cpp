/*
 * Shows the durations of a telegram as a diagram that can be zoomed and panned, and exports it.
 * Each paint passes the data and the view to ManchesterDiagramPainter and keeps the length it
 * returns. The wheel, drag and pinch handlers change the view within bounds taken from that length
 * and the widget's width, then ask for a repaint. Export runs the same painter on an image or an
 * SVG generator.
 */
#include "tools/DaliManchesterAnalyseWidget.h"

#include "telegram/SaveFileDialog.h"
#include "tools/ManchesterDiagramLayout.h"
#include "tools/ManchesterDiagramPainter.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QGestureEvent>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPinchGesture>
#include <QSvgGenerator>
#include <QWheelEvent>

#include <cmath>
#include <numeric>

DaliManchesterAnalyseWidget::DaliManchesterAnalyseWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    grabGesture(Qt::PinchGesture);
    QPalette white = palette();
    white.setColor(QPalette::All, QPalette::Window, Qt::white);
    setPalette(white);
    view.offset = HomeOffset();
}

double DaliManchesterAnalyseWidget::HomeOffset() const
{
    return ManchesterDiagramLayout::HomeOffset(QFontMetricsF(font()), view.scale);
}

QSize DaliManchesterAnalyseWidget::HintSize(double shownMicroseconds, double height) const
{
    const double left = ManchesterDiagramLayout::LevelNamesWidth(QFontMetricsF(font()));
    // A fresh View has the start-up zoom, so the hints stay the same while the user zooms.
    const double scale = ManchesterTiming::View().scale;
    return QSize(int(std::ceil(left + shownMicroseconds * scale)), int(std::ceil(height)));
}

QSize DaliManchesterAnalyseWidget::minimumSizeHint() const
{
    return HintSize(ManchesterTiming::Te3 + ManchesterTiming::Te4,
                    ManchesterDiagramLayout::MinimumHeight(QFontMetricsF(font())));
}

QSize DaliManchesterAnalyseWidget::sizeHint() const
{
    return HintSize(ManchesterTiming::Te3 + ManchesterTiming::Te8,
                    ManchesterDiagramLayout::DeepHeight(QFontMetricsF(font())));
}

void DaliManchesterAnalyseWidget::SetTimings(const std::vector<quint32>& values, int settling)
{
    durations = values;
    settlingTime = settling;
    view.offset = HomeOffset();
    update();
}

void DaliManchesterAnalyseWidget::ClearTimings()
{
    durations.clear();
    update();
}

void DaliManchesterAnalyseWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Panning and zooming are bounded by this length, so new data count there only after the paint
    // that SetTimings asks for.
    length = double(ManchesterDiagramPainter::Draw(painter, durations, settlingTime, view, height(),
                                                   QRectF(event->rect())));
}

void DaliManchesterAnalyseWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    view.offset = ManchesterTiming::ClampOffset(view.offset, length, width(), view.scale);
}

void DaliManchesterAnalyseWidget::ClampAndRepaint()
{
    view.offset = ManchesterTiming::ClampOffset(view.offset, length, width(), view.scale);
    update();
}

void DaliManchesterAnalyseWidget::ZoomAt(int column, double step)
{
    if (ManchesterTiming::ZoomAt(view, column, step, length, width()))
        update();
}

void DaliManchesterAnalyseWidget::wheelEvent(QWheelEvent* event)
{
    const bool fine = event->modifiers() & Qt::ControlModifier;
    if (event->modifiers() & Qt::ShiftModifier) {
        // Some platforms turn a vertical turn with Shift into a horizontal one.
        const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
        view.offset += ManchesterTiming::WheelPanStep(delta, fine, view.scale);
        ClampAndRepaint();
    } else {
        ZoomAt(int(event->position().x()), ManchesterTiming::WheelZoomStep(event->angleDelta().y(), fine));
    }
    event->accept();
}

void DaliManchesterAnalyseWidget::mousePressEvent(QMouseEvent* event)
{
    // Keeps the part of x that stays fixed during a drag. A press at x 300 with offset 500 and
    // scale 0.2 gives 300 - 100 = 200; moving to x 320 then gives (320 - 200) / 0.2 = 600, so the
    // picture follows the mouse by 20 pixels.
    panAnchor = int(event->pos().x() - view.offset * view.scale);
}

void DaliManchesterAnalyseWidget::mouseMoveEvent(QMouseEvent* event)
{
    // The anchor is valid only from a press onwards, so moves without a button must not pan.
    if (event->buttons() == Qt::NoButton)
        return;
    view.offset = (event->pos().x() - panAnchor) / view.scale;
    ClampAndRepaint();
}

bool DaliManchesterAnalyseWidget::event(QEvent* event)
{
    // QWidget has no handler of its own for gestures, so they are picked out here before the base
    // sees the event.
    if (event->type() == QEvent::Gesture) {
        GestureEvent(static_cast<QGestureEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}

void DaliManchesterAnalyseWidget::GestureEvent(QGestureEvent* event)
{
    if (auto* pinch = static_cast<QPinchGesture*>(event->gesture(Qt::PinchGesture))) {
        // The pinch centre is in screen coordinates, while ZoomAt expects a column of this widget.
        const QPointF centre = mapFromGlobal(pinch->centerPoint().toPoint());
        // A factor of 1.0 means no change and gives step 0; a factor of 1.5 gives 0.05.
        ZoomAt(int(centre.x()), (pinch->scaleFactor() - 1.0) * 0.1);
        event->accept(pinch);
    }
}

void DaliManchesterAnalyseWidget::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    QMenu menu(this);
    QAction* save = menu.addAction(tr("Save image as..."));
    // A menu closed without a choice returns null, which is not the save action.
    if (menu.exec(event->globalPos()) == save)
        OnSaveImageAs();
}

void DaliManchesterAnalyseWidget::OnSaveImageAs()
{
    const QString fileName = SaveFileDialog::GetSaveFileName(this, tr("Select image filename to save"), QString(),
                                                             tr("Images (*.png *.xpm *.jpg *.svg)"));
    if (fileName.isEmpty() || SaveImage(fileName))
        return;
    QMessageBox::critical(this, tr("Error saving image"),
                          tr("The image could not be written to '%1'.").arg(QDir::toNativeSeparators(fileName)),
                          QMessageBox::Ok);
}

bool DaliManchesterAnalyseWidget::SaveImage(const QString& fileName)
{
    if (fileName.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
        return SaveSvg(fileName);
    // The image shows just what the widget shows, at its size and current view; the SVG covers the
    // whole telegram.
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font());
        ManchesterDiagramPainter::Draw(painter, durations, settlingTime, view, height(), QRectF(rect()));
    }
    // The block above has ended the painter, so the drawing is complete before the image is
    // written.
    return image.save(fileName);
}

bool DaliManchesterAnalyseWidget::SaveSvg(const QString& fileName)
{
    // The width follows the data themselves: a widget that was never drawn knows no length yet.
    const double dataLength = double(std::accumulate(durations.begin(), durations.end(), qint64(0)));
    // At 0.2 pixels per microsecond, a telegram of 20000 microseconds takes 4000 pixels, plus the
    // margin.
    const int svgWidth = int((dataLength + ManchesterTiming::Te8) * SvgScale);
    QSvgGenerator generator;
    generator.setFileName(fileName);
    generator.setSize(QSize(svgWidth, SvgHeight));
    generator.setViewBox(QRect(0, 0, svgWidth, SvgHeight));
    generator.setTitle(tr("Zelvik Orbelle bit timings"));
    generator.setDescription(tr("Zelvik Orbelle bit timings"));
    QPainter painter;
    // begin() is called by hand because its result tells whether the generator could open the
    // file.
    if (!painter.begin(&generator))
        return false;
    painter.setFont(font());
    // A view of its own keeps the user's zoom and offset out of the file.
    ManchesterTiming::View svgView;
    svgView.scale = SvgScale;
    svgView.offset = ManchesterTiming::Te4;
    ManchesterDiagramPainter::Draw(painter, durations, settlingTime, svgView, SvgHeight,
                                   QRectF(0, 0, svgWidth, SvgHeight));
    // The generator writes the document when painting ends, so the result is known only here.
    return painter.end();
}
