#include "scripting/JSBlockData.h"
#include "scripting/JSEdit.h"
#include "scripting/JSHighlighter.h"
#include "scripting/ScriptEditor.h"
#include "scripting/ScriptTab.h"
#include "telegram/ApplicationSettings.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

namespace {

QString Lines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("dali(sa(%1), 0x90);").arg(i % 64);
    return lines.join(QLatin1Char('\n'));
}

const QString FunctionScript = QStringLiteral("function f() {\n  a();\n  b();\n}\nf();");

QList<int> Numbers(const JSEdit& edit)
{
    QList<int> numbers;
    for (const SidebarLine& line : edit.sidebarLines())
        numbers << line.number;
    return numbers;
}

// Null for a line that the sidebar does not list, such as one inside a fold. The callers use the
// result unchecked, so they must ask for a listed line.
const SidebarLine* Line(const JSEdit& edit, int number)
{
    for (const SidebarLine& line : edit.sidebarLines())
        if (line.number == number)
            return &line;
    return nullptr;
}

// The extra selections in the given background colour, as the position where each starts.
QList<int> Selections(const JSEdit& edit, const QColor& color)
{
    QList<int> positions;
    for (const QTextEdit::ExtraSelection& selection : edit.extraSelections())
        if (selection.format.background().color() == color)
            positions << selection.cursor.selectionStart();
    return positions;
}

void SetCursor(JSEdit& edit, int position)
{
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(position);
    edit.setTextCursor(cursor);
}

void Wheel(JSEdit& edit, int delta, Qt::KeyboardModifiers modifiers)
{
    const QPoint at(edit.viewport()->width() / 2, edit.viewport()->height() / 2);
    // The pixel delta is left empty and the angle carries the movement, 120 for one notch.
    // sendEvent() delivers before it returns, so callers can check the effect at once.
    QWheelEvent event(at, edit.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(edit.viewport(), &event);
}

// Selections() compares backgrounds exactly, so these four must be kept equal to the colours that
// the editor uses.
const QColor CursorLine(255, 255, 192);
const QColor Match(180, 238, 180);
const QColor Unmatched(224, 128, 128);
const QColor CurrentLine(192, 230, 255);

} // namespace

// The code editor: its sidebar (number column, fold arrows, current-line arrow), folding, brace
// matching, the line highlights, zoom and search marks, and its place in the script page.
class TestJSEdit : public QObject
{
    Q_OBJECT

    std::unique_ptr<JSEdit> edit;

    // Destroys the editor of an earlier call, so references to that one must not be used
    // afterwards.
    JSEdit& Shown(const QString& text)
    {
        edit = std::make_unique<JSEdit>();
        edit->setFont(QFont(QStringLiteral("Consolas"), 9));
        edit->setPlainText(text);
        edit->resize(500, 400);
        edit->show();
        if (!QTest::qWaitForWindowExposed(edit.get()))
            qWarning("editor not exposed");
        edit->updateSidebar();
        return *edit;
    }

private slots:
    void cleanup() { edit.reset(); }

