// The SCI+ extension data on entries: the "Extended" column's text for single frames and query sequences,
// the level bar (percent, width, colour, drawing, one cache) and the HTML export cell.

#include "bus/PlcExtendedData.h"
#include "bus/ProviderSpecificEntries.h"

#include <QImage>
#include <QtTest>

namespace {

using PlcEntry = ProviderSpecificDaliCommandEntry<PlcExtendedData>;

// Each level is cut to eight bits, so values from 0 to 255 pass unchanged and 256 would become 0.
PlcExtendedData Levels(int eca, int signal, int noise)
{
    PlcExtendedData data;
    data.eca = quint8(eca);
    data.signalLevel = quint8(signal);
    data.noiseLevel = quint8(noise);
    return data;
}

// The extension data is set after construction, so an entry can be made with a default
// PlcExtendedData to stand for a frame that has none.
std::unique_ptr<PlcEntry> Entry(quint32 value, int type, const PlcExtendedData& data)
{
    auto entry = std::make_unique<PlcEntry>(value, type, QDateTime::currentDateTime());
    entry->data = data;
    return entry;
}

} // namespace

// Builds its entries directly, so neither a provider nor a connection takes part.
class TestPlcExtendedData : public QObject
{
    Q_OBJECT

private slots:
    void ExtendedColumnOfAFrame();
    void ExtendedColumnOfAQuerySequence();
    void LevelBar_data();
    void LevelBar();
    void LevelBarPixmap();
    void ExportCell();
};

void TestPlcExtendedData::ExtendedColumnOfAFrame()
{
    const auto entry = Entry(0xFF90, DaliForward, Levels(7, 30, 10));
    // The two spaces at the end belong to the text; the export cell below contains them too.
    QCOMPARE(entry->ColumnText(DaliEntryColumn::Extended), QStringLiteral("S=30 N=10 ECA=7  "));
    QVERIFY(!entry->ColumnPixmap(DaliEntryColumn::Extended).isNull());
    // Other columns are the command entry's own.
    const DaliCommandEntry plain(0xFF90, DaliForward, entry->timestamp);
    // The extension data answers for the Extended column and leaves the others to the command
    // entry, so both texts have to agree.
    QCOMPARE(entry->ColumnText(DaliEntryColumn::Entry), plain.ColumnText(DaliEntryColumn::Entry));
    QVERIFY(entry->data.Pixmap(entry.get(), DaliEntryColumn::Entry).isNull());

    // Without extension data the column is the command entry's, and no bar.
    const auto without = Entry(0xFF90, DaliForward, PlcExtendedData());
    // A default PlcExtendedData counts as no data, which is different from levels that happen to
    // give an empty bar.
    QCOMPARE(without->ColumnText(DaliEntryColumn::Extended), plain.ColumnText(DaliEntryColumn::Extended));
    QVERIFY(without->data.Pixmap(without.get(), DaliEntryColumn::Extended).isNull());
}

void TestPlcExtendedData::ExtendedColumnOfAQuerySequence()
{
    const auto query = Entry(0x0190, DaliForward, Levels(3, 25, 5));
    auto answer = Entry(0x42, BackwardFrame, Levels(9, 28, 4));
    // The answer is only lent here. It is released into the children one step later, and from then
    // on the sequence's list holds it.
    const std::unique_ptr<DaliQuerySequenceEntry> sequence = query->CreateQuerySequence(answer.get());
    sequence->children.append(answer.release());
    // The two frames contribute different parts: ECA=3 is from the query, S=28 and N=4 are from
    // the answer. The query's 25 and 5 and the answer's 9 do not appear.
    QCOMPARE(sequence->ColumnText(DaliEntryColumn::Extended), QStringLiteral("ECA=3; BWF S=28;N=4"));

    // An answer without extension data gives the sequence none.
    const auto quiet = Entry(0x0190, DaliForward, Levels(3, 25, 5));
    auto plainAnswer = Entry(0x42, BackwardFrame, PlcExtendedData());
    const std::unique_ptr<DaliQuerySequenceEntry> other = quiet->CreateQuerySequence(plainAnswer.get());
    other->children.append(plainAnswer.release());
    // The sequence still has provider data, but its text is empty, so the query's levels are not
    // shown on their own.
    QVERIFY(other->ProviderData());
    QCOMPARE(other->ProviderData()->Text(other.get(), DaliEntryColumn::Extended), QString());
    // The answers were released from their unique_ptr, so they have to be deleted through the
    // sequences.
    sequence->DeleteChildren();
    other->DeleteChildren();
}

