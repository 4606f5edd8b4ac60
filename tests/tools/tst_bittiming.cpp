/*
 * Checks the arithmetic of the bit timing diagram and the widget that draws it. The free functions
 * of ManchesterTiming classify level lengths, walk levels into bits and zoom or pan a view, and
 * are compared against tables of lengths in microseconds. The widget is driven with mouse and
 * wheel events, after which its scale (pixels per microsecond) and offset (microseconds from the
 * left edge to time 0) are read back. Saved pictures go into a temporary folder and are opened
 * again. The tests share no state: each one that needs a widget or a view makes its own.
 */
#include "tests/ModalWatcher.h"
#include "tests/OpenFilterLists.h"
#include "tools/DaliManchesterAnalyseWidget.h"
#include "tools/ManchesterDiagramLayout.h"
#include "tools/ManchesterTiming.h"

#include <QImage>
#include <QImageReader>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

using namespace ManchesterTiming;

namespace {

// Makes one level that begins at 834 µs, two half-bits after time 0. EdgeText prints the end time,
// so a duration of 480 must show up as 834 + 480 = 1314.
Level SingleLevel(quint32 duration, qint64 start = 834)
{
    Level level;
    level.element = 3;
    level.duration = duration;
    level.start = start;
    level.end = start + duration;
    return level;
}

// Delivers a wheel turn straight to the widget with sendEvent, which returns after the event was
// handled. The widget therefore need not be shown, and its scale and offset can be compared on the
// next line.
void Wheel(QWidget* widget, int delta, Qt::KeyboardModifiers modifiers, int x = 100)
{
    const QPointF at(x, 50);
    // The pixel delta stays null and the turn goes into the vertical angle delta, where 120 is one
    // notch of an ordinary wheel.
    QWheelEvent event(at, widget->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// Turns a walk into one line of text, so that a table row can hold the expected bits and a failed
// comparison shows them readably. A shaded start bit with number 2 and value 1 becomes "S2:1#",
// and a walk without bits becomes an empty text.
QString Names(const Walk& walk)
{
    QStringList names;
    for (const Bit& bit : walk.bits)
        names << QStringLiteral("%1%2:%3%4")
                     .arg(bit.startBit ? "S" : "")
                     .arg(bit.number)
                     .arg(bit.value)
                     .arg(bit.shaded ? "#" : "");
    return names.join(' ');
}

} // namespace

// Qt Test runs a slot with the suffix _data first and then the slot without it once per row. The
// names and types in QFETCH must match the columns, because they are looked up at run time.
class TestBitTiming : public QObject
{
    Q_OBJECT

private slots:
    void classifiesEdges_data();
    void classifiesEdges();
    void edgeTextsNameTheCollision_data();
    void edgeTextsNameTheCollision();
    void walksBitsOfAFrame_data();
    void walksBitsOfAFrame();
    void zoomStopsAtItsLimits_data();
    void zoomStopsAtItsLimits();
    void zoomKeepsTheTimeUnderTheMouse();
    void panIsClamped_data();
    void panIsClamped();
    void wheelZoomsAndPansWithShift();
    void dragPansAndNewDataShowTimeZero();
    void savesImagesByTheirSuffix_data();
    void savesImagesByTheirSuffix();
    void savesSvgWithTheWholeTelegram();
    void reportsFilesThatCannotBeWritten();
    void saveImageAsWritesTheNameWithItsSuffix_data();
    void saveImageAsWritesTheNameWithItsSuffix();
    void saveImageAsSaysWhenTheFileCannotBeWritten_data();
    void saveImageAsSaysWhenTheFileCannotBeWritten();
};

// The deviation is the length minus 417 for a single level and minus 834 for a double one: 440
// gives 23 and double 880 gives 46. Edge classes are stored as int, so the enumeration needs no
// metatype.
void TestBitTiming::classifiesEdges_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("doubleLevel");
    QTest::addColumn<int>("edgeClass");
    QTest::addColumn<int>("deviation");
    QTest::addColumn<bool>("collision");

    QTest::newRow("417 nominal") << 417 << false << int(MultiTransmitter) << 0 << false;
    QTest::newRow("440") << 440 << false << int(SingleTransmitter) << 23 << false;
    QTest::newRow("480") << 480 << false << int(Receiver) << 63 << true;
    QTest::newRow("520") << 520 << false << int(GreyArea) << 103 << true;
    QTest::newRow("760") << 760 << false << int(Violation) << 343 << true;
    QTest::newRow("double 880") << 880 << true << int(SingleTransmitter) << 46 << false;
    QTest::newRow("double 1250") << 1250 << true << int(Violation) << 416 << true;
    // The receiver band reaches to both sides of the nominal length: 333 is 84 below 417 and 500
    // is 83 above it, and both ends still belong to the band.
    QTest::newRow("receiver minimum") << 333 << false << int(Receiver) << -84 << true;
    QTest::newRow("receiver maximum") << 500 << false << int(Receiver) << 83 << true;
    QTest::newRow("multi maximum") << 433 << false << int(MultiTransmitter) << 16 << false;
    // The pairs 749/750 and 1199/1200 pin the exact step from grey area to violation, which is 750
    // for a single level and 1200 for a double one.
    QTest::newRow("749") << 749 << false << int(GreyArea) << 332 << true;
    QTest::newRow("750") << 750 << false << int(Violation) << 333 << true;
    QTest::newRow("double 1199") << 1199 << true << int(GreyArea) << 365 << true;
    QTest::newRow("double 1200") << 1200 << true << int(Violation) << 366 << true;
    // A double level that is far too short counts as a collision although its class is no
    // violation. The same 600 or 700 µs would be judged against 417 if the level were single.
    QTest::newRow("double 600 collides") << 600 << true << int(GreyArea) << -234 << true;
    QTest::newRow("double 700 collides") << 700 << true << int(Receiver) << -134 << true;
    QTest::newRow("double 900") << 900 << true << int(SingleTransmitter) << 66 << false;
    // The collision flag has a range of its own and does not follow from the class: 50 is too
    // short and 1500 too long to be one, while 749, in the grey area like 50, is one.
    QTest::newRow("short 50") << 50 << false << int(GreyArea) << -367 << false;
    QTest::newRow("1500 beyond collisions") << 1500 << false << int(Violation) << 1083 << false;
}

void TestBitTiming::classifiesEdges()
{
    QFETCH(int, length);
    QFETCH(bool, doubleLevel);
    QFETCH(int, edgeClass);
    QFETCH(int, deviation);
    QFETCH(bool, collision);
    QCOMPARE(int(ClassifyEdge(quint32(length), doubleLevel)), edgeClass);
    QCOMPARE(Deviation(quint32(length), doubleLevel), deviation);
    QCOMPARE(IsCollision(quint32(length), doubleLevel), collision);
}

// The roomy text has the class, the signed deviation, the end time and, if there is one, the
// collision, each on its own line. An exact length shows a plain 0 without a sign.
void TestBitTiming::edgeTextsNameTheCollision_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("roomy");
    QTest::addColumn<QString>("text");

