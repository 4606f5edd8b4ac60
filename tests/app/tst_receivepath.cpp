/*
 * Checks how the receive path carries entries, handed to Receive or pushed into a queue by another
 * thread, into the log model and its filtered view. The tests drive the path and read back row
 * counts, model signals and pause entries. Two injected clocks are moved by hand, one for the
 * flush window and one for idle time, but the path's timers run in real time, so a test that waits
 * for them must spin the event loop. Entries arriving inside the window wait in the path until its
 * timer fires or Flush is called.
 */
#include "app/BusActivityIndicator.h"
#include "app/ReceivePath.h"
#include "bus/ReceivedEntryQueue.h"
#include "log/DaliItemModel.h"
#include "log/FilteredDaliItemModel.h"
#include "log/LogConfiguration.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliQuerySequenceEntry.h"
#include "telegram/DaliTextEntry.h"
#include "telegram/PauseEntry.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

// The address forms the high byte of the frame value and the opcode the low one, so the defaults
// give 0xFF05. Loops pass their counter as opcode and can find it again in the low byte.
std::unique_ptr<DaliLogEntry> Command(quint8 address = 0xFF, quint8 opcode = 0x05, int line = 1)
{
    auto entry = std::make_unique<DaliCommandEntry>(address, opcode, QDateTime::currentDateTime());
    entry->lineTag = DaliLineTag::ForLine(line);
    return entry;
}

// For tests in which the frame type matters; the line tag keeps its default.
std::unique_ptr<DaliLogEntry> Frame(quint32 value, int frameType)
{
    return std::make_unique<DaliCommandEntry>(value, frameType, QDateTime::currentDateTime());
}

// A log and its filtered view behind a receive path whose flush-window clock the test moves.
struct Fixture
{
    Fixture()
    {
        // Grouping lets a query and its answer become one sequence entry, which the batch test
        // relies on.
        log.SetGroupSequences(true);
        path.SetLog(&log);
        // The lambdas read the members through this at each call, so a test moves time by
        // assigning to now or wall.
        path.SetClocks([this] { return now; }, [this] { return wall; });
    }

    // Members are destroyed in reverse order, so the path goes before the log it points to, and
    // the filtered model before its source.
    DaliItemModel log{nullptr, nullptr, nullptr};
    FilteredDaliItemModel filtered{nullptr, &log};
    ReceivePath path;
    // In milliseconds. It stands still until a test adds to it, so entries received without a step
    // in between fall into the same flush window.
    qint64 now = 100000;
    QDateTime wall = QDateTime::currentDateTime();
};

// The explicit time matters to the idle tests, which compare it with the wall clock of the
// fixture.
std::unique_ptr<DaliLogEntry> CommandAt(const QDateTime& time, quint8 opcode = 0x05)
{
    auto entry = std::make_unique<DaliCommandEntry>(quint8(0xFF), opcode, time);
    entry->lineTag = DaliLineTag::ForLine(1);
    return entry;
}

// Looks at the last entry only and gives null when that is no pause or one already resumed. The
// entry still belongs to the log.
const PauseEntry* OpenPause(DaliItemModel& log)
{
    auto* pause = dynamic_cast<const PauseEntry*>(log.LastEntry());
    return pause && pause->paused && !pause->resumed ? pause : nullptr;
}

} // namespace

class TestReceivePath : public QObject
{
    Q_OBJECT

private slots:
    void telegramAfterQuietIsShownAtOnce()
    {
        Fixture f;
        f.path.Receive(Command());
        QCOMPARE(f.log.rowCount(), 1);
        QVERIFY(!f.path.IsFlushPending());
        // 500 ms after that flush the window has closed again.
        f.now += ReceivePath::FlushWindowMs;
        // The clock stands at 100500 after a flush at 100000, so a distance of exactly one window
        // already counts as quiet.
        f.path.Receive(Command());
        QCOMPARE(f.log.rowCount(), 2);
        QVERIFY(!f.path.IsFlushPending());
    }