void TestPlcExtendedData::LevelBar_data()
{
    // The expected percentages fit signal minus noise on a scale of 30, rounded down: 30 - 10 = 20
    // gives 2000 / 30 = 66. The width is that share of 32 pixels: 66 * 32 / 100 = 21.
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("noise");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("width");
    QTest::addColumn<QColor>("color");
    // t = max(p * 80 / 100 - 20, 0); each channel (green * t + red * (100 - t)) / 100
    QTest::newRow("S 30 N 10") << 30 << 10 << 66 << 21 << QColor(230 * 68 / 100, 210 * 32 / 100, 0);
    // A negative difference is held at 0 and does not wrap, although the levels are unsigned.
    QTest::newRow("noise above signal") << 5 << 20 << 0 << 0 << QColor(230, 0, 0);
    // 200 is far beyond the scale, so the bar stops at 32 pixels. Here t is 100 * 80 / 100 - 20 =
    // 60, so even a full bar keeps a red part.
    QTest::newRow("held at 100") << 200 << 0 << 100 << 32 << QColor(230 * 40 / 100, 210 * 60 / 100, 0);
    // 7 * 100 / 30 gives 23, and 23 * 80 / 100 - 20 would be -2, so t is held at 0 and the colour
    // is pure red.
    QTest::newRow("low level still red") << 7 << 0 << 23 << 7 << QColor(230, 0, 0);
}

void TestPlcExtendedData::LevelBar()
{
    QFETCH(int, signal);
    QFETCH(int, noise);
    QFETCH(int, percent);
    QFETCH(int, width);
    QFETCH(QColor, color);
    const PlcExtendedData data = Levels(1, signal, noise);
    QCOMPARE(data.LevelPercent(), percent);
    QCOMPARE(data.LevelBarWidth(), width);
    QCOMPARE(data.LevelColor(), color);
}

void TestPlcExtendedData::LevelBarPixmap()
{
    const auto entry = Entry(0xFF90, DaliForward, Levels(7, 30, 10));
    // Kept as a reference because its address is compared further down.
    const QPixmap& bar = entry->ColumnPixmap(DaliEntryColumn::Extended);
    // The pixmap has the full size whatever the level; the bar fills the left part of it.
    QCOMPARE(bar.size(), QSize(32, 12));
    const QImage image = bar.toImage();
    const QColor color = entry->data.LevelColor();
    QCOMPARE(image.pixelColor(0, 0).rgba(), color.rgba()); // the outline
    QCOMPARE(image.pixelColor(5, 5).rgba(), color.lighter(150).rgba()); // the fill
    // The bar is 21 pixels wide and covers columns 0 to 20, so this is the lower right corner of
    // the outline and column 21 is the first one outside.
    QCOMPARE(image.pixelColor(20, 11).rgba(), color.rgba());
    QCOMPARE(image.pixelColor(21, 5).alpha(), 0);        // transparent beyond the bar
    // Bars of one width are drawn once and shared.
    const auto other = Entry(0x42, BackwardFrame, Levels(1, 30, 10));
    // Comparing addresses shows that it is the same pixmap and not an equal copy, even though ECA
    // and the frame type differ.
    QCOMPARE(&other->ColumnPixmap(DaliEntryColumn::Extended), &bar);

    // An empty bar for a noise level above the signal level.
    const auto empty = Entry(0x42, BackwardFrame, Levels(1, 0, 20));
    // A width of 0 draws no outline either, so even the first pixel is transparent.
    const QImage nothing = empty->ColumnPixmap(DaliEntryColumn::Extended).toImage();
    QCOMPARE(nothing.size(), QSize(32, 12));
    QCOMPARE(nothing.pixelColor(0, 0).alpha(), 0);
}

void TestPlcExtendedData::ExportCell()
{
    QList<Definitions::DaliCommand*> definitions;
    QStringList icons;
    const auto entry = Entry(0xFF90, DaliForward, Levels(7, 30, 10));
    // The cell replaces %1, while %2 has to survive for whoever fills in the next column.
    QString html = QStringLiteral("<tr>%1</tr>%2");
    QVERIFY(entry->data.ExtendedHtml(html, entry.get(), 0, definitions, icons));
    // The coloured cell and the empty one beside it add up to the bar's full width: 21 + 11 = 32.
    const QString expected = QStringLiteral("<tr><table><tr><td width=\"21\" style=\"background-color:%1\"></td>"
                                            "<td width=\"11\"></td><td>S=30 N=10 ECA=7  </td></tr></table></tr>%2")
                                 .arg(entry->data.LevelColor().name());
    QCOMPARE(html, expected);
    QVERIFY(entry->data.LevelColor().name().startsWith(QLatin1Char('#')));

    // Without a placeholder the text stays; without extension data the cell still comes, with an empty bar.
    QString closed = QStringLiteral("<tr></tr>");
    QVERIFY(entry->data.ExtendedHtml(closed, entry.get(), 0, definitions, icons));
    QCOMPARE(closed, QStringLiteral("<tr></tr>"));
    const auto without = Entry(0xFF90, DaliForward, PlcExtendedData());
    // The level is 0 without data, so the coloured cell gets width 0 but the table is still
    // written.
    QString cell = QStringLiteral("%1");
    QVERIFY(without->data.ExtendedHtml(cell, without.get(), 0, definitions, icons));
    QVERIFY(cell.startsWith(QStringLiteral("<table><tr><td width=\"0\"")));
}

// Pixmaps need a GUI application object, which this macro creates before the tests run.
QTEST_MAIN(TestPlcExtendedData)
#include "tst_plcextendeddata.moc"