    void defaults()
    {
        JSEdit& e = Shown(QString());
        // An unknown property reads as an invalid value and turns into false, so a missing one
        // fails here too.
        for (const char* property :
             {"bracketsMatchingEnabled", "codeFoldingEnabled", "lineNumbersVisible", "textWrapEnabled"})
            QVERIFY2(e.property(property).toBool(), property);
        QCOMPARE(e.lineWrapMode(), QPlainTextEdit::WidgetWidth);
        e.setProperty("textWrapEnabled", false);
        QCOMPARE(e.lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(e.highlighter()->parent(), e.document());
    }

    void sidebarWidth_data()
    {
        // The expected letters are the digits of blocks - 1 plus one: 10 gives 9, so 1 + 1 = 2,
        // and 11 gives 10, so 2 + 1 = 3. The largest int gives 10 + 1 = 11, at a size where the
        // next power of ten no longer fits an int.
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("digits");
        QTest::newRow("1 line") << 1 << 2;
        QTest::newRow("10 lines") << 10 << 2;
        QTest::newRow("11 lines") << 11 << 3;
        QTest::newRow("100 lines") << 100 << 3;
        QTest::newRow("101 lines") << 101 << 4;
        QTest::newRow("most lines") << std::numeric_limits<int>::max() << 11;
    }
    void sidebarWidth()
    {
        QFETCH(int, blocks);
        QFETCH(int, digits);
        // For 101 lines this is 4 * 7 + 15 + 16 = 59. The fold column takes the line spacing but
        // at least 7, so a spacing of 5 gives 28 + 7 + 16 = 51. Switching one column off removes
        // its share and leaves the 16.
        QCOMPARE(JSEdit::SidebarWidth(blocks, 7, 15, 16, true, true), digits * 7 + 15 + 16);
        QCOMPARE(JSEdit::SidebarWidth(blocks, 7, 5, 16, true, true), digits * 7 + 7 + 16);
        QCOMPARE(JSEdit::SidebarWidth(blocks, 7, 15, 16, true, false), digits * 7 + 16);
        QCOMPARE(JSEdit::SidebarWidth(blocks, 7, 15, 16, false, true), 15 + 16);
    }

    // The number column grows by one letter w from the eleventh line on.
    void numberColumnFollowsTheLineCount()
    {
        JSEdit& e = Shown(Lines(10));
        const int letter = QFontMetrics(e.font()).horizontalAdvance(QLatin1Char('w'));
        const int ten = e.sidebar()->width();
        QCOMPARE(e.viewport()->geometry().left() - e.frameWidth(), ten);
        e.appendPlainText(QStringLiteral("x"));
        QCOMPARE(e.sidebar()->width(), ten + letter);
        QCOMPARE(Numbers(e).mid(0, 3), QList<int>({1, 2, 3}));
        QCOMPARE(Numbers(e).size(), 11);
    }

    void columnsSwitchOff()
    {
        JSEdit& e = Shown(FunctionScript);
        const int both = e.sidebar()->width();
        const int fold = e.foldIndicatorWidth();
        QVERIFY(fold > 0);
        e.setCodeFoldingEnabled(false);
        QCOMPARE(e.foldIndicatorWidth(), 0);
        QCOMPARE(e.sidebar()->width(), both - fold);
        QVERIFY(e.sidebarLines().at(0).number == 1 && !e.sidebarLines().at(0).foldable);
        // A click at the right edge of the sidebar folds nothing.
        QTest::mousePress(e.sidebar(), Qt::LeftButton, {}, QPoint(e.sidebar()->width() - 2, e.sidebarLines().at(0).position + 3));
        QVERIFY(!e.isLineFolded(1));
        e.setLineNumbersVisible(false);
        QVERIFY(e.sidebar()->isHidden());
        QCOMPARE(e.viewport()->geometry().left(), e.frameWidth());
        // Folding alone is enough to bring the sidebar back, while the numbers are still off.
        e.setCodeFoldingEnabled(true);
        QVERIFY(e.sidebar()->isVisible());
        QCOMPARE(e.foldIndicatorWidth(), fold);
    }

    void foldAndUnfold()
    {
        JSEdit& e = Shown(FunctionScript);
        QVERIFY(Line(e, 1)->foldable);
        QVERIFY(!Line(e, 1)->folded);
        QVERIFY(!Line(e, 2)->foldable);
        e.fold(1);
        QVERIFY(e.isLineFolded(1));
        QCOMPARE(Numbers(e), QList<int>({1, 4, 5}));
        QVERIFY(Line(e, 1)->folded);
        QVERIFY(!e.document()->findBlockByNumber(1).isVisible());
        QVERIFY(e.document()->findBlockByNumber(3).isVisible());
        QCOMPARE(e.toPlainText(), FunctionScript);
        e.unfold(1);
        QVERIFY(!e.isLineFolded(1));
        QCOMPARE(Numbers(e), QList<int>({1, 2, 3, 4, 5}));
        e.toggleFold(1);
        QVERIFY(e.isLineFolded(1));
        e.toggleFold(1);
        QVERIFY(!e.isLineFolded(1));
    }

    void clickOnTheArrowToggles()
    {
        JSEdit& e = Shown(FunctionScript);
        const QPoint arrow(e.sidebar()->width() - e.foldIndicatorWidth() / 2, Line(e, 1)->position + 3);
        QTest::mousePress(e.sidebar(), Qt::LeftButton, {}, arrow);
        QVERIFY(e.isLineFolded(1));
        QTest::mousePress(e.sidebar(), Qt::LeftButton, {}, arrow);
        QVERIFY(!e.isLineFolded(1));
        // Left of the fold column nothing happens.
        QTest::mousePress(e.sidebar(), Qt::LeftButton, {}, QPoint(2, Line(e, 1)->position + 3));
        QVERIFY(!e.isLineFolded(1));
    }

    void whatFolds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("foldable");
        QTest::newRow("two lines inside") << FunctionScript << true;
        QTest::newRow("closing brace on the next line") << "if (a) {\n}\nx();" << false;
        QTest::newRow("one line inside") << "if (a) {\n  b();\n}" << true;
        QTest::newRow("brace in a string") << "var s = '{';\n  a();\n  b();\n}" << false;
        QTest::newRow("brace in a comment") << "x(); // {\n  a();\n  b();\n}" << false;
        QTest::newRow("never closed") << "if (a) {\n  a();\n  b();" << false;
        // A pair closed on the line itself does not hide the block that the line opens.
        QTest::newRow("pair before the opening brace") << "if (a) { b(); } else {\n  c();\n  d();\n}" << true;
    }
    void whatFolds()
    {
        QFETCH(QString, text);
        QFETCH(bool, foldable);
        JSEdit& e = Shown(text);
        QCOMPARE(Line(e, 1)->foldable, foldable);
        e.fold(1);
        QCOMPARE(e.isLineFolded(1), foldable);
    }