    // The bytes C2 B5 are the UTF-8 form of the micro sign, written as escapes so that the text
    // does not depend on the encoding of the source. The escape ends before the "s", which is no
    // hexadecimal digit.
    const QString us = QString::fromUtf8(" \xC2\xB5s");
    QTest::newRow("480 collides") << 480 << true << "Receiver\n+63" + us + "\n1314" + us + "\nCollision";
    QTest::newRow("420") << 420 << true << "Multi Tx\n+3" + us + "\n1254" + us;
    QTest::newRow("50") << 50 << true << "Grey area\n-367" + us + "\n884" + us;
    QTest::newRow("417 exactly") << 417 << true << "Multi Tx\n0" + us + "\n1251" + us;
    // Without room only a short mark for the class and the direction of the deviation remain. 760
    // is a collision too, but the short text does not say so.
    QTest::newRow("short, early") << 400 << false << "M\n-";
    QTest::newRow("short, late") << 760 << false << "!!\n+";
}

void TestBitTiming::edgeTextsNameTheCollision()
{
    QFETCH(int, length);
    QFETCH(bool, roomy);
    QFETCH(QString, text);
    QCOMPARE(EdgeText(SingleLevel(quint32(length)), roomy), text);
}

void TestBitTiming::walksBitsOfAFrame_data()
{
    QTest::addColumn<QVector<int>>("durations");
    QTest::addColumn<QString>("bits");
    QTest::addColumn<bool>("endsMidBit");
    QTest::addColumn<int>("length");

    // Each bit: S start bit, its number, ':' its value, '#' shaded.
    QTest::newRow("start, 1, 0") << QVector<int>{417, 417, 417, 834, 417} << "S2:1# 1:1 0:0#" << false << 2502;
    // The first two half-bits are the start bit. The third is the active first half of a 1, which
    // is enough to know the value; since its second half is missing, the walk ends in mid-bit.
    QTest::newRow("ends mid-bit") << QVector<int>{417, 417, 417} << "S1:1# 0:1#" << true << 1251;
    // 834 holds the idle half of the start bit and the idle first half of a 0. After the 1500 µs
    // gap the next active level is a start bit again, yet the numbers keep counting down to 0 at
    // the very last bit, across both frames. The gap counts in the length: 417 + 834 + 417 + 1500
    // + 417 + 417 = 4002.
    QTest::newRow("gap starts a new frame")
        << QVector<int>{417, 834, 417, 1500, 417, 417} << "S2:1# 1:0 S0:1#" << false << 4002;
    // On a bit boundary a long level is one half-bit; it does not flip the value.
    QTest::newRow("900 on a bit boundary") << QVector<int>{417, 417, 900, 417} << "S1:1# 0:1" << false << 2151;
    // The empty walk is what a diagram without a telegram works with: no bits, length 0, and not
    // in the middle of a bit.
    QTest::newRow("no data") << QVector<int>{} << "" << false << 0;
}

