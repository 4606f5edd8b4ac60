#include "scripting/LmAdminMacro.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTextCodec>

namespace {

const QString TodoPrefix = QStringLiteral("// TODO: Could not parse this: ");

// The patterns of the macro syntax, case-sensitive.
struct Patterns
{
    // Each byte is a whole token: "FADE 10" holds no byte pair.
    QRegularExpression bytes{QStringLiteral("(?<![0-9A-Za-z_])([0-9a-fA-F]{2})\\s+([0-9a-fA-F]{2})(?![0-9A-Za-z_])"
                                            "\\s*(?:([0-9a-fA-F]{2})(?![0-9A-Za-z_]))?")};
    QRegularExpression loopStart{QStringLiteral("^DO\\s*(\\(\\s*([0-9]+)\\s*\\))?\\s*$")};
    QRegularExpression pause{QStringLiteral("^(s?v)([0-9]+)")};
    QRegularExpression definition{QStringLiteral("^DEFINE\\s+([a-zA-Z_][a-zA-Z0-9_]*)\\s*=\\s*(.+)\\s*$")};
    QRegularExpression lineComment{QStringLiteral("(//)|(;)|(!)")};
    QRegularExpression lineBreak{QStringLiteral("((\\r\\n)|(\\n\\r)|(\\r)|(\\n))")};
};

const Patterns& Macro()
{
    static const Patterns patterns;
    return patterns;
}

// Every byte group gets the call of its own size.
QString ReplaceBytes(const QString& code, bool* matched)
{
    QString result;
    int last = 0;
    *matched = false;
    QRegularExpressionMatchIterator it = Macro().bytes.globalMatch(code);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        *matched = true;
        result += code.midRef(last, match.capturedStart() - last);
        if (match.capturedLength(3) > 0)
            result += QStringLiteral("ed(0x%1, 0x%2, 0x%3);")
                          .arg(match.captured(1), match.captured(2), match.captured(3));
        else
            result += QStringLiteral("dali(0x%1, 0x%2);").arg(match.captured(1), match.captured(2));
        last = match.capturedEnd();
    }
    result += code.midRef(last);
    return result;
}

// i, j, k, ... by nesting depth (h for the one loop too many closed); names past the letters keep
// their depth in the name, so that deep nesting still gives a valid script.
QString LoopVariable(int depth)
{
    const int code = 'i' + depth;
    if (code >= 'a' && code <= 'z')
        return QString(QChar(code));
    return depth > 0 ? QStringLiteral("i%1").arg(depth) : QStringLiteral("h%1").arg(-depth);
}

// One conversion: the loop depth and the comment that is still open, carried from line to line.
class Converter
{
public:
    void Line(const QString& line);
    QString Finish();

private:
    void Scan(const QString& t, int pos, QString& code);
    QString Translate(const QString& code, bool* opened);
    void Output(QString code);

    int depth = 0;
    bool inBlockComment = false;
    QString pending;   // comment text that goes behind the next script line
    QString savedCode; // code before a comment that is still open
    QStringList output;
};

void Converter::Line(const QString& line)
{
    const QString t = line.trimmed();
    QString code;
    int pos = 0;
    if (inBlockComment) {
        const int close = t.indexOf(QLatin1String("*/"));
        if (close < 0) {
            pending += QLatin1Char('\n') + t;
            return;
        }
        pending += QLatin1Char('\n') + t.left(close + 2);
        inBlockComment = false;
        code = savedCode;
        savedCode.clear();
        pos = close + 2;
    }
    Scan(t, pos, code);
    if (inBlockComment) {
        savedCode = code;
        return;
    }
    Output(code);
}

// Splits the rest of the line into code and comments, in their order: block comments end at their
// first "*/", and ";", "!" or "//" outside a block comment start a comment to the end of the line.
void Converter::Scan(const QString& t, int pos, QString& code)
{
    const int length = t.length();
    int from = pos;
    while (pos < length) {
        const QChar ch = t.at(pos);
        const QChar next = pos + 1 < length ? t.at(pos + 1) : QChar();
        if (ch == QLatin1Char(';') || ch == QLatin1Char('!') || (ch == QLatin1Char('/') && next == QLatin1Char('/'))) {
            code += t.midRef(from, pos - from);
            QString comment = t.mid(pos);
            comment.replace(Macro().lineComment, QStringLiteral("//"));
            // Apart from a block comment that ended on this line.
            if (!pending.isEmpty() && !pending.at(pending.size() - 1).isSpace())
                pending += QLatin1Char(' ');
            pending += comment;
            return;
        }
        if (ch == QLatin1Char('/') && next == QLatin1Char('*')) {
            code += t.midRef(from, pos - from);
            const int close = t.indexOf(QLatin1String("*/"), pos + 2);
            if (close < 0) {
                pending += QLatin1Char(' ') + t.mid(pos);
                inBlockComment = true;
                return;
            }
            pending += QLatin1Char(' ') + t.midRef(pos, close + 2 - pos) + QLatin1Char(' ');
            pos = close + 2;
            from = pos;
            continue;
        }
        ++pos;
    }
    code += t.midRef(from);
}

