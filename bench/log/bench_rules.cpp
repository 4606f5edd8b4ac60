// Rule evaluation over a large log: a tree of 20 rules with colour, filter, text and address conditions
// against 1,000,000 mixed entries, as a filter run and the row painting ask for it.

#include "bench/log/RuleBuilding.h"
#include "log/DaliRuleItemModel.h"
#include "log/DaliRuleSnapshot.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliParser.h"
#include "telegram/DaliStatusEntry.h"
#include "telegram/EntryColor.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QGuiApplication>
#include <QRandomGenerator>

#include <memory>
#include <vector>

namespace {

constexpr int EntryCount = 1000000;

struct Log {
    std::vector<std::unique_ptr<DaliLogEntry>> entries;
    std::vector<const DaliCommandEntry*> commands; // null for entries that are not commands
};

const Log& MixedLog()
{
    static const Log log = [] {
        Log result;
        result.entries.reserve(EntryCount);
        // Decoded as the log model decodes them, so the texts are those the user sees.
        static DaliParser parser;
        parser.LoadDefinitions();
        QRandomGenerator random(4711);
        const QDateTime start = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < EntryCount; ++i) {
            const quint32 pick = random.bounded(100u);
            const QDateTime time = start.addMSecs(i);
            std::unique_ptr<DaliLogEntry> entry;
            if (pick < 55) {
                const quint8 address = quint8(random.bounded(256u));
                entry = std::make_unique<DaliCommandEntry>(quint32(address) << 8 | random.bounded(256u), 0, time);
            } else if (pick < 70) {
                entry = std::make_unique<DaliCommandEntry>(random.bounded(256u), 2, time);
            } else if (pick < 88) {
                entry = std::make_unique<DaliCommandEntry>(random.bounded(0x1000000u), 4, time);
            } else if (pick < 93) {
                entry = std::make_unique<DaliCommandEntry>(random.bounded(0x1000000u), 1, time);
            } else if (pick < 95) {
                entry = std::make_unique<DaliCommandEntry>(random.generate(), 7, time);
            } else {
                entry = std::make_unique<DaliStatusEntry>(time, 100 + int(random.bounded(6u)));
            }
            entry->lineTag = quint16(0xC000 | (1 + random.bounded(4u)));
            auto* command = entry->IsCommand() ? static_cast<DaliCommandEntry*>(entry.get()) : nullptr;
            if (command)
                parser.Decode(command);
            result.commands.push_back(command);
            result.entries.push_back(std::move(entry));
        }
        return result;
    }();
    return log;
}

// Runs one question of the rules over the whole log per iteration, on the snapshot that a filter run and
// the log's painting take once and then ask for every entry.
template <class Ask>
void EveryEntry(benchmark::State& state, Ask ask)
{
    const Log& log = MixedLog();
    DaliRuleItemModel model;
    BuildBenchmarkRuleTree(model);
    const std::shared_ptr<const DaliRuleSnapshot> rules = model.Snapshot();
    int yes = 0;
    for (auto _ : state) {
        yes = 0;
        for (int i = 0; i < EntryCount; ++i)
            yes += ask(*rules, log.commands[i], log.entries[i].get());
        benchmark::DoNotOptimize(yes);
    }
    state.SetItemsProcessed(state.iterations() * EntryCount);
    // The entries answered yes: the same for every change that keeps the rules' results.
    state.counters["yes"] = yes;
}

void BM_PassesFilter(benchmark::State& state)
{
    EveryEntry(state, [](const DaliRuleSnapshot& rules, const DaliCommandEntry* command, const DaliLogEntry* entry) {
        return rules.PassesFilter(command, entry);
    });
}
BENCHMARK(BM_PassesFilter)->Unit(benchmark::kMillisecond);

void BM_MarkColor(benchmark::State& state)
{
    EntryColor color;
    EveryEntry(state, [&color](const DaliRuleSnapshot& rules, const DaliCommandEntry* command, const DaliLogEntry* entry) {
        return rules.MarkColor(command, entry, &color);
    });
}
BENCHMARK(BM_MarkColor)->Unit(benchmark::kMillisecond);

// For comparison: building the five searched column texts of every entry, without any rule.
void BM_ColumnTextsAlone(benchmark::State& state)
{
    const Log& log = MixedLog();
    for (auto _ : state) {
        qsizetype total = 0;
        for (int i = 0; i < EntryCount; ++i)
            for (int c = 0; c < 5; ++c)
                total += log.entries[i]->ColumnText(c).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * EntryCount);
}
BENCHMARK(BM_ColumnTextsAlone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
