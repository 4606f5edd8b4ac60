/*
 * Splits script text into coloured tokens and brace offsets with a small state machine, one line
 * per call. For each line highlightBlock() passes the text and the previous line's state to
 * ScanLine(), applies the token formats, lays the search marks over them and stores the braces as
 * block user data for folding and matching. The resulting state is kept in the block, and when it
 * differs from the old one Qt highlights the next line too.
 */
#include "scripting/JSHighlighter.h"

#include "scripting/JSBlockData.h"

#include <QTextDocument>

namespace {

// The depth is kept far below the point where depth * 16 would overflow the block state.
constexpr int MaxDepth = 1 << 26;

// Digits belong to a name but cannot start one, because ScanLine() tests for a digit first.
bool IsNameCharacter(QChar ch)
{
    return ch.isLetterOrNumber() || ch == QLatin1Char('_');
}

} // namespace

const QSet<QString>& JSHighlighter::Keywords()
{
    static const QSet<QString> keywords{
        "break", "case",   "catch",  "continue",   "default", "delete", "do",    "else", "finally", "for",
        "function", "if",  "in",     "instanceof", "new",     "return", "switch", "this", "throw",  "try",
        "typeof", "var",   "void",   "while",      "with",    "true",   "false", "null"};
    return keywords;
}

const QSet<QString>& JSHighlighter::KnownIds()
{
    static const QSet<QString> ids{
        "Object", "prototype", "create", "defineProperty", "defineProperties", "getOwnPropertyDescriptor", "keys",
        "getOwnPropertyNames", "constructor", "__parent__", "__proto__", "__defineGetter__", "__defineSetter__",
        "eval", "hasOwnProperty", "isPrototypeOf", "__lookupGetter__", "__lookupSetter__", "__noSuchMethod__",
        "propertyIsEnumerable", "toSource", "toLocaleString", "toString", "unwatch", "valueOf", "watch",
        "Function", "arguments", "arity", "caller", "length", "name", "apply", "bind", "call", "String",
        "fromCharCode", "charAt", "charCodeAt", "concat", "indexOf", "lastIndexOf", "localCompare", "match",
        "quote", "replace", "search", "slice", "split", "substr", "substring", "toLocaleLowerCase",
        "toLocaleUpperCase", "toLowerCase", "toUpperCase", "trim", "trimLeft", "trimRight", "Array", "isArray",
        "index", "input", "pop", "push", "reverse", "shift", "sort", "splice", "unshift", "join", "filter",
        "forEach", "every", "map", "some", "reduce", "reduceRight", "RegExp", "global", "ignoreCase", "lastIndex",
        "multiline", "source", "exec", "test", "JSON", "parse", "stringify", "decodeURI", "decodeURIComponent",
        "encodeURI", "encodeURIComponent", "isFinite", "isNaN", "parseFloat", "parseInt", "Infinity", "NaN",
        "undefined", "Math", "E", "LN2", "LN10", "LOG2E", "LOG10E", "PI", "SQRT1_2", "SQRT2", "abs", "acos",
        "asin", "atan", "atan2", "ceil", "cos", "exp", "floor", "log", "max", "min", "pow", "random", "round",
        "sin", "sqrt", "tan", "document", "window", "navigator", "userAgent"};
    return ids;
}

JSHighlighter::JSHighlighter(QTextDocument* document) : QSyntaxHighlighter(document)
{
    colors = {{MarkText, QColor("#000000")}, {Comment, QColor("#808080")},  {Number, QColor("#008000")},
              {String, QColor("#800000")},   {Operator, QColor("#808000")}, {Keyword, QColor("#000080")},
              {BuiltIn, QColor("#008080")},  {MarkBackground, QColor("#ffff00")}};
    // Token roles need a foreground only; the two mark roles are combined into markFormat below.
    for (auto it = colors.cbegin(); it != colors.cend(); ++it) {
        QTextCharFormat format;
        format.setForeground(it.value());
        formats.insert(it.key(), format);
    }
    markFormat.setBackground(colors.value(MarkBackground));
    markFormat.setForeground(colors.value(MarkText));
}