    // A line whose brace was deleted no longer counts in the brace searches.
    void deletedBraceLeavesTheSearches()
    {
        JSEdit& e = Shown(QStringLiteral("function f() {\n  if (a) {\n  }\n  x();\n}"));
        QCOMPARE(JSBraces::foldRegionEnd(e.document()->firstBlock()), e.toPlainText().lastIndexOf(QLatin1Char('}')));
        QTextCursor cursor(e.document()->findBlockByNumber(1));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.deletePreviousChar();
        cursor.insertText(QStringLiteral(" "));
        QVERIFY(!JSBlockData::Of(e.document()->findBlockByNumber(1)));
        // The first line's brace now pairs with the brace of line 3.
        QCOMPARE(JSBraces::foldRegionEnd(e.document()->firstBlock()), e.document()->findBlockByNumber(2).position() + 2);
        e.updateSidebar();
        QVERIFY(Line(e, 1)->foldable);
    }

    void foldMovesTheCursorOutOfTheHiddenLines()
    {
        JSEdit& e = Shown(FunctionScript);
        SetCursor(e, e.document()->findBlockByNumber(2).position() + 2);
        e.fold(1);
        QCOMPARE(e.textCursor().position(), e.document()->firstBlock().length() - 1);
        // Folded lines stay folded while the text changes elsewhere.
        e.textCursor().insertText(QStringLiteral(" "));
        QVERIFY(e.isLineFolded(1));
    }