QString Converter::Translate(const QString& code, bool* opened)
{
    *opened = false;
    bool matched = false;
    const QString bytes = ReplaceBytes(code, &matched);
    if (matched)
        return bytes;
    // A keyword stands alone once the comments around it are cut off.
    const QString keyword = code.trimmed();
    const QRegularExpressionMatch loop = Macro().loopStart.match(keyword);
    if (loop.hasMatch()) {
        *opened = true;
        if (loop.capturedLength(2) == 0)
            return QStringLiteral("for (;;) {");
        return QStringLiteral("for (var %2 = 0; %2 < %1; %2++) {").arg(loop.captured(2), LoopVariable(depth));
    }
    if (keyword == QLatin1String("LOOP")) {
        --depth;
        return QStringLiteral("}");
    }
    const QRegularExpressionMatch pause = Macro().pause.match(code);
    if (pause.hasMatch()) {
        const QString call = pause.captured(1) == QLatin1String("sv")
                                 ? QStringLiteral("pause(%1); setpause(%1);").arg(pause.captured(2))
                                 : QStringLiteral("setpause(%1);").arg(pause.captured(2));
        return call + code.midRef(pause.capturedEnd());
    }
    const QRegularExpressionMatch definition = Macro().definition.match(code);
    if (definition.hasMatch())
        return QStringLiteral("var %1 = %2;").arg(definition.captured(1), definition.captured(2));
    if (!keyword.isEmpty())
        return TodoPrefix + code;
    return code;
}

void Converter::Output(QString code)
{
    // Leading blanks are left over from a comment cut off before the code.
    int first = 0;
    while (first < code.length() && code.at(first).isSpace())
        ++first;
    code.remove(0, first);
    bool opened = false;
    code = Translate(code, &opened);
    if (!pending.trimmed().isEmpty()) {
        if (!code.trimmed().isEmpty())
            code += QLatin1Char(' ');
        code += pending;
        pending.clear();
    }
    output.append(QString(2 * std::max(depth, 0), QLatin1Char(' ')) + code);
    if (opened)
        ++depth;
}

QString Converter::Finish()
{
    // A comment still open at the end keeps the code before it, and is closed so that the script
    // stays valid.
    if (inBlockComment) {
        inBlockComment = false;
        pending += QStringLiteral(" */");
        Output(savedCode);
        savedCode.clear();
    }
    return output.join(QLatin1Char('\n'));
}

} // namespace

QString LmAdminMacro::ToScript(const QString& macro)
{
    Converter converter;
    for (const QString& line : macro.split(Macro().lineBreak))
        converter.Line(line);
    return converter.Finish();
}

bool LmAdminMacro::Decode(const QByteArray& bytes, QString* text, QString* error)
{
    // A byte-order mark names the encoding; otherwise UTF-8, and the Windows code page of the tool
    // for text that is no valid UTF-8.
    QTextCodec* codec = QTextCodec::codecForUtfText(bytes, nullptr);
    QString decoded;
    if (codec) {
        decoded = codec->toUnicode(bytes);
    } else {
        QTextCodec::ConverterState state;
        decoded = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
        if (state.invalidChars > 0) {
            QTextCodec* windows = QTextCodec::codecForName("windows-1252");
            decoded = windows ? windows->toUnicode(bytes) : QString::fromLatin1(bytes);
        }
    }
    for (const QChar ch : qAsConst(decoded)) {
        const ushort code = ch.unicode();
        if (code < 0x20 && code != '\t' && code != '\n' && code != '\r' && code != '\f' && code != '\v') {
            *error = QCoreApplication::translate("LmAdminMacro",
                                                 "The file holds binary data and is not an LmAdmin DALI macro.");
            return false;
        }
    }
    *text = decoded;
    return true;
}

LmAdminMacro::ReadResult LmAdminMacro::Read(const QString& path)
{
    ReadResult result;
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        result.error = QCoreApplication::translate("LmAdminMacro", "The file could not be read.");
        return result;
    }
    // One byte more than allowed tells a file that is too large, also where the size is unknown.
    const QByteArray bytes = file.read(MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        result.error = QCoreApplication::translate("LmAdminMacro", "The file could not be read.");
        return result;
    }
    if (bytes.size() > MaxFileSize) {
        result.error = QCoreApplication::translate("LmAdminMacro",
                                                   "The file is larger than %1 kB and is not an LmAdmin DALI macro.")
                           .arg(MaxFileSize / 1024);
        return result;
    }
    result.ok = Decode(bytes, &result.text, &result.error);
    return result;
}