void TestBitTiming::walksBitsOfAFrame()
{
    QFETCH(QVector<int>, durations);
    QFETCH(QString, bits);
    QFETCH(bool, endsMidBit);
    QFETCH(int, length);
    // The table uses QVector<int>, so the elements are copied one by one into the unsigned type
    // that WalkLevels takes.
    const Walk walk = WalkLevels(std::vector<quint32>(durations.cbegin(), durations.cend()));
    QCOMPARE(Names(walk), bits);
    QCOMPARE(walk.endsMidBit, endsMidBit);
    QCOMPARE(int(walk.length), length);
}

// ZoomAt adds the step to the scale, cuts the result to 0.01 to 10 and tells whether the scale
// changed. A step that is cut short still counts as a change: 9.99 + 0.5 ends at 10.0 and returns
// true, while a step up from 10.0 returns false.
void TestBitTiming::zoomStopsAtItsLimits_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("result");
    QTest::addColumn<bool>("changed");

    QTest::newRow("in") << 0.1 << 0.02 << 0.12 << true;
    QTest::newRow("up to 10") << 9.99 << 0.5 << 10.0 << true;
    QTest::newRow("at 10") << 10.0 << 0.1 << 10.0 << false;
    QTest::newRow("down to 0.01") << 0.011 << -0.5 << 0.01 << true;
    QTest::newRow("at 0.01") << 0.01 << -0.001 << 0.01 << false;
}

