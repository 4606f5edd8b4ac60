// The log over a long capture: pauses, clearing, trimming by count and age (in one batch, with the
// rows destroyed once nothing can reach them), log files through the model, and live logging with its
// cut rules.

#include "tst_itemmodel_fixture.h"

#include "log/DaliLiveLogFile.h"
#include "log/DaliLiveLogging.h"
#include "log/DaliLogFile.h"
#include "log/FilteredDaliItemModel.h"
#include "telegram/DaliTextEntry.h"
#include "telegram/PauseEntry.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A frame that counts how many of its kind were destroyed.
class Counted : public DaliCommandEntry
{
public:
    // The count is static because the model deletes the frames itself, leaving a test no pointer
    // it could ask. Tests compare the count with the number of rows they expect to be gone.
    Counted(quint32 value, qint64 ms) : DaliCommandEntry(value, DaliForward, At(ms)) {}
    ~Counted() override { ++destroyed; }
    static inline int destroyed = 0;
};

// DAPC frames to distinct addresses: each becomes a row of its own.
void AddRows(LogFixture& log, int rows, qint64 firstMs = 0)
{
    // The address is i % 64 shifted left by 9, so rows 0, 1 and 2 carry 0x0010, 0x0210 and 0x0410,
    // and addresses repeat after 64 rows. Stamps lie one second apart from firstMs on. The model
    // takes ownership of each frame.
    for (int i = 0; i < rows; ++i)
        log.model.AddEntry(new Counted(quint32(i % 64) << 9 | 0x10, firstMs + i * 1000));
}

PauseEntry* PauseRow(LogFixture& log, int row)
{
    // Null when the row holds some other kind of entry, so callers also use it to test the row's
    // type.
    return dynamic_cast<PauseEntry*>(log.Row(row));
}

QStringList LiveFiles(const QString& folder)
{
    return QDir(folder).entryList({"*.dali"}, QDir::Files, QDir::Name);
}

// The frame values of a saved log, read back by a log of its own.
QList<quint32> FramesOf(const QString& path)
{
    // Loading into a separate fixture keeps the rows and pauses of the log under test untouched.
    LogFixture log;
    // A failed load gives one marker value, so that it cannot pass for a log that is merely empty.
    if (!log.model.LoadLogFile(path, {}))
        return {0xFFFFFFFF};
    QList<quint32> frames;
    for (int row = 0; row < log.Rows(); ++row) {
        // Rows that are not commands, such as texts or pauses, are skipped, and so are grouped
        // child rows: only top-level frames are listed.
        if (const DaliCommandEntry* command = log.CommandRow(row))
            frames.append(command->frameValue);
    }
    return frames;
}

} // namespace

