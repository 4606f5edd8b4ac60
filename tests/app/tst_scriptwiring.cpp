/*
 * Builds a new main window in each window test and checks how it works together with its script
 * editor dock. Data goes both ways: messages of a running script arrive in the log model, while
 * log rows and the command composed in the definitions dock end up as text on the script page. The
 * tests reach dock, page, log and receiver through the window, so these pointers are good only
 * while it lives. A started script reports back later, so its effects are awaited before they are
 * compared.
 */
#include "../scripting/ScriptTestSupport.h"
#include "TestProviderKind.h"
#include "WindowTestSupport.h"

#include "app/ReceivePath.h"
#include "log/DaliItemModel.h"
#include "scripting/ScriptEditor.h"
#include "scripting/ScriptTab.h"
#include "tools/DaliCommandDefinitionsDockWidget.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliTextEntry.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

// The script editor in the main window: its dock and tool-bar toggle, script messages in the log,
// selected telegrams added to the script, and a window that closes while a script still runs.
class TestScriptWiring : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this once, before the first test, not before each one.
    void initTestCase()
    {
        FreshSettings();
    }

    void dockStartsHiddenAndFollowsItsToggle()
    {
        auto window = StartedWindow(TestKinds({QStringLiteral("TestKind")}));
        QVERIFY(window);
        window->show();
        ScriptEditor* editor = window->ScriptEditorDock();
        QVERIFY(editor);
        QCOMPARE(window->dockWidgetArea(editor), Qt::LeftDockWidgetArea);
        QVERIFY(editor->isHidden());
        QAction* toggle = window->ScriptEditorAction();
        QCOMPARE(toggle->text(), QStringLiteral("Script editor"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show the script editor"));
        QVERIFY(!toggle->isChecked());
        toggle->trigger();
        QVERIFY(!editor->isHidden());
        // Retried, because the check mark follows the dock's visibility and may lag behind the
        // trigger.
        QTRY_VERIFY(toggle->isChecked());
    }

    // "Add to script" brings the hidden editor up with the line it inserted in view, wherever the cursor
    // stood in a long script.
    void addToScriptShowsTheEditorWithTheLine()
    {
        auto window = StartedWindow(TestKinds({QStringLiteral("TestKind")}));
        QVERIFY(window);
        window->show();
        // The visible region checked below stays empty until the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        ScriptEditor* editor = window->ScriptEditorDock();
        QVERIFY(editor->isHidden());
        auto* text = editor->findChild<QPlainTextEdit*>(QStringLiteral("scriptContainer"));
        QVERIFY(text);
        QStringList lines;
        for (int k = 0; k < 200; ++k)
            lines << QStringLiteral("// line %1").arg(k);
        editor->GetTab()->SetText(lines.join(QLatin1Char('\n')));
        text->moveCursor(QTextCursor::End);
        // Must come after moveCursor, which scrolls to the cursor. With 200 lines the cursor is
        // now at the end and the view at the top, so the insertion has to scroll to be seen.
        text->verticalScrollBar()->setValue(0);

        window->OnAddCurrentCommandToScript();
        // isVisible alone is also true for a dock covered by another one; a non-empty visible
        // region rules that out.
        QTRY_VERIFY(editor->isVisible() && !editor->visibleRegion().isEmpty());
        QVERIFY(text->toPlainText().contains(QLatin1String("dali(")));
        // cursorRect is in viewport coordinates, so its centre lies inside the viewport's
        // rectangle just when the cursor is scrolled into view.
        QTRY_VERIFY(text->viewport()->rect().contains(text->cursorRect().center()));
    }

    // Each of the three script functions must give one text entry with its own severity, in the
    // order of the calls.
    void scriptMessagesBecomeTextEntries()
    {
        auto window = StartedWindow(TestKinds({QStringLiteral("TestKind")}));
        QVERIFY(window);
        ScriptTab* page = window->ScriptEditorDock()->GetTab();
        page->SetText(QStringLiteral("info('a note'); warn('a warning'); error('an error');"));
        window->ScriptEditorDock()->OnRunClicked();
        DaliItemModel* log = window->LogModel();
        QVERIFY(WaitFor([log] { return log->rowCount() >= 3; }));
        QList<QPair<int, QString>> seen;
        for (int row = 0; row < log->rowCount(); ++row) {
            // The cast gives null for entries that are not text, so other rows in the log do not
            // disturb the comparison.
            const auto* text = dynamic_cast<const DaliTextEntry*>(DaliItemModel::EntryFromIndex(log->index(row, 0)));
            if (text)
                seen.append({text->code, text->text});
        }
        const QList<QPair<int, QString>> expected{{DaliTextSeverity::Information, QStringLiteral("a note")},
                                                  {DaliTextSeverity::Warning, QStringLiteral("a warning")},
                                                  {DaliTextSeverity::Error, QStringLiteral("an error")}};
        QCOMPARE(seen, expected);
        QVERIFY(window->StatusTextLabel()->text().contains(QStringLiteral("an error")));
    }

    void selectedTelegramsAreAddedToTheScript()
    {
        auto window = StartedWindow(TestKinds({QStringLiteral("TestKind")}));
        QVERIFY(window);
        // The address byte 0x0B is short address 5 with the lowest bit set (5 * 2 + 1), hence
        // sa(5) below; 0xFF is no short address and stays a number.
        window->Receiver()->Receive(std::make_unique<DaliCommandEntry>(quint8(0x0B), quint8(0x90),
                                                                       QDateTime::currentDateTime()));
        window->Receiver()->Receive(std::make_unique<DaliCommandEntry>(quint8(0xFF), quint8(0x05),
                                                                       QDateTime::currentDateTime()));
        // Received telegrams have to be flushed into the log before its rows are counted.
        window->Receiver()->Flush();
        QCOMPARE(window->LogModel()->rowCount(), 2);

        QTableView* table = window->TableView();
        // Selects every cell, so a row is selected in several columns and must still give just one
        // line.
        table->selectAll();
        QAction* add = nullptr;
        for (QAction* action : window->LogContextMenu()->actions()) {
            if (action->text() == QStringLiteral("Add to script"))
                add = action;
        }
        QVERIFY(add);
        ScriptTab* page = window->ScriptEditorDock()->GetTab();
        page->SetText(QString());
        add->trigger();
        // Two full rows: two lines, each ended by a line break.
        QCOMPARE(page->Text(), QStringLiteral("dali(sa(5), 0x90); // QUERY STATUS\ndali(0xff, 0x05); // RECALL MAX LEVEL\n"));
    }

    // The editor's insert button writes the telegram of the definitions dock, decoded, at the cursor.
    void currentCommandIsInserted()
    {
        auto window = StartedWindow(TestKinds({QStringLiteral("TestKind")}));
        QVERIFY(window);
        auto* raw = window->DefinitionsDock()->findChild<QLineEdit*>(QStringLiteral("sendCommandRawEdit"));
        QVERIFY(raw);
        // keyClicks types into what is already there, so the field has to be empty first.
        raw->clear();
        QTest::keyClicks(raw, QStringLiteral("0B90"));
        ScriptTab* page = window->ScriptEditorDock()->GetTab();
        page->SetText(QStringLiteral("x"));
        window->ScriptEditorDock()->InsertCommandAction()->trigger();
        // The text lands before the "x", where the cursor stands after SetText, and without the
        // line break that "Add to script" appends.
        QCOMPARE(page->Text(), QStringLiteral("dali(sa(5), 0x90); // QUERY STATUSx"));
    }

    // The script ends before the providers it sends through go away.
    void closingWhileAScriptRuns()
    {
        auto window = StartedWindow(TestKinds({QStringLiteral("TestKind")}));
        QVERIFY(window);
        ScriptTab* page = window->ScriptEditorDock()->GetTab();
        // The loop has no end of its own, so the script is sure to be still running when the
        // window goes.
        page->SetText(QStringLiteral("while (true) { dali(0xFF, 0x05); }"));
        window->ScriptEditorDock()->OnRunClicked();
        QVERIFY(WaitFor([page] { return page->Engine()->State() == ScriptEngine::EngineRunning; }));
        QTest::qWait(50);
        // The destructor is the test: it has to stop the script and return, so a hang or a crash
        // here is the failure.
        window.reset();
    }
};

QTEST_MAIN(TestScriptWiring)
#include "tst_scriptwiring.moc"
