// The log model at a million entries: adding in bulk and one at a time, heap per entry, the filter run
// over the whole log, trimming it to its last 10,000 rows and the painting of one screen in the delta and
// settling-time modes.

#include "bench/log/RuleBuilding.h"
#include "bus/ProviderSpecificEntries.h"
#include "log/DaliItemModel.h"
#include "platform/LocalTimeZone.h"
#include "log/DaliRuleItemModel.h"
#include "log/FilteredDaliItemModel.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliParser.h"
#include "telegram/DaliStatusEntry.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QThreadPool>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <new>
#include <vector>

// Live heap bytes of the process, counted by the global allocation functions below.
static std::atomic<long long> liveHeapBytes{0};

void* operator new(std::size_t size)
{
    void* memory = std::malloc(size ? size : 1);
    if (!memory)
        throw std::bad_alloc();
    liveHeapBytes += (long long)malloc_usable_size(memory);
    return memory;
}

void operator delete(void* memory) noexcept
{
    if (!memory)
        return;
    liveHeapBytes -= (long long)malloc_usable_size(memory);
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    operator delete(memory);
}

namespace {

using C = DaliRuleConditions;

constexpr int EntryCount = 1000000;

DaliParser& LoadedParser()
{
    static DaliParser* parser = [] {
        auto* loaded = new DaliParser;
        loaded->LoadDefinitions();
        return loaded;
    }();
    return *parser;
}

class SettlingData : public ProviderSpecificData
{
public:
    bool GetBitTimings(DaliBitTimings* timings) const override
    {
        timings->settlingTime = settlingTime;
        return true;
    }
    int settlingTime = 0;
};

// A live mix on four lines: queries with answers, configuration commands sent twice, DAPC levels, DTR
// and commands using it, DALI-2 frames, status changes.
std::vector<DaliLogEntry*> MixedEntries(int count)
{
    std::vector<DaliLogEntry*> entries;
    entries.reserve(size_t(count));
    QRandomGenerator random(4711);
    const QDateTime start(QDate(2024, 3, 1), QTime(8, 0));
    qint64 ms = 0;
    while (int(entries.size()) < count) {
        const quint16 tag = quint16(0xC000 | (1 + random.bounded(4u)));
        const quint8 address = quint8(random.bounded(64u) << 1 | 1);
        auto add = [&](DaliLogEntry* entry) {
            entry->lineTag = tag;
            entries.push_back(entry);
        };
        ms += 25;
        switch (random.bounded(8u)) {
        case 0:
        case 1:
            add(new DaliCommandEntry(quint32(address) << 8 | 0x90, DaliForward, start.addMSecs(ms)));
            add(new DaliCommandEntry(random.bounded(256u), BackwardFrame, start.addMSecs(ms + 10)));
            break;
        case 2:
            add(new DaliCommandEntry(quint32(address) << 8 | 0x20, DaliForward, start.addMSecs(ms)));
            add(new DaliCommandEntry(quint32(address) << 8 | 0x20, DaliForward, start.addMSecs(ms + 20)));
            break;
        case 3:
            add(new DaliCommandEntry(0xA300 | random.bounded(256u), DaliForward, start.addMSecs(ms)));
            add(new DaliCommandEntry(quint32(address) << 8 | 0x2A, DaliForward, start.addMSecs(ms + 20)));
            break;
        case 4:
            add(new DaliCommandEntry(quint32(address & 0xFE) << 8 | random.bounded(256u), DaliForward,
                                     start.addMSecs(ms)));
            break;
        case 5:
            add(new DaliCommandEntry(0x010000u | random.bounded(0x10000u), Dali2Forward, start.addMSecs(ms)));
            break;
        case 6: {
            auto* timed = new ProviderSpecificDaliCommandEntry<SettlingData>(quint32(address) << 8 | 0x05,
                                                                            DaliForward, start.addMSecs(ms));
            timed->data.settlingTime = 15000 + int(random.bounded(20000u));
            add(timed);
            break;
        }
        default:
            add(new DaliStatusEntry(start.addMSecs(ms), BusIdle));
            break;
        }
    }
    while (int(entries.size()) > count) {
        delete entries.back();
        entries.pop_back();
    }
    return entries;
}

// Twenty rules: marks by address and command kind, hides by line and text, a DALI-2 container and an
// ANY rule over answers.
void BuildRules(DaliRuleItemModel& model)
{
    for (int i = 0; i < 6; ++i) {
        DaliRule* mark = Rule(model, nullptr, DaliRule::MarkEntry);
        mark->conditions.addressType = C::AddressType::ShortAddress;
        mark->conditions.address = 3 * i;
        mark->markColor = EntryColor(i);
    }
    Rule(model, nullptr, DaliRule::MarkEntry)->conditions.commandType = C::CommandType::Query;
    Rule(model, nullptr, DaliRule::MarkEntry)->conditions.commandType = C::CommandType::Configuration;
    Rule(model, nullptr, DaliRule::Filter)->conditions.lines = {4};
    Rule(model, nullptr, DaliRule::Filter)->conditions.SetText(QStringLiteral("RECALL MAX"));
    Rule(model, nullptr, DaliRule::Filter)->conditions.SetText(QStringLiteral("Bus down"));
    DaliRule* dali2 = Rule(model, nullptr, DaliRule::DoNothing, DaliRule::Container);
    dali2->conditions.standards = C::Standard::Dali103;
    Rule(model, dali2, DaliRule::Filter)->conditions.commandType = C::CommandType::Event;
    DaliRule* instance = Rule(model, dali2, DaliRule::MarkEntry);
    instance->conditions.instanceType = C::InstanceAddressType::InstanceType;
    DaliRule* group = Rule(model, dali2, DaliRule::MarkEntry);
    group->conditions.addressType = C::AddressType::Group;
    DaliRule* any = Rule(model, nullptr, DaliRule::Filter, DaliRule::Or);
    any->conditions.addressType = C::AddressType::Broadcast;
    Rule(model, any, DaliRule::DoNothing)->conditions.commandType = C::CommandType::BackwardFrame;
    Rule(model, any, DaliRule::DoNothing)->conditions.command = 0x2A;
    Rule(model, nullptr, DaliRule::MarkEntry)->conditions.SetText(QStringLiteral("DTR"));
    Rule(model, nullptr, DaliRule::MarkEntry)->conditions.standards = C::Standard::EDali;
}

struct Log
{
    Log()
    {
        BuildRules(rules);
        model.SetGroupSequences(true);
        model.SetDisplayToolTips(true);
    }
    void Fill(int count)
    {
        for (DaliLogEntry* entry : MixedEntries(count))
            model.AddEntry(entry, true);
    }