// Tests that need a log build their own LogFixture; what they share is the parser with its
// definitions and the static destruction count.
class TestItemModelLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LoadedDefinitions();
        // Live log file names start with the application name, so it has to be set before a test
        // opens one.
        QCoreApplication::setApplicationName(QStringLiteral("Tarvex"));
    }

    // Qt Test calls this before each test function and again for each data row, so rows destroyed
    // by an earlier run are not counted in the next.
    void init() { Counted::destroyed = 0; }

    // ---- pauses

    void pauseClosesInPlaceWhileItIsTheLastRow()
    {
        LogFixture log;
        AddRows(log, 1);
        const QDateTime start = At(5000);
        log.model.BeginPause(0, start);
        QVERIFY(log.model.IsPaused(0));
        QCOMPARE(log.Rows(), 2);
        // The pointer is kept across EndPause: the checks after it read the same object, which
        // shows that the row was completed and not replaced.
        PauseEntry* pause = PauseRow(log, 1);
        QVERIFY(pause && pause->paused && !pause->resumed);
        QCOMPARE(pause->StartTime(), start);
        QCOMPARE(int(pause->automatic), 1);
        QCOMPARE(pause->lineTag, quint16(0));

        // The spy starts after the pause row exists, so it sees only the update made by closing
        // it.
        QSignalSpy changed(&log.model, &QAbstractItemModel::dataChanged);
        log.model.EndPause(0);
        QVERIFY(!log.model.IsPaused(0));
        QCOMPARE(log.Rows(), 2);
        QVERIFY(pause->resumed);
        QVERIFY(pause->EndTime().isValid());
        QCOMPARE(changed.count(), 1);

        // No open pause on the line: nothing happens.
        log.model.EndPause(0);
        log.model.EndPause(7);
        QCOMPARE(log.Rows(), 2);
    }

    // The frame that follows the pause row means it is no longer the last one. EndPause then
    // leaves it as it is and appends a second row marked only as resumed, giving pause, frame,
    // resume.
    void pauseClosedLaterGetsAResumeRow()
    {
        LogFixture log;
        log.model.BeginPause(0, At(0));
        AddRows(log, 1, 10000);
        log.model.EndPause(0);
        QCOMPARE(log.Rows(), 3);
        QVERIFY(PauseRow(log, 0)->paused && !PauseRow(log, 0)->resumed);
        PauseEntry* resume = PauseRow(log, 2);
        QVERIFY(resume && !resume->paused && resume->resumed);
        QVERIFY(!log.model.IsPaused(0));
    }

    // Pause rows carry the line tag 0 whatever key they were opened on: every key is closed by its key.
    void endAllPausesClosesEveryKey()
    {
        LogFixture log;
        log.model.BeginPause(0, At(0));
        AddRows(log, 1, 1000);
        // Key 0 is still open here, so two pauses are open at once under different keys, with a
        // frame after each pause row.
        log.model.BeginPause(5, At(2000));
        AddRows(log, 1, 3000);
        log.model.EndAllPauses();
        QVERIFY(!log.model.IsPaused(0));
        QVERIFY(!log.model.IsPaused(5));
    }

    // ---- clearing

    void clearDestroysEveryRowAndForgetsPauses()
    {
        LogFixture log;
        // The high byte 0xA3 addresses DTR0 and the low byte is its new value; OnLine(2) gives the
        // tag 0xC002. This frame is not a Counted one, so the destruction count below is 4
        // although six rows go.
        log.model.AddEntry(Frame(0xA305, DaliForward, 0, OnLine(2))); // DTR0 5 on line 2
        AddRows(log, 4, 100);
        log.model.BeginPause(0, At(9000));
        QSignalSpy reset(&log.model, &QAbstractItemModel::modelReset);
        log.model.Clear();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(log.Rows(), 0);
        QVERIFY(!log.model.LastEntry());
        QVERIFY(!log.model.IsPaused(0));
        QCOMPARE(Counted::destroyed, 4);
        // The pause was still open, yet its row is not held back as it is after a trim, because
        // Clear forgets the pause as well.
        QCOMPARE(log.model.WaitingRows(), 0);
        QCOMPARE(int(log.model.DtrOfLine(2)[0]), 5); // the lines' DTRs stay
    }

    // ---- trimming

    void limitEntryCount_data()
    {
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("removed");
        QTest::newRow("keep 3 of 5") << 3 << 2;
        QTest::newRow("keep none") << 0 << 5;
        // A negative limit acts like 0 and empties the log.
        QTest::newRow("negative") << -1 << 5;
        QTest::newRow("keep more than there are") << 10 << 0;
    }

    // Runs once for each row of limitEntryCount_data. The model tester checks the model's signals
    // and indexes during every change and reports a breach as a failure of the running test.
    void limitEntryCount()
    {
        QFETCH(int, max);
        QFETCH(int, removed);
        LogFixture log;
        QAbstractItemModelTester tester(&log.model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        AddRows(log, 5);
        // Trimming takes rows from the front, so this entry must stay the last one unless all five
        // go; LastEntry then has to be null and not a pointer to a destroyed row.
        DaliLogEntry* fifth = log.Row(4);
        QSignalSpy removals(&log.model, &QAbstractItemModel::rowsRemoved);
        log.model.LimitEntryCount(max);
        QCOMPARE(log.Rows(), 5 - removed);
        QCOMPARE(removals.count(), removed ? 1 : 0); // one batch
        QCOMPARE(Counted::destroyed, removed);
        QCOMPARE(log.model.LastEntry(), removed < 5 ? fifth : nullptr);
        if (removed < 5)
            QCOMPARE(log.Row(log.Rows() - 1), fifth);
    }

    // Age trimming relies on rows being in order of arrival and looks no further than the first
    // row young enough to stay. With ages 30, 25, 23 and 26 hours and a limit of 24, the first two
    // go, while the 26 hour row survives behind the 23 hour one.
    void limitEntryAgeStopsAtTheFirstYoungerRow()
    {
        LogFixture log;
        // Lies 100 hours after the base time, so an age of 30 hours becomes a stamp 70 hours after
        // it.
        const QDateTime now = At(100LL * 3600 * 1000);
        const qint64 hours[] = {30, 25, 23, 26};
        for (qint64 age : hours)
            log.model.AddEntry(new Counted(quint32(age) << 9 | 0x10, 100LL * 3600 * 1000 - age * 3600 * 1000));
        log.model.LimitEntryAge(24, now);
        QCOMPARE(log.Rows(), 2);
        QCOMPARE(Counted::destroyed, 2);

        // 0 hours: every row older than now goes; one stamped now stays.
        log.model.AddEntry(new Counted(0x0110, 100LL * 3600 * 1000));
        log.model.LimitEntryAge(0, now);
        QCOMPARE(log.Rows(), 1);
        QCOMPARE(log.Row(0)->timestamp, now);
    }

    // While the model is busy, all four ways of removing rows leave it unchanged. The refused
    // calls are dropped, not queued: had Clear been replayed after SetBusy(false), no row would be
    // left for the final check.
    void removalsWaitWhileAFilterRunIsBusy()
    {
        LogFixture log;
        AddRows(log, 5);
        log.model.SetBusy(true);
        log.model.LimitEntryCount(1);
        log.model.LimitEntryAge(0, At(1000000));
        log.model.RemoveEntry(log.Row(2));
        log.model.Clear();
        QCOMPARE(log.Rows(), 5);
        QCOMPARE(Counted::destroyed, 0);
        log.model.SetBusy(false);
        log.model.LimitEntryCount(1);
        QCOMPARE(log.Rows(), 1);
        QCOMPARE(Counted::destroyed, 4);
    }

    // Child indexes name their parent row by ordinal: a row removed in the middle must not move them.
    void removeEntryKeepsTheIndexesBehindIt()
    {
        LogFixture log;
        QAbstractItemModelTester tester(&log.model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const quint32 reset = 0xFF20; // sent twice, grouped
        AddRows(log, 2);
        log.model.AddEntry(Frame(reset, DaliForward, 5000));
        log.model.AddEntry(Frame(reset, DaliForward, 5020));
        DaliLogEntry* repeat = log.Row(2)->children.value(0);
        QVERIFY(repeat);
        // Made before the removal, so that Qt has to carry it along. Its parent is row 2 now and
        // must be reported as row 1 once the row before it has gone.
        QPersistentModelIndex child(log.model.index(0, 3, log.model.index(2, 0)));

        log.model.RemoveEntry(log.Row(1));
        QCOMPARE(log.Rows(), 2);
        QCOMPARE(Counted::destroyed, 1);
        QVERIFY(child.isValid());
        QCOMPARE(DaliItemModel::EntryFromIndex(child), repeat);
        QCOMPARE(child.parent().row(), 1);

        // A child row goes on its own.
        log.model.RemoveEntry(repeat);
        QVERIFY(log.Row(1)->children.isEmpty());
        QVERIFY(!child.isValid());
        // The first row goes like a trim.
        log.model.RemoveEntry(log.Row(0));
        QCOMPARE(log.Rows(), 1);
        QCOMPARE(Counted::destroyed, 2);
    }

    // The log holds the pause row and three frames, so a limit of 2 takes the pause row and the
    // first frame out of the tree. The pause row's object is kept until EndPause has used it, then
    // released; the resume is appended as row 2.
    void trimmedPauseRowWaitsForItsPause()
    {
        LogFixture log;
        log.model.BeginPause(0, At(0));
        AddRows(log, 3, 1000);
        log.model.LimitEntryCount(2);
        QCOMPARE(log.Rows(), 2);
        QCOMPARE(log.model.WaitingRows(), 1); // the open pause's row
        QVERIFY(log.model.IsPaused(0));
        log.model.EndPause(0);
        QCOMPARE(log.model.WaitingRows(), 0);
        QVERIFY(PauseRow(log, 2) && PauseRow(log, 2)->resumed);
    }

    // The rule hides the odd frames, so 5 of 10 rows show. Trimming to 4 leaves frames 6 to 9, of
    // which 6 and 8 show; view row 1 is then source row 2. Removing frame 6 moves frame 8 to
    // source row 1 and view row 0.
    void filteredViewFollowsTrims()
    {
        LogFixture log;
        DaliRule* rule = log.rules.AddRule();
        rule->action = DaliRule::Filter;
        rule->conditions.commandType = DaliRuleConditions::CommandType::Query;
        FilteredDaliItemModel view(nullptr, &log.model);
        QAbstractItemModelTester tester(&view, QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (int i = 0; i < 10; ++i)
            log.model.AddEntry(Frame(i % 2 ? 0xFF90 : 0xFF05, DaliForward, i * 1000)); // QUERY STATUS hidden
        QCOMPARE(view.rowCount(), 5);
        log.model.LimitEntryCount(4);
        QCOMPARE(view.rowCount(), 2);
        QCOMPARE(DaliItemModel::EntryFromIndex(view.mapToSource(view.index(1, 0))), log.Row(2));
        log.model.RemoveEntry(log.Row(0));
        QCOMPARE(view.rowCount(), 1);
        QCOMPARE(DaliItemModel::EntryFromIndex(view.mapToSource(view.index(0, 0))), log.Row(1));

        // A row removed in the middle leaves the view's child indexes on their rows.
        const quint32 reset = 0xFF20;
        log.model.AddEntry(Frame(reset, DaliForward, 20000));
        log.model.AddEntry(Frame(reset, DaliForward, 20020));
        const int parentRow = view.rowCount() - 1;
        QPersistentModelIndex child(view.index(0, 0, view.index(parentRow, 0)));
        DaliLogEntry* repeat = log.Row(log.Rows() - 1)->children.value(0);
        QVERIFY(repeat);
        QCOMPARE(DaliItemModel::EntryFromIndex(view.mapToSource(child)), repeat);
        // Source row 1 is frame 8, the visible row before the reset, so the parent moves up in
        // both the source and the view while the child index is held.
        log.model.RemoveEntry(log.Row(1));
        QCOMPARE(DaliItemModel::EntryFromIndex(view.mapToSource(child)), repeat);
    }

    // ---- log files

    void savedLogLoadsBackThroughTheModel()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.dali"));
        LogFixture log;
        AddRows(log, 3);
        QVERIFY(log.model.SaveLogFile(path, nullptr, DaliLogFile::Binary));
        QCOMPARE(FramesOf(path), (QList<quint32>{0x0010, 0x0210, 0x0410}));

        LogFixture opened;
        QSignalSpy progress(&opened.model, &DaliItemModel::LoadProgressChanged);
        QVERIFY(opened.model.LoadLogFile(path, {}));
        // The number of progress signals is left open; at least one must arrive even for a log
        // this small.
        QVERIFY(!progress.isEmpty());
        QCOMPARE(opened.Rows(), 3);
    }

    // Loading and importing both return false for a file they cannot read, and each raises the
    // model's error signal once per call.
    void fileErrorsAreTheModelsSignals()
    {
        QTemporaryDir dir;
        // A log of a newer version than this program reads.
        const QString damaged = dir.filePath(QStringLiteral("newer.dali"));
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x00\x07\x00\x01\x00\x00\x00\x65", 8));
        file.close();
        LogFixture log;
        QSignalSpy errors(&log.model, &DaliItemModel::ErrorOccured);
        QVERIFY(!log.model.LoadLogFile(damaged, {}));
        QCOMPARE(errors.count(), 1);
        QVERIFY(!log.model.ImportLmAdminLog(damaged));
        QCOMPARE(errors.count(), 2);
    }

    // ---- live log

    void liveLogTakesEveryEntryAndCutsBySize()
    {
        QTemporaryDir dir;
        LogFixture log;
        log.model.StartLiveLogging(dir.path());
        QVERIFY(log.model.LiveLogFile());
        QCOMPARE(LiveFiles(dir.path()).size(), 1);
        // The frames stay owned by the test: WriteToLiveLog only reads them and neither adds them
        // to the tree nor deletes them.
        std::unique_ptr<DaliCommandEntry> first(Frame(0x0110));
        std::unique_ptr<DaliCommandEntry> second(Frame(0x0210, DaliForward, 10));
        log.model.WriteToLiveLog(first.get());
        log.model.CutLiveLogFileBySize(1000000); // far from the limit
        QCOMPARE(LiveFiles(dir.path()).size(), 1);
        // With a limit of 0 any file that has bytes in it is over size, so the cut happens at once
        // and the second frame lands in a new file.
        log.model.CutLiveLogFileBySize(0);
        QCOMPARE(LiveFiles(dir.path()).size(), 2);
        log.model.WriteToLiveLog(second.get());
        // The live log keeps what it was given; the tree is the caller's affair.
        QCOMPARE(log.Rows(), 0);
        // Has to be read before StopLiveLogging, after which LiveLogFile returns null.
        const QString current = log.model.LiveLogFile()->FilePath();
        log.model.StopLiveLogging();
        QVERIFY(!log.model.LiveLogFile());

        const QStringList files = LiveFiles(dir.path());
        // The name order is not the order of the cuts: a file started within the same second gets
        // a suffix such as "-2", which sorts before ".dali". The earlier file is therefore found
        // as the one that is not current.
        const QString earlier = dir.filePath(files.at(files.at(0) == QFileInfo(current).fileName() ? 1 : 0));
        QCOMPARE(FramesOf(earlier), QList<quint32>{0x0110});
        QCOMPARE(FramesOf(current), QList<quint32>{0x0210});
        // Cuts without a live log file do nothing.
        log.model.CutLiveLogFileBySize(0);
        log.model.CutLiveLogFileByAge(0);
        QCOMPARE(LiveFiles(dir.path()).size(), 2);
    }

    void cutRules()
    {
        // Kilobytes of 1000 bytes; exactly at the limit is no cut.
        QVERIFY(!DaliLiveLogging::OverSize(10000000, 10000));
        QVERIFY(DaliLiveLogging::OverSize(10000001, 10000));
        // A size of -1 stands for no open file and must not count as over size, even with a limit
        // of 0.
        QVERIFY(!DaliLiveLogging::OverSize(-1, 0)); // no file open

        const QDateTime start(QDate(2024, 3, 1), QTime(8, 0));
        QVERIFY(!DaliLiveLogging::OverAge(start, start.addSecs(24 * 3600), 24));
        QVERIFY(DaliLiveLogging::OverAge(start, start.addMSecs(24LL * 3600 * 1000 + 1), 24));
        QVERIFY(!DaliLiveLogging::OverAge(QDateTime(), start, 0)); // never started
        // 2,000,000,000 hours are 7,200,000,000,000 seconds, far more than 32 bits hold; a wrapped
        // product could make the 50 years look too old.
        QVERIFY(!DaliLiveLogging::OverAge(start, start.addYears(50), 2000000000)); // no overflow

        // The window is open at both ends: the set time itself is outside, and so is the moment
        // five seconds later.
        const QTime eight(8, 0);
        QVERIFY(!DaliLiveLogging::InCutWindow(QTime(8, 0), eight));
        QVERIFY(DaliLiveLogging::InCutWindow(QTime(8, 0, 0, 1), eight));
        QVERIFY(DaliLiveLogging::InCutWindow(QTime(8, 0, 4, 999), eight));
        QVERIFY(!DaliLiveLogging::InCutWindow(QTime(8, 0, 5), eight));
        QVERIFY(!DaliLiveLogging::InCutWindow(QTime(7, 59, 59), eight));
        // Across midnight.
        const QTime late(23, 59, 58);
        // 23:59:58 plus five seconds is 00:00:03, so 2.999 seconds past midnight is still inside,
        // although the clock reads less than the set time.
        QVERIFY(DaliLiveLogging::InCutWindow(QTime(0, 0, 2, 999), late));
        QVERIFY(!DaliLiveLogging::InCutWindow(QTime(0, 0, 3), late));
    }

    // A cut is made at most once while the time stays in the window, and a call outside the window
    // arms the next one.
    void dailyCutFiresOncePerWindow()
    {
        QTemporaryDir dir;
        LogFixture log;
        DaliLiveLogging live;
        const QTime at(8, 0);
        live.CutAtTime(at, QTime(8, 0, 1)); // no file yet: nothing, nothing remembered
        QVERIFY(live.Create(&log.model));
        live.UseFolder(dir.path());
        QCOMPARE(LiveFiles(dir.path()).size(), 1);
        // Only the second and the last time cut: 8:00:03 falls in a window already used, 8:00:06
        // leaves it, and 8:00:02 stands for the next day. With the first file that makes three.
        const QTime flushes[] = {QTime(7, 59, 59), QTime(8, 0, 1), QTime(8, 0, 3), QTime(8, 0, 6), QTime(8, 0, 2)};
        for (const QTime& now : flushes)
            live.CutAtTime(at, now);
        QCOMPARE(LiveFiles(dir.path()).size(), 3);

        // The limit is one hour, so 3599 seconds keep the file and 3601 seconds cut it.
        live.CutByAge(1, live.File()->StartTime().addSecs(3599));
        QCOMPARE(LiveFiles(dir.path()).size(), 3);
        live.CutByAge(1, live.File()->StartTime().addSecs(3601));
        QCOMPARE(LiveFiles(dir.path()).size(), 4);
    }

    // A live log that cannot write says so in the log and to the status bar, and goes on when it can; it
    // raises no error of the model, whose box would hold up the capture.
    void liveLogFailureIsLoggedAndSignalled()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("live"));
        QVERIFY(QDir().mkpath(folder));
        LogFixture log;
        QSignalSpy status(&log.model, &DaliItemModel::LiveLogWriteStatusChanged);
        QSignalSpy errors(&log.model, &DaliItemModel::ErrorOccured);
        log.model.StartLiveLogging(folder);
        // Without a wait between attempts, the write after the folder returns tries the disk at
        // once.
        log.model.LiveLogFile()->SetRetryInterval(0);
        std::unique_ptr<DaliCommandEntry> entry(Frame(0x0110));
        log.model.WriteToLiveLog(entry.get());
        QVERIFY(QDir(folder).removeRecursively());

        log.model.WriteToLiveLog(entry.get());
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.at(0).at(0).toBool(), false);
        QCOMPARE(errors.count(), 0);
        // The single row is the failure text itself, since WriteToLiveLog does not add the frame
        // to the tree.
        QCOMPARE(log.Rows(), 1);
        const auto* text = dynamic_cast<const DaliTextEntry*>(log.Row(0));
        QVERIFY(text);
        QCOMPARE(text->code, int(DaliTextSeverity::Error));

        QVERIFY(QDir().mkpath(folder));
        // The same entry can be written again because the live log does not own it. Success is
        // signalled once and adds a second row.
        log.model.WriteToLiveLog(entry.get());
        QCOMPARE(status.count(), 2);
        QCOMPARE(status.at(1).at(0).toBool(), true);
        QCOMPARE(log.Rows(), 2);
    }
};

// The test class is declared in a source file, so its moc output has to be included after it.
QTEST_MAIN(TestItemModelLifecycle)
#include "tst_itemmodel_lifecycle.moc"
