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

using C = DaliRuleConditions;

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

// Twenty rules in the shapes engineers build: marks by address, filters by text, a DALI-2 container,
// an ALL and an ANY rule and a line filter.
void BuildTree(DaliRuleItemModel& model)
{
    for (int i = 0; i < 4; ++i) {
        DaliRule* mark = Rule(model, nullptr, DaliRule::MarkEntry);
        mark->conditions.addressType = i < 3 ? C::AddressType::ShortAddress : C::AddressType::Broadcast;
        mark->conditions.address = 10 + i;
        mark->markColor = EntryColor(i);
    }
    const char* hidden[] = {"RECALL", "0xFF", "zzz", "Bus idle"};
    for (const char* text : hidden)
        Rule(model, nullptr, DaliRule::Filter)->conditions.SetText(QLatin1String(text));

    DaliRule* dali2 = Rule(model, nullptr, DaliRule::DoNothing, DaliRule::Container); // 9
    dali2->conditions.standards = C::Standard::Dali103;
    DaliRule* instance = Rule(model, dali2, DaliRule::MarkEntry);
    instance->conditions.instanceType = C::InstanceAddressType::Instance;
    instance->conditions.instance = 3;
    instance->markColor = EntryColor(5);
    Rule(model, dali2, DaliRule::Filter)->conditions.commandType = C::CommandType::Event;
    DaliRule* regex = Rule(model, dali2, DaliRule::MarkEntry);
    regex->conditions.SetText(QStringLiteral("^0x[0-9A-F]{2}$"));
    regex->conditions.SetUseRegularExpression(true);
    regex->markColor = EntryColor(6); // 12

    DaliRule* all = Rule(model, nullptr, DaliRule::Filter, DaliRule::And);
    DaliRule* group = Rule(model, all, DaliRule::DoNothing);
    group->conditions.addressType = C::AddressType::Group;
    Rule(model, all, DaliRule::DoNothing)->conditions.SetText(QStringLiteral("0x8")); // 15

    DaliRule* any = Rule(model, nullptr, DaliRule::MarkEntry, DaliRule::Or);
    any->markColor = EntryColor(7);
    Rule(model, any, DaliRule::DoNothing)->conditions.commandType = C::CommandType::BackwardFrame;
    Rule(model, any, DaliRule::DoNothing)->conditions.SetText(QStringLiteral("0x1")); // 18

    DaliRule* line = Rule(model, nullptr, DaliRule::Filter);
    line->conditions.lines = {4};
    line->conditions.addressType = C::AddressType::Special;
    Rule(model, nullptr, DaliRule::MarkEntry)->conditions.SetText(QStringLiteral("Interface")); // 20
}

// Runs one question of the rules over the whole log per iteration, on the snapshot that a filter run and
// the log's painting take once and then ask for every entry.
template <class Ask>
void EveryEntry(benchmark::State& state, Ask ask)
{
    const Log& log = MixedLog();
    DaliRuleItemModel model;
    BuildTree(model);
    const std::shared_ptr<const DaliRuleSnapshot> rules = model.Snapshot();
    for (auto _ : state) {
        int yes = 0;
        for (int i = 0; i < EntryCount; ++i)
            yes += ask(*rules, log.commands[i], log.entries[i].get());
        benchmark::DoNotOptimize(yes);
    }
    state.SetItemsProcessed(state.iterations() * EntryCount);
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
