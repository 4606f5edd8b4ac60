/*
 * Checks the JavaScript highlighter at two levels: single lines go straight through the static
 * ScanLine, and whole documents go through a JSHighlighter whose results are read back from block
 * layouts, user states and brace records. The two levels meet in the block state, the one number a
 * line hands to the next. Tests without edits call rehighlight() themselves, while tests of edits
 * build an EditedDocument, let the event loop do the first pass and then change the text through a
 * cursor. Each test declares its highlighter after the document, so the highlighter is destroyed
 * first.
 */
#include "scripting/JSBlockData.h"
#include "scripting/JSHighlighter.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

namespace {

// The coloured ranges of a scan as "text:role", in order.
QString Tokens(const QString& text, const JSLineScan& scan)
{
    // Text and role number go into one string, so a single comparison covers what was coloured,
    // how, and in which order. Text that the scan leaves plain does not appear.
    QStringList parts;
    // The scanned text has to be free of place markers such as "%2": the second arg() would fill
    // those inside the inserted text too.
    for (const JSLineScan::Token& token : scan.tokens)
        parts << QStringLiteral("%1:%2").arg(text.mid(token.start, token.length)).arg(token.role);
    return parts.join(QLatin1Char(' '));
}

// Looks the offset up in the ranges the highlighter left in the block's layout. A range covers its
// start but not start + length, and the first range that fits wins.
QTextCharFormat FormatAt(const QTextBlock& block, int offset)
{
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        if (offset >= range.start && offset < range.start + range.length)
            return range.format;
    // The default format has no foreground property, yet its brush colour reads as black, so plain
    // text is told from black text by hasProperty and not by colour.
    return QTextCharFormat();
}

// A document laid out as the editor's is: without a layout it reports no edits to its highlighter.
struct EditedDocument
{
    QTextDocument document;
    explicit EditedDocument(const QString& text) : document(text)
    {
        // The document takes ownership of the layout, so nothing here has to delete it.
        document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    }
};

// Lines count from 0 and the line must exist. The selection runs from the line's start to its end
// without the line break, so inserting a text without breaks replaces the line and keeps the
// numbers of all others.
void ReplaceLine(QTextDocument& document, int number, const QString& text)
{
    QTextCursor cursor(document.findBlockByNumber(number));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

} // namespace

// The script highlighter: its token classes and lexer states from a table of lines, the brace records
// that folding reads, the states handed from line to line, the search mark, and which lines Qt has to
// highlight again after an edit.
class TestJSHighlighter : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs scanLine once for each row, and the column names and types must match its QFETCH
    // lines. The columns previous and state share one encoding: 16 for each open brace, plus 4
    // while a block comment is open. A previous value of -1 is what Qt reports when no earlier
    // line has set a state.
    void scanLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("previous");
        QTest::addColumn<QString>("tokens");
        QTest::addColumn<QList<int>>("braces");
        QTest::addColumn<int>("state");
        using L = QList<int>;
        // The numbers after the colons are roles. In these rows 2 marks comments, 3 numbers, 4
        // strings and regular expressions, 5 signs, 7 keywords and 8 built-in names.
        QTest::newRow("declaration") << "var x = 10;" << -1 << "var:7 =:5 10:3 ;:5" << L{} << 0;
        QTest::newRow("built-ins, parentheses plain") << "Math.max(a, b)" << -1 << "Math:8 .:5 max:8 ,:5" << L{} << 0;
        QTest::newRow("a point between numbers") << "1.5" << -1 << "1:3 .:5 5:3" << L{} << 0;
        // The number ends at the first character that is not a digit, so 0 is coloured and x1F is
        // read as an unknown name, which stays plain.
        QTest::newRow("hex is a number and a name") << "0x1F" << -1 << "0:3" << L{} << 0;
        QTest::newRow("names are case-sensitive") << "Var VAR true null undefined" << -1
                                                  << "true:7 null:7 undefined:8" << L{} << 0;
        // The digit in _a1 belongs to the name and gets no number colour, while $ is a sign of its
        // own and leaves b as a plain name.
        QTest::newRow("underscore and other signs") << "_a1 = $b" << -1 << "=:5 $:5" << L{} << 0;
        QTest::newRow("letters beyond ASCII") << "grüße.length" << -1 << ".:5 length:8" << L{} << 0;
        QTest::newRow("single quote in a double-quoted string") << "\"it's\" + x" << -1 << "\"it's\":4 +:5" << L{}
                                                                << 0;
        QTest::newRow("escaped quote does not end the string") << "\"a\\\"b\";" << -1 << "\"a\\\"b\":4 ;:5" << L{}
                                                               << 0;
        QTest::newRow("escaped backslash before the quote: still open") << "\"a\\\\\" + x" << -1 << "" << L{} << 0;
        QTest::newRow("braces in strings are not recorded") << "'{' + \"}\" {" << -1 << "'{':4 +:5 \"}\":4" << L{10}
                                                            << 16;
        QTest::newRow("division taken as a regular expression") << "a / b / c" << -1 << "/ b /:4" << L{} << 0;
        QTest::newRow("an open regular expression stays plain") << "a / b" << -1 << "" << L{} << 0;
        QTest::newRow("escaped slash in a regular expression") << "/re\\/x/.test(s)" << -1 << "/re\\/x/:4 .:5 test:8"
                                                               << L{} << 0;
        // The brace at offset 5 lies inside the expression; only the one at offset 9 is recorded
        // and raises the depth to 1, which is state 16.
        QTest::newRow("brace in a regular expression") << "x = /{/; {" << -1 << "=:5 /{/:4 ;:5" << L{9} << 16;
        QTest::newRow("one-line block comment") << "x /* { */ }" << 16 << "/* { */:2" << L{10} << 0;
        QTest::newRow("line comment hides its brace") << "x = 1; // { note" << -1 << "=:5 1:3 ;:5 // { note:2" << L{}
                                                      << 0;
        QTest::newRow("if block opens at offset 7") << "if (a) {" << -1 << "if:7" << L{7} << 16;
        // Both braces are recorded though the depth ends where it began: 1 - 1 + 1 = 1, again 16.
        QTest::newRow("else between braces") << "} else {" << 16 << "else:7" << L{0, 7} << 16;
        QTest::newRow("keywords of a function")
            << "function f() { return this; }" << -1 << "function:7 return:7 this:7 ;:5" << L{13, 28} << 0;
        QTest::newRow("comment opened at the end") << "x = 2; /*" << -1 << "=:5 2:3 ;:5 /*:2" << L{} << 4;
        // 4 + 2 * 16 means two open braces and an open comment. The brace in the text neither
        // changes the depth nor gets recorded.
        QTest::newRow("comment goes on, depth kept") << "still { here" << 4 + 2 * 16 << "still { here:2" << L{}
                                                     << 4 + 2 * 16;
        // The line starts with one open brace inside a comment, 20. The close takes away the 4 and
        // the brace at offset 13 the 16, which leaves 0.
        QTest::newRow("comment ends inside the line") << "end */ y = 3 }" << 4 + 16 << "end */:2 =:5 3:3" << L{13}
                                                      << 0;
        // The star of the opening cannot also serve as the star of a close, so the comment stays
        // open.
        QTest::newRow("slash star slash does not end a comment") << "/*/ x" << -1 << "/*/ x:2" << L{} << 4;
        QTest::newRow("one closing brace too many") << "}" << 0 << "" << L{0} << -16;
        // The depth falls to -1, which is -16, and the open comment adds 4: -12.
        QTest::newRow("too many closed, then a comment opened") << "} /* x" << 0 << "/* x:2" << L{0} << -12;
        // A negative state makes the next line start fresh, even after a comment was opened.
        QTest::newRow("fresh start after a negative state") << "still" << -12 << "" << L{} << 0;
        QTest::newRow("a string does not go on to the next line") << "'open" << -1 << "" << L{} << 0;
        QTest::newRow("empty line keeps the depth") << "" << 3 * 16 << "" << L{} << 3 * 16;
    }
    void scanLine()
    {
        QFETCH(QString, text);
        QFETCH(int, previous);
        QFETCH(QString, tokens);
        QFETCH(QList<int>, braces);
        QFETCH(int, state);
        // The previous state is passed in as an argument, so each row stands alone and needs
        // neither a document nor the rows before it.
        const JSLineScan scan = JSHighlighter::ScanLine(text, previous);
        QCOMPARE(Tokens(text, scan), tokens);
        QCOMPARE(scan.braces, braces);
        QCOMPARE(scan.blockState, state);
    }

    void nameSetsAndColours()
    {
        // The sizes of both name sets are pinned, so adding or removing a name means changing the
        // number here as well.
        QCOMPARE(JSHighlighter::Keywords().size(), 28);
        QCOMPARE(JSHighlighter::KnownIds().size(), 130);
        QTextDocument document(QStringLiteral("var s = 'a'; // c\nMath.PI * 2"));
        JSHighlighter highlighter(&document);
        highlighter.rehighlight();
        const QTextBlock first = document.firstBlock();
        const QTextBlock second = first.next();
        QCOMPARE(FormatAt(first, 0).foreground().color(), QColor("#000080"));
        QCOMPARE(FormatAt(first, 6).foreground().color(), QColor("#808000"));
        QCOMPARE(FormatAt(first, 8).foreground().color(), QColor("#800000"));
        QCOMPARE(FormatAt(first, 13).foreground().color(), QColor("#808080"));
        QCOMPARE(FormatAt(second, 0).foreground().color(), QColor("#008080"));
        QCOMPARE(FormatAt(second, 10).foreground().color(), QColor("#008000"));
        // A plain name keeps the editor's own format.
        QVERIFY(!FormatAt(first, 4).hasProperty(QTextFormat::ForegroundBrush));
    }

    void commentSpansLines()
    {
        QTextDocument document(QStringLiteral("a = 1; /*\n{ middle }\nend */ if (b) {\nc;"));
        JSHighlighter highlighter(&document);
        highlighter.rehighlight();
        const QTextBlock middle = document.findBlockByNumber(1);
        QCOMPARE(FormatAt(middle, 0).foreground().color(), QColor("#808080"));
        QCOMPARE(FormatAt(middle, 9).foreground().color(), QColor("#808080"));
        // Both braces of this line lie inside the comment, so it gets no record and its state is
        // the comment's 4 alone.
        QVERIFY(!JSBlockData::Of(middle));
        QCOMPARE(middle.userState(), 4);
        const QTextBlock last = document.findBlockByNumber(2);
        // The offset counts from the start of the line, not from the end of the comment.
        QCOMPARE(JSBlockData::Of(last)->bracketPositions, QList<int>{14});
        QCOMPARE(last.userState(), 16);
        QCOMPARE(document.lastBlock().userState(), 16);
    }

    // A line that loses its braces loses its record; one that gains them gets it back.
    void braceRecordFollowsTheLine()
    {
        EditedDocument edited(QStringLiteral("if (a) {\nb();\n}"));
        QTextDocument& document = edited.document;
        JSHighlighter highlighter(&document);
        // The first pass comes from the event loop; edits are followed from then on.
        QCoreApplication::processEvents();
        QCOMPARE(JSBlockData::Of(document.firstBlock())->bracketPositions, QList<int>{7});
        ReplaceLine(document, 0, QStringLiteral("if (a) x"));
        QVERIFY(!JSBlockData::Of(document.firstBlock()));
        ReplaceLine(document, 0, QStringLiteral("{ if (a) {"));
        // The parentheses around the braces keep the comma in the list from splitting the macro's
        // arguments.
        QCOMPARE(JSBlockData::Of(document.firstBlock())->bracketPositions, QList<int>({0, 9}));
        // A brace that an edit moves into a comment leaves the record too.
        ReplaceLine(document, 2, QStringLiteral("// }"));
        QVERIFY(!JSBlockData::Of(document.lastBlock()));
    }

    void markText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<QList<int>>("positions");
        QTest::newRow("any case") << "DALI dali" << "ali" << false << QList<int>{1, 6};
        QTest::newRow("exact case") << "DALI dali" << "ali" << true << QList<int>{6};
        // The search goes on one character after each hit, not after its end, so "aa" is found at
        // 0, 1 and 2.
        QTest::newRow("overlapping hits count") << "aaaa" << "aa" << false << QList<int>{0, 1, 2};
        QTest::newRow("no mark") << "dali" << "" << false << QList<int>{};
    }
    void markText()
    {
        QFETCH(QString, text);
        QFETCH(QString, mark);
        QFETCH(bool, caseSensitive);
        QFETCH(QList<int>, positions);
        const Qt::CaseSensitivity sensitivity = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        QCOMPARE(JSHighlighter::MarkPositions(text, mark, sensitivity), positions);

        QTextDocument document(text);
        JSHighlighter highlighter(&document);
        // The mark has to be set before rehighlight(), because that pass is the one whose formats
        // are read below.
        highlighter.markString = mark;
        highlighter.markCaseSensitivity = sensitivity;
        highlighter.rehighlight();
        QList<int> marked;
        for (int offset = 0; offset < text.size(); ++offset)
            if (FormatAt(document.firstBlock(), offset).background().color() == QColor("#ffff00"))
                marked << offset;
        // Overlapping hits share characters, so each offset is listed once: hits at 0, 1 and 2 of
        // length 2 give 0, 1, 2, 3. The order stays rising, as the loop above collects it.
        QList<int> expected;
        for (int at : positions)
            for (int offset = at; offset < at + mark.size(); ++offset)
                if (!expected.contains(offset))
                    expected << offset;
        QCOMPARE(marked, expected);
    }

    // The mark's colours replace the token's: a marked keyword is black on yellow.
    void markReplacesTokenColour()
    {
        QTextDocument document(QStringLiteral("var x"));
        JSHighlighter highlighter(&document);
        // The mark starts inside the keyword, so one token shows both cases: offset 0 keeps the
        // keyword's colour and offset 1 takes the mark's.
        highlighter.markString = QStringLiteral("ar");
        highlighter.rehighlight();
        QCOMPARE(FormatAt(document.firstBlock(), 0).foreground().color(), QColor("#000080"));
        QCOMPARE(FormatAt(document.firstBlock(), 1).foreground().color(), QColor("#000000"));
        QCOMPARE(FormatAt(document.firstBlock(), 1).background().color(), QColor("#ffff00"));
    }

    // Typing re-highlights the edited line and only those after it whose block state changed.
    void typingRehighlightsChangedLinesOnly()
    {
        QStringList lines;
        for (int i = 0; i < 200; ++i)
            lines << QStringLiteral("dali(sa(%1), 0x90); // query").arg(i % 64);
        EditedDocument edited(lines.join(QLatin1Char('\n')));
        QTextDocument& document = edited.document;
        JSHighlighter highlighter(&document);
        QCoreApplication::processEvents();
        // One pass for each of the 200 lines is the base from which the edits below are counted.
        QCOMPARE(highlighter.Passes(), quint64(200));

        // Returns how many lines the insertion alone highlighted. Qt does that work before
        // insertText() returns, so the difference is complete at once. A cursor position counts
        // through the whole document, hence the column is added to the line's own start.
        auto typeAt = [&](int line, int column, const QString& text) {
            const quint64 before = highlighter.Passes();
            QTextCursor cursor(document.findBlockByNumber(line));
            cursor.setPosition(cursor.position() + column);
            cursor.insertText(text);
            return int(highlighter.Passes() - before);
        };
        QCOMPARE(typeAt(100, 0, QStringLiteral("x")), 1);
        // A brace changes the depth of every later line.
        QCOMPARE(typeAt(100, 0, QStringLiteral("{")), 100);
        QCOMPARE(typeAt(150, 0, QStringLiteral("a")), 1);
        // Closing it again brings the later lines back to their old state at the next line.
        QCOMPARE(typeAt(120, 0, QStringLiteral("}")), 80);
        QCOMPARE(document.findBlockByNumber(130).userState(), 0);
        // A comment opened runs to the end; closing it leaves the lines after the close alone.
        QCOMPARE(typeAt(180, 0, QStringLiteral("/*")), 20);
        QCOMPARE(typeAt(190, 0, QStringLiteral("*/")), 10);
        QCOMPARE(document.lastBlock().userState(), 0);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the output of moc has to be included after
// it; without that the test does not link.
QTEST_MAIN(TestJSHighlighter)
#include "tst_jshighlighter.moc"
