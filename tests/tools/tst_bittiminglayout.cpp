#include "ViewTestSupport.h"

#include "bus/ProviderSpecificData.h"
#include "tools/DaliManchesterAnalyseWidget.h"
#include "tools/ManchesterDiagramLayout.h"

#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace ManchesterDiagramLayout;
using namespace ManchesterTiming;

namespace {

// The bus levels of a forward frame as the USB interface measures them: start bit, then the bits first
// bit first, a 1 active then idle, a 0 idle then active; equal halves in a row make one level. jitter is
// added to the levels in turn, so the edges fall into several bands.
std::vector<quint16> ForwardLevels(quint32 frame, int bits, const std::vector<int>& jitter)
{
    std::vector<bool> halves{true, false};
    for (int i = bits - 1; i >= 0; --i) {
        const bool one = (frame >> i) & 1;
        halves.push_back(one);
        halves.push_back(!one);
    }
    while (!halves.back())
        halves.pop_back(); // the idle end is the stop condition, which is not measured
    std::vector<quint16> levels;
    for (size_t i = 0; i < halves.size(); ++i) {
        if (i > 0 && halves[i] == halves[i - 1])
            levels.back() = quint16(levels.back() + HalfBitStep);
        else
            levels.push_back(quint16(HalfBitStep));
    }
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = quint16(levels[i] + jitter[i % jitter.size()]);
    return levels;
}

// The timings of a telegram as the dock takes them from its entry.
std::vector<quint32> Timings(const DaliCommandEntry& entry)
{
    const ProviderSpecificData* data = entry.ProviderData();
    DaliBitTimings timings;
    if (!data || !data->GetBitTimings(&timings))
        return {};
    return std::vector<quint32>(timings.timings.cbegin(), timings.timings.cend());
}

// "DAPC 254 to short address 5", ending in the middle of its last bit, and "query status to 5", ending on
// a bit boundary, with edges in every band, a grey area and a violation.
std::vector<quint32> EndingMidBit()
{
    return Timings(*TimedFrame(0x0A, 0xFE, ForwardLevels(0x0AFE, 16, {0, 23, -10, 63, 5, -30, 110, 12})));
}

std::vector<quint32> EndingOnABoundary()
{
    return Timings(*TimedFrame(0x0B, 0x90, ForwardLevels(0x0B90, 16, {3, -8, 40, -20, 15})));
}

// The desktop's font, whatever the test platform's default is.
QFont DesktopFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    return font;
}

QString Describe(const Label& label)
{
    return QString(label.text).replace(QLatin1Char('\n'), QLatin1Char('|'));
}

} // namespace

class TestBitTimingLayout : public QObject
{
    Q_OBJECT

private slots:
    void labelsNeitherOverlapNorLeaveThePicture_data();
    void labelsNeitherOverlapNorLeaveThePicture();
    void rowsFillThePictureAndKeepTheirOrder();
    void widgetAsksForRoomForItsTexts();
};

void TestBitTimingLayout::labelsNeitherOverlapNorLeaveThePicture_data()
{
    QTest::addColumn<bool>("desktopFont");
    QTest::addColumn<int>("height"); // 0: the least height for the font
    QTest::addColumn<int>("width");  // 0: the whole telegram and its stop condition
    QTest::addColumn<double>("scale");
    QTest::addColumn<std::vector<quint32>>("durations");
    QTest::addColumn<int>("settlingTime");

    const std::vector<quint32> midBit = EndingMidBit();
    const std::vector<quint32> boundary = EndingOnABoundary();
    QTest::newRow("nothing selected, 150 px") << true << 150 << 500 << 0.1 << std::vector<quint32>() << 0;
    QTest::newRow("nothing selected, least height") << false << 0 << 500 << 0.1 << std::vector<quint32>() << 0;
    QTest::newRow("nothing selected, zoomed in") << true << 150 << 500 << 0.5 << std::vector<quint32>() << 0;
    QTest::newRow("telegram, 150 px, start of it") << true << 150 << 500 << 0.1 << midBit << 12000;
    QTest::newRow("telegram, 150 px, all of it") << true << 150 << 0 << 0.1 << midBit << 12000;
    QTest::newRow("telegram on a boundary, 150 px") << true << 150 << 0 << 0.1 << boundary << 2500;
    QTest::newRow("telegram, least height") << false << 0 << 0 << 0.1 << midBit << 12000;
    QTest::newRow("telegram, 240 px") << true << 240 << 0 << 0.1 << midBit << 12000;
    QTest::newRow("telegram, 400 px") << true << 400 << 0 << 0.1 << boundary << 12000;
    QTest::newRow("zoomed in, 150 px: short edge texts") << true << 150 << 0 << 0.3 << midBit << 12000;
    QTest::newRow("zoomed in, 240 px: long edge texts") << true << 240 << 0 << 0.3 << midBit << 12000;
    QTest::newRow("zoomed in, 300 px, on a boundary") << false << 300 << 0 << 0.3 << boundary << 100000;
    QTest::newRow("zoomed out, 150 px") << true << 150 << 0 << 0.05 << midBit << 12000;
}

