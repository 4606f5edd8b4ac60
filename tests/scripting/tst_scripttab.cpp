/*
 * Drives one script page inside a real ScriptEditor, with a recorder in place of the bus. The
 * tests put text into the page and call RunOrPause(), which checks the syntax first and starts the
 * page's engine only if the script is complete and valid. From then on the engine's signals change
 * the page's state, status text and marked line, and the window's label and actions follow.
 * Because these signals come from another thread, the tests wait for a state or a text before they
 * compare.
 */
#include "tests/ModalWatcher.h"
#include "ScriptTestSupport.h"

#include "scripting/JSEdit.h"
#include "scripting/ScriptEditor.h"
#include "scripting/ScriptTab.h"

#include <QAction>
#include <QLabel>
#include <QTabWidget>
#include <QTextBlock>
#include <QtTest>

#include <stdexcept>

// One script page: its title, dirty flag and insertion, and the states it shows while its script
// runs, pauses, fails and ends.
class TestScriptTab : public QObject
{
    Q_OBJECT

    std::unique_ptr<RecorderConfiguration> setup;
    std::unique_ptr<ScriptEditor> window;
    // Belongs to the window and goes with it, so it is valid only until window is reset.
    ScriptTab* tab = nullptr;

    // Reads the text from the tab widget and not from the page, to show that a change of title
    // really arrived there.
    QString PageText() const
    {
        auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        return tabs->tabText(tabs->indexOf(tab));
    }
    QString PageToolTip() const
    {
        auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        return tabs->tabToolTip(tabs->indexOf(tab));
    }
    bool WaitForState(ScriptState state)
    {
        return WaitFor([&] { return tab->State() == state; });
    }

private slots:
    void init()
    {
        setup = std::make_unique<RecorderConfiguration>();
        window = std::make_unique<ScriptEditor>();
        window->SetProviderConfiguration(&setup->configuration);
        tab = window->GetTab();
        QVERIFY(tab);
        QVERIFY(tab->Editor());
    }
    void cleanup()
    {
        // The window and its page go first, since they were given a pointer to the configuration
        // in setup.
        window.reset();
        setup.reset();
    }

    void onlyATabWidgetCanHoldThePage()
    {
        QWidget plain;
        QVERIFY_EXCEPTION_THROWN(ScriptTab page(&plain), std::runtime_error);
        QTabWidget tabs;
        // The constructor needs a tab widget but does not put the page into it, so the page has no
        // parent yet and adding it is left to the caller.
        ScriptTab page(&tabs);
        QVERIFY(!page.parent());
    }

    void editorFont()
    {
        QCOMPARE(tab->Editor()->font().family(), QStringLiteral("Consolas"));
        QCOMPARE(tab->Editor()->font().pointSize(), 9);
        QVERIFY(tab->Editor()->tabStopDistance() > 0);
    }