// Each pass of the loop looks at one position in the current state. A number or name that ends
// leaves i where it is, so the character that ended it is examined again from Start: in "12+" the
// plus closes a number of length 2 and then becomes an operator.
JSLineScan JSHighlighter::ScanLine(const QString& text, int previousBlockState)
{
    JSLineScan scan;
    int state = Start;
    int depth = 0;
    if (previousBlockState >= 0) {
        // Only an open comment goes on from one line to the next.
        state = (previousBlockState & 15) == InComment ? InComment : Start;
        // Reverses the packing at the end of the scan: 36 gives state 36 & 15 = 4, an open
        // comment, and depth 36 >> 4 = 2.
        depth = previousBlockState >> 4;
    }
    const int length = text.length();
    const QChar* chars = text.constData();
    // Drops empty ranges, such as an open comment that runs over an empty line.
    auto add = [&scan](int start, int count, int role) {
        if (count > 0)
            scan.tokens.append({start, count, role});
    };

    // Stays 0 for a comment carried over from the line before, so its token covers the line from
    // the beginning.
    int start = 0;
    int i = 0;
    // One step past the end, so that a number or a name at the end of the line is closed.
    while (i <= length) {
        const QChar ch = i < length ? chars[i] : QChar();
        const QChar next = i + 1 < length ? chars[i + 1] : QChar();
        switch (state) {
        case InNumber:
            if (ch.isDigit()) {
                ++i;
            } else {
                add(start, i - start, Number);
                state = Start;
            }
            break;
        case InName:
            if (IsNameCharacter(ch)) {
                ++i;
            } else {
                // Borrows the characters of the line without copying them, which is fine because
                // the word is not kept after the lookups. A word in neither set gets no token and
                // no colour.
                const QString word = QString::fromRawData(chars + start, i - start);
                if (Keywords().contains(word))
                    add(start, i - start, Keyword);
                else if (KnownIds().contains(word))
                    add(start, i - start, BuiltIn);
                state = Start;
            }
            break;
        case InString:
        case InRegExp:
            // Ends at the character that opened it, unless a backslash stands before.
            if (ch == chars[start] && chars[i - 1] != QLatin1Char('\\')) {
                ++i;
                add(start, i - start, String);
                state = Start;
            } else {
                ++i;
            }
            break;
        case InComment:
            if (ch == QLatin1Char('*') && next == QLatin1Char('/')) {
                i += 2;
                add(start, i - start, Comment);
                state = Start;
            } else {
                ++i;
            }
            break;
        default:
            start = i;
            if (i == length) {
                ++i;
            } else if (ch.isSpace()) {
                ++i;
            } else if (ch.isDigit()) {
                ++i;
                state = InNumber;
            } else if (ch.isLetter() || ch == QLatin1Char('_')) {
                ++i;
                state = InName;
            } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
                ++i;
                state = InString;
            } else if (ch == QLatin1Char('/') && next == QLatin1Char('*')) {
                i += 2;
                state = InComment;
            } else if (ch == QLatin1Char('/') && next == QLatin1Char('/')) {
                // Takes the rest of the line at once. The state stays Start, so nothing carries
                // over to the next line.
                add(start, length - start, Comment);
                i = length;
            } else if (ch == QLatin1Char('/')) {
                ++i;
                state = InRegExp;
            } else {
                if (ch == QLatin1Char('{') || ch == QLatin1Char('}')) {
                    // Recorded only when met in the Start state; braces inside strings, comments
                    // and regular expressions are consumed by the other states.
                    scan.braces.append(i);
                    depth += ch == QLatin1Char('{') ? 1 : -1;
                } else if (ch != QLatin1Char('(') && ch != QLatin1Char(')') && ch != QLatin1Char('[') &&
                           ch != QLatin1Char(']')) {
                    add(i, 1, Operator);
                }
                ++i;
            }
            break;
        }
    }
    // An open comment is coloured up to the end of the line. A string or regular expression left
    // open gets no token and ends with the line.
    if (state == InComment)
        add(start, length - start, Comment);
    else
        state = Start;
    depth = qBound(-MaxDepth, depth, MaxDepth);
    // The factor 16 leaves the low four bits free for the state: depth 2 inside a comment gives 2
    // * 16 + 4 = 36. At the bound, 2^26 * 16 = 2^30 still fits an int.
    scan.blockState = (state & 15) | (depth * 16);
    return scan;
}

QList<int> JSHighlighter::MarkPositions(const QString& text, const QString& mark, Qt::CaseSensitivity sensitivity)
{
    QList<int> positions;
    // An empty mark would otherwise match at every position.
    if (mark.isEmpty())
        return positions;
    // Going on at the next character finds overlapping hits: "aa" in "aaa" gives 0 and 1.
    for (int at = text.indexOf(mark, 0, sensitivity); at >= 0; at = text.indexOf(mark, at + 1, sensitivity))
        positions.append(at);
    return positions;
}

void JSHighlighter::highlightBlock(const QString& text)
{
    ++passes;
    const JSLineScan scan = ScanLine(text, previousBlockState());
    for (const JSLineScan::Token& token : scan.tokens)
        setFormat(token.start, token.length, formats.value(token.role));
    // Applied after the tokens, because setFormat() replaces the format set before and the mark
    // has to win.
    for (int at : MarkPositions(text, markString, markCaseSensitivity))
        setFormat(at, markString.length(), markFormat);

    // Written on every pass, so that a line that lost its braces loses its record too.
    if (scan.braces.isEmpty()) {
        // The block owns its record, so setting null also deletes the old one.
        if (currentBlockUserData())
            setCurrentBlockUserData(nullptr);
    } else {
        // An existing record is reused and only its offsets are replaced.
        auto* data = static_cast<JSBlockData*>(currentBlockUserData());
        if (!data) {
            data = new JSBlockData;
            setCurrentBlockUserData(data);
        }
        data->bracketPositions = scan.braces;
    }
    // The state includes the brace depth, so typing a lone "{" also has the lines below
    // highlighted again, until one ends with the state it had before.
    setCurrentBlockState(scan.blockState);
}
