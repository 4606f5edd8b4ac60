/*
 * Checks the bus load gauge and the live log sign through their public calls. The gauge tests
 * record telegrams with made-up millisecond times, call Update() with a later time and then read
 * rate, level, tooltip and pixmap, so none of them waits for a real clock. BarHeight() measures
 * the drawn bar from the pixels, which ties the picture to the reported level.
 */
#include "app/BusActivityIndicator.h"
#include "app/LiveLogIndicator.h"

#include <QImage>
#include <QtTest>

namespace {

// Height of the bar drawn in a gauge cell: the coloured pixels of its middle column, above the grey
// bottom line.
int BarHeight(const QPixmap& pixmap, int channel)
{
    const QImage image = pixmap.toImage();
    // With 3 channels on the 15 pixel wide pixmap a cell is 5 wide, and the columns read are 2, 7
    // and 12.
    const int cell = pixmap.width() / BusActivityIndicator::ChannelCount;
    const int x = channel * cell + cell / 2;
    int height = 0;
    // Leaving out the last row makes 15 the greatest height a 16 pixel high pixmap can give, the
    // same number as the top level.
    for (int y = 0; y < image.height() - 1; ++y) {
        if (qAlpha(image.pixel(x, y)) > 0)
            ++height;
    }
    return height;
}

} // namespace

class TestIndicators : public QObject
{
    Q_OBJECT

private slots:
    void gaugeLevels_data()
    {
        QTest::addColumn<float>("rate");
        QTest::addColumn<int>("level");
        QTest::newRow("none") << 0.0f << 0;
        QTest::newRow("any rate shows") << 0.1f << 1;
        QTest::newRow("2.5 per second") << 2.5f << 1;
        QTest::newRow("5 per second") << 5.0f << 2;
        // A level is worth 2.5 per second: 37.4 / 2.5 = 14.96 is cut down to 14, not rounded to
        // 15.
        QTest::newRow("37.4") << 37.4f << 14;
        QTest::newRow("37.5 is the top") << 37.5f << 15;
        QTest::newRow("40") << 40.0f << 15;
        QTest::newRow("200") << 200.0f << 15;
    }
    void gaugeLevels()
    {
        QFETCH(float, rate);
        QFETCH(int, level);
        QCOMPARE(BusActivityIndicator::GaugeLevel(rate), level);
    }

    void quietBusIsDrawnOnceThenLeftAlone()
    {
        BusActivityIndicator indicator;
        QVERIFY(indicator.Update(100000));
        for (int channel = 0; channel < 3; ++channel) {
            QCOMPARE(indicator.Rate(channel), 0.0f);
            QCOMPARE(BarHeight(indicator.Pixmap(), channel), 0);
        }
        QCOMPARE(indicator.Pixmap().size(), QSize(15, 16));
        QVERIFY(indicator.ToolTip().contains(QStringLiteral("<tr><td>eD:</td><td>0</td></tr>")));
        QVERIFY(indicator.ToolTip().contains(QStringLiteral("<tr><td>Total:</td><td>0</td></tr>")));
        QVERIFY(indicator.ToolTip().contains(QStringLiteral("Average over last 10 seconds")));
        QVERIFY(!indicator.Update(100500));
    }

    void oneDaliForwardFrameInTheWindow()
    {
        BusActivityIndicator indicator;
        indicator.RecordTelegram(1, 1000);
        indicator.RecordTelegram(2, 1000);
        indicator.Update(5000);
        QCOMPARE(indicator.Rate(0), 0.0f);
        QCOMPARE(indicator.Rate(1), 0.1f);
        QCOMPARE(indicator.Rate(2), 0.1f);
        QCOMPARE(indicator.Level(1), 1);
        QCOMPARE(BarHeight(indicator.Pixmap(), 0), 0);
        QCOMPARE(BarHeight(indicator.Pixmap(), 1), 1);
        QCOMPARE(BarHeight(indicator.Pixmap(), 2), 1);
        QVERIFY(indicator.ToolTip().contains(QStringLiteral("<tr><td>Dali:</td><td>0.1</td></tr>")));

        // Ten seconds after the telegram it still counts; after that it has gone.
        indicator.Update(11000);
        QCOMPARE(indicator.Rate(1), 0.1f);
        // At 11001 the telegram is 10001 ms old, one past the window, and the changed rate makes
        // Update() return true.
        QVERIFY(indicator.Update(11001));
        QCOMPARE(indicator.Rate(1), 0.0f);
    }

    void saturatedChannelShowsTheTallestBar()
    {
        BusActivityIndicator indicator;
        // Telegrams at 1000, 1025 and so on up to 10975 all lie in the ten seconds before 11000:
        // 400 / 10 = 40 per second.
        for (int k = 0; k < 400; ++k)
            indicator.RecordTelegram(0, 1000 + k * 25);
        indicator.Update(11000);
        QCOMPARE(indicator.Rate(0), 40.0f);
        QCOMPARE(indicator.Level(0), 15);
        QCOMPARE(BarHeight(indicator.Pixmap(), 0), 15);
    }

    void unknownChannelsAreIgnored()
    {
        BusActivityIndicator indicator;
        // One below and one above the valid channels 0 to 2.
        indicator.RecordTelegram(-1, 10);
        indicator.RecordTelegram(3, 10);
        indicator.Update(20);
        for (int channel = 0; channel < 3; ++channel)
            QCOMPARE(indicator.Rate(channel), 0.0f);
    }

    void liveLogIndicatorFollowsItsFlag()
    {
        QWidget parent;
        LiveLogIndicator indicator(&parent);
        // isVisible() needs a shown parent as well as the indicator's own flag, so without this
        // the check after SetHidden(false) would fail.
        parent.show();
        QVERIFY(indicator.IsHidden());
        QVERIFY(!indicator.isVisible());
        QCOMPARE(indicator.toolTip(), QStringLiteral("Live log enabled"));
        QVERIFY(!indicator.pixmap(Qt::ReturnByValue).isNull());
        indicator.SetHidden(false);
        QVERIFY(indicator.isVisible());
        indicator.SetHidden(true);
        QVERIFY(!indicator.isVisible());
    }
};

QTEST_MAIN(TestIndicators)
#include "tst_indicators.moc"