    // A path counts as a file name only if it is absolute. Anything else shows as a new script
    // without a tool tip, and the star for unsaved changes is added in either case.
    void title_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("toolTip");
        QTest::newRow("absolute, dirty") << "/scripts/a.js" << true << "a.js*" << true;
        QTest::newRow("absolute, clean") << "/scripts/a.js" << false << "a.js" << true;
        QTest::newRow("never saved") << "" << false << "new script" << false;
        QTest::newRow("never saved, dirty") << "" << true << "new script*" << false;
        QTest::newRow("relative counts as never saved") << "scripts/a.js" << true << "new script*" << false;
    }
    void title()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, dirty);
        QFETCH(QString, title);
        QFETCH(bool, toolTip);
        // Another name and the opposite flag are set first, so each row tests a real change and
        // not a value that was already there.
        tab->SetFileName(QStringLiteral("/other/b.js"));
        tab->SetDirty(!dirty);
        tab->SetFileName(fileName);
        tab->SetDirty(dirty);
        QCOMPARE(tab->Title(), title);
        QCOMPARE(PageText(), title);
        QCOMPARE(PageToolTip(), toolTip ? fileName : QString());
    }

    // Typing a letter and deleting it leaves the same text, yet the page stays dirty: the flag
    // follows the edits and does not compare texts.
    void anyEditMakesThePageDirty()
    {
        tab->SetText(QStringLiteral("dali(1, 2);"));
        tab->SetDirty(false);
        QTest::keyClick(tab->Editor(), Qt::Key_X);
        QTest::keyClick(tab->Editor(), Qt::Key_Backspace);
        QCOMPARE(tab->Text(), QStringLiteral("dali(1, 2);"));
        QVERIFY(tab->IsDirty());
        QCOMPARE(PageText(), QStringLiteral("new script*"));
    }

    void insertKeepsTheColumn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("result");
        // Position 6 is the end of "abcd", column 4, so each line break in the inserted text is
        // followed by four spaces, the last one too.
        QTest::newRow("column 4") << "x\nabcd" << 6 << 6 << "x\nabcdone;\n    two;\n    ";
        // Anchor 4 and position 2 select "cd" backwards. The column is taken from the start of the
        // selection, so the new lines are indented by two, and "ef" follows the last indent.
        QTest::newRow("a selection is replaced") << "abcdef" << 4 << 2 << "abone;\n  two;\n  ef";
        QTest::newRow("column 0") << "" << 0 << 0 << "one;\ntwo;\n";
    }
    void insertKeepsTheColumn()
    {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(QString, result);
        tab->SetText(text);
        QTextCursor cursor(tab->Editor()->document());
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        tab->Editor()->setTextCursor(cursor);
        window->InsertText(QStringLiteral("one;\ntwo;\n"));
        QCOMPARE(tab->Text(), result);
    }

    void incompleteScriptRunsNothing()
    {
        // Must exist before RunOrPause(), because a modal box would otherwise keep that call from
        // returning.
        ModalWatcher answers;
        tab->SetText(QStringLiteral("dali(1, 2);\nif (true) {"));
        tab->RunOrPause();
        QCOMPARE(answers.titles, QStringList{"Script"});
        QCOMPARE(answers.texts, QStringList{"Intermediate, huh?"});
        QCOMPARE(tab->State(), ScriptIdle);
        // Gives a script started by mistake the time to send something before the frames are
        // counted.
        QTest::qWait(50);
        QCOMPARE(int(setup->Single()->SentFrames().size()), 0);
    }

    // With the check's reason, or a plain one where the check has none; nothing runs.
    void syntaxErrorShowsItsPositionAndReason_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("status");
        QTest::newRow("the check's reason") << "dali(1, 2);\n\nvar = 3;" << "Error at 3,5: Syntax error: Expected `identifier'";
        QTest::newRow("no reason from the check")
            << "dali(1, 2);\n\nx = 1 +* 2;" << "Error at 3,8: Syntax error: the script is not valid ECMAScript";
    }
    void syntaxErrorShowsItsPositionAndReason()
    {
        QFETCH(QString, script);
        QFETCH(QString, status);
        tab->SetText(script);
        tab->RunOrPause();
        // The syntax check is finished when RunOrPause() returns, so the state is compared without
        // waiting, unlike in runtimeErrors().
        QCOMPARE(tab->State(), ScriptError);
        QCOMPARE(tab->StatusText(), status);
        QCOMPARE(window->StatusLabel()->text(), QStringLiteral("<img src=\":/Icons/ScriptError\" />") + status);
        QCOMPARE(int(setup->Single()->SentFrames().size()), 0);
    }

    // Whatever a script throws and does not catch shows as an error, also without a message.
    void runtimeErrors_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("status");
        QTest::newRow("a failed call on line 12")
            << QString(11, QLatin1Char('\n')) + "sa();" << "Error at 12: sa requires one argument.";
        QTest::newRow("an Error without message") << "\nthrow new Error('');" << "Error at 2: Error";
        // An Error made without any argument gets a different text from one made with an empty
        // string in the row above.
        QTest::newRow("a plain Error") << "dali(1, 2);\n\nthrow new Error();" << "Error at 3: Unknown error";
        QTest::newRow("a thrown string") << "throw 'x';" << "Error at 1: x";
    }
    void runtimeErrors()
    {
        QFETCH(QString, script);
        QFETCH(QString, status);
        tab->SetText(script);
        tab->RunOrPause();
        QVERIFY(WaitForState(ScriptError));
        QCOMPARE(tab->StatusText(), status);
        QCOMPARE(window->StatusLabel()->text(), QStringLiteral("<img src=\":/Icons/ScriptError\" />") + status);
    }

    void finishedScript()
    {
        tab->SetText(QStringLiteral("dali(1, 2);"));
        tab->RunOrPause();
        QVERIFY(WaitForState(ScriptFinished));
        QCOMPARE(tab->StatusText(), QString());
        QCOMPARE(int(setup->Single()->SentFrames().size()), 1);
    }

    // RunOrPause() acts on the state of the page: the first call starts the script, the second
    // pauses it and the third resumes it.
    void runPausesAndResumesARunningScript()
    {
        tab->SetText(QStringLiteral("var i = 0;\nwhile (true) {\n  i++;\n}"));
        tab->RunOrPause();
        QVERIFY(WaitFor([&] { return tab->Engine()->State() == ScriptEngine::EngineRunning; }));
        tab->RunOrPause();
        // The status text is awaited because the line is known only when the script's thread has
        // really come to a halt.
        QVERIFY(WaitFor([&] { return tab->StatusText().startsWith(QStringLiteral("Status: Line ")); }));
        QCOMPARE(tab->State(), ScriptPaused);
        const int line = tab->Editor()->currentLine();
        QVERIFY2(line >= 1 && line <= 4, qPrintable(QString::number(line)));
        QCOMPARE(tab->StatusText(), QStringLiteral("Status: Line %1.").arg(line));
        QCOMPARE(window->RunAction()->text(), QStringLiteral("Resume"));
        tab->RunOrPause();
        // The mark in the editor is removed within the call, before the script runs on.
        QCOMPARE(tab->Editor()->currentLine(), -1);
        QVERIFY(WaitForState(ScriptRunning));
        QCOMPARE(window->RunAction()->text(), QStringLiteral("Pause"));
        tab->Stop();
        QVERIFY(WaitForState(ScriptFinished));
    }

    // The page stops its script when it goes, which is after the editor around it has begun to go:
    // the stop is taken up by neither of them.
    void closingTheEditorStopsARunningScriptUnshown()
    {
        tab->SetText(QStringLiteral("while (true) {}"));
        tab->RunOrPause();
        QVERIFY(WaitFor([&] { return tab->Engine()->State() == ScriptEngine::EngineRunning; }));
        QSignalSpy shown(window.get(), &ScriptEditor::stateChanged);
        int pageStates = 0;
        // Connected only after the script is running, so just the changes caused by closing are
        // counted. The connection ends with the page, before the counter it refers to goes out of
        // scope.
        connect(tab, &ScriptTab::stateChanged, [&pageStates] { ++pageStates; });
        window.reset();
        QCOMPARE(pageStates, 0);
        QCOMPARE(shown.count(), 0);
    }

    void stopInPauseIsAFinishedScript()
    {
        tab->SetText(QStringLiteral("dali(1, 2);\npause();\ndali(1, 3);"));
        tab->RunOrPause();
        QVERIFY(WaitFor([&] { return tab->StatusText() == QStringLiteral("Status: Line 2."); }));
        QCOMPARE(tab->Editor()->currentLine(), 2);
        QVERIFY(window->StopAction()->isEnabled());
        // Stopping in a pause ends as finished and not as an error, and the single frame shows
        // that the line after the pause was not run.
        window->OnStopClicked();
        QVERIFY(WaitForState(ScriptFinished));
        QCOMPARE(int(setup->Single()->SentFrames().size()), 1);
        QVERIFY(!window->StopAction()->isEnabled());
    }

    void questionOfTheScript()
    {
        // Prepared with the answer Yes before the script starts. The answer travels back into the
        // script, where ask_yesno() returns true and info() shows it.
        ModalWatcher answers({QMessageBox::Yes});
        tab->SetText(QStringLiteral("info(ask_yesno('Go on?'));"));
        QStringList messages;
        connect(tab, &ScriptTab::textMessageAdded, this,
                [&](ScriptEngine::TextMessageType, const QString& text) { messages.append(text); });
        tab->RunOrPause();
        QVERIFY(WaitForState(ScriptFinished));
        QCOMPARE(answers.titles, QStringList{"Tarvex: Script question"});
        QCOMPARE(answers.texts, QStringList{"Go on?"});
        QCOMPARE(messages, QStringList{"true"});
    }
};

// The tests create real widgets, so they need a full QApplication.
QTEST_MAIN(TestScriptTab)
#include "tst_scripttab.moc"
