/*
 * Checks where bars, texts and mouse positions fall and which colours reach the image.
 * HistoryGraphGeometry turns a size and a scale into rectangles and positions, HistoryGraphPainter
 * draws buckets by them, and the widget supplies the geometry for its own size. Places are
 * compared as plain numbers, drawing by rendering into an image and reading pixels. Positions
 * count from the right, starting at 0 with the newest complete second; the last bucket is still
 * running and gets no bar.
 */
#include "ViewTestSupport.h"

#include "tools/DaliHistoryGraph.h"
#include "tools/DaliHistoryGraphWidget.h"
#include "tools/HistoryGraphGeometry.h"
#include "tools/HistoryGraphPainter.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

// Buckets of consecutive seconds with the given totals of DALI forward frames (the last one running).
QVector<HistoryBucket> Seconds(const QList<int>& totals, int frameType = DaliForward)
{
    // Total and count get the same value, so one frame type makes up the whole bar. A test that
    // wants a bar needs a further entry at the end: Seconds({55, 3}) draws 55 and leaves 3 out.
    // The index serves as the second, so a list may have at most 60 entries.
    QVector<HistoryBucket> buckets;
    for (int i = 0; i < totals.size(); ++i) {
        HistoryBucket bucket;
        bucket.time = At(12, 0, i);
        bucket.total = quint32(totals.at(i));
        bucket.counts[size_t(frameType)] = quint32(totals.at(i));
        buckets.append(bucket);
    }
    return buckets;
}

QImage Rendered(const HistoryGraphGeometry& geometry, const QVector<HistoryBucket>* buckets, bool stacked)
{
    // A new QImage has undefined pixels, so the tests that expect white also prove that Render
    // paints the background.
    QImage image(geometry.width, geometry.height, QImage::Format_RGB32);
    QPainter painter(&image);
    HistoryGraphPainter::Render(painter, geometry, buckets, stacked);
    return image;
}

} // namespace

class TestHistoryGraphDrawing : public QObject
{
    Q_OBJECT

private slots:
    void barsFollowTheirGeometry_data();
    void barsFollowTheirGeometry();
    void barUnderTheMouse_data();
    void barUnderTheMouse();
    void hoverRowStaysInsideThePlot_data();
    void hoverRowStaysInsideThePlot();
    void fullHeightAboveFortyTelegrams();
    void stackedBarsLeaveEDaliUncoloured();
    void noBarWithOnlyTheRunningSecond();
    void hoverShowsPartsWithTelegramsAndTheTotal();
    void textsStayApartAtTheLeastSize_data();
    void textsStayApartAtTheLeastSize();
    void widgetAsksForRoomForItsTexts();
};

void TestHistoryGraphDrawing::barsFollowTheirGeometry_data()
{
    // The right edge of the plot is 400 - 20 = 380 and its bottom 200 - 20 = 180. A bar at
    // position p starts at 380 - 8 * (p + 1), and each telegram is worth 160 / 40 = 4 pixels, so
    // 10 telegrams at position 0 give x 372, top 140 and height 40.
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("buckets");
    QTest::addColumn<int>("total");
    QTest::addColumn<QRect>("bar");

    // 400 × 200 at scale 1: margins 20, pitch 8, gap 2, plot 360 × 160.
    QTest::newRow("rightmost") << 1.0 << 0 << 5 << 10 << QRect(372, 140, 6, 40);
    QTest::newRow("third") << 1.0 << 2 << 5 << 20 << QRect(356, 100, 6, 80);
    // Position 3 of 5 buckets is bucket 0, a complete second without telegrams: it has a place but
    // no height. Position 4 has no bucket and yields a null rectangle instead.
    QTest::newRow("first bucket") << 1.0 << 3 << 5 << 0 << QRect(348, 180, 6, 0);
    QTest::newRow("before the first bucket") << 1.0 << 4 << 5 << 1 << QRect();
    QTest::newRow("running second only") << 1.0 << 0 << 1 << 1 << QRect();
    // 55 telegrams would need 220 pixels; the bar stops at the 160 of the plot.
    QTest::newRow("capped at 40") << 1.0 << 0 << 2 << 55 << QRect(372, 20, 6, 160);
    // Scale 1.5: margins 30, pitch 12, gap 3, plot 340 × 140.
    QTest::newRow("scaled") << 1.5 << 1 << 3 << 40 << QRect(400 - 12 - 30 - 9 - 2, 30, 9, 140);
}

void TestHistoryGraphDrawing::barsFollowTheirGeometry()
{
    QFETCH(double, scale);
    QFETCH(int, position);
    QFETCH(int, buckets);
    QFETCH(int, total);
    QFETCH(QRect, bar);
    const HistoryGraphGeometry geometry(400, 200, scale);
    QCOMPARE(geometry.BarRect(position, buckets, quint32(total)), bar);
}

