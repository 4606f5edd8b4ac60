// Exporting a 1,000,000-entry log as CSV, HTML and text: decoded 16-bit commands, USB interface timing
// data on every third frame, queries grouped with their answers, and a status row now and then.

#include "bus/PebraData.h"
#include "bus/ProviderSpecificEntries.h"
#include "log/DaliItemModel.h"
#include "log/DaliLogFile.h"
#include "log/DaliRuleItemModel.h"
#include "log/ExportOptions.h"
#include "platform/LocalTimeZone.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliParser.h"
#include "telegram/DaliStatusEntry.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

// Times DaliLogFile::Save() on one large model in three output formats. TheLog() builds the model
// on its first call and the benchmarks then share it, so the cost of filling it stays outside the
// timed loops. Export() holds the common loop and the counters, while the BM_ functions only
// choose the format and the timestamp mode.
constexpr int EntryCount = 1000000;

using PebraEntry = ProviderSpecificDaliCommandEntry<PebraData>;

struct Log
{
    Log()
    {
        parser.LoadDefinitions();
        model = std::make_unique<DaliItemModel>(nullptr, &parser, &rules);
        model->SetGroupSequences(true);
        const QDateTime start = QDateTime::currentDateTime();
        const quint16 timings[34] = {416, 833, 416, 416, 833, 416};
        model->BeginLoad();
        for (int i = 0; i < EntryCount; ++i) {
            const QDateTime time = start.addMSecs(qint64(i) * 20);
            DaliLogEntry* entry = nullptr;
            // Tested first, so it wins over the modulo-3 cases: i = 99 is divisible by 3 but
            // becomes a status entry, not a query.
            if (i % 100 == 99) {
                entry = new DaliStatusEntry(time, BusIdle);
            } else if (i % 3 == 0) {
                // The low bit of the address byte is set here and clear in the last branch: i = 3
                // gives 3 << 1 | 1 = 7, with command byte 0x93.
                auto* query = new PebraEntry(quint8((i % 64) << 1 | 1), quint8(0x90 + i % 16), time);
                query->data = PebraData(12000 + i % 5000, 34, timings, -1);
                entry = query;
            } else if (i % 3 == 1) {
                // The 9 ms offset stays below the 20 ms step, so times keep rising: entry 4 is at
                // 89 ms and entry 5 at 100 ms.
                auto* answer = new PebraEntry(quint32(i & 0xFF), BackwardFrame, time.addMSecs(9));
                answer->data = PebraData(9000, 16, timings, -1);
                entry = answer;
            } else {
                entry = new DaliCommandEntry(quint8((i % 64) << 1), quint8(i % 255), time);
            }
            // A query and its answer share a line.
            entry->lineTag = quint16(0xC000 | (i / 3 % 16));
            model->AddLoadedEntry(entry);
        }
        model->EndLoad();
    }

    // The model is given pointers to the parser and the rules, so it is declared after them:
    // members are destroyed in reverse order, and the model goes first.
    DaliParser parser;
    DaliRuleItemModel rules;
    std::unique_ptr<DaliItemModel> model;
};

Log& TheLog()
{
    static Log log;
    return log;
}

void Export(benchmark::State& state, int format, int timestampFormat)
{
    Log& log = TheLog();
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export"));
    ExportOptions options;
    options.SetColumn(ExportOptions::BitTimings);
    options.SetTimestampFormat(timestampFormat);
    for (auto _ : state) {
        DaliLogFile file(log.model.get());
        if (!file.Save(path, &options, format))
            state.SkipWithError("export failed");
    }
    state.counters["entries"] = double(EntryCount);
    // Counts top-level rows only, so grouping can bring it below the entry count.
    state.counters["rows"] = double(log.model->rowCount());
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
}

// Target: under 2 s each on one core.
void BM_ExportCsv(benchmark::State& state)
{
    Export(state, DaliLogFile::Csv, ExportOptions::SettlingTime);
}

void BM_ExportHtml(benchmark::State& state)
{
    Export(state, DaliLogFile::Html, ExportOptions::SettlingTime);
}

void BM_ExportHtmlDeltaTime(benchmark::State& state)
{
    Export(state, DaliLogFile::Html, ExportOptions::DeltaTime);
}

void BM_ExportText(benchmark::State& state)
{
    Export(state, DaliLogFile::Text, ExportOptions::SettlingTime);
}

} // namespace

BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportHtml)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportHtmlDeltaTime)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportText)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    PinLocalTimeZone();
    // Qt takes its own options out of argv first; Initialize() then reads what is left.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