    void steadyStreamWaitsForTheFlushTimer()
    {
        Fixture f;
        f.path.Receive(Command());
        f.now += 100;
        f.path.Receive(Command());
        QCOMPARE(f.log.rowCount(), 1);
        QCOMPARE(f.path.WaitingCount(), 1);
        QVERIFY(f.path.IsFlushPending());
        QSignalSpy inserted(&f.log, &QAbstractItemModel::rowsInserted);
        // The test clock stays at 100100, inside the window; the wait runs the event loop, in
        // which the real timer brings the second entry in.
        QVERIFY(inserted.wait(5000));
        QCOMPARE(f.log.rowCount(), 2);
        QCOMPARE(f.path.WaitingCount(), 0);
    }

    void burstIsFlushedAsOneInsertionAfterItsLastEntry()
    {
        Fixture f;
        QSignalSpy inserted(&f.log, &QAbstractItemModel::rowsInserted);
        QSignalSpy resets(&f.log, &QAbstractItemModel::modelReset);
        for (int k = 0; k < 1000; ++k) {
            f.path.Receive(Command(0x03, quint8(k)));
            // This adds up to 100 ms over the whole loop, short of the 500 ms window, so the first
            // entry is shown at once and the other 999 wait.
            if (k % 10 == 0)
                f.now += 1;
        }
        QCOMPARE(f.log.rowCount(), 1);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(f.path.WaitingCount(), 999);
        QTRY_COMPARE_WITH_TIMEOUT(f.log.rowCount(), 1000, 5000);
        QCOMPARE(inserted.count(), 2);
        // The signal's arguments are parent, first and last row, so one insertion covers rows 1 to
        // 999.
        QCOMPARE(inserted.at(1).at(1).toInt(), 1);
        QCOMPARE(inserted.at(1).at(2).toInt(), 999);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(f.filtered.rowCount(), 1000);
    }

