#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QVector>

class QTextDocument;

// What the lexer found in one line of script: the coloured ranges, the braces that stand in code and
// the block state handed to the next line. A pure function of the text and the previous line's state,
// so that the highlighter's states and token classes can be checked without a document.
struct JSLineScan
{
    struct Token
    {
        int start = 0;
        int length = 0;
        int role = 0;
        bool operator==(const Token& other) const
        {
            return start == other.start && length == other.length && role == other.role;
        }
    };
    QVector<Token> tokens;
    QList<int> braces;
    int blockState = 0;
};

// Colours the script text of the code editor one line at a time and records, per line, where its
// braces stand (JSBlockData). The block state carries the lexer state (bits 0 to 3: an open
// multi-line comment continues) and the brace depth (the rest) from line to line. GUI thread.
class JSHighlighter : public QSyntaxHighlighter
{
public:
    enum Role {
        MarkText = 1,
        Comment = 2,
        Number = 3,
        String = 4,
        Operator = 5,
        Keyword = 7,
        BuiltIn = 8,
        MarkBackground = 12
    };
    enum LexerState { Start = 0, InNumber = 1, InName = 2, InString = 3, InComment = 4, InRegExp = 5 };

    explicit JSHighlighter(QTextDocument* document);

    // Set by the editor, which then has the document highlighted again.
    QString markString;
    Qt::CaseSensitivity markCaseSensitivity = Qt::CaseInsensitive;

    QColor Color(int role) const { return colors.value(role); }
    // How many lines have been highlighted: an edit should add only those whose state changed.
    quint64 Passes() const { return passes; }

    // previousBlockState is that of the line before (-1 for the first line or a fresh one).
    static JSLineScan ScanLine(const QString& text, int previousBlockState);
    // Every start of the mark in the text, overlapping hits included.
    static QList<int> MarkPositions(const QString& text, const QString& mark, Qt::CaseSensitivity sensitivity);
    static const QSet<QString>& Keywords();
    static const QSet<QString>& KnownIds();

protected:
    void highlightBlock(const QString& text) override;

private:
    QHash<int, QColor> colors;
    QHash<int, QTextCharFormat> formats;
    QTextCharFormat markFormat;
    quint64 passes = 0;
};
