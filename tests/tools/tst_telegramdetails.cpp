/*
 * Feeds hand-built telegram entries to a details dock and checks what its diagram, text label and
 * left and right buttons then show. Some tests pass an entry straight in, others select a row of a
 * log model and change the model afterwards, so that the dock has to follow by itself. One dock
 * serves all the tests, and state therefore carries over from one to the next. Tests that pass in
 * local entries or attach a model reset or detach the dock before those objects go out of scope,
 * except where their destruction is itself under test.
 */
#include "ViewTestSupport.h"

#include "telegram/DaliTextEntry.h"
#include "tools/DaliManchesterAnalyseWidget.h"
#include "tools/DaliTelegramDetailsDockWidget.h"

#include <QLabel>
#include <QToolButton>
#include <QtTest>

namespace {

// The three lists differ in length and values, so comparing the diagram's durations shows which
// telegram is drawn.
const std::vector<quint16> ForwardLevels{417, 417, 417, 834, 417};
const std::vector<quint16> FirstChildLevels{420, 410};
const std::vector<quint16> SecondChildLevels{430, 840, 415};

// The entries are built from 16-bit values but the diagram returns 32-bit ones, and vectors of
// different element types do not compare.
std::vector<quint32> Wide(const std::vector<quint16>& levels)
{
    return std::vector<quint32>(levels.cbegin(), levels.cend());
}

// An entry with fixed texts, to see what the description makes of them.
class NamedEntry : public DaliLogEntry
{
public:
    NamedEntry() : DaliLogEntry(At(12, 0, 0)) {}
    QString ColumnText(int column) const override
    {
        // The name contains all three of <, > and &, so a missed escape shows up in the expected
        // HTML.
        return column == DaliEntryColumn::Name ? QStringLiteral("Level <max> & more") : QStringLiteral("FF 05");
    }
    QString ColumnIconPath(int column) const override
    {
        return column == DaliEntryColumn::Name ? QStringLiteral(":/Entries/CmdOn") : QStringLiteral(":/Entries/Forward");
    }
};

// Links both directions. Callers release the child from its smart pointer first, so the test no
// longer owns it afterwards.
void AdoptChild(DaliLogEntry* parent, DaliLogEntry* child)
{
    child->parent = parent;
    parent->children.append(child);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. The first one checks the dock
// before it has had an entry, so it has to stay first.
class TestTelegramDetails : public QObject
{
    Q_OBJECT

private slots:
    void showsAnEntryWithoutChildren();
    void stepsThroughTheChildren();
    void showsNothingWithoutBitTimings();
    void describesEntriesAsEscapedHtml();
    void followsItsRowAsAnswersJoin();
    void letsGoWhenTheLogIsReplaced();

private:
    DaliTelegramDetailsDockWidget dock;
};

void TestTelegramDetails::showsAnEntryWithoutChildren()
{
    QCOMPARE(dock.TelegramLabel()->text(), DaliTelegramDetailsDockWidget::NoTimingText());
    QVERIFY(!dock.LeftButton()->isEnabled());
    QVERIFY(!dock.RightButton()->isEnabled());
    QCOMPARE(dock.windowTitle(), QStringLiteral("Telegram details"));

    auto entry = TimedFrame(0xFF, 0x05, ForwardLevels, 15000);
    dock.SetEntry(entry.get());
    QCOMPARE(dock.ShownEntry(), entry.get());
    QVERIFY(!dock.LeftButton()->isEnabled());
    QVERIFY(!dock.RightButton()->isEnabled());
    QCOMPARE(dock.Diagram()->Durations(), Wide(ForwardLevels));
    QCOMPARE(dock.Diagram()->SettlingTime(), 15000);
    QCOMPARE(dock.TelegramLabel()->text(), DaliTelegramDetailsDockWidget::DescriptionHtml(*entry));
    QVERIFY(dock.TelegramLabel()->text().contains(entry->ColumnText(DaliEntryColumn::Entry)));

    dock.SetEntry(nullptr);
    QCOMPARE(dock.TelegramLabel()->text(), DaliTelegramDetailsDockWidget::NoTimingText());
    QVERIFY(dock.Diagram()->Durations().empty());
}

void TestTelegramDetails::stepsThroughTheChildren()
{
    // Position 0 is the entry itself and 1 to 3 are its children, so only the right button can
    // work at the start.
    auto entry = TimedFrame(0xFF, 0x90, ForwardLevels);
    AdoptChild(entry.get(), TimedAnswer(0x12, FirstChildLevels).release());
    AdoptChild(entry.get(), TimedAnswer(0x34, SecondChildLevels).release());
    AdoptChild(entry.get(), new DaliTextEntry(At(12, 0, 1), DaliTextSeverity::Information, QStringLiteral("x")));
    dock.SetEntry(entry.get());
    QVERIFY(!dock.LeftButton()->isEnabled());
    QVERIFY(dock.RightButton()->isEnabled());

    const struct {
        QToolButton* button;
        int position;
        std::vector<quint32> shown; // empty: the message
        bool left;
        bool right;
    } steps[] = {
        {dock.RightButton(), 1, Wide(FirstChildLevels), true, true},
        {dock.RightButton(), 2, Wide(SecondChildLevels), true, true},
        {dock.RightButton(), 3, {}, true, false}, // a text entry: nothing to draw
        {dock.LeftButton(), 2, Wide(SecondChildLevels), true, true},
        {dock.LeftButton(), 1, Wide(FirstChildLevels), true, true},
        {dock.LeftButton(), 0, Wide(ForwardLevels), false, true},
    };
    // A click on a disabled button does nothing, so the position check also proves that the button
    // was enabled after the previous step.
    for (const auto& step : steps) {
        QTest::mouseClick(step.button, Qt::LeftButton);
        QCOMPARE(dock.Position(), step.position);
        QCOMPARE(dock.Diagram()->Durations(), step.shown);
        QCOMPARE(dock.LeftButton()->isEnabled(), step.left);
        QCOMPARE(dock.RightButton()->isEnabled(), step.right);
    }
    // Stepping moves only the position; the shown entry is still the parent.
    QCOMPARE(dock.ShownEntry(), entry.get());

    // The same entry again keeps the place; another one starts at the entry itself.
    dock.OnRightButtonClicked();
    // The loop ended at position 0 and one step right led to 1, which must survive this call.
    dock.SetEntry(entry.get());
    QCOMPARE(dock.Position(), 1);
    auto other = TimedFrame(0x01, 0x05, ForwardLevels);
    dock.SetEntry(other.get());
    QCOMPARE(dock.Position(), 0);
    dock.SetEntry(nullptr);
}

void TestTelegramDetails::showsNothingWithoutBitTimings()
{
    DaliCommandEntry plain(0xFF05, DaliForward, At(12, 0, 0));
    ProviderSpecificDaliCommandEntry<ProviderSpecificData> untimed(0xFF, 0x05, At(12, 0, 0));
    // The casts give both pointers one type, without which the braced list has no type to deduce.
    for (DaliCommandEntry* entry : {static_cast<DaliCommandEntry*>(&plain), static_cast<DaliCommandEntry*>(&untimed)}) {
        // A timed entry goes in first, so there is a drawing that the untimed one has to clear.
        auto timed = TimedFrame(0xFF, 0x05, ForwardLevels);
        dock.SetEntry(timed.get());
        QVERIFY(!dock.Diagram()->Durations().empty());
        dock.SetEntry(entry);
        QCOMPARE(dock.TelegramLabel()->text(), DaliTelegramDetailsDockWidget::NoTimingText());
        QVERIFY(dock.Diagram()->Durations().empty());
    }
    dock.SetEntry(nullptr);
}

void TestTelegramDetails::describesEntriesAsEscapedHtml()
{
    // Icon and text of the entry column come before those of the name column. In the name, "<max>
    // &" becomes "&lt;max&gt; &amp;".
    QCOMPARE(DaliTelegramDetailsDockWidget::DescriptionHtml(NamedEntry()),
             QStringLiteral("<table><tr><td valign=\"middle\"><img src=\":/Entries/Forward\"></td>"
                            "<td valign=\"middle\">FF 05</td><td valign=\"middle\"><img src=\":/Entries/CmdOn\"></td>"
                            "<td valign=\"middle\">Level &lt;max&gt; &amp; more</td></tr></table>"));
}

void TestTelegramDetails::followsItsRowAsAnswersJoin()
{
    auto model = GroupingLog();
    dock.SetModel(model.get());
    model->AddEntry(TimedFrame(0x03, 0x90, ForwardLevels).release());
    // Column 3 is passed here and column 0 is compared below: the row decides the entry, not the
    // cell.
    dock.SetEntry(model->index(0, 3));
    QCOMPARE(dock.SelectedEntry(), DaliItemModel::EntryFromIndex(model->index(0, 0)));
    QVERIFY(!dock.RightButton()->isEnabled());

    // The answer turns the row into a query sequence; the entry stays the same object.
    DaliCommandEntry* query = dock.SelectedEntry();
    model->AddEntry(TimedAnswer(0xFF, FirstChildLevels).release());
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(DaliItemModel::EntryFromIndex(model->index(0, 0)), query);
    // SetEntry was not called again, so the label and the button state below must have followed
    // the model's change.
    QCOMPARE(dock.TelegramLabel()->text(), DaliTelegramDetailsDockWidget::DescriptionHtml(*query));
    QCOMPARE(dock.ShownEntry(), dock.SelectedEntry());
    QVERIFY(dock.RightButton()->isEnabled());
    dock.OnRightButtonClicked();
    QCOMPARE(dock.Diagram()->Durations(), Wide(FirstChildLevels));

    // A further answer joins the same sequence; the dock stays on the child it shows.
    model->AddEntry(TimedAnswer(0xFE, SecondChildLevels, At(12, 0, 0, 40)).release());
    // There are two children now. Position 1 still shows the first, and the right button leads to
    // the second.
    QCOMPARE(dock.Position(), 1);
    QVERIFY(dock.RightButton()->isEnabled());
    // The model is local and holds the entries, so the dock is detached before it is destroyed.
    dock.SetModel(nullptr);
    dock.SetEntry(nullptr);
}

void TestTelegramDetails::letsGoWhenTheLogIsReplaced()
{
    auto model = GroupingLog();
    model->AddEntry(TimedFrame(0x03, 0x05, ForwardLevels).release());
    dock.SetModel(model.get());
    // This uses the overload taking a pointer instead of an index. The cast is unchecked and
    // relies on row 0 being the frame added above.
    dock.SetEntry(static_cast<DaliCommandEntry*>(DaliItemModel::EntryFromIndex(model->index(0, 0))));
    QVERIFY(dock.SelectedEntry());

    model->BeginLoad();
    // Checked before EndLoad, because the dock must drop its pointers as soon as loading begins.
    QVERIFY(!dock.SelectedEntry());
    QVERIFY(!dock.ShownEntry());
    model->EndLoad();
    QCOMPARE(dock.TelegramLabel()->text(), DaliTelegramDetailsDockWidget::NoTimingText());
    QVERIFY(!dock.RightButton()->isEnabled());

    // A text row hands in no entry.
    model->AddEntry(new DaliTextEntry(At(12, 0, 2), DaliTextSeverity::Warning, QStringLiteral("note")));
    dock.SetEntry(model->index(model->rowCount() - 1, 0));
    QVERIFY(!dock.SelectedEntry());

    // A log that goes takes the entries along.
    dock.SetEntry(static_cast<DaliCommandEntry*>(DaliItemModel::EntryFromIndex(model->index(0, 0))));
    QVERIFY(dock.SelectedEntry());
    // The dock is deliberately not reset first: destroying the model must clear the selection on
    // its own.
    model.reset();
    QVERIFY(!dock.SelectedEntry());
}

// The macro creates the application object before the test object, which the dock member needs
// because it is a widget.
QTEST_MAIN(TestTelegramDetails)
#include "tst_telegramdetails.moc"