void TestHistoryGraphDrawing::barUnderTheMouse_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("buckets");
    QTest::addColumn<int>("position");

    QTest::newRow("rightmost bar") << 375 << 10 << 0;
    // Dividing (380 - 372) / 8 gives 1, but the column where two positions meet has to count for
    // the right one, position 0.
    QTest::newRow("shared column goes right") << 372 << 10 << 0;
    QTest::newRow("second bar") << 366 << 10 << 1;
    // x = 300 would be about position 10, while ten buckets fill only positions 0 to 8.
    QTest::newRow("left of the data") << 300 << 10 << -1;
    QTest::newRow("no complete second") << 375 << 1 << -1;
    // 360 / 8 = 45 positions and one more: 46 bars at most.
    QTest::newRow("leftmost drawn bar") << 372 - 8 * 45 << 1000 << 45;
    // x = 4 would be position 46. Bars are drawn for 0 to 45 only, so there is no hit although the
    // data would reach that far.
    QTest::newRow("past the drawn bars") << 372 - 8 * 46 << 1000 << -1;
}

void TestHistoryGraphDrawing::barUnderTheMouse()
{
    QFETCH(int, x);
    QFETCH(int, buckets);
    QFETCH(int, position);
    QCOMPARE(HistoryGraphGeometry(400, 200, 1.0).BarAt(x, buckets), position);
}

void TestHistoryGraphDrawing::hoverRowStaysInsideThePlot_data()
{
    // The row is centred at 200 - rowWidth / 2 unless that lies left of minX. Width 100 gives 150;
    // width 300 would give 50 and is moved to 120; width 500 would give -50 and is moved to 60.
    QTest::addColumn<int>("rowWidth");
    QTest::addColumn<int>("minX");
    QTest::addColumn<int>("start");

    // Plot from 20 to 380, centre 200.
    QTest::newRow("centred") << 100 << 60 << 150;
    QTest::newRow("kept right of the title") << 300 << 120 << 120;
    QTest::newRow("too wide") << 500 << 60 << 60;
}

void TestHistoryGraphDrawing::hoverRowStaysInsideThePlot()
{
    QFETCH(int, rowWidth);
    QFETCH(int, minX);
    QFETCH(int, start);
    QCOMPARE(HistoryGraphGeometry(400, 200, 1.0).HoverRowStart(rowWidth, minX), start);
}

void TestHistoryGraphDrawing::fullHeightAboveFortyTelegrams()
{
    const HistoryGraphGeometry geometry(400, 200, 1.0);
    // 55 exceeds the 40 of the full height, so the bar reaches the point 2 pixels below the top.
    // The 3 stands for the running second and only makes the 55 a complete one. x = 374 lies
    // inside the rightmost bar, which covers 372 to 377.
    const QVector<HistoryBucket> buckets = Seconds({55, 3});
    const QPoint nearTop(374, geometry.top + 2);
    QCOMPARE(QColor(Rendered(geometry, &buckets, false).pixel(nearTop)), HistoryTotalColor());
    QCOMPARE(QColor(Rendered(geometry, &buckets, true).pixel(nearTop)), HistoryColorTable()[0].fill);
}

// The same bucket is white in stacked mode, where this frame type gets no part, and has the
// total's colour in plain mode. The level of 5 lies inside a bar of 20, so white cannot mean that
// the bar ends below the point.
void TestHistoryGraphDrawing::stackedBarsLeaveEDaliUncoloured()
{
    const HistoryGraphGeometry geometry(400, 200, 1.0);
    const QVector<HistoryBucket> buckets = Seconds({20, 0}, EDaliForward);
    const QPoint inBar(374, geometry.LevelY(5));
    QCOMPARE(QColor(Rendered(geometry, &buckets, true).pixel(inBar)), QColor(Qt::white));
    QCOMPARE(QColor(Rendered(geometry, &buckets, false).pixel(inBar)), HistoryTotalColor());
}

void TestHistoryGraphDrawing::noBarWithOnlyTheRunningSecond()
{
    const HistoryGraphGeometry geometry(400, 200, 1.0);
    const QVector<HistoryBucket> buckets = Seconds({30});
    const QImage image = Rendered(geometry, &buckets, false);
    // Drops the outermost pixels, so that the edge of the plot is not mistaken for a bar.
    const QRect plot = geometry.PlotArea().adjusted(1, 1, -1, -1);
    // QRect::right() is the last column inside the rectangle, hence the comparison with <=.
    for (int x = plot.left(); x <= plot.right(); ++x) {
        const QColor colour = image.pixel(x, geometry.LevelY(5));
        QVERIFY2(colour == QColor(Qt::white), qPrintable(QString::number(x)));
    }
    // Nor is a rate written beside the right axis.
    for (int y = geometry.top; y < geometry.height - geometry.bottom; ++y) {
        for (int x = geometry.width - geometry.right + 2; x < geometry.width; ++x)
            QCOMPARE(QColor(image.pixel(x, y)), QColor(Qt::white));
    }

    // A widget too low for a plot stays white.
    const QImage low = Rendered(HistoryGraphGeometry(400, 9, 1.0), &buckets, false);
    // Margins of 20 above and below leave no plot in a height of 9, yet the background must still
    // be painted.
    QCOMPARE(low.pixel(5, 5), QColor(Qt::white).rgb());
}