    DaliRuleItemModel rules;
    DaliItemModel model{nullptr, &LoadedParser(), &rules};
};

void BM_AddBulk(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto log = std::make_unique<Log>();
        std::vector<DaliLogEntry*> entries = MixedEntries(EntryCount);
        state.ResumeTiming();
        for (DaliLogEntry* entry : entries)
            log->model.AddEntry(entry, true);
        state.PauseTiming();
        benchmark::DoNotOptimize(log->model.rowCount());
        log.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * EntryCount);
}
BENCHMARK(BM_AddBulk)->Unit(benchmark::kMillisecond)->Iterations(3);

// One frame added with its row signals to a log of state.range(0) rows, with or without the filtered
// view attached.
void AddOne(benchmark::State& state, bool withView)
{
    Log log;
    log.Fill(int(state.range(0)));
    std::unique_ptr<FilteredDaliItemModel> view;
    if (withView)
        view = std::make_unique<FilteredDaliItemModel>(nullptr, &log.model);
    const QDateTime time = QDateTime::currentDateTime();
    quint32 level = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* entry = new DaliCommandEntry(0x1000 | (level++ & 0xFE), DaliForward, time);
        entry->lineTag = 0xC002;
        state.ResumeTiming();
        log.model.AddEntry(entry, false);
    }
}

void BM_AddOne(benchmark::State& state)
{
    AddOne(state, false);
}
BENCHMARK(BM_AddOne)->Arg(0)->Arg(EntryCount)->Unit(benchmark::kMicrosecond)->Iterations(20000);

