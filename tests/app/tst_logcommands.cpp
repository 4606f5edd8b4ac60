// The main window's tool bar, menus and log commands, offscreen: opening, adding, importing, saving and
// exporting logs through the commands and their file dialogs, loads that are cancelled or fail, clearing,
// deleting, the selection label, going to a line, the search, the find toolbar's highlight and filter
// modes and the display options.

#include "CommandTestSupport.h"

#include "app/FindToolBar.h"
#include "app/FixedLineEdit.h"
#include "app/ReceivePath.h"
#include "bus/SelectMenuButton.h"
#include "log/DaliItemModel.h"
#include "log/DaliRuleConditions.h"
#include "log/DaliRuleItemModel.h"
#include "log/FilteredDaliItemModel.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliCommandEntry.h"
#include "tests/AnalyzerIdentity.h"
#include "tests/OpenFilterLists.h"
#include "tools/DaliHistoryGraphDockWidget.h"
#include "tools/DaliTelegramDetailsDockWidget.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

const QDateTime Start(QDate(2024, 5, 6), QTime(9, 30));

// A command to a short address at Start plus ms.
DaliCommandEntry* Command(int shortAddress, qint64 ms, quint8 opcode = 0x05)
{
    // The address sits above the lowest bit, which is set for a command as opposed to a direct
    // level. Address 1 gives 0x03 and, with opcode 0x05, the frame value 0x0305; address 4 gives
    // 0x0905, which the filter test looks for.
    auto* entry = new DaliCommandEntry(quint8(shortAddress * 2 + 1), opcode, Start.addMSecs(ms));
    entry->lineTag = quint16(0xC001);
    return entry;
}

// Describes the first count entries of a tool bar, separators included, as texts that can be
// compared in one go. Entries past the count are not looked at.
QStringList ActionTexts(QToolBar* bar, int count)
{
    QStringList texts;
    for (QAction* action : bar->actions()) {
        if (texts.size() == count)
            break;
        if (action->isSeparator())
            texts.append(QStringLiteral("|"));
        else if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)); button && action->text().isEmpty())
            texts.append(QStringLiteral("[%1]").arg(button->text()));
        else
            texts.append(action->text());
    }
    return texts;
}

// Null when the action has no tool button in this bar or its button has no menu.
QMenu* ButtonMenu(QToolBar* bar, QAction* action)
{
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
    return button ? button->menu() : nullptr;
}