void TestHistoryGraphDrawing::hoverShowsPartsWithTelegramsAndTheTotal()
{
    HistoryBucket bucket;
    bucket.counts[DaliForward] = 3;
    bucket.counts[BackwardFrame] = 2;
    // Has no item of its own in the expected texts and shows only in the total: 3 + 2 + 1 = 6.
    bucket.counts[EDaliForward] = 1;
    bucket.total = 6;
    QStringList texts;
    QList<QColor> colours;
    for (const HistoryHoverItem& item : HistoryHoverItems(bucket)) {
        texts << item.text;
        colours << item.color;
    }
    QCOMPARE(texts, QStringList({"DALI: 3", "BWF: 2", "Total: 6"}));
    // The parts use the fills of the colour table, so the hover texts match the stacked bars.
    QCOMPARE(colours, QList<QColor>({HistoryColorTable()[0].fill, HistoryColorTable()[3].fill, HistoryTotalColor()}));
}

void TestHistoryGraphDrawing::textsStayApartAtTheLeastSize_data()
{
    QTest::addColumn<int>("pointSize"); // 0: the platform's default font
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("latest"); // the rate beside the right axis

    QTest::newRow("default font") << 0 << 1.0 << 55;
    QTest::newRow("desktop font") << 9 << 1.0 << 0;
    QTest::newRow("desktop font, scaled UI") << 9 << 1.5 << 40;
    QTest::newRow("large font") << 16 << 1.0 << 99;
}

// Asks for the least size for a font and scale, lays the texts out at exactly that size and
// collects the area of each text and legend box. All areas must lie inside the widget, and no two
// may overlap.
void TestHistoryGraphDrawing::textsStayApartAtTheLeastSize()
{
    QFETCH(int, pointSize);
    QFETCH(double, scale);
    QFETCH(int, latest);

    QFont font;
    if (pointSize > 0) {
        font = QFont(QStringLiteral("DejaVu Sans"));
        font.setPointSize(pointSize);
    }
    const QFontMetrics metrics(font);
    const QSize least = HistoryGraphGeometry::MinimumSize(scale, metrics);
    // The geometry needs the same metrics as MinimumSize, or its margins would not fit the size
    // just found.
    const HistoryGraphGeometry geometry(least.width(), least.height(), scale, metrics);
    const quint32 rate = quint32(latest);

    QList<QPair<QRect, QString>> areas;
    // Measures what the text itself covers within its box under its alignment flags, as the boxes
    // may be larger than the texts.
    for (const HistoryGraphGeometry::Text& text : geometry.Texts(metrics, &rate))
        areas.append({metrics.boundingRect(text.box, text.flags, text.text), text.text});
    for (const HistoryGraphGeometry::LegendItem& item : geometry.Legend(metrics)) {
        areas.append({item.box, item.name.text + QStringLiteral(" box")});
        areas.append({metrics.boundingRect(item.name.box, item.name.flags, item.name.text), item.name.text});
    }
    const QRect widget(0, 0, least.width(), least.height());
    for (int i = 0; i < areas.size(); ++i) {
        QVERIFY2(widget.contains(areas[i].first), qPrintable(areas[i].second));
        // Comparing only with earlier areas tests each pair once and no area with itself.
        for (int j = 0; j < i; ++j) {
            QVERIFY2(!areas[i].first.intersects(areas[j].first),
                     qPrintable(areas[i].second + QStringLiteral(" on ") + areas[j].second));
        }
    }
    // The legend and the title lie outside the plot, the scale left of it.
    const QRect plot = geometry.PlotArea();
    for (int i = 0; i < areas.size(); ++i) {
        // An area whose text equals the rate is exempt from this check.
        if (areas[i].second != QString::number(latest))
            QVERIFY2(!plot.intersects(areas[i].first), qPrintable(areas[i].second));
    }
}

void TestHistoryGraphDrawing::widgetAsksForRoomForItsTexts()
{
    DaliHistoryGraphWidget widget;
    const QSize least = widget.minimumSizeHint();
    QCOMPARE(least, HistoryGraphGeometry::MinimumSize(widget.Geometry().scale, widget.fontMetrics()));
    const QSize hint = widget.sizeHint();
    // The preferred size starts at 400 × 200 and grows where a large font or scale makes the least
    // size bigger.
    QVERIFY(hint.width() >= 400 && hint.height() >= 200);
    QVERIFY(hint.width() >= least.width() && hint.height() >= least.height());
    // The margins of the widget are those the least size was found with.
    widget.resize(least);
    const HistoryGraphGeometry geometry = widget.Geometry();
    // Above the plot there must be room for a line of text and 2 pixels, below it for 4 pixels and
    // a line.
    QVERIFY(geometry.top >= widget.fontMetrics().height() + 2);
    QVERIFY(geometry.height - geometry.bottom + 4 + widget.fontMetrics().height() <= least.height());
}

// The fonts and the widget need the application object that this main creates.
QTEST_MAIN(TestHistoryGraphDrawing)
#include "tst_historygraphdrawing.moc"
