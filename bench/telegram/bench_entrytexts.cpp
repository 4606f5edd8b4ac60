// Builds every column text of a mixed log, as the view, the exports and the text rules ask for them.
// Target: all eight columns of 100,000 entries in under 300 ms on one core; no text is kept per entry.

#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliParser.h"

#include <QDateTime>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int entryCount = 100000;

struct Frame {
    int type;
    quint32 value;
    quint32 vary; // bits that change from entry to entry
};

// A typical mix: 16-bit commands, queries and their answers, DTR loads, DALI-2 commands and events,
// firmware transfer, DSI, eD, raw bits and invalid frames.
const Frame frames[] = {
    {DaliForward, 0xFE00, 0x00FF},    // DAPC broadcast
    {DaliForward, 0x0200, 0x7EFF},    // DAPC short addresses
    {DaliForward, 0x0105, 0x7E00},    // RECALL MAX LEVEL
    {DaliForward, 0x0110, 0x000F},    // GO TO SCENE
    {DaliForward, 0x0190, 0x7E00},    // QUERY STATUS
    {BackwardFrame, 0x00, 0xFF},      // its answer
    {DaliForward, 0xA300, 0x00FF},    // DTR0
    {DaliForward, 0x0140, 0x000F},    // SET SCENE (DTR0, scene)
    {DaliForward, 0x8B00, 0x1E00},    // OFF to groups
    {DaliForward, 0xA900, 0x0000},    // COMPARE
    {BackwardFrame, 0xFF, 0x00},      // YES
    {EDaliForward, 0x230F00, 0x0F7EFF},
    {Dali2Forward, 0x01FE00, 0x7E0000}, // IDENTIFY DEVICE
    {Dali2Forward, 0xC13000, 0x0000FF}, // DTR0
    {Dali2Forward, 0x01FE19, 0x7E0000}, // ADD TO DEVICE GROUPS (DTR2:DTR1)
    {Dali2Forward, 0x020400, 0x7C03FF}, // push button events
    {Dali2Forward, 0x028C00, 0x7C03FF}, // input notifications of the generic event
    {Dali2Forward, 0xFEE000, 0x001FFF}, // power notification
    {Dali2Forward, 0x010500, 0x7E1F3F}, // instance commands
    {DaliFwForward, 0x01FB0000, 0x7E000000},
    {DsiFrame, 0x00, 0xFF},
    {InvalidFrame, 0x123456, 0x00FFFF},
};

class Log
{
public:
    Log()
    {
        parser.LoadDefinitions();
        const QDateTime start(QDate(2024, 5, 17), QTime(8, 0));
        quint32 seed = 12345;
        entries.reserve(entryCount);
        for (int i = 0; i < entryCount; ++i) {
            seed = seed * 1103515245u + 12345u;
            const QDateTime time = start.addMSecs(qint64(i) * 13);
            std::unique_ptr<DaliCommandEntry> entry;
            if (i % 50 == 49) {
                const quint8 bytes[] = {quint8(seed >> 8), quint8(seed >> 16)};
                entry = std::make_unique<DaliCommandEntry>(bytes, quint8(12), time);
            } else {
                const Frame& frame = frames[i % (sizeof(frames) / sizeof(frames[0]))];
                entry = std::make_unique<DaliCommandEntry>(frame.value | (seed & frame.vary), frame.type, time);
            }
            entry->lineTag = quint16(0xC000 + 1 + i % 4);
            entry->timingQuality = int(seed >> 28) % 4;
            for (int d = 0; d < 3; ++d)
                entry->dtrValues[d] = quint8(seed >> (8 * d));
            if (parser.Decode(entry.get())->definition)
                ++decoded;
            entries.push_back(std::move(entry));
        }
    }

    DaliParser parser;
    std::vector<std::unique_ptr<DaliCommandEntry>> entries;
    int decoded = 0;
};

Log& SharedLog()
{
    static Log log;
    return log;
}

void BM_AllColumnTexts(benchmark::State& state)
{
    const Log& log = SharedLog();
    // an undecoded log would measure only the short fallback texts
    if (log.decoded < entryCount / 2) {
        state.SkipWithError("the built-in definitions decoded too few entries");
        return;
    }
    for (auto _ : state) {
        qsizetype characters = 0;
        for (const auto& entry : log.entries) {
            for (int column = 0; column < 8; ++column)
                characters += entry->ColumnText(column).size();
        }
        benchmark::DoNotOptimize(characters);
    }
    state.SetItemsProcessed(state.iterations() * qint64(log.entries.size()));
    state.counters["entry_bytes"] = double(sizeof(DaliCommandEntry));
    state.counters["decoded"] = double(log.decoded);
}
BENCHMARK(BM_AllColumnTexts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The export's forms, with the compact address.
void BM_AllCompactColumnTexts(benchmark::State& state)
{
    const Log& log = SharedLog();
    for (auto _ : state) {
        qsizetype characters = 0;
        for (const auto& entry : log.entries) {
            for (int column = 0; column < 8; ++column)
                characters += entry->CompactColumnText(column, true).size();
        }
        benchmark::DoNotOptimize(characters);
    }
    state.SetItemsProcessed(state.iterations() * qint64(log.entries.size()));
}
BENCHMARK(BM_AllCompactColumnTexts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    // Icon mappings load their pixmaps while the definitions load.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
