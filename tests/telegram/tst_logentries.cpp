/*
 * Checks the entries of the log, from the plain base entry to status, text, error and pause
 * entries: their column texts, icons, line tags, copies and durations. Entries are built directly,
 * without a parser or a log model, and are asked by column number. Entries form a tree through raw
 * pointers in which a parent deletes its children, so the tests also pin down what a copy may take
 * over. Clones are handled through the base class to show that the derived content survives.
 */
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliErrorEntry.h"
#include "telegram/DaliLogEntry.h"
#include "telegram/DaliStatusEntry.h"
#include "telegram/DaliTextEntry.h"
#include "telegram/IEntryNavigator.h"
#include "telegram/PauseEntry.h"

#include <QModelIndex>
#include <QStandardItemModel>
#include <QtTest>

namespace {

// The milliseconds are not zero, so a timestamp text that dropped them would fail.
const QDateTime someTime(QDate(2026, 3, 4), QTime(12, 34, 56, 789));

// Counts how many entries of the family are alive, to see that subtrees go with their parent.
int liveEntries = 0;
// The entries are deleted through DaliLogEntry pointers in the children lists, so the count falls
// only because the base destructor is virtual.
class CountedEntry : public DaliLogEntry
{
public:
    CountedEntry() : DaliLogEntry(someTime) { ++liveEntries; }
    ~CountedEntry() override { --liveEntries; }
};

// Overrides nothing, so calls through it show the default behaviour of the interface: no next and
// no previous entry.
class Navigator : public IEntryNavigator
{
};

} // namespace