// Matches the whole text, so "Open log" does not find "Open log and add to current log". The
// result is null without a match, so a caller that triggers it at once must pass a text the menu
// really has.
QAction* MenuAction(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// Drives a real main window through its actions, slots and fields. init() gives each test, and
// each data row, fresh settings, an empty folder and a new window. ModalWatcher objects stand by
// for the modal dialogs: they hold the answers to give and collect the titles, texts and file
// filters they saw. A watcher has to exist before the command runs, because the command does not
// return until its dialog has closed.
class TestLogCommands : public QObject
{
    Q_OBJECT

    std::shared_ptr<SendLog> sends;
    std::unique_ptr<Orbelle> window;
    std::unique_ptr<QTemporaryDir> dir;

    DaliItemModel* Log() const { return window->LogModel(); }
    // Reads the log itself, not the filtered view, so row numbers here do not shift when a filter
    // hides entries.
    DaliLogEntry* Row(int row) const { return DaliItemModel::EntryFromIndex(Log()->index(row, 0)); }
    QString File(const char* name) const { return dir->filePath(QString::fromLatin1(name)); }
    void Add(int count, qint64 stepMs = 100)
    {
        // Addresses run 1, 2, 3, 4 and start again, so row i has address 1 + i % 4. Times count
        // from Start in every call, so a second call without clearing adds entries that are not
        // later than the first ones.
        for (int i = 0; i < count; ++i)
            Log()->AddEntry(Command(1 + i % 4, stepMs * i));
    }
    // The leading :: is needed: inside the class the plain name finds this member first, and the
    // call with three arguments would not compile.
    void SelectRows(int first, int last) { ::SelectRows(*window, first, last); }
    // An LmAdmin log of two DALI frames.
    static bool WriteLmAdminLog(const QString& path)
    {
        QFile file(path);
        const QByteArray bytes = "Index;Date;Time;Cnt;Line;Type;RawData\r\n7;2021:03:03;14:05:09;12;2;DALI;00 FF 05 H\r\n"
                                 "8;2021:03:03;14:05:10;12;2;DALI;00 FF 06 H\r\n";
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    void AwaitFilter()
    {
        // On a timeout the macro leaves only this helper. The failure is recorded, but the calling
        // test goes on with its next line.
        QTRY_VERIFY_WITH_TIMEOUT(FilterIdle(*window), 20000);
    }

private slots:
    void initTestCase()
    {
        UseAnalyzerIdentity();
    }
    void init()
    {
        // Settings come before the window, because a window takes part of its state from them when
        // it starts, such as whether the find toolbar shows.
        FreshSettings();
        dir = std::make_unique<QTemporaryDir>();
        sends = std::make_shared<SendLog>();
        window = ShownWindow(sends);
        QVERIFY(window);
    }
    // The window goes while the folder and the send log still exist; init() replaces those only
    // once no window is left.
    void cleanup() { window.reset(); }

    void toolBarEntriesMenusAndStartStates()
    {
        QToolBar* bar = window->MainToolBar();
        // The 24 entries end with the separator after the settling time button, so what follows it
        // on the bar can change without touching this list.
        QCOMPARE(ActionTexts(bar, 24),
                 (QStringList{"Open log", "Save log", "Pause", "Auto Pause", "logging configuration", "Clear log",
                              "Delete selected entries", "Toggle find toolbar", "|", "Edit filter and mark rules",
                              "Toggle all filter and mark rules", "|", "Commands", "History graph",
                              "Telegram details", "Script editor", "Memory banks", "|",
                              "[Addressing]", "|", "Show tooltips", "Group sequences",
                              "[Show settling time if available]", "|"}));
        QCOMPARE(MenuTexts(ButtonMenu(bar, window->SaveAction())),
                 (QStringList{"Save log", "Export as text", "Export as HTML (without images)",
                              "Export as HTML (with images)", "Export as CSV", "|", "Export options..."}));
        QVERIFY(window->SaveAction()->font().bold());
        QCOMPARE(MenuTexts(ButtonMenu(bar, window->OpenAction())),
                 (QStringList{"Open log", "Open log and add to current log", "Import LmAdmin log..."}));
        QCOMPARE(window->SaveAction()->statusTip(), QStringLiteral("Save log"));
        QCOMPARE(window->TimestampButton()->CurrentValue(), int(DaliItemModel::SettlingTime));
        QCOMPARE(window->TimestampButton()->toolTip(), QStringLiteral("Show settling time if available"));
        QCOMPARE(MenuTexts(window->AddressingButton()->menu()),
                 (QStringList{"DALI Random Addressing", "DALI 2 Random Addressing", "|",
                              "Reset all short addresses before addressing", "Reset all devices before addressing"}));
        // First start: the find toolbar is hidden, on a row of its own below the others.
        QVERIFY(window->FindBar()->isHidden());
        QVERIFY(!window->FindToggleAction()->isChecked());
        QVERIFY(window->toolBarBreak(window->FindBar()));
        QVERIFY(!window->DeleteAction()->isEnabled());
        QVERIFY(window->TooltipsAction()->isChecked());
        QVERIFY(window->GroupSequencesAction()->isChecked());
        QVERIFY(window->RulesAction()->isChecked());
        QCOMPARE(window->AddCommandShortcut()->key(), QKeySequence(QStringLiteral("Ctrl+Alt+C")));
        QCOMPARE(window->GoToLineShortcut()->context(), Qt::ApplicationShortcut);

        window->FindToggleAction()->trigger();
        QVERIFY(window->FindBar()->isVisible());
        // close() writes the settings, and it has to come before the next window is made: the new
        // one is built before the assignment destroys the old one, so settings written by the
        // destructor would come too late.
        window->close();
        QVERIFY(ApplicationSettings().value(QStringLiteral("FindToolbarVisible")).toBool());
        window = StartedWindow(SendingKinds(sends));
        // isHidden() asks for the toolbar's own flag. isVisible() would also depend on the window
        // around it being shown.
        QVERIFY(!window->FindBar()->isHidden());
        QVERIFY(window->FindToggleAction()->isChecked());
    }

    void openReplacesAndAddAppends()
    {
        // The two files differ in their last argument, the opcode, and in their start time, so a
        // row found in the log can be told to come from one or the other.
        QVERIFY(WriteDaliLog(File("a.dali"), 3, Start, 10, 0x05));
        QVERIFY(WriteDaliLog(File("b.dali"), 2, Start.addSecs(60), 10, 0x06));
        Add(1);
        {
            // The scope ends the watcher with its command, so its answers and collected titles do
            // not mix with those of the next dialog.
            ModalWatcher answers({}, {File("a.dali")});
            window->OpenAction()->trigger();
            QCOMPARE(answers.titles, QStringList{"Open binary log"});
            QCOMPARE(answers.fileFilters, QStringList{"Binary DALI log file (*.dali)"});
        }
        // Three and not four: the row added before the command is gone.
        QCOMPARE(Log()->rowCount(), 3);
        QCOMPARE(Row(0)->timestamp, Start);
        QCOMPARE(ApplicationSettings().value(QStringLiteral("LastDir")).toString(), QDir(dir->path()).absolutePath());
        {
            ModalWatcher answers({}, {File("b.dali")});
            MenuAction(ButtonMenu(window->MainToolBar(), window->OpenAction()), "Open log and add to current log")
                ->trigger();
        }
        QCOMPARE(Log()->rowCount(), 5);
        // The low byte 0x06 is the opcode b.dali was written with, so the last row shows that its
        // records were put after those of a.dali.
        QCOMPARE(static_cast<DaliCommandEntry*>(Row(4))->frameValue, quint32(0x0306));
        QVERIFY(window->ProgressBar()->isHidden());
        QVERIFY(window->statusBar()->currentMessage().isEmpty());
        // The graphs count what the log now holds.
        QVERIFY(window->HistoryGraphDock());
    }

    void openingWhileTheFilterRunsStillReplacesTheLog()
    {
        QVERIFY(WriteDaliLog(File("a.dali"), 3, Start));
        // Enough rows to keep the filter busy until the file is opened. The check on IsRunning()
        // below makes sure of it; with a finished filter the test would prove nothing.
        Add(50000, 1);
        window->UpdateFilter(true);
        QVERIFY(window->FilteredModel()->IsRunning());
        window->OpenLogFile(false, File("a.dali"));
        QCOMPARE(Log()->rowCount(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(FilterIdle(*window), 20000);
    }

    void cancelledFileDialogsChangeNothing_data()
    {
        // Slots are given by name and called through the meta object, so one test body serves all
        // commands. A command listed here must stay a slot or be otherwise invokable.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("title");
        QTest::newRow("open") << "OnOpenFile" << "Open binary log";
        QTest::newRow("open and add") << "OnOpenAddFile" << "Open binary log";
        QTest::newRow("import") << "OnImportLmAdminLog" << "Open LmAdmin log";
        QTest::newRow("save") << "OnSaveAsBinary" << "Save as binary log file";
        QTest::newRow("export CSV") << "OnSaveAsCsv" << "Save as CSV";
    }
    void cancelledFileDialogsChangeNothing()
    {
        QFETCH(QString, command);
        QFETCH(QString, title);
        ApplicationSettings().setValue(QStringLiteral("LastDir"), QStringLiteral("/earlier"));
        // Started after the setting is written, so that this window has not lived with another
        // folder.
        window = StartedWindow(SendingKinds(sends));
        // A dialog open for long on a loaded machine would otherwise let an automatic pause row join.
        window->AutoPauseAction()->setChecked(false);
        Add(2);
        DaliLogEntry* first = Row(0);
        // No file name is supplied, so the file dialog is cancelled.
        ModalWatcher answers;
        // invokeMethod() returns false for a name that is not a slot of the window, so a renamed
        // command fails here and does not pass as one that changed nothing. Window and test share
        // a thread, so the call is direct and returns after the dialog has closed.
        QVERIFY(QMetaObject::invokeMethod(window.get(), command.toLatin1().constData()));
        // No error box follows the cancelled dialog.
        QCOMPARE(answers.titles, QStringList{title});
        QCOMPARE(Log()->rowCount(), 2);
        // Compares the pointers: the row must still be the same entry object, not an equal one put
        // in its place.
        QCOMPARE(Row(0), first);
        QCOMPARE(ApplicationSettings().value(QStringLiteral("LastDir")).toString(), QStringLiteral("/earlier"));
    }

    // Names typed without a suffix get the one of the format, which the matching open filter lists; a
    // name that has it keeps it alone.
    void savedLogOpensAgainAndExportsWrite_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("contains");
        QTest::newRow("text") << "OnSaveAsText" << "log" << "log.log" << "Text log file (*.log)" << "";
        QTest::newRow("HTML") << "OnSaveAsHtml" << "log.html" << "log.html" << "HTML log file (*.html)" << "<html";
        QTest::newRow("HTML with images") << "OnSaveAsHtmlWithImages" << "images" << "images.html"
                                          << "HTML log file (*.html)" << "<img";
        QTest::newRow("CSV") << "OnSaveAsCsv" << "log" << "log.csv" << "CSV file (*.csv)" << "Timestamp";
    }
    void savedLogOpensAgainAndExportsWrite()
    {
        QFETCH(QString, command);
        QFETCH(QString, typed);
        QFETCH(QString, file);
        QFETCH(QString, filter);
        QFETCH(QString, contains);
        Add(4);
        {
            // The names are used in the order of the dialogs: "saved" for the binary log, then the
            // typed name for the export.
            ModalWatcher answers({}, {File("saved"), dir->filePath(typed)});
            window->SaveAction()->trigger();
            QVERIFY(QMetaObject::invokeMethod(window.get(), command.toLatin1().constData()));
            QCOMPARE(answers.fileFilters, (QStringList{"Binary DALI log file (*.dali)", filter}));
            // No message box came up, neither for the save nor for the export.
            QCOMPARE(answers.texts, QStringList());
        }
        // The complete list also rules out a doubled suffix such as log.html.html. entryList()
        // sorts by name, so the expected order holds only while the export's name sorts before
        // "saved.dali".
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files), (QStringList{file, "saved.dali"}));
        QVERIFY(OpenFilterLists(filter, dir->filePath(file)));
        QFile exported(dir->filePath(file));
        QVERIFY(exported.open(QIODevice::ReadOnly));
        const QByteArray text = exported.readAll();
        QVERIFY2(text.contains(Row(0)->ColumnText(DaliEntryColumn::Name).toUtf8()), qPrintable(file));
        QVERIFY2(text.contains(contains.toUtf8()), qPrintable(file));

        // The values are copied as numbers before the log is cleared, since Row() has no entries
        // to give after that.
        QList<quint32> frames;
        for (int row = 0; row < 4; ++row)
            frames.append(static_cast<DaliCommandEntry*>(Row(row))->frameValue);
        window->OnClearLogActionTriggered();
        QCOMPARE(Log()->rowCount(), 0);
        {
            ModalWatcher answers({}, {File("saved.dali")});
            window->OpenAction()->trigger();
            // value(0) gives an empty string when no dialog was seen, where at(0) would stop the
            // whole test program.
            QVERIFY(OpenFilterLists(answers.fileFilters.value(0), File("saved.dali")));
        }
        QCOMPARE(Log()->rowCount(), 4);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(static_cast<DaliCommandEntry*>(Row(row))->frameValue, frames.at(row));
    }

    // One box per failed save or export, with the reason in it.
    void failedSaveIsReportedOnce_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("binary") << "OnSaveAsBinary";
        QTest::newRow("text") << "OnSaveAsText";
        QTest::newRow("HTML") << "OnSaveAsHtml";
        QTest::newRow("HTML with images") << "OnSaveAsHtmlWithImages";
        QTest::newRow("CSV") << "OnSaveAsCsv";
    }
    void failedSaveIsReportedOnce()
    {
        QFETCH(QString, command);
        Add(1);
        // The parent folder does not exist, so opening the file for writing fails whatever rights
        // the test runs with.
        const QString path = dir->filePath(QStringLiteral("missing/folder/log.file"));
        ModalWatcher answers({}, {path});
        QVERIFY(QMetaObject::invokeMethod(window.get(), command.toLatin1().constData()));
        // The first title belongs to the file dialog and differs from command to command; what
        // follows it must be the single error box.
        QCOMPARE(answers.titles.mid(1), QStringList{"Error saving file"});
        QCOMPARE(answers.texts.size(), 1);
        // Only the beginning is compared, because the reason after the colon depends on the
        // system.
        QVERIFY2(answers.texts.at(0).startsWith(QStringLiteral("The file could not be written.\n\nThe log file %1 "
                                                               "could not be written: ")
                                                    .arg(path)),
                 qPrintable(answers.texts.at(0)));
        QVERIFY(window->ProgressBar()->isHidden());
    }

    void importAppendsAnLmAdminLog()
    {
        QVERIFY(WriteLmAdminLog(File("lmadmin.txt")));
        Add(1);
        ModalWatcher answers({}, {File("lmadmin.txt")});
        window->OnImportLmAdminLog();
        QCOMPARE(answers.titles, QStringList{"Open LmAdmin log"});
        QCOMPARE(answers.fileFilters, QStringList{"Supported CSV LmAdmin logs (*.txt *.log *.csv *.xls)"});
        // The row that was there plus the two frames of the file: an import appends, it does not
        // replace.
        QCOMPARE(Log()->rowCount(), 3);
    }

    // A name typed without its suffix opens the file of that name that the dialog's filter lists: the log
    // as "Save log" wrote it, an LmAdmin log under any of the import's suffixes.
    void bareNamesOpenTheirFile_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("rows");
        // One row is in the log beforehand. Opening replaces it with the 3 of a.dali, adding gives
        // 1 + 3 = 4, and the import gives 1 + 2 = 3.
        QTest::newRow("open") << "OnOpenFile" << "a" << 3;
        QTest::newRow("open and add") << "OnOpenAddFile" << "a" << 4;
        QTest::newRow("import") << "OnImportLmAdminLog" << "lmadmin" << 3;
    }
    void bareNamesOpenTheirFile()
    {
        QFETCH(QString, command);
        QFETCH(QString, typed);
        QFETCH(int, rows);
        QVERIFY(WriteDaliLog(File("a.dali"), 3, Start));
        // Another suffix than in the import test above, so that the bare name "lmadmin" has to be
        // matched against the whole list of the dialog's filter.
        QVERIFY(WriteLmAdminLog(File("lmadmin.csv")));
        Add(1);
        ModalWatcher answers({}, {dir->filePath(typed)});
        QVERIFY(QMetaObject::invokeMethod(window.get(), command.toLatin1().constData()));
        QCOMPARE(answers.fileDialogs, 1);
        // No "File not found" inside the dialog, no error box after it.
        QCOMPARE(answers.titles.size(), 1);
        QCOMPARE(Log()->rowCount(), rows);
        QCOMPARE(ApplicationSettings().value(QStringLiteral("LastDir")).toString(), QDir(dir->path()).absolutePath());
    }

    // What an import came to is said once: lines it skipped after a good import, the reason of a refused
    // file, and where a file that fails part way stopped, with the entries before kept.
    void importReportsOnce_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QFile outOfRange(QStringLiteral(TARVEX_FIXTURES_DIR "/bad-input/lmadmin_line_out_of_range.txt"));
        // If the fixture cannot be opened, the function is left here and none of the rows are
        // added.
        QVERIFY(outOfRange.open(QIODevice::ReadOnly));
        // Two rows: the one in the log beforehand and one imported line. The line with the bad
        // number is skipped without ending the import.
        QTest::newRow("line out of range") << outOfRange.readAll() << 2 << "Lines not imported"
                                           << "1 line(s) of the LmAdmin log %1 name a bus line outside 0 to 16383 "
                                              "and were not imported; the first is line 3.";
        QTest::newRow("not an LmAdmin log")
            << QByteArray("just some text\n") << 1 << "Error loading file"
            << "The file could not be read.\n\nThe file %1 could not be imported as an LmAdmin log: ";
        const QByteArray header = "Index;Date;Time;Cnt;Line;Type;RawData\n";
        const QByteArray line = "7;2021:03:03;14:05:09;12;2;DALI;00 FF 05 H\n";
        QTest::newRow("overlong line part way")
            << header + line + line + QByteArray(20000, 'x') + "\n" + line << 3 << "Error loading file"
            << "The LmAdmin log '%1' could not be read to its end. The 2 entries read before the fault were "
               "added to the log.\n\nThe LmAdmin log %1 could not be read to its end: line 4 is longer than";
    }
    void importReportsOnce()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, rows);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFile lmAdmin(File("lmadmin.txt"));
        QVERIFY(lmAdmin.open(QIODevice::WriteOnly));
        lmAdmin.write(bytes);
        // Closing writes out what is still buffered, so the import sees all the bytes.
        lmAdmin.close();
        Add(1);
        ModalWatcher answers({}, {lmAdmin.fileName()});
        window->OnImportLmAdminLog();
        QCOMPARE(answers.titles, (QStringList{"Open LmAdmin log", title}));
        QCOMPARE(answers.texts.size(), 1);
        // arg() puts the path in at each %1, so a text that names the file twice needs it only
        // once here.
        QVERIFY2(answers.texts.at(0).startsWith(text.arg(lmAdmin.fileName())), qPrintable(answers.texts.at(0)));
        QCOMPARE(Log()->rowCount(), rows);
    }

    void cancelledLoadLeavesTheLogAsItWas_data()
    {
        QTest::addColumn<bool>("add");
        QTest::newRow("open") << false;
        QTest::newRow("open and add") << true;
    }
    void cancelledLoadLeavesTheLogAsItWas()
    {
        QFETCH(bool, add);
        // The file has to be large enough for the timer to fire and the cancel to arrive while it
        // is still being read.
        QVERIFY(WriteDaliLog(File("big.dali"), 300000, Start));
        Add(3);
        DaliLogEntry* first = Row(0);
        // Without a delay the progress dialog comes up at once. Otherwise a fast machine could
        // finish loading before there was anything to cancel.
        window->SetProgressDialogDelay(0);
        // The window keeps its events going while the file is read, and the log stays as it is until then.
        int ticks = 0;
        // Once false it stays false, so a row count that is wrong for a moment during the load is
        // caught even if it is right again at the end.
        bool logUnchanged = true;
        QTimer ticker;
        // The lambda refers to the two locals above. They are declared before the timer and so
        // outlive it.
        connect(&ticker, &QTimer::timeout, this, [&] {
            ++ticks;
            logUnchanged = logUnchanged && Log()->rowCount() == 3;
        });
        ticker.start(5);
        ModalWatcher answers;
        answers.cancelProgress = true;
        window->OpenLogFile(add, File("big.dali"));
        ticker.stop();
        // With no ticks the next check would pass without having looked at the log.
        QVERIFY(ticks > 0);
        QVERIFY(logUnchanged);
        QCOMPARE(answers.titles, QStringList{QStringLiteral("Loading log file '%1'...").arg(File("big.dali"))});
        QCOMPARE(Log()->rowCount(), 3);
        QCOMPARE(Row(0), first);
        QVERIFY(!window->IsFileOperationRunning());
        QVERIFY(window->ProgressBar()->isHidden());
    }

    // A file with good records and then a fault: the records before it replace the log (or join it), and
    // one box says where the file is damaged and how many were loaded.
    void damagedFileKeepsTheRecordsBeforeTheFault_data()
    {
        QTest::addColumn<bool>("add");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QString>("reason");
        // The first four bytes are the record type with the most significant byte first: 0x5a is
        // the 90 named in the message.
        const QByteArray unknown = QByteArray::fromHex("0000005a00000000");
        // The first bytes of a command record: its type and half of its frame.
        const QByteArray cut = QByteArray::fromHex("000000000000");
        const QString unknownReason = QStringLiteral("The log file contains unknown entry type 90.");
        const QString cutReason = QStringLiteral("The log file ends inside a record; it was cut short or is damaged.");
        QTest::newRow("unknown record, open") << false << unknown << unknownReason;
        QTest::newRow("unknown record, open and add") << true << unknown << unknownReason;
        QTest::newRow("cut record, open") << false << cut << cutReason;
        // A single byte does not even fill the four of the type, which counts as a cut record and
        // not as the normal end of the file.
        QTest::newRow("stray byte, open and add") << true << QByteArray(1, '\0') << cutReason;
    }
    void damagedFileKeepsTheRecordsBeforeTheFault()
    {
        QFETCH(bool, add);
        QFETCH(QByteArray, tail);
        QFETCH(QString, reason);
        // Far enough apart that no two of them are taken for a frame sent twice.
        QVERIFY(WriteDaliLog(File("damaged.dali"), 1000, Start, 500));
        QFile damaged(File("damaged.dali"));
        QVERIFY(damaged.open(QIODevice::Append));
        damaged.write(tail);
        damaged.close();
        Add(2);
        DaliLogEntry* first = Row(0);
        {
            ModalWatcher answers;
            window->OpenLogFile(add, File("damaged.dali"));
            QCOMPARE(answers.titles, QStringList{"Error loading file"});
            QCOMPARE(answers.texts,
                     QStringList{QStringLiteral("The file '%1' is damaged after 1000 records. The 1000 records "
                                                "before the damage were loaded.\n\n%2")
                                     .arg(File("damaged.dali"), reason)});
        }
        // 2 + 1000 rows when added, 1000 when the file replaces the log.
        QCOMPARE(Log()->rowCount(), add ? 1002 : 1000);
        if (add)
            QCOMPARE(Row(0), first);
        const auto* last = static_cast<DaliCommandEntry*>(Row(Log()->rowCount() - 1));
        // The first record is at Start itself, so the 1000th is 999 steps of 500 ms later, 499500
        // ms after Start.
        QCOMPARE(last->timestamp, Start.addMSecs(500 * 999));
        QVERIFY(!window->IsFileOperationRunning());
        QVERIFY(window->ProgressBar()->isHidden());
    }

    // A file refused before its first record changes nothing and gives one box with the reason.
    void refusedFileLeavesTheLogAsItWas_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // Empty bytes mean that the test writes no file at all; the box then carries no reason
        // after its first sentence.
        QTest::newRow("missing") << QByteArray() << QString();
        // The first two bytes are the format version, here 7, one above the newest that is read.
        QTest::newRow("newer version") << QByteArray::fromHex("00070001")
                                       << QStringLiteral("The version in the file is not supported in this version "
                                                         "of the software. Latest supported file format version is "
                                                         "6, but the file uses file format version 7.");
        // Version 6 is accepted, so reading gets as far as the record after the first four bytes
        // and fails on its type, 0x5a or 90. No record came before it, so the file is refused as a
        // whole and not loaded in part.
        QTest::newRow("first record unknown") << QByteArray::fromHex("000600010000005a00000000")
                                              << QStringLiteral("The log file contains unknown entry type 90.");
    }
    void refusedFileLeavesTheLogAsItWas()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        if (!bytes.isEmpty()) {
            QFile file(File("refused.dali"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        Add(2);
        DaliLogEntry* first = Row(0);
        // Both ways of opening run against the same log, so the second also shows that the first
        // refusal left nothing behind.
        for (bool add : {false, true}) {
            ModalWatcher answers;
            window->OpenLogFile(add, File("refused.dali"));
            QCOMPARE(answers.titles, QStringList{"Error loading file"});
            QCOMPARE(answers.texts, QStringList{reason.isEmpty() ? QStringLiteral("The file could not be read.")
                                                                 : QStringLiteral("The file could not be read.\n\n")
                                                         + reason});
            QCOMPARE(Log()->rowCount(), 2);
            QCOMPARE(Row(0), first);
        }
    }

    void clearingAndOpeningLetTheDetailsDockGoFirst()
    {
        QVERIFY(WriteDaliLog(File("a.dali"), 3, Start));
        Add(3);
        // The details dock follows the current cell and the delete command follows the selection,
        // so the test sets both. After clearing, neither may still refer to an entry that is gone.
        window->TableView()->setCurrentIndex(window->TableView()->model()->index(1, 2));
        QCOMPARE(window->TelegramDetailsDock()->SelectedEntry(), Row(1));
        SelectRows(1, 1);
        QVERIFY(window->DeleteAction()->isEnabled());
        window->OnClearLogActionTriggered();
        QVERIFY(!window->TelegramDetailsDock()->SelectedEntry());
        QVERIFY(!window->DeleteAction()->isEnabled());

        // The same again with rows replaced by a file, since opening a log also removes the
        // entries the dock shows.
        Add(2);
        window->TableView()->setCurrentIndex(window->TableView()->model()->index(0, 0));
        SelectRows(0, 1);
        QVERIFY(window->TelegramDetailsDock()->SelectedEntry());
        window->OpenLogFile(false, File("a.dali"));
        QVERIFY(!window->TelegramDetailsDock()->SelectedEntry());
        QVERIFY(!window->TelegramDetailsDock()->ShownEntry());
        QVERIFY(!window->DeleteAction()->isEnabled());
    }

    void deletingThreeFullRows()
    {
        Add(5);
        // With the outer entries remembered, the checks show which rows went and not only how
        // many.
        DaliLogEntry* kept[2] = {Row(0), Row(4)};
        SelectRows(1, 3);
        QVERIFY(window->DeleteAction()->isEnabled());
        window->DeleteAction()->trigger();
        QCOMPARE(Log()->rowCount(), 2);
        QCOMPARE(Row(0), kept[0]);
        QCOMPARE(Row(1), kept[1]);
        QVERIFY(window->FilterLabel()->isHidden());
    }

    void selectionLabelShowsTheTimeBetweenRows()
    {
        // Rows are 1500 ms apart, so rows 1 to 2 span 1500 ms and rows 0 to 3 span 3 * 1500 = 4500
        // ms.
        Add(4, 1500);
        // A marker text, so that what the label shows later can only have been written because of
        // the selection.
        window->SelectionLabel()->setText(QStringLiteral("before"));
        SelectRows(1, 2);
        QCOMPARE(window->SelectionLabel()->text(), QStringLiteral("Selected time range: 1500ms"));
        // Cells of one row: nothing to measure.
        QAbstractItemModel* model = window->TableView()->model();
        window->TableView()->selectionModel()->select(QItemSelection(model->index(3, 0), model->index(3, 4)),
                                                      QItemSelectionModel::ClearAndSelect);
        QCOMPARE(window->SelectionLabel()->text(), QString());
        SelectRows(0, 3);
        QCOMPARE(window->SelectionLabel()->text(), QStringLiteral("Selected time range: 4500ms"));
        // Nothing selected keeps the text.
        window->TableView()->clearSelection();
        QCOMPARE(window->SelectionLabel()->text(), QStringLiteral("Selected time range: 4500ms"));
    }

    void goToLineScrollsWithoutSelecting()
    {
        Add(400);
        QTableView* table = window->TableView();
        const QModelIndex current = table->model()->index(5, 1);
        table->setCurrentIndex(current);
        // A row counts as visible when even a part of it lies in the viewport.
        const auto rowVisible = [table](int row) {
            return table->viewport()->rect().intersects(table->visualRect(table->model()->index(row, 0)));
        };
        {
            ModalWatcher answers({}, {}, {300});
            window->OnGoToLine();
            QCOMPARE(answers.titles, QStringList{QGuiApplication::applicationDisplayName()});
        }
        QVERIFY(rowVisible(300));
        QCOMPARE(table->currentIndex(), current);
        const int position = table->verticalScrollBar()->value();
        {
            // The log has 400 rows. A line past the end leaves the scroll position where it was
            // and does not jump to the last row.
            ModalWatcher answers({}, {}, {100000});
            window->OnGoToLine();
        }
        QCOMPARE(table->verticalScrollBar()->value(), position);
        window->GoToLine(0);
        QVERIFY(rowVisible(0));

        // The shortcut works while a dock has the keyboard focus.
        window->activateWindow();
        // Shortcuts are only delivered in an active window, so the key press below would be lost
        // without this wait.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto* dock = new QDockWidget(window.get());
        auto* inDock = new QLineEdit(dock);
        dock->setWidget(inDock);
        window->addDockWidget(Qt::LeftDockWidgetArea, dock);
        inDock->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), inDock);
        // Made before the key press, because the shortcut opens a modal dialog that needs its
        // answer while keyClick() is still running.
        ModalWatcher answers({}, {}, {200});
        QTest::keyClick(inDock, Qt::Key_G, Qt::ControlModifier);
        QTRY_VERIFY(rowVisible(200));
        QCOMPARE(answers.titles.size(), 1);
    }

    void findMovesStaysAndWraps()
    {
        // Short addresses 1, 2, 3, 4, 1, 2, ...: address 2 is in rows 1 and 5.
        Add(8);
        FindToolBar* bar = window->FindBar();
        bar->AddressTypeButton()->SelectValue(DaliRuleConditions::AddressType::ShortAddress);
        bar->AddressValue()->setText(QStringLiteral("2"));
        QTableView* table = window->TableView();
        table->setCurrentIndex(table->model()->index(0, 0));
        bar->FindAction()->trigger();
        QCOMPARE(table->currentIndex().row(), 1);
        // The find selects the whole row it lands on although the table selects single cells. The
        // two checks below hold it to leaving the table's own selection mode and behaviour as they
        // were.
        QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(table->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectItems);
        // Typing keeps a current row that still matches.
        bar->FindText()->setText(Row(1)->ColumnText(DaliEntryColumn::Name).left(3));
        QCOMPARE(table->currentIndex().row(), 1);
        bar->FindText()->clear();
        bar->FindAction()->trigger();
        QCOMPARE(table->currentIndex().row(), 5);
        bar->FindAction()->trigger();
        QCOMPARE(table->currentIndex().row(), 1); // cyclic
        // Changing the direction searches at once, with no further find. Above row 1 there is only
        // row 0 with address 1, so the search wraps to the end and comes up to row 5.
        bar->UpwardsAction()->trigger();
        QCOMPARE(table->currentIndex().row(), 5);

        // Add() uses addresses 1 to 4, so 9 matches nothing and the current row has to stay.
        bar->AddressValue()->setText(QStringLiteral("9"));
        bar->FindAction()->trigger();
        QCOMPARE(table->currentIndex().row(), 5);
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Not found."));
    }

    void filterAndHighlightThroughTheFindToolbar()
    {
        Add(8);
        FindToolBar* bar = window->FindBar();
        bar->AddressTypeButton()->SelectValue(DaliRuleConditions::AddressType::ShortAddress);
        bar->AddressValue()->setText(QStringLiteral("3"));
        bar->FilterAction()->setChecked(true);
        AwaitFilter();
        // Address 3 is in rows 2 and 6.
        QCOMPARE(window->FilteredModel()->rowCount(), 2);
        QVERIFY(window->FilterLabel()->isVisible());
        QCOMPARE(window->FilterLabel()->text(), QStringLiteral("Showing 2 of 8 entries"));
        QVERIFY(window->ProgressBar()->isHidden());
        // Enter in a field filters with the edited criteria.
        bar->AddressValue()->setText(QStringLiteral("4"));
        QTest::keyClick(bar->AddressValue(), Qt::Key_Return);
        AwaitFilter();
        QCOMPARE(window->FilteredModel()->rowCount(), 2);
        // Address 4 is also in two rows, 3 and 7, so the count alone would not show that the new
        // criteria were used. The frame does: 4 * 2 + 1 = 0x09, followed by opcode 0x05.
        QCOMPARE(static_cast<DaliCommandEntry*>(
                     DaliItemModel::EntryFromIndex(window->FilteredModel()->mapToSource(window->FilteredModel()->index(0, 0))))
                     ->frameValue,
                 quint32(0x0905));

        // Highlighting takes the place of filtering: all 8 rows come back, and matches are
        // coloured where they stand. Row 3 has address 4 and turns grey, row 2 has address 3 and
        // keeps no colour of its own.
        bar->HighlightAction()->setChecked(true);
        AwaitFilter();
        QCOMPARE(window->FilteredModel()->rowCount(), 8);
        QVERIFY(window->FilterLabel()->isHidden());
        QCOMPARE(Log()->data(Log()->index(3, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::lightGray));
        QVERIFY(!Log()->data(Log()->index(2, 0), Qt::BackgroundRole).isValid());
        bar->HighlightAction()->setChecked(false);
        QVERIFY(!Log()->data(Log()->index(3, 0), Qt::BackgroundRole).isValid());
    }

    void typingWhileFilteringWaitsForTheRun()
    {
        Add(20000);
        FindToolBar* bar = window->FindBar();
        bar->AddressTypeButton()->SelectValue(DaliRuleConditions::AddressType::ShortAddress);
        bar->AddressValue()->setText(QStringLiteral("3"));
        bar->FilterAction()->setChecked(true);
        // Makes sure the run is still going when the text is typed; the 20000 rows are there for
        // that.
        QVERIFY(window->FilteredModel()->IsRunning());
        // Typed while the run reads the log: the record the run was started with stays.
        bar->FindText()->setText(QStringLiteral("RECALL"));
        // The criteria are read by the running filter, so the typed text is held back and reaches
        // them once the run is over.
        QCOMPARE(bar->Conditions()->text, QString());
        AwaitFilter();
        QCOMPARE(bar->Conditions()->text, QStringLiteral("RECALL"));
    }

    void rulesActionSwitchesAllRules()
    {
        Add(4);
        // The spy is connected before the action is triggered, so the signal is not missed however
        // early it comes.
        QSignalSpy finished(window->FilteredModel(), &FilteredDaliItemModel::filteringFinished);
        window->RulesAction()->trigger();
        QVERIFY(!window->RuleModel()->RootRule()->active);
        QVERIFY(finished.wait(20000));
        // The other direction: switching the rules in the model has to bring the action's check
        // mark along.
        window->RuleModel()->setActive(true);
        QVERIFY(window->RulesAction()->isChecked());
        // Lets the run started by the switch end before cleanup() destroys the window.
        AwaitFilter();
    }

    void displayOptions()
    {
        // Tooltips and grouping are on at the first start, so one trigger turns each off.
        window->TooltipsAction()->trigger();
        QVERIFY(!Log()->DisplayToolTips());
        window->GroupSequencesAction()->trigger();
        QVERIFY(!Log()->GroupSequences());
        window->TimestampButton()->SelectValue(DaliItemModel::DeltaTime);
        QCOMPARE(Log()->GetTimeDisplayMode(), int(DaliItemModel::DeltaTime));
        // The options are looked up in the settings only after close(), which is when the window
        // stores them.
        window->close();
        QVERIFY(!ApplicationSettings().value(QStringLiteral("DisplayTooltips")).toBool());
        QVERIFY(!ApplicationSettings().value(QStringLiteral("GroupSequences")).toBool());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc file has to be included below it; without
// that the meta object is undefined and the test does not link.
QTEST_MAIN(TestLogCommands)
#include "tst_logcommands.moc"