void BM_AddOneWithView(benchmark::State& state)
{
    AddOne(state, true);
}
BENCHMARK(BM_AddOneWithView)->Arg(0)->Arg(EntryCount)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// Heap held per plain 16-bit command entry (no provider data) in a log of a million of them, counting
// the entry, its place in the tree and the line index.
void BM_HeapPerEntry(benchmark::State& state)
{
    for (auto _ : state) {
        DaliRuleItemModel rules;
        DaliItemModel model(nullptr, &LoadedParser(), &rules);
        model.SetGroupSequences(true);
        const QDateTime start = QDateTime::currentDateTime();
        const long long before = liveHeapBytes.load();
        for (int i = 0; i < EntryCount; ++i) {
            auto* entry = new DaliCommandEntry(quint32(0x0100 | (i & 0x7E00) | (i & 0xFF)), DaliForward,
                                               start.addMSecs(i * 20));
            entry->lineTag = quint16(0xC000 | (1 + i % 4));
            model.AddEntry(entry, true);
        }
        const long long after = liveHeapBytes.load();
        state.counters["bytes_per_entry"] = double(after - before) / EntryCount;
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_HeapPerEntry)->Unit(benchmark::kMillisecond)->Iterations(1);

// One filter run over a million rows with the twenty rules, on eight pool threads, until the view has
// applied it.
void BM_RecalculateFilter(benchmark::State& state)
{
    Log log;
    log.Fill(EntryCount);
    FilteredDaliItemModel view(nullptr, &log.model);
    QThreadPool::globalInstance()->setMaxThreadCount(int(state.range(0)));
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&view, &FilteredDaliItemModel::filteringFinished, &loop, &QEventLoop::quit);
        view.Recalculate();
        loop.exec();
    }
    state.counters["rows_shown"] = view.rowCount();
    state.SetItemsProcessed(state.iterations() * EntryCount);
}
BENCHMARK(BM_RecalculateFilter)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The heap that a log of the last count entries of the mix, with its view after a filter run, holds beyond
// what was live before.
long long HeapOfLog(int count)
{
    const long long before = liveHeapBytes.load();
    std::vector<DaliLogEntry*> all = MixedEntries(EntryCount);
    for (size_t i = 0; i + size_t(count) < all.size(); ++i)
        delete all[i];
    all.erase(all.begin(), all.end() - count);
    all.shrink_to_fit();
    Log log;
    for (DaliLogEntry* entry : all)
        log.model.AddEntry(entry, true);
    FilteredDaliItemModel view(nullptr, &log.model);
    QEventLoop loop;
    QObject::connect(&view, &FilteredDaliItemModel::filteringFinished, &loop, &QEventLoop::quit);
    view.Recalculate();
    loop.exec();
    return liveHeapBytes.load() - before;
}

// Trimming a million-row log with its view and a finished filter run to its last 10,000 rows, and the
// heap the log holds afterwards against one that only ever had 10,000 rows.
void BM_TrimToLast10000(benchmark::State& state)
{
    const long long tenThousand = HeapOfLog(10000);
    for (auto _ : state) {
        state.PauseTiming();
        const long long before = liveHeapBytes.load();
        auto log = std::make_unique<Log>();
        log->Fill(EntryCount);
        auto view = std::make_unique<FilteredDaliItemModel>(nullptr, &log->model);
        {
            QEventLoop loop;
            QObject::connect(view.get(), &FilteredDaliItemModel::filteringFinished, &loop, &QEventLoop::quit);
            view->Recalculate();
            loop.exec();
        }
        const long long full = liveHeapBytes.load() - before;
        state.ResumeTiming();
        log->model.LimitEntryCount(10000);
        state.PauseTiming();
        state.counters["heap_full_MB"] = double(full) / 1e6;
        state.counters["heap_after_trim_MB"] = double(liveHeapBytes.load() - before) / 1e6;
        state.counters["heap_of_10000_log_MB"] = double(tenThousand) / 1e6;
        view.reset();
        log.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TrimToLast10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// One screen of 60 rows at the end of the log, every column in display, decoration and tooltip, in the
// given timestamp mode. The rows include frames of a line last seen at the start of the log and of a line
// never seen before, whose previous-row searches would otherwise walk the log.
void PaintScreen(benchmark::State& state, int mode)
{
    Log log;
    log.Fill(int(state.range(0)));
    log.model.AddEntry(new DaliCommandEntry(0xFF05u, DaliForward, QDateTime::currentDateTime()));
    log.model.RootEntry()->children.last()->lineTag = 0xC00A;
    log.model.SetTimeDisplayMode(mode);
    const int first = log.model.rowCount() - 60;
    for (int row = first; row < first + 60; row += 10) {
        log.model.RootEntry()->children.at(row)->lineTag = quint16(row % 20 ? 0xC00A : 0xC00B + row);
    }
    for (auto _ : state) {
        for (int row = first; row < first + 60; ++row) {
            for (int column = 0; column < DaliEntryColumn::ColumnCount; ++column) {
                const QModelIndex index = log.model.index(row, column);
                benchmark::DoNotOptimize(log.model.data(index, Qt::DisplayRole));
                benchmark::DoNotOptimize(log.model.data(index, Qt::DecorationRole));
                benchmark::DoNotOptimize(log.model.data(index, Qt::ToolTipRole));
                benchmark::DoNotOptimize(log.model.data(index, Qt::BackgroundRole));
            }
        }
    }
}

void BM_PaintScreenDelta(benchmark::State& state)
{
    PaintScreen(state, DaliItemModel::DeltaTime);
}
BENCHMARK(BM_PaintScreenDelta)->Arg(1000)->Arg(EntryCount)->Unit(benchmark::kMillisecond);

void BM_PaintScreenSettling(benchmark::State& state)
{
    PaintScreen(state, DaliItemModel::SettlingTime);
}
BENCHMARK(BM_PaintScreenSettling)->Arg(1000)->Arg(EntryCount)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program pins its time zone the same way at start-up.
    PinLocalTimeZone();
    QApplication app(argc, argv);
    LoadedParser();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