    void braceMatching_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QList<int>>("matched");
        QTest::addColumn<QList<int>>("unmatched");
        using L = QList<int>;
        // The brace at the cursor comes first and its partner second. In this text the opening
        // brace is at 4 and the closing one at 11, so cursor 12 stands right after the closing
        // brace.
        QTest::newRow("after a closing brace") << "f() {\n  a;\n}" << 12 << L{11, 4} << L{};
        QTest::newRow("before an opening brace") << "f() {\n  a;\n}" << 4 << L{4, 11} << L{};
        QTest::newRow("nested pairs") << "{ { } }" << 5 << L{4, 2} << L{};
        // A closing brace counts before the cursor and an opening one after it; here it is the
        // other way round, so nothing matches.
        QTest::newRow("between two braces") << "{}" << 1 << L{} << L{};
        QTest::newRow("closing brace without partner") << "a; }" << 4 << L{} << L{3};
        QTest::newRow("opening brace without partner") << "if (a) {" << 7 << L{} << L{7};
        QTest::newRow("brace in a string") << "x = '}';" << 6 << L{} << L{};
        QTest::newRow("no brace at the cursor") << "f() {\n}" << 1 << L{} << L{};
    }
    void braceMatching()
    {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QList<int>, matched);
        QFETCH(QList<int>, unmatched);
        JSEdit& e = Shown(text);
        SetCursor(e, cursor);
        QCOMPARE(e.matchPositions(), matched);
        QCOMPARE(e.errorPositions(), unmatched);
        // matchPositions() starts with the brace at the cursor, which may be the later one in the
        // text, so both lists are sorted before they are compared.
        QList<int> shownMatches = matched;
        std::sort(shownMatches.begin(), shownMatches.end());
        QList<int> selected = Selections(e, Match);
        std::sort(selected.begin(), selected.end());
        QCOMPARE(selected, shownMatches);
        QCOMPARE(Selections(e, Unmatched), unmatched);
        QCOMPARE(Selections(e, CursorLine).size(), 1);

        e.setBracketsMatchingEnabled(false);
        QCOMPARE(e.matchPositions(), QList<int>());
        QCOMPARE(Selections(e, Match), QList<int>());
    }

    void readOnlyEditorHasNoHighlights()
    {
        JSEdit& e = Shown(QStringLiteral("f() {\n}"));
        // Position 7 is right after the closing brace, so there are highlights to lose when the
        // editor turns read-only.
        SetCursor(e, 7);
        QVERIFY(!e.extraSelections().isEmpty());
        e.setReadOnly(true);
        e.updateCursor();
        QVERIFY(e.extraSelections().isEmpty());
    }

    void currentLine()
    {
        JSEdit& e = Shown(Lines(8));
        e.setCurrentLine(5);
        QCOMPARE(e.currentLine(), 5);
        QCOMPARE(Selections(e, CurrentLine), QList<int>{e.document()->findBlockByNumber(4).position()});
        // The arrow stands at the left of line 5 and nowhere else.
        const QImage image = e.sidebar()->grab().toImage();
        // Samples one pixel, 8 from the left and half a text height down the line; whatever
        // differs from the light grey background counts as the arrow.
        auto arrowAt = [&](int number) {
            const QColor pixel = image.pixelColor(8, Line(e, number)->position + QFontMetrics(e.font()).height() / 2);
            return pixel != QColor(Qt::lightGray);
        };
        QVERIFY(arrowAt(5));
        QVERIFY(!arrowAt(4));
        e.setCurrentLine(-1);
        QCOMPARE(Selections(e, CurrentLine), QList<int>());
        const QImage cleared = e.sidebar()->grab().toImage();
        QCOMPARE(cleared.pixelColor(8, Line(e, 5)->position + QFontMetrics(e.font()).height() / 2), QColor(Qt::lightGray));
        // A line inside a fold is not coloured.
        JSEdit& folded = Shown(FunctionScript);
        // The second Shown() has destroyed the first editor, so e must not be used from here on.
        folded.fold(1);
        folded.setCurrentLine(2);
        QCOMPARE(Selections(folded, CurrentLine), QList<int>());
    }

    void zoom_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("size");
        // A notch of 120 changes the size by 3 points, and a delta of 40 already by 2. The result
        // is held between 10 and 40: 39 + 3 stops at 40, and 9 - 3 ends at 10, which is larger
        // than the start.
        QTest::newRow("one notch up") << 12 << 120 << 15;
        QTest::newRow("one notch down") << 20 << -120 << 17;
        QTest::newRow("a small step") << 12 << 40 << 14;
        QTest::newRow("down to the lower limit") << 9 << -120 << 10;
        QTest::newRow("up to the upper limit") << 39 << 120 << 40;
    }
    void zoom()
    {
        QFETCH(int, start);
        QFETCH(int, delta);
        QFETCH(int, size);
        JSEdit& e = Shown(Lines(20));
        QFont font = e.font();
        font.setPointSize(start);
        e.setFont(font);
        Wheel(e, delta, Qt::ControlModifier);
        QCOMPARE(e.font().pointSize(), size);
        // The sidebar follows the new font.
        const QFontMetrics metrics(e.font());
        QCOMPARE(e.sidebar()->width(), JSEdit::SidebarWidth(e.blockCount(), metrics.horizontalAdvance(QLatin1Char('w')),
                                                            metrics.lineSpacing(), 16, true, true));
    }

    void wheelWithOtherModifiersScrolls()
    {
        JSEdit& e = Shown(Lines(300));
        const int size = e.font().pointSize();
        // Control zooms when it is the sole modifier; with Shift added the wheel scrolls and the
        // font keeps its size.
        Wheel(e, -120, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(e.font().pointSize(), size);
        QVERIFY(e.verticalScrollBar()->value() > 0);
        const int scrolled = e.verticalScrollBar()->value();
        Wheel(e, -120, Qt::NoModifier);
        QVERIFY(e.verticalScrollBar()->value() > scrolled);
        // The sidebar follows the scrolled view.
        QTRY_VERIFY(Numbers(e).value(0) > 1);
    }

    void marks()
    {
        JSEdit& e = Shown(QStringLiteral("DALI dali"));
        auto marked = [&] {
            QList<int> starts;
            // The marks are read from the layout's formats, which lie over the text without
            // changing its own character formats.
            for (const QTextLayout::FormatRange& range : e.document()->firstBlock().layout()->formats())
                if (range.format.background().color() == QColor("#ffff00"))
                    starts << range.start;
            return starts;
        };
        e.mark(QStringLiteral("ali"));
        // The search ignores case unless told otherwise: ALI starts at 1 and ali at 6.
        QCOMPARE(marked(), QList<int>({1, 6}));
        e.mark(QStringLiteral("ali"), Qt::CaseSensitive);
        QCOMPARE(marked(), QList<int>{6});
        e.mark(QString());
        QCOMPARE(marked(), QList<int>());
    }

    // The script page's editor is this one: a stopped script's line shows in it.
    void scriptPageUsesIt()
    {
        ApplicationSettings().clear();
        ScriptEditor window;
        auto* editor = qobject_cast<JSEdit*>(window.findChild<QWidget*>(QStringLiteral("scriptContainer")));
        QVERIFY(editor);
        QCOMPARE(editor->font().family(), QStringLiteral("Consolas"));
        window.GetTab()->SetText(Lines(4));
        window.GetTab()->OnLineChanged(3);
        QCOMPARE(Selections(*editor, CurrentLine), QList<int>{editor->document()->findBlockByNumber(2).position()});
        // The end of a run takes the coloured line away; a default outcome is enough for that.
        window.GetTab()->OnEvaluationFinished(ScriptEngine::Outcome());
        QCOMPARE(Selections(*editor, CurrentLine), QList<int>());
    }
};

QTEST_MAIN(TestJSEdit)
#include "tst_jsedit.moc"
