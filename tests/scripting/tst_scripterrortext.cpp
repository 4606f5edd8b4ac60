/*
 * Checks the two steps that turn a script error into the text shown to the user.
 * SyntaxErrorMessage() takes the reason from the parser's result or puts a general one in its
 * place, and At() sets the position in front of it. The syntax tests chain both, as a caller
 * would.
 */
#include "scripting/ScriptErrorText.h"

#include <QScriptEngine>
#include <QScriptSyntaxCheckResult>
#include <QtTest>

// The error texts of a script as the page and batch mode show them: where the error is, and always why.
class TestScriptErrorText : public QObject
{
    Q_OBJECT

private slots:
    void position_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::newRow("line and column") << "Syntax error: x" << 3 << 7 << "Error at 3,7: Syntax error: x";
        QTest::newRow("column 0 is a column") << "m" << 1 << 0 << "Error at 1,0: m";
        // A column of -1 means that none is known, and the comma goes with it. Errors of a running
        // script have just a line.
        QTest::newRow("no column") << "sa requires one argument." << 12 << -1 << "Error at 12: sa requires one argument.";
    }
    void position()
    {
        QFETCH(QString, message);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(QString, text);
        QCOMPARE(ScriptErrorText::At(message, line, column), text);
    }

    // The parser names no reason for several of these; the text never ends in the colon.
    void syntaxErrors_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("text");
        const QString noReason = QStringLiteral("Syntax error: the script is not valid ECMAScript");
        QTest::newRow("an operator for an operand") << "x = 1 +* 2;" << "Error at 1,8: " + noReason;
        // Columns count from 1 and a tab counts as one: three spaces, the tab, a space, then y at
        // 6 and the semicolon at 10.
        QTest::newRow("a missing operand after white space") << "x = 1;\n   \t y = ;" << "Error at 2,10: " + noReason;
        QTest::newRow("a lone closing brace") << "}" << "Error at 1,1: " + noReason;
        QTest::newRow("a closing brace after a statement")
            << "dali(1, 2);\n}" << "Error at 2,1: Syntax error: Expected `end of file'";
        QTest::newRow("a function without name") << "dali(1, 2);\n\nfunction (" << "Error at 3,10: Syntax error: Expected `)'";
        // The position is that of the opening quote, column 6, and not the end of the line where
        // the string breaks off.
        QTest::newRow("an unterminated string")
            << "info('a');\ninfo('abc);\ndali(1, 2);" << "Error at 2,6: Syntax error: Unclosed string at end of line";
    }
    void syntaxErrors()
    {
        QFETCH(QString, script);
        QFETCH(QString, text);
        // checkSyntax() is static and only parses, so no engine is needed and dali() need not
        // exist.
        const QScriptSyntaxCheckResult check = QScriptEngine::checkSyntax(script);
        QCOMPARE(check.state(), QScriptSyntaxCheckResult::Error);
        QCOMPARE(ScriptErrorText::At(ScriptErrorText::SyntaxErrorMessage(check), check.errorLineNumber(),
                                     check.errorColumnNumber()),
                 text);
    }
};

QTEST_GUILESS_MAIN(TestScriptErrorText)
#include "tst_scripterrortext.moc"