void TestBitTiming::zoomStopsAtItsLimits()
{
    QFETCH(double, scale);
    QFETCH(double, step);
    QFETCH(double, result);
    QFETCH(bool, changed);
    View view;
    view.scale = scale;
    // Column 100 is under the mouse, the data are 20000 µs long and the view is 800 pixels wide.
    QCOMPARE(ZoomAt(view, 100, step, 20000, 800), changed);
    QCOMPARE(view.scale, result);
}

void TestBitTiming::zoomKeepsTheTimeUnderTheMouse()
{
    View view; // 0.1 px/µs, time 0 at 1666.68 µs from the left edge
    // Inverts the drawing rule column = (time + offset) * scale. Column 200 shows 2000 - 1666.68 =
    // 333.32 µs; at 0.2 px/µs the offset must become 666.68 for the same time to stay there. That
    // lies inside the pan limits, so clamping does not disturb the comparison.
    const auto timeAt = [&view](int column) { return column / view.scale - view.offset; };
    const double before = timeAt(200);
    QVERIFY(ZoomAt(view, 200, 0.1, 20000, 800));
    QCOMPARE(view.scale, 0.2);
    QVERIFY(qAbs(timeAt(200) - before) < 1e-9);
}

void TestBitTiming::panIsClamped_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("clamped");

    // 800 px at 0.1 px/µs: time 0 may go up to the right edge (8000 µs), the data's end to the left one.
    QTest::newRow("inside") << 1000.0 << 1000.0;
    QTest::newRow("past the right edge") << 9000.0 << 8000.0;
    QTest::newRow("end past the left edge") << -25000.0 << -20000.0;
}

void TestBitTiming::panIsClamped()
{
    QFETCH(double, offset);
    QFETCH(double, clamped);
    QCOMPARE(ClampOffset(offset, 20000, 800, 0.1), clamped);
}

// A plain turn zooms, Shift pans, and Control makes either one ten times finer. A notch is worth
// 0.02 px/µs or 60 pixels, and with Control 0.002 px/µs or 6 pixels.
void TestBitTiming::wheelZoomsAndPansWithShift()
{
    DaliManchesterAnalyseWidget widget;
    widget.resize(800, 240);
    widget.SetTimings({417, 417, 417, 834, 417}, 12000);

    Wheel(&widget, 120, Qt::ShiftModifier);
    QCOMPARE(widget.Scale(), 0.1);
    const double home = widget.HomeOffset();
    // Panning goes by pixels, so the change in time depends on the scale: 60 pixels at 0.1 px/µs
    // are 600 µs.
    QCOMPARE(widget.Offset(), home + 60 / 0.1);
    Wheel(&widget, -120, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(widget.Offset(), home + 600 - 6 / 0.1);

    Wheel(&widget, 120, Qt::NoModifier);
    QCOMPARE(widget.Scale(), 0.12);
    Wheel(&widget, 120, Qt::ControlModifier);
    QCOMPARE(widget.Scale(), 0.122);
    // At 0.02 a notch, sixty turns of ten notches add up to 12, which is more than the whole range
    // and so must end at the limit from wherever the zoom starts.
    for (int turn = 0; turn < 60; ++turn)
        Wheel(&widget, 1200, Qt::NoModifier);
    QCOMPARE(widget.Scale(), MaximumScale);
    for (int turn = 0; turn < 60; ++turn)
        Wheel(&widget, -1200, Qt::NoModifier);
    QCOMPARE(widget.Scale(), MinimumScale);
}

void TestBitTiming::dragPansAndNewDataShowTimeZero()
{
    DaliManchesterAnalyseWidget widget;
    widget.resize(800, 240);
    widget.SetTimings({417, 417, 417}, 5000);
    // The anchor is kept in whole pixels.
    const int anchor = int(300 - widget.Offset() * 0.1);
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(300, 100));
    // A move event has no button of its own; the one held down is passed in the set of pressed
    // buttons. A drag is recognisable only from that set.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 100), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    // Because the anchor is cut to whole pixels, the offset after the drag is not simply 1000 µs
    // less. With an offset of 1666.68, for example, the anchor is int(133.332) = 133 and the
    // result (200 - 133) / 0.1 = 670, not 666.68.
    QCOMPARE(widget.Offset(), (200 - anchor) / 0.1);

    Wheel(&widget, 120, Qt::NoModifier);
    widget.SetTimings({417}, 0);
    // New data keep the zoom that was chosen but drop the pan, and the home offset is the one for
    // the present scale.
    QCOMPARE(widget.Scale(), 0.12);
    QCOMPARE(widget.Offset(), widget.HomeOffset());
    QVERIFY(widget.Offset() >= Te4);
    Wheel(&widget, 120, Qt::ShiftModifier);
    const double panned = widget.Offset();
    // Clearing removes the levels and the settling time but leaves the view where it was panned,
    // unlike SetTimings.
    widget.ClearTimings();
    QVERIFY(widget.Durations().empty());
    QCOMPARE(widget.Offset(), panned);
    QCOMPARE(widget.SettlingTime(), 0);
}

