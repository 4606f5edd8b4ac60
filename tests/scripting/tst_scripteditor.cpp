/*
 * Drives real ScriptEditor windows in-process and checks the script page, the status label, the
 * dialogs and the files on disk. Two stores outlast a single window: the application settings,
 * which are cleared before each test, and one temporary folder, whose files stay until the test
 * object goes. A test therefore puts settings and files in place first, builds the window that
 * reads them, and then calls its handlers directly. A ModalWatcher created before such a call
 * supplies the answers to the dialogs and records their titles and texts for comparison.
 */
#include "tests/ModalWatcher.h"
#include "tests/OpenFilterLists.h"
#include "ScriptTestSupport.h"

#include "scripting/JSEdit.h"
#include "scripting/ScriptEditor.h"
#include "scripting/ScriptTab.h"
#include "telegram/ApplicationSettings.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolBar>
#include <QtTest>

namespace {

// Decodes the bytes as UTF-8 without translating line ends. A file that cannot be opened gives a
// marker text instead of an empty string, so a failed comparison shows that the file was missing
// rather than empty.
QString ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    return QString::fromUtf8(file.readAll());
}

// Replaces the file's old content. A short write counts as failure, and the file is closed on
// return, so an editor can read it straight away.
bool WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

// The script editor window: its tool bar and status, New, Load and Save with their questions and
// failures, the script kept in the settings between starts, and the help page.
class TestScriptEditor : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

    // Fills the keys from which a new window restores its script. Call it before constructing the
    // ScriptEditor; the tests expect the page to hold the stored script as soon as the window
    // exists.
    void StoreScript(const QString& fileName, bool dirty, const QString& contents)
    {
        QSettings& settings = ApplicationSettings();
        settings.setValue(QStringLiteral("Scripting/FileName"), fileName);
        settings.setValue(QStringLiteral("Scripting/FileDirty"), dirty);
        settings.setValue(QStringLiteral("Scripting/FileContents"), contents);
    }

