// The script editor's highlighter on a script of 10,000 lines: highlighting it from scratch (target:
// under 100 ms), and typing in it, which re-highlights only the lines whose block state changed
// ("lines" counts them per keystroke: 1 for a letter; a brace changes the depth of every later line).

#include "scripting/JSHighlighter.h"

#include <QGuiApplication>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int ScriptLines = 10000;

// A script as users write them: functions, loops, sends, strings, regular expressions and comments.
QString Script()
{
    static const QStringList pattern{
        QStringLiteral("// Query every short address and switch off what answers."),
        QStringLiteral("function queryAll(first, last) {"),
        QStringLiteral("    var found = [];"),
        QStringLiteral("    for (var i = first; i <= last; i++) {"),
        QStringLiteral("        var status = dali(sa(i), 0x90); /* QUERY STATUS */"),
        QStringLiteral("        if (status !== null && status !== trash) {"),
        QStringLiteral("            found.push(i);"),
        QStringLiteral("            info(\"gear \" + i + ' answered ' + status.toString(16));"),
        QStringLiteral("        }"),
        QStringLiteral("    }"),
        QStringLiteral("    return found.join(', ').replace(/, $/, '');"),
        QStringLiteral("}"),
        QStringLiteral("setpause(Math.max(10, 20 * 1.5));"),
        QStringLiteral("d3(sa(5), 0x30, 0xfe, twice);"),
        QStringLiteral(""),
    };
    QStringList lines;
    lines.reserve(ScriptLines);
    while (lines.size() < ScriptLines)
        lines << pattern.at(lines.size() % pattern.size());
    return lines.join(QLatin1Char('\n'));
}

// A document laid out as the editor's.
std::unique_ptr<QTextDocument> Document(const QString& text)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
    document->setPlainText(text);
    return document;
}

void BM_HighlightFromScratch(benchmark::State& state)
{
    const QString text = Script();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<QTextDocument> document = Document(text);
        state.ResumeTiming();
        auto* highlighter = new JSHighlighter(document.get()); // a child of the document
        highlighter->rehighlight();
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.counters["lines"] = ScriptLines;
}
BENCHMARK(BM_HighlightFromScratch)->Unit(benchmark::kMillisecond);

// One keystroke in the middle of the script and its undo; "lines" is the lines highlighted per edit.
void Typing(benchmark::State& state, const QString& typed)
{
    std::unique_ptr<QTextDocument> document = Document(Script());
    auto& highlighter = *new JSHighlighter(document.get()); // a child of the document
    QGuiApplication::processEvents(); // the first pass, after which edits are followed
    const int position = document->findBlockByNumber(ScriptLines / 2 + 2).position() + 4;
    long edits = 0;
    const quint64 before = highlighter.Passes();
    for (auto _ : state) {
        QTextCursor cursor(document.get());
        cursor.setPosition(position);
        cursor.insertText(typed);
        cursor.setPosition(position);
        cursor.setPosition(position + typed.size(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        edits += 2;
    }
    state.counters["lines"] = double(highlighter.Passes() - before) / double(edits);
}

void BM_TypeLetter(benchmark::State& state)
{
    Typing(state, QStringLiteral("x"));
}
BENCHMARK(BM_TypeLetter)->Unit(benchmark::kMicrosecond);

void BM_TypeBrace(benchmark::State& state)
{
    Typing(state, QStringLiteral("{"));
}
BENCHMARK(BM_TypeBrace)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