void TestBitTiming::savesImagesByTheirSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");

    QTest::newRow("png") << "timing.png" << QByteArray("png");
    QTest::newRow("PNG") << "timing.PNG" << QByteArray("png");
    // The suffix decides the format without regard to case. The reader reports "jpeg" for a file
    // named .jpg, so the expected format differs from the suffix here.
    QTest::newRow("jpg") << "timing.jpg" << QByteArray("jpeg");
    QTest::newRow("xpm") << "timing.xpm" << QByteArray("xpm");
}

void TestBitTiming::savesImagesByTheirSuffix()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QTemporaryDir folder;
    DaliManchesterAnalyseWidget widget;
    widget.resize(800, 240);
    widget.SetTimings({417, 417, 417, 834, 417}, 12000);
    const QString path = folder.filePath(name);
    QVERIFY(widget.SaveImage(path));

    QImageReader reader(path);
    // The format is read from the content. Going by the suffix would hide a picture written in
    // another format than its name says.
    reader.setDecideFormatFromContent(true);
    QCOMPARE(reader.format(), format);
    const QImage image = reader.read();
    QCOMPARE(image.size(), widget.size());
    // The picture of the widget: the idle line left of time 0, the first active level after it.
    const QImage device(widget.size(), QImage::Format_RGB32); // of the resolution the picture was drawn in
    const ManchesterDiagramLayout::Rows rows =
        ManchesterDiagramLayout::RowsFor(240, QFontMetricsF(widget.font(), &device));
    const int idle = qRound(rows.idle);
    const int active = qRound(rows.active);
    // The first level is active for 417 µs, so 200 µs is about its middle and well away from both
    // edges. The column is (time + offset) * scale.
    const int firstLevel = int((200 + widget.Offset()) * 0.1);
    // A threshold on the grey value is used because JPEG does not keep exact colours.
    const auto dark = [&image](int x, int y) { return qGray(image.pixel(x, y)) < 80; };
    QVERIFY(dark(int((widget.Offset() - 600) * 0.1), idle));
    QVERIFY(dark(firstLevel, active));
    QVERIFY(!dark(firstLevel, idle));
}

void TestBitTiming::savesSvgWithTheWholeTelegram()
{
    QTemporaryDir folder;
    DaliManchesterAnalyseWidget widget; // never shown or painted
    widget.resize(300, 120);
    // The 33 half-bits make 16 whole bits and the first half of another, so the start bit has
    // number 16 and the text "Bit 0" belongs to the unfinished last one.
    const std::vector<quint32> levels(33, 417);
    widget.SetTimings(levels, 15000);
    const double scale = widget.Scale();
    const QString path = folder.filePath("Timing.SVG");
    QVERIFY(widget.SaveImage(path));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray svg = file.readAll();
    QVERIFY(svg.contains("<svg"));
    QVERIFY(svg.contains("Zelvik Orbelle bit timings"));
    QVERIFY(svg.contains("Settling Time"));
    QVERIFY(svg.contains("Bit 0"));
    QSvgRenderer renderer(svg);
    QVERIFY(renderer.isValid());
    // The drawing has its own size, 0.2 px/µs over the telegram plus Te8 and 500 pixels high,
    // whatever the size and zoom of the widget are. The two comparisons after it make sure that
    // saving leaves the widget's own view as it was.
    QCOMPARE(renderer.viewBox(), QRect(0, 0, int((33 * 417 + Te8) * 0.2), 500));
    QCOMPARE(widget.Scale(), scale);
    QCOMPARE(widget.Offset(), widget.HomeOffset());
}