private slots:
    // QtTest calls this before each test function and again before each data row. Without the
    // clearing, a script stored by one row would be restored into the next row's window. The
    // folder is not emptied here, so tests use different file names or remove leftovers
    // themselves.
    void init()
    {
        QVERIFY(folder.isValid());
        ApplicationSettings().clear();
    }

    void toolbarAndTabMenu()
    {
        ScriptEditor window;
        QCOMPARE(window.objectName(), QStringLiteral("ScriptEditor"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Script editor"));
        auto* bar = window.findChild<QToolBar*>(QStringLiteral("scriptToolBar"));
        QVERIFY(bar);
        QStringList texts;
        // Separators are written as "|" so that one list comparison covers the order, the texts
        // and the grouping of the buttons.
        for (QAction* action : bar->actions())
            texts.append(action->isSeparator() ? QStringLiteral("|") : action->text());
        QCOMPARE(texts, QStringList({"Run", "Stop", "|", "New script", "Load", "Save", "|",
                                     "Insert current command from definition list"}));
        QCOMPARE(window.RunAction()->shortcut(), QKeySequence(Qt::Key_F5));
        QVERIFY(!window.StopAction()->isEnabled());
        QVERIFY(window.SaveAction()->font().bold());

        QSignalSpy insert(&window, &ScriptEditor::insertCurrentCommandRequested);
        window.InsertCommandAction()->trigger();
        QCOMPARE(insert.count(), 1);

        auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        QStringList menu;
        for (QAction* action : tabs->actions())
            menu.append(action->text());
        QCOMPARE(menu, QStringList({"Copy full path", "Close", "Close all but this"}));
        QCOMPARE(tabs->count(), 1);
        QVERIFY(window.findChild<JSEdit*>(QStringLiteral("scriptContainer")));

        window.GetTab()->SetFileName(QStringLiteral("/scripts/copied.js"));
        // Relies on "Copy full path" being the first action, which the menu comparison above has
        // just confirmed.
        tabs->actions().first()->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("/scripts/copied.js"));
        // Without an index GetTab gives the current page, here the one at index 0; an index past
        // the last tab gives null.
        QCOMPARE(window.GetTab(0), window.GetTab());
        QVERIFY(!window.GetTab(1));
    }

    void shownState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("run");
        QTest::addColumn<bool>("stop");
        QTest::newRow("idle") << 0 << "" << "Status: Idle." << "Run" << false;
        QTest::newRow("running") << 1 << "" << "<img src=\":/Icons/ScriptRun\" />Status: Running." << "Pause" << true;
        QTest::newRow("paused") << 2 << "" << "<img src=\":/Icons/ScriptPause\" />Status: Paused." << "Resume" << true;
        QTest::newRow("paused at a line") << 2 << "Status: Line 7."
                                          << "<img src=\":/Icons/ScriptPause\" />Status: Line 7." << "Resume" << true;
        QTest::newRow("finished") << 3 << "" << "<img src=\":/Icons/ScriptStop\" />Status: Script finished." << "Run"
                                  << false;
        QTest::newRow("error") << 4 << "Error at 3: a < b" << "<img src=\":/Icons/ScriptError\" />Error at 3: a &lt; b"
                               << "Run" << false;
    }
    void shownState()
    {
        QFETCH(int, state);
        QFETCH(QString, text);
        QFETCH(QString, label);
        QFETCH(QString, run);
        QFETCH(bool, stop);
        ScriptEditor window;
        QSignalSpy changed(&window, &ScriptEditor::stateChanged);
        window.SetState(ScriptState(state), text);
        QCOMPARE(window.StatusLabel()->text(), label);
        QCOMPARE(window.RunAction()->text(), run);
        QCOMPARE(window.StopAction()->isEnabled(), stop);
        // One SetState call must emit exactly one signal, with the new state as its first
        // argument.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).value<ScriptState>(), ScriptState(state));
    }

    void helpPage()
    {
        ScriptEditor window;
        const QString help = window.HelpBrowser()->toPlainText();
        QVERIFY2(help.startsWith(QStringLiteral("Tarvex Scripting Engine")), qPrintable(help.left(80)));
        // Searches the plain text, so the page's markup may change freely. The searched text
        // doubles as the failure message and names the entry that is absent.
        for (const char* call : {"result = dali(address, command, [twice])", "d3(", "d4(", "sa(", "pause(",
                                 "setpause(", "ask_yesno(", "info(text), warn(text), error(text)", "line(",
                                 "setresult(", "within 0 to 255", "dali(sa(i), 0)"})
            QVERIFY2(help.contains(QLatin1String(call)), call);
    }

    // "named" tells whether the page has a file before New is chosen. The other two columns are
    // results: "emptied" that New went through, "saved" that the file was written on the way.
    void newAsksForDirtyScripts_data()
    {
        QTest::addColumn<QList<int>>("buttons");
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("emptied");
        QTest::addColumn<bool>("saved");
        using B = QMessageBox;
        QTest::newRow("cancel keeps the page") << QList<int>{B::Cancel} << true << false << false;
        QTest::newRow("no empties it") << QList<int>{B::No} << true << true << false;
        QTest::newRow("yes saves, then empties") << QList<int>{B::Yes} << true << true << true;
        // Without a file the save asks for one; cancelling that dialog cancels New as well.
        QTest::newRow("yes, save dialog cancelled") << QList<int>{B::Yes} << false << false << false;
    }
    void newAsksForDirtyScripts()
    {
        QFETCH(QList<int>, buttons);
        QFETCH(bool, named);
        QFETCH(bool, emptied);
        QFETCH(bool, saved);
        // Each row gets its own file, as the folder is shared and a file saved by one row would
        // spoil the exists check of another. The row "no empties it" uses "new-no_empties_it.js".
        const QString path = folder.filePath(QStringLiteral("new-%1.js").arg(QTest::currentDataTag()).replace(' ', '_'));
        ScriptEditor window;
        ScriptTab* page = window.GetTab();
        if (named)
            page->SetFileName(path);
        page->SetText(QStringLiteral("dali(1, 2);"));
        QVERIFY(page->IsDirty());
        QList<QMessageBox::StandardButton> answered;
        for (int button : buttons)
            answered.append(QMessageBox::StandardButton(button));
        // Must exist before OnNewScript, which does not return until its modal dialogs are
        // answered.
        ModalWatcher answers(answered);
        window.OnNewScript();
        QCOMPARE(answers.texts.value(0), QStringLiteral("Do you want to save the changes in the current script?"));
        QStringList titles{QStringLiteral("Save changes?")};
        // Only an unnamed page answered with Yes reaches the file dialog. No file name is queued
        // for it, which counts as cancelling.
        if (!named && buttons.first() == QMessageBox::Yes)
            titles.append(QStringLiteral("Save script file"));
        QCOMPARE(answers.titles, titles);
        QCOMPARE(page->Text().isEmpty(), emptied);
        // The page ends up either empty and clean or untouched and still dirty, so one column
        // decides both checks.
        QCOMPARE(page->IsDirty(), !emptied);
        if (emptied) {
            QCOMPARE(page->FileName(), QString());
            QCOMPARE(page->Title(), QStringLiteral("new script"));
        }
        QCOMPARE(QFile::exists(path), saved);
        if (saved)
            QCOMPARE(ReadFile(path), QStringLiteral("dali(1, 2);"));
    }

    void cleanPageIsReplacedWithoutQuestion()
    {
        ScriptEditor window;
        window.GetTab()->SetText(QStringLiteral("x"));
        // SetText marks the page dirty, so the flag is reset to get a page that has text but
        // nothing to save.
        window.GetTab()->SetDirty(false);
        ModalWatcher answers;
        window.OnNewScript();
        QCOMPARE(answers.titles, QStringList());
        QCOMPARE(window.GetTab()->Text(), QString());
    }

    // A name typed without ".js" gets it, so that Load lists the script; one with it keeps it alone.
    void saveAsNamesThePage_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("bare") << "saved-as";
        QTest::newRow("with suffix") << "saved-as.js";
    }
    void saveAsNamesThePage()
    {
        QFETCH(QString, typed);
        const QString path = folder.filePath(QStringLiteral("saved-as.js"));
        // Both rows end in the same file. Removing it keeps the second row from passing on what
        // the first one wrote.
        QFile::remove(path);
        ScriptEditor window;
        window.GetTab()->SetText(QStringLiteral("info('ä');\n"));
        {
            ModalWatcher answers({}, {folder.filePath(typed)});
            QVERIFY(window.OnSave());
            QCOMPARE(answers.titles, QStringList{"Save script file"});
        }
        QCOMPARE(window.GetTab()->FileName(), path);
        QCOMPARE(window.GetTab()->Title(), QStringLiteral("saved-as.js"));
        QVERIFY(!window.GetTab()->IsDirty());
        QCOMPARE(ReadFile(path), QStringLiteral("info('ä');\n"));
        // The wildcard would also find a stray "saved-as" without suffix or a doubled
        // "saved-as.js.js".
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("saved-as*")}), QStringList{"saved-as.js"});
        QCOMPARE(window.LastDirectory(), folder.path());
        ModalWatcher answers({}, {path});
        window.OnLoad();
        QVERIFY(OpenFilterLists(answers.fileFilters.value(0), path));
        QCOMPARE(window.GetTab()->FileName(), path);
    }

    // A save that cannot write is reported, the page stays dirty, and New keeps the text.
    void failedSaveKeepsTheText()
    {
        // The parent folder does not exist, so opening the file for writing fails whatever rights
        // the user has.
        const QString path = folder.filePath(QStringLiteral("no-such-folder/a.js"));
        ScriptEditor window;
        ScriptTab* page = window.GetTab();
        page->SetFileName(path);
        page->SetText(QStringLiteral("dali(1, 2);"));
        {
            ModalWatcher answers;
            QVERIFY(!window.OnSave());
            QCOMPARE(answers.titles, QStringList{"Error saving file"});
            QCOMPARE(answers.texts, QStringList{"The file could not be written."});
        }
        QVERIFY(page->IsDirty());
        ModalWatcher answers({QMessageBox::Yes});
        window.OnNewScript();
        // Yes makes New try the save first; its failure is reported and stops New before the page
        // is emptied.
        QCOMPARE(answers.titles, QStringList({"Save changes?", "Error saving file"}));
        QCOMPARE(page->Text(), QStringLiteral("dali(1, 2);"));
        QCOMPARE(page->FileName(), path);
        QVERIFY(page->IsDirty());
    }

    void saveReplacesAnExistingFile()
    {
        const QString path = folder.filePath(QStringLiteral("existing.js"));
        // The old content is longer than the new, so a save that failed to truncate would leave a
        // visible tail behind "short".
        QVERIFY(WriteFile(path, "a much longer old content of the file\n"));
        ScriptEditor window;
        window.GetTab()->SetFileName(path);
        window.GetTab()->SetText(QStringLiteral("short"));
        QVERIFY(window.OnSave());
        QCOMPARE(ReadFile(path), QStringLiteral("short"));
    }

    void loadScript()
    {
        const QString path = folder.filePath(QStringLiteral("loaded.js"));
        QVERIFY(WriteFile(path, "dali(sa(1), 0x90); // \xc3\xa4\n"));
        ScriptEditor window;
        window.GetTab()->SetText(QStringLiteral("kept"));
        // A folder exists but cannot be read as a script: the page stays as it was.
        QVERIFY(!window.LoadScript(folder.path()));
        QVERIFY(!window.LoadScript(folder.filePath(QStringLiteral("missing.js"))));
        QCOMPARE(window.GetTab()->Text(), QStringLiteral("kept"));
        QVERIFY(window.LoadScript(path));
        QCOMPARE(window.GetTab()->Text(), QStringLiteral("dali(sa(1), 0x90); // ä\n"));
        QCOMPARE(window.GetTab()->FileName(), path);
        QVERIFY(!window.GetTab()->IsDirty());
    }

    void loadAsksForAFile()
    {
        const QString path = folder.filePath(QStringLiteral("chosen.js"));
        QVERIFY(WriteFile(path, "info(1);"));
        ScriptEditor window;
        {
            // An empty file name stands for a cancelled dialog; the page must stay as it was.
            ModalWatcher answers({}, {QString()});
            window.OnLoad();
            QCOMPARE(answers.titles, QStringList{"Open script file"});
            QCOMPARE(window.GetTab()->Text(), QString());
        }
        {
            ModalWatcher answers({}, {path});
            window.OnLoad();
            QCOMPARE(window.GetTab()->Text(), QStringLiteral("info(1);"));
            QCOMPARE(window.LastDirectory(), folder.path());
            QCOMPARE(answers.titles, QStringList{"Open script file"});
            QCOMPARE(answers.fileDialogs, 1);
        }
        // Typed without ".js", as "Save as" takes it, the name finds the script.
        window.GetTab()->SetText(QStringLiteral("other();"));
        // With the page clean, the open dialog is the only one expected. The different text shows
        // that the script really is loaded again.
        window.GetTab()->SetDirty(false);
        ModalWatcher answers({}, {folder.filePath(QStringLiteral("chosen"))});
        window.OnLoad();
        QCOMPARE(answers.titles, QStringList{"Open script file"});
        QCOMPARE(window.GetTab()->Text(), QStringLiteral("info(1);"));
        QCOMPARE(window.GetTab()->FileName(), path);
    }

    // "@" stands for the full path of kept.js in the test folder. A restored page is dirty if it
    // was stored so, or if its file is gone or differs from the stored contents: "dali(1, 2);"
    // stored against "dali(1, 3);" on disk gives dirty. An unnamed page without text is clean even
    // when stored dirty.
    void scriptIsKeptBetweenStarts_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("storedDirty");
        QTest::addColumn<QString>("contents");
        QTest::addColumn<QString>("onDisk"); // "-" for no file
        QTest::addColumn<QString>("restoredName");
        QTest::addColumn<bool>("dirty");
        QTest::newRow("new, dirty") << "" << true << "dali(1, 2);" << "-" << "" << true;
        QTest::newRow("new, clean") << "" << false << "dali(1, 2);" << "-" << "" << false;
        QTest::newRow("new and empty is clean") << "" << true << "" << "-" << "" << false;
        QTest::newRow("relative is new") << "rel.js" << true << "x" << "-" << "rel.js" << true;
        QTest::newRow("file as stored") << "@" << false << "dali(1, 2);" << "dali(1, 2);" << "@" << false;
        QTest::newRow("file changed since") << "@" << false << "dali(1, 2);" << "dali(1, 3);" << "@" << true;
        QTest::newRow("file gone") << "@" << false << "dali(1, 2);" << "-" << "@" << true;
        QTest::newRow("stored dirty") << "@" << true << "dali(1, 2);" << "dali(1, 2);" << "@" << true;
    }
    void scriptIsKeptBetweenStarts()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, storedDirty);
        QFETCH(QString, contents);
        QFETCH(QString, onDisk);
        QFETCH(QString, restoredName);
        QFETCH(bool, dirty);
        const QString path = folder.filePath(QStringLiteral("kept.js"));
        // The rows share kept.js, so a row that wants no file must not find the one of an earlier
        // row.
        QFile::remove(path);
        if (onDisk != QStringLiteral("-"))
            QVERIFY(WriteFile(path, onDisk.toUtf8()));
        StoreScript(fileName == QStringLiteral("@") ? path : fileName, storedDirty, contents);
        ApplicationSettings().setValue(QStringLiteral("Scripting/LastDir"), folder.path());

        ScriptEditor window;
        ScriptTab* page = window.GetTab();
        QCOMPARE(page->FileName(), restoredName == QStringLiteral("@") ? path : restoredName);
        QCOMPARE(page->Text(), contents);
        QCOMPARE(page->IsDirty(), dirty);
        QCOMPARE(window.LastDirectory(), folder.path());

        // Written back as it is now; a relative name is stored as none.
        page->InsertText(QStringLiteral("more"));
        window.OnShutdown();
        QSettings& settings = ApplicationSettings();
        QCOMPARE(settings.value(QStringLiteral("Scripting/FileName")).toString(),
                 fileName == QStringLiteral("@") ? path : QString());
        // True for every row, as the insertion has made even a page restored clean dirty.
        QCOMPARE(settings.value(QStringLiteral("Scripting/FileDirty")).toBool(), true);
        // The cursor of a restored page is at the start, so the result is "moredali(1, 2);", or
        // just "more" for the empty script.
        QCOMPARE(settings.value(QStringLiteral("Scripting/FileContents")).toString(), QStringLiteral("more") + contents);
        QCOMPARE(settings.value(QStringLiteral("Scripting/LastDir")).toString(), folder.path());
    }

    void batchRunsLeaveTheStoredScript()
    {
        StoreScript(QString(), true, QStringLiteral("the user's script"));
        ScriptEditor window;
        // With storing off, shutdown must not replace the contents stored above with the batch
        // script.
        window.SetStoreScriptOnShutdown(false);
        window.GetTab()->SetText(QStringLiteral("a batch script"));
        window.OnShutdown();
        QCOMPARE(ApplicationSettings().value(QStringLiteral("Scripting/FileContents")).toString(),
                 QStringLiteral("the user's script"));
    }

    void providerConfigurationReachesTheEngine()
    {
        // Declared before the window, which receives a pointer to its configuration, so it is
        // destroyed after the window.
        RecorderConfiguration setup;
        ScriptEditor window;
        window.SetProviderConfiguration(&setup.configuration);
        window.GetTab()->SetText(QStringLiteral("dali(sa(3), 0x90);"));
        window.OnRunClicked();
        // The script may still be running when OnRunClicked returns, so the frames are counted
        // only once the page reports it finished.
        QVERIFY(WaitFor([&] { return window.GetTab()->State() == ScriptFinished; }));
        QCOMPARE(int(setup.Single()->SentFrames().size()), 1);
        // Short address 3 becomes the address byte 3 * 2 + 1 = 0x07, the low bit marking a
        // command; with the command 0x90 as the low byte the frame is 0x0790.
        QCOMPARE(setup.Single()->SentFrames()[0].frame, 0x0790u);
    }
};

// Unlike a guiless main, this creates the QApplication that the windows and the clipboard need.
QTEST_MAIN(TestScriptEditor)
#include "tst_scripteditor.moc"