class TestLogEntries : public QObject
{
    Q_OBJECT

private slots:
    void lineTags_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasLine");
        QTest::addColumn<int>("line");
        QTest::newRow("none") << 0 << "-" << false << 0;
        QTest::newRow("dashes") << 0x4000 << "---" << true << 0;
        QTest::newRow("C") << 0x8000 << "C" << true << 0;
        QTest::newRow("line 5") << 0xC005 << "5" << true << 5;
        QTest::newRow("line 0") << 0xC000 << "0" << true << 0;
        QTest::newRow("line 16383") << 0xFFFF << "16383" << true << 16383;
    }

    void lineTags()
    {
        QFETCH(int, tag);
        QFETCH(QString, text);
        QFETCH(bool, hasLine);
        QFETCH(int, line);
        DaliLogEntry entry(someTime);
        entry.lineTag = quint16(tag);
        QCOMPARE(entry.ColumnText(DaliEntryColumn::Line), text);
        QCOMPARE(entry.HasLine(), hasLine);
        QCOMPARE(DaliLineTag::LineNumber(quint16(tag)), line);
        QCOMPARE(DaliLineTag::ForLine(5), quint16(0xC005));
    }

    void plainEntry()
    {
        DaliLogEntry entry(someTime);
        QCOMPARE(entry.color.Get(), EntryColor(QColor(Qt::white)));
        QCOMPARE(entry.color.Get().preset, -1);
        QCOMPARE(entry.filterState, int(DaliFilterState::NotEvaluated));
        QVERIFY(!entry.parent && !entry.navigator && entry.children.isEmpty());
        QVERIFY(!entry.IsCommand());
        // Numbers outside the columns, such as -1 and 100, must give the placeholder too instead
        // of failing.
        for (int column : {0, 1, 2, 3, 4, 7, 8, -1, 100})
            QCOMPARE(entry.ColumnText(column), QString("---"));
        QCOMPARE(entry.ColumnText(DaliEntryColumn::Timestamp), QString("12:34:56.789"));
        QCOMPARE(entry.ColumnText(DaliEntryColumn::Line), QString("-"));
        QCOMPARE(entry.CompactColumnText(1, true), QString("---"));
        QVERIFY(entry.ColumnToolTip(0).isEmpty());
        QVERIFY(entry.ColumnPixmap(0).isNull());
        QVERIFY(entry.ColumnIconPath(3).isEmpty());
        QVERIFY(entry.IconPixmap(QModelIndex()).isNull());
        QCOMPARE(entry.Duration(), qint64(0));
        // The addresses can be compared because ColumnPixmap returns a reference. The object
        // behind it must therefore outlive the call.
        QCOMPARE(&entry.ColumnPixmap(9), &entry.ColumnPixmap(0)); // one shared null pixmap
        Navigator navigator;
        QVERIFY(!navigator.NextEntry(QModelIndex(), &entry));
        QVERIFY(!navigator.PreviousEntry(QModelIndex(), &entry));
    }

    void copyDropsTreeAndFilterState()
    {
        // Declared before the entries, so it outlives them while they point to it. The entry
        // refers to it without owning it, and copies share the same pointer.
        Navigator navigator;
        DaliLogEntry root(someTime);
        DaliLogEntry entry(someTime);
        entry.color = EntryColor(2);
        entry.lineTag = 0xC003;
        entry.filterState = DaliFilterState::Hidden;
        entry.navigator = &navigator;
        // Only the upward link is set. Adding this local entry to root.children would make root
        // delete an object on the stack.
        entry.parent = &root;
        // The entry owns this child and deletes it at the end of the test.
        entry.children.append(new DaliLogEntry(someTime));
        // The copy constructor and Clone are separate ways to copy, and both have to follow the
        // same rules.
        const std::unique_ptr<DaliLogEntry> copies[] = {std::make_unique<DaliLogEntry>(entry),
                                                        std::unique_ptr<DaliLogEntry>(entry.Clone())};
        for (const auto& copy : copies) {
            // If a copy took over the child pointers, the children would be deleted twice, once by
            // the entry and once by the copy.
            QVERIFY(copy->children.isEmpty());
            QVERIFY(!copy->parent);
            QCOMPARE(copy->filterState, int(DaliFilterState::NotEvaluated));
            QCOMPARE(copy->timestamp, someTime);
            QCOMPARE(copy->color.Get(), EntryColor(2));
            QCOMPARE(copy->lineTag, quint16(0xC003));
            QCOMPARE(copy->navigator, &navigator);
        }
    }

    void deletingDeletesSubtree()
    {
        // The counter is global, so it starts from zero here.
        liveEntries = 0;
        auto* top = new CountedEntry;
        auto* child = new CountedEntry;
        child->children.append(new CountedEntry);
        top->children.append(child);
        top->children.append(new CountedEntry);
        QCOMPARE(liveEntries, 4);
        // Four entries on three levels exist: top, its two children and one grandchild. Deleting
        // top has to reach the grandchild through its child.
        delete top;
        QCOMPARE(liveEntries, 0);

        // The parent is on the stack and lives on after DeleteChildren, so its list must be
        // emptied as well, or its destructor would delete the same entries again.
        DaliLogEntry root(someTime);
        root.children.append(new CountedEntry);
        root.children.first()->children.append(new CountedEntry);
        root.DeleteChildren();
        QVERIFY(root.children.isEmpty());
        QCOMPARE(liveEntries, 0);
    }

    void statusEntries_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("hasLine");
        // Only the bus states belong to a line; the interface states do not. Code 99 stands for an
        // unknown code, which gives empty texts and no icon instead of an error.
        QTest::newRow("100") << 100 << "Bus down" << ":/Entries/DaliNo" << true;
        QTest::newRow("101") << 101 << "Bus idle" << ":/Entries/DaliYes" << true;
        QTest::newRow("102") << 102 << "Interface connected" << ":/Entries/Connection_OK" << false;
        QTest::newRow("103") << 103 << "Interface lost" << ":/Entries/Connection_Error" << false;
        QTest::newRow("104") << 104 << "Interface disconnected" << ":/Entries/Connection_None" << false;
        QTest::newRow("105") << 105 << "Bus down (system failure)" << ":/Entries/DaliNo" << true;
        QTest::newRow("99") << 99 << "" << "" << false;
    }

    void statusEntries()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QString, icon);
        QFETCH(bool, hasLine);
        DaliStatusEntry entry(someTime, code);
        // The tag is set for the interface states too. HasLine then follows the code, while the
        // line column still shows the tag's number 3.
        entry.lineTag = 0xC003;
        QCOMPARE(entry.HasLine(), hasLine);
        QCOMPARE(entry.ColumnText(DaliEntryColumn::Name), text);
        QCOMPARE(entry.ColumnText(DaliEntryColumn::Line), QString("3"));
        QCOMPARE(entry.ColumnText(DaliEntryColumn::Timestamp), QString("12:34:56.789"));
        for (int column : {0, 1, 2, 4, 7})
            QVERIFY(entry.ColumnText(column).isEmpty());
        QCOMPARE(entry.ColumnIconPath(DaliEntryColumn::Name), icon);
        QVERIFY(entry.ColumnIconPath(0).isEmpty());
        QCOMPARE(entry.ColumnPixmap(DaliEntryColumn::Name).isNull(), icon.isEmpty());
        QVERIFY(entry.ColumnPixmap(0).isNull());
        // The model only supplies a valid index that carries the column, because IconPixmap and
        // Text take an index where the other calls take a column number. It needs no items for
        // that.
        QStandardItemModel model(1, 8);
        QCOMPARE(entry.IconPixmap(model.index(0, DaliEntryColumn::Name)).isNull(), icon.isEmpty());
        QCOMPARE(entry.Text(model.index(0, DaliEntryColumn::Name)), text);
        const std::unique_ptr<DaliLogEntry> clone(entry.Clone());
        // The code is a field of the derived class, so this shows that Clone kept it and did not
        // cut the entry down to its base part.
        QCOMPARE(static_cast<DaliStatusEntry*>(clone.get())->code, code);
        QCOMPARE(clone->ColumnText(DaliEntryColumn::Name), text);
    }

    void textEntries()
    {
        // The severity selects the icon, and the unlisted value 7 falls back to the information
        // icon.
        const struct {
            int severity;
            const char* icon;
        } rows[] = {{120, ":/Entries/Information"}, {121, ":/Entries/Warning"}, {122, ":/Entries/Error"},
                    {7, ":/Entries/Information"}};
        for (const auto& r : rows) {
            DaliTextEntry entry(someTime, r.severity, "Address 5 assigned");
            // A tag is set on purpose: text entries report no line and leave the line column empty
            // even so, unlike status entries.
            entry.lineTag = 0xC002;
            QVERIFY(!entry.HasLine());
            QCOMPARE(entry.ColumnText(DaliEntryColumn::Name), QString("Address 5 assigned"));
            QCOMPARE(entry.ColumnText(DaliEntryColumn::Timestamp), QString("12:34:56.789"));
            QVERIFY(entry.ColumnText(DaliEntryColumn::Line).isEmpty());
            QVERIFY(entry.ColumnText(0).isEmpty());
            QCOMPARE(entry.ColumnIconPath(DaliEntryColumn::Name), QString(r.icon));
            QCOMPARE(entry.ColumnPixmap(DaliEntryColumn::Name).size(), QSize(16, 16));
            const std::unique_ptr<DaliLogEntry> clone(entry.Clone());
            // The dynamic_cast gives null if Clone returned a mere base entry, and the check below
            // stops before the pointer is used.
            const auto* copy = dynamic_cast<DaliTextEntry*>(clone.get());
            QVERIFY(copy);
            QCOMPARE(copy->text, entry.text);
            QCOMPARE(copy->code, r.severity);
        }
    }

    void errorEntries()
    {
        // Codes 20 and 27 enclose the ones with a text of their own, and both show the plain
        // "Error".
        const struct {
            int code;
            const char* text;
        } rows[] = {{20, "Error"},
                    {21, "Trash"},
                    {22, "OK (unsupported)"},
                    {23, "DALI-No (unsupported)"},
                    {24, "DALI 17-bit frame (unsupported)"},
                    {25, "Checksum error in communication with interface"},
                    {26, "Unknown frame type"},
                    {27, "Error"}};
        for (const auto& r : rows) {
            DaliErrorEntry entry(someTime, r.code);
            entry.lineTag = 0xC001;
            QVERIFY(entry.HasLine());
            QCOMPARE(entry.ColumnText(DaliEntryColumn::Entry), QString(r.text));
            // The other columns keep the placeholder of the base entry, whereas status and text
            // entries leave theirs empty.
            for (int column : {1, 2, 3, 4, 7})
                QCOMPARE(entry.ColumnText(column), QString("---"));
            QCOMPARE(entry.ColumnText(DaliEntryColumn::Line), QString("1"));
            QCOMPARE(entry.ColumnIconPath(0), QString(":/Entries/DaliError"));
            QVERIFY(!entry.ColumnPixmap(0).isNull());
            QVERIFY(entry.ColumnPixmap(1).isNull());
            QVERIFY(entry.ColumnIconPath(1).isEmpty());
            const std::unique_ptr<DaliLogEntry> clone(entry.Clone());
            QCOMPARE(static_cast<DaliErrorEntry*>(clone.get())->code, r.code);
        }
    }

    void pauseMarkers()
    {
        // Start and end are five minutes apart, so the duration is 5 * 60 * 1000 = 300000 ms.
        const QDateTime ten(QDate(2026, 3, 4), QTime(10, 0));
        const QDateTime fivePast(QDate(2026, 3, 4), QTime(10, 5));
        PauseEntry closed(true, true, ten, fivePast, 0, ten);
        QCOMPARE(closed.ColumnText(DaliEntryColumn::Name), QString("Paused from 10:00:00.000 to 10:05:00.000"));
        QCOMPARE(closed.Duration(), qint64(300000));
        // The marker has a pixmap but no icon path, so code that needs the picture has to ask for
        // the pixmap.
        QVERIFY(closed.ColumnIconPath(DaliEntryColumn::Name).isEmpty());
        QVERIFY(!closed.ColumnPixmap(DaliEntryColumn::Name).isNull());
        for (int column : {0, 1, 2, 4, 5, 6, 7})
            QVERIFY(closed.ColumnText(column).isEmpty());
        QVERIFY(!closed.HasLine());

        // Without an end time the duration is 0; it does not run on with the clock.
        PauseEntry open(true, false, ten, QDateTime(), 1, ten);
        QCOMPARE(open.ColumnText(DaliEntryColumn::Name), QString("Paused since 10:00:00.000"));
        QCOMPARE(open.Duration(), qint64(0));

        // The mirror case: the end is known but not the start, so again there is no distance to
        // measure.
        PauseEntry resumeOnly(false, true, QDateTime(), fivePast, 0, fivePast);
        QCOMPARE(resumeOnly.ColumnText(DaliEntryColumn::Name), QString("Resumed at 10:05:00.000"));
        QCOMPARE(resumeOnly.Duration(), qint64(0));
        // Resume on an entry that is not paused must leave its end time alone, or the recorded
        // 10:05 would be replaced by the current time.
        resumeOnly.Resume(); // nothing to close
        QVERIFY(!resumeOnly.paused);
        QCOMPARE(resumeOnly.EndTime(), fivePast);
        QVERIFY(resumeOnly.StartTime().isNull());

        // With neither flag set there is nothing to tell, so text and pixmap are both empty.
        QVERIFY(PauseEntry(false, false, QDateTime(), QDateTime(), 0, ten).ColumnText(3).isEmpty());
        QVERIFY(PauseEntry(false, false, QDateTime(), QDateTime(), 0, ten).ColumnPixmap(3).isNull());
        // Different cache keys mean that the two pixmaps do not share the same content.
        QVERIFY(closed.ColumnPixmap(3).cacheKey() != open.ColumnPixmap(3).cacheKey()); // resume icon

        const std::unique_ptr<DaliLogEntry> clone(closed.Clone());
        QCOMPARE(clone->Duration(), qint64(300000));
        QCOMPARE(clone->ColumnText(3), closed.ColumnText(3));
    }

    void pauseAcrossMidnightAndDays()
    {
        const QDateTime lateEvening(QDate(2026, 3, 4), QTime(23, 59, 0));
        const QDateTime afterMidnight(QDate(2026, 3, 5), QTime(0, 1, 0));
        // From 23:59 to 00:01 is two minutes, 120000 ms. Using the times of day without the dates
        // would give almost a whole day.
        QCOMPARE(PauseEntry(true, true, lateEvening, afterMidnight, 0, lateEvening).Duration(), qint64(120000));
        // a pause longer than a day is not folded into one day
        const QDateTime nextDay = lateEvening.addDays(1).addSecs(60);
        // One day and 60 seconds are 86400 + 60 = 86460 seconds, so the result is 86460000 ms.
        QCOMPARE(PauseEntry(true, true, lateEvening, nextDay, 0, lateEvening).Duration(), qint64(86460000));
        // end before start still gives the distance
        QCOMPARE(PauseEntry(true, true, afterMidnight, lateEvening, 0, lateEvening).Duration(), qint64(120000));
    }

    void liveMarkers()
    {
        // Taken before the entries are made, as a lower bound for the times that they read from
        // the clock themselves.
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime start(QDate(2026, 3, 4), QTime(10, 0));
        // This constructor stamps the entry with the current time and keeps the given start apart
        // from it, so timestamp and StartTime differ.
        PauseEntry pause(true, 1, start);
        QVERIFY(pause.paused && !pause.resumed);
        QCOMPARE(pause.StartTime(), start);
        QVERIFY(pause.EndTime().isNull());
        QVERIFY(pause.timestamp >= before);
        QCOMPARE(pause.automatic, quint8(1));
        // Resume closes the open pause: it sets the flag and takes the current time as the end.
        pause.Resume();
        QVERIFY(pause.resumed);
        QVERIFY(pause.EndTime() >= before);
        // The start is a fixed date that may lie before or after the current time, so the expected
        // distance is made positive, as Duration does.
        QCOMPARE(pause.Duration(), qAbs(start.msecsTo(pause.EndTime())));

        // A resume marker does not keep the given start, which is why its duration is 0.
        PauseEntry resume(false, 0, start);
        QVERIFY(!resume.paused && resume.resumed);
        QVERIFY(resume.StartTime().isNull());
        QVERIFY(resume.EndTime() >= before);
        QCOMPARE(resume.Duration(), qint64(0));
    }
};

// Pixmaps need a GUI application object, which the guiless variant would not create.
QTEST_MAIN(TestLogEntries)
#include "tst_logentries.moc"