// SVG and pixel pictures are both tried in a folder that does not exist. In the third case the
// folder is there, but no format belongs to the suffix.
void TestBitTiming::reportsFilesThatCannotBeWritten()
{
    QTemporaryDir folder;
    DaliManchesterAnalyseWidget widget;
    widget.resize(200, 120);
    QVERIFY(!widget.SaveImage(folder.filePath("missing/timing.svg")));
    QVERIFY(!widget.SaveImage(folder.filePath("missing/timing.png")));
    QVERIFY(!widget.SaveImage(folder.filePath("timing.unknown")));
}

// Through the save dialog, as "Save image as..." runs it: a bare name becomes a PNG.
void TestBitTiming::saveImageAsWritesTheNameWithItsSuffix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("format");

    QTest::newRow("bare") << "timing" << "timing.png" << QByteArray("png");
    QTest::newRow("png") << "timing.png" << "timing.png" << QByteArray("png");
    QTest::newRow("jpg") << "timing.jpg" << "timing.jpg" << QByteArray("jpeg");
    QTest::newRow("svg") << "timing.svg" << "timing.svg" << QByteArray("svg");
}

void TestBitTiming::saveImageAsWritesTheNameWithItsSuffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QByteArray, format);
    QTemporaryDir folder;
    DaliManchesterAnalyseWidget widget;
    widget.resize(400, 120);
    widget.SetTimings({417, 417, 834}, 12000);
    // The watcher has to exist before the call, because the dialog is modal and OnSaveImageAs does
    // not return until it has been answered.
    ModalWatcher answers({}, {folder.filePath(typed)});
    widget.OnSaveImageAs();
    QCOMPARE(answers.titles, QStringList{"Select image filename to save"});
    // The folder must hold this one file, so a bare name must not leave a second file without a
    // suffix behind.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{written});
    const QString path = folder.filePath(written);
    QVERIFY(OpenFilterLists(answers.fileFilters.value(0), path));
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // Qt reads SVG through an image plugin, so the svg row needs that plugin when the test runs.
    QCOMPARE(reader.format(), format);
}

void TestBitTiming::saveImageAsSaysWhenTheFileCannotBeWritten_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");

    // The message has to name the completed path, ".png" included, since that is the file that was
    // tried. A suffix that is present stays, even an unknown one.
    QTest::newRow("missing folder") << "missing/timing" << "missing/timing.png";
    QTest::newRow("missing folder, svg") << "missing/timing.svg" << "missing/timing.svg";
    QTest::newRow("unknown format") << "timing.unknown" << "timing.unknown";
}

void TestBitTiming::saveImageAsSaysWhenTheFileCannotBeWritten()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QTemporaryDir folder;
    DaliManchesterAnalyseWidget widget;
    widget.resize(200, 120);
    ModalWatcher answers({}, {folder.filePath(typed)});
    widget.OnSaveImageAs();
    QCOMPARE(answers.titles, (QStringList{"Select image filename to save", "Error saving image"}));
    QCOMPARE(answers.texts,
             QStringList{QStringLiteral("The image could not be written to '%1'.").arg(folder.filePath(written))});
    // A failed save must not leave an empty or partial file behind.
    QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
QTEST_MAIN(TestBitTiming)
#include "tst_bittiming.moc"