void TestBitTimingLayout::labelsNeitherOverlapNorLeaveThePicture()
{
    QFETCH(bool, desktopFont);
    QFETCH(int, height);
    QFETCH(int, width);
    QFETCH(double, scale);
    QFETCH(std::vector<quint32>, durations);
    QFETCH(int, settlingTime);

    const QFontMetricsF metrics(desktopFont ? DesktopFont() : QFont());
    const double pictureHeight = height > 0 ? height : MinimumHeight(metrics);
    const Walk walk = WalkLevels(durations);
    View view;
    view.scale = scale;
    view.offset = HomeOffset(metrics, scale);
    // With the whole telegram the stop condition is the last text; otherwise the data run on past the
    // right edge, and only the texts that start left of it count.
    const double pictureWidth = width > 0 ? width : (walk.length + Te4 + view.offset) * scale + 1;
    const Rows rows = RowsFor(pictureHeight, metrics);
    QVERIFY(rows.tall);
    const std::vector<Label> labels = Labels(walk, settlingTime, durations.size(), view, rows, metrics);

    const QRectF picture(0, 0, pictureWidth, pictureHeight);
    std::vector<std::pair<QRectF, QString>> shown;
    for (const Label& label : labels) {
        const QRectF area = TextArea(label, metrics);
        if (area.isEmpty() || area.left() >= picture.right())
            continue;
        const QString what = Describe(label);
        QVERIFY2(area.top() >= 0 && area.bottom() <= pictureHeight && area.left() >= 0, qPrintable(what));
        if (width == 0)
            QVERIFY2(area.right() <= pictureWidth, qPrintable(what));
        for (const auto& other : shown)
            QVERIFY2(!area.intersects(other.first), qPrintable(what + QStringLiteral(" on ") + other.second));
        shown.emplace_back(area, what);
    }
    for (const char* name : {"Idle ", "8 V ", "Active ", "Settling Time"})
        QVERIFY2(std::any_of(labels.cbegin(), labels.cend(), [name](const Label& l) { return l.text == name; }), name);
}

void TestBitTimingLayout::rowsFillThePictureAndKeepTheirOrder()
{
    const QFontMetricsF metrics(DesktopFont());
    const double line = std::ceil(metrics.height());
    for (double height : {MinimumHeight(metrics), 150.0, 160.0, DeepHeight(metrics), 300.0, 800.0}) {
        const Rows rows = RowsFor(height, metrics);
        const QByteArray number = QByteArray::number(height);
        const char* at = number.constData();
        QVERIFY2(rows.tall, at);
        QCOMPARE(rows.edgesTop + rows.edgesHeight, height);
        const std::vector<double> order{rows.namesTop,  rows.valuesTop,  rows.bandTop,      rows.idle,     rows.eightVolt,
                                        rows.active,    rows.bandBottom, rows.durationsTop, rows.edgesTop, height};
        QVERIFY2(std::is_sorted(order.cbegin(), order.cend()), at);
        QVERIFY2(rows.eightVolt - rows.idle >= line && rows.active - rows.eightVolt >= line, at);
        QCOMPARE(rows.deep, height >= DeepHeight(metrics));
        if (rows.deep)
            QVERIFY2(rows.edgesHeight >= 4 * line, at);
    }
    // Squeezed below its least height the picture keeps its order and leaves the optional texts out.
    const Rows squeezed = RowsFor(60, metrics);
    QVERIFY(!squeezed.tall && !squeezed.deep);
    QCOMPARE(squeezed.edgesTop + squeezed.edgesHeight, 60.0);
    QVERIFY(squeezed.idle < squeezed.eightVolt && squeezed.eightVolt < squeezed.active);
}

void TestBitTimingLayout::widgetAsksForRoomForItsTexts()
{
    DaliManchesterAnalyseWidget widget;
    widget.setFont(DesktopFont());
    const QFontMetricsF metrics(widget.font());
    const QSize least = widget.minimumSizeHint();
    // The details dock is given 150 px for the diagram.
    QVERIFY2(least.height() <= 150, qPrintable(QString::number(least.height())));
    QCOMPARE(least.height(), int(std::ceil(MinimumHeight(metrics))));
    QVERIFY(RowsFor(least.height(), metrics).tall);
    QVERIFY(least.width() >= LevelNamesWidth(metrics) + Te3 * View().scale);
    const QSize hint = widget.sizeHint();
    QVERIFY(hint.width() > least.width());
    QVERIFY(RowsFor(hint.height(), metrics).deep);

    // Time 0 of new data lies right of the settling area and of the level names.
    widget.SetTimings(EndingMidBit(), 12000);
    QVERIFY((widget.Offset() - Te3) * widget.Scale() >= LevelNamesWidth(metrics));

    // A layout does not squeeze the diagram below its least size.
    QWidget dock;
    auto* layout = new QVBoxLayout(&dock);
    auto* diagram = new DaliManchesterAnalyseWidget(&dock);
    layout->addWidget(diagram);
    layout->addWidget(new QWidget(&dock), 1);
    dock.resize(400, 60);
    dock.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dock));
    QVERIFY(diagram->height() >= diagram->minimumSizeHint().height());
}

QTEST_MAIN(TestBitTimingLayout)
#include "tst_bittiminglayout.moc"