    void fiftyOneByOneFiftyOneAsOneBatch_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("insertions");
        // Up to 50 waiting entries give one signal each; from 51 on a single signal covers them
        // all.
        QTest::newRow("50: one by one") << 50 << 50;
        QTest::newRow("51: one batch") << 51 << 1;
    }
    void fiftyOneByOneFiftyOneAsOneBatch()
    {
        QFETCH(int, count);
        QFETCH(int, insertions);
        Fixture f;
        // The testers check both models at every signal, so an inconsistent state during the
        // insertion fails the test even if the final counts are right.
        QAbstractItemModelTester logTester(&f.log, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester viewTester(&f.filtered, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Takes the immediate flush before the spies exist, so that the following entries all
        // wait. It is also the extra row in count + 1.
        f.path.Receive(Command());
        QSignalSpy inserted(&f.log, &QAbstractItemModel::rowsInserted);
        QSignalSpy resets(&f.log, &QAbstractItemModel::modelReset);
        for (int k = 0; k < count; ++k)
            f.path.Receive(Command(0x03, quint8(k)));
        QCOMPARE(f.path.WaitingCount(), count);
        f.path.Flush();
        QCOMPARE(inserted.count(), insertions);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(f.log.rowCount(), count + 1);
        QCOMPARE(f.filtered.rowCount(), count + 1);
    }

    void batchKeepsTheViewsSelectionAndPosition()
    {
        Fixture f;
        QAbstractItemModelTester logTester(&f.log, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester viewTester(&f.filtered, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTableView view;
        view.setModel(&f.filtered);
        view.resize(400, 300);
        view.show();
        for (int k = 0; k < 100; ++k) {
            // A full window between entries gets each one shown at once, filling rows 0 to 99.
            f.now += ReceivePath::FlushWindowMs;
            f.path.Receive(Command(0x03, quint8(k)));
        }
        // The last row shown is a forward frame that the batch's first entry answers.
        f.now += ReceivePath::FlushWindowMs;
        f.path.Receive(Frame(0x0390, DaliForward));
        view.selectRow(10);
        view.verticalScrollBar()->setValue(20);
        // Read back instead of assuming 20, because a scroll bar clamps its value to its range.
        const int position = view.verticalScrollBar()->value();
        const QModelIndex selected = view.currentIndex();

        QSignalSpy resets(&f.filtered, &QAbstractItemModel::modelReset);
        // Only 10 ms after the last flush, so the answer and the 60 commands wait together: 61
        // entries, enough for the batch path.
        f.now += 10;
        f.path.Receive(Frame(0x7F000000, BackwardFrame));
        for (int k = 0; k < 60; ++k)
            f.path.Receive(Command(0x05, quint8(k)));
        f.path.Flush();

        QCOMPARE(resets.count(), 0);
        // 101 rows were shown and 60 commands are added. The answer gets no row of its own: it
        // becomes the child of row 100, which turns into a sequence entry.
        QCOMPARE(f.log.rowCount(), 161);
        QVERIFY(dynamic_cast<DaliQuerySequenceEntry*>(DaliItemModel::EntryFromIndex(f.log.index(100, 0))));
        QCOMPARE(f.log.rowCount(f.log.index(100, 0)), 1);
        QCOMPARE(view.currentIndex(), selected);
        QVERIFY(view.selectionModel()->isRowSelected(10, QModelIndex()));
        QCOMPARE(view.verticalScrollBar()->value(), position);
    }

    void userPauseMarksTheLogAndDropsWhatArrives()
    {
        Fixture f;
        f.path.Receive(Command());
        QSignalSpy status(&f.path, &ReceivePath::statusTextChanged);
        f.now += 50;
        f.path.SetPaused(true);
        QVERIFY(!f.path.IsReceiving());
        // The pause entry appears at once, although only 50 ms of the window have passed.
        QCOMPARE(f.log.rowCount(), 2);
        auto* pause = dynamic_cast<PauseEntry*>(f.log.LastEntry());
        QVERIFY(pause && pause->paused && !pause->resumed);

        f.path.Receive(Command());
        f.path.Receive(std::make_unique<DaliTextEntry>(QDateTime::currentDateTime(),
                                                       DaliTextSeverity::Warning, QStringLiteral("script")));
        f.path.Flush();
        QCOMPARE(f.log.rowCount(), 2);
        QCOMPARE(f.path.WaitingCount(), 0);
        // The status text is set before the pause test.
        QCOMPARE(status.count(), 1);

        f.path.SetPaused(false);
        QVERIFY(f.path.IsReceiving());
        // Resuming closes the existing pause entry in place instead of adding a row, so the
        // pointer taken above still shows the change.
        QCOMPARE(f.log.rowCount(), 2);
        QVERIFY(pause->resumed);
        f.path.Receive(Command());
        f.path.Flush();
        QCOMPARE(f.log.rowCount(), 3);
    }

    void idleBusBecomesAnAutomaticPause()
    {
        Fixture f;
        const QDateTime sent = f.wall;
        f.path.Receive(CommandAt(sent));
        f.wall = sent.addMSecs(ReceivePath::IdleThresholdMs);
        f.path.CheckIdle();
        // Idle time equal to the threshold is not yet a pause; it has to be exceeded.
        QVERIFY(!f.log.IsPaused(ReceivePath::PauseLine));
        QCOMPARE(f.log.rowCount(), 1);

        f.wall = sent.addSecs(7);
        f.path.CheckIdle();
        QVERIFY(f.log.IsPaused(ReceivePath::PauseLine));
        QCOMPARE(f.log.rowCount(), 2);
        const PauseEntry* pause = OpenPause(f.log);
        QVERIFY(pause);
        // The pause is dated back to the last telegram, not to the moment the check noticed the
        // silence.
        QCOMPARE(pause->StartTime(), sent);
        // One pause per idle time.
        f.wall = sent.addSecs(20);
        f.path.CheckIdle();
        QCOMPARE(f.log.rowCount(), 2);

        // The next telegram ends it; then the telegram is logged.
        f.now += ReceivePath::FlushWindowMs;
        f.path.Receive(CommandAt(f.wall, 0x06));
        QVERIFY(!f.log.IsPaused(ReceivePath::PauseLine));
        QVERIFY(!OpenPause(f.log));
        QCOMPARE(dynamic_cast<DaliCommandEntry*>(f.log.LastEntry())->frameValue, quint32(0xFF06));
    }

    void idleTimeStartsAtTheEndOfAPauseEntry()
    {
        Fixture f;
        const QDateTime start = f.wall;
        // A closed pause of 3 s as the last entry, stamped at its start.
        f.path.Receive(std::make_unique<PauseEntry>(true, true, start, start.addSecs(3), quint8(0), start));
        // Counted from the end of the pause this is 6300 ms of silence, still below the threshold,
        // and 9500 gives 6500 ms, above it. Counting from the entry's own time stamp would open a
        // pause already here.
        f.wall = start.addMSecs(9300);
        f.path.CheckIdle();
        QVERIFY(!f.log.IsPaused(ReceivePath::PauseLine));
        f.wall = start.addMSecs(9500);
        f.path.CheckIdle();
        const PauseEntry* pause = OpenPause(f.log);
        QVERIFY(pause);
        QCOMPARE(pause->StartTime(), start.addSecs(3));
    }

    void noAutomaticPauseWhileTheUserPauses()
    {
        Fixture f;
        f.path.Receive(CommandAt(f.wall));
        f.path.SetPaused(true);
        f.wall = f.wall.addSecs(60);
        f.path.CheckIdle();
        // The user's pause is not recorded under PauseLine, so this stays false unless the idle
        // check opens a second pause.
        QVERIFY(!f.log.IsPaused(ReceivePath::PauseLine));
    }

    void autoPauseRunsOnItsTimerAndEndsWhenSwitchedOff()
    {
        Fixture f;
        f.path.SetAutoPause(true);
        QVERIFY(f.path.IsPauseTimerActive());
        f.path.Receive(CommandAt(f.wall));
        f.wall = f.wall.addSecs(10);
        // CheckIdle is not called here; the running timer has to notice the 10 s that the wall
        // clock jumped.
        QTRY_VERIFY_WITH_TIMEOUT(f.log.IsPaused(ReceivePath::PauseLine), 5000);
        f.path.SetAutoPause(false);
        QVERIFY(!f.path.IsPauseTimerActive());
        // Switching off also closes the pause that is still open, since no later check would look
        // after it.
        QVERIFY(!f.log.IsPaused(ReceivePath::PauseLine));
        QVERIFY(!OpenPause(f.log));
    }

    void flushWritesTheLiveLogAndAppliesTheLimits()
    {
        QTemporaryDir folder;
        // Handed to the path by address, so it is declared before the fixture and outlives it.
        LogConfiguration configuration;
        configuration.SetLogFileFolder(folder.path());
        configuration.SetLiveLoggingIsEnabled(true);
        configuration.SetKeepEntriesMode(LogConfiguration::KeepByCount);
        configuration.SetKeepLastEntries(100);
        Fixture f;
        f.path.SetLogConfiguration(&configuration);
        QAbstractItemModelTester viewTester(&f.filtered, QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (int k = 0; k < 300; ++k)
            f.path.Receive(Command(0x03, quint8(k)));
        f.path.Flush();
        QCOMPARE(f.log.rowCount(), 100);
        QCOMPARE(f.filtered.rowCount(), 100);
        auto* first = static_cast<DaliCommandEntry*>(DaliItemModel::EntryFromIndex(f.log.index(0, 0)));
        // Of the entries 0 to 299 the last 100 remain, so the oldest one left carries opcode 200.
        QCOMPARE(first->frameValue & 0xFF, quint32(200));

        // Every entry reached the live log, also those the limit took out of the view.
        QVERIFY(f.log.LiveLogFile());
        // Logging is ended first, so that the file is complete when it is read back.
        f.log.StopLiveLogging();
        const QStringList files = QDir(folder.path()).entryList({QStringLiteral("*.dali")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        DaliItemModel reread(nullptr, nullptr, nullptr);
        QVERIFY(reread.LoadLogFile(QDir(folder.path()).filePath(files.first()), {}));
        QCOMPARE(reread.rowCount(), 300);
    }

    void statusTextIsEscaped()
    {
        const DaliTextEntry entry(QDateTime::currentDateTime(), DaliTextSeverity::Error,
                                  QStringLiteral("<img src=\"x\"> & <b>bold</b>"));
        // Only the entry's text is escaped; the table and the severity icon are the path's own
        // markup and must stay intact.
        QCOMPARE(ReceivePath::StatusText(entry),
                 QStringLiteral("<table><tr><td><img src=\":/Entries/Error\"></td>"
                                "<td>&lt;img src=&quot;x&quot;&gt; &amp; &lt;b&gt;bold&lt;/b&gt;</td></tr></table>"));
    }

    void entriesBeforeTheLogExistsAreDiscarded()
    {
        ReceivePath path;
        QSignalSpy status(&path, &ReceivePath::statusTextChanged);
        // No log was set, so the entries are neither kept for later nor announced as status text.
        path.Receive(Command());
        path.Receive(std::make_unique<DaliTextEntry>(QDateTime::currentDateTime(), DaliTextSeverity::Information,
                                                     QStringLiteral("early")));
        QCOMPARE(path.WaitingCount(), 0);
        QCOMPARE(status.count(), 0);
    }

    void busIndicatorChannels_data()
    {
        QTest::addColumn<int>("frameType");
        QTest::addColumn<QList<float>>("rates");
        // One frame followed by one Update gives a rate of 0.1 on each channel that counts it.
        // Channel 2 counts the three forward types, while a backward frame counts nowhere.
        QTest::newRow("DALI forward") << int(DaliForward) << QList<float>{0.0f, 0.1f, 0.1f};
        QTest::newRow("eDALI forward") << int(EDaliForward) << QList<float>{0.1f, 0.0f, 0.1f};
        QTest::newRow("backward") << int(BackwardFrame) << QList<float>{0.0f, 0.0f, 0.0f};
        QTest::newRow("DALI-2 forward") << int(Dali2Forward) << QList<float>{0.0f, 0.0f, 0.1f};
    }
    void busIndicatorChannels()
    {
        QFETCH(int, frameType);
        QFETCH(QList<float>, rates);
        Fixture f;
        BusActivityIndicator indicator;
        f.path.SetBusIndicator(&indicator);
        f.path.Receive(Frame(0x1234, frameType));
        indicator.Update();
        for (int channel = 0; channel < 3; ++channel)
            QCOMPARE(indicator.Rate(channel), rates.at(channel));
    }

    void readerThreadsReachTheLogThroughTheQueue()
    {
        Fixture f;
        auto queue = std::make_shared<ReceivedEntryQueue>();
        f.path.SetEntryQueue(queue);
        std::thread reader([&queue] {
            for (int k = 0; k < 300; ++k)
                queue->Push(nullptr, Command(0x03, quint8(k)));
        });
        // The main thread blocks here until all 300 entries are pushed; they reach the log
        // afterwards, when the wait below runs the event loop.
        reader.join();
        QTRY_COMPARE_WITH_TIMEOUT(f.log.rowCount(), 300, 10000);
        QCOMPARE(queue->Count(), 0);
        for (int row = 0; row < 300; ++row) {
            auto* entry = static_cast<DaliCommandEntry*>(DaliItemModel::EntryFromIndex(f.log.index(row, 0)));
            // Opcodes wrap at 256, so row 256 holds 0 again. The comparison row by row shows that
            // the queue keeps the order of the pushes.
            QCOMPARE(entry->frameValue & 0xFF, quint32(row & 0xFF));
        }
    }
};

// The table view needs a full widget application, and the timers need its event loop.
QTEST_MAIN(TestReceivePath)
#include "tst_receivepath.moc"
