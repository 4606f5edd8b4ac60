// Targets: loading the built-in definitions under 150 ms on one core; decoding a mixed stream of 16-, 24-
// and 32-bit frames at 2 million frames per second or more; the loaded tables holding under 16 MB.
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliParser.h"
#include "tests/AnalyzerIdentity.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStandardPaths>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

// Bytes the allocator hands out at the moment, including blocks it maps directly.
double HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

void BM_LoadDefinitions(benchmark::State& state)
{
    for (auto _ : state) {
        DaliParser parser;
        parser.LoadDefinitions();
        benchmark::DoNotOptimize(parser.DaliTable().commands.size());
    }
    state.SetLabel("target: < 150 ms per load");
}
// The first run is the load at start-up, when the icons of the mappings are read for the first time.
BENCHMARK(BM_LoadDefinitions)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadDefinitions)->Unit(benchmark::kMillisecond);

// A stream as a busy installation shows it: DAPC and commands to short addresses, groups and broadcast,
// queries, DTR writes, DALI-2 device, instance and special commands, events and firmware transfer frames.
std::vector<std::unique_ptr<DaliCommandEntry>> MixedStream()
{
    const struct {
        int type;
        quint32 value;
    } frames[] = {
        {DaliForward, 0xFE80},     {DaliForward, 0x0100},     {DaliForward, 0xFF05},   {DaliForward, 0x0390},
        {DaliForward, 0xA305},     {DaliForward, 0x7F43},     {DaliForward, 0x9F1F},   {DaliForward, 0xC108},
        {DaliForward, 0xFFE0},     {DaliForward, 0x1A00},     {DaliForward, 0xFF0D},   {DaliForward, 0xA900},
        {Dali2Forward, 0xFFFE00},  {Dali2Forward, 0x01FE30},  {Dali2Forward, 0xC13005}, {Dali2Forward, 0xC7ABCD},
        {Dali2Forward, 0x010080},  {Dali2Forward, 0x01C100},  {Dali2Forward, 0x020402}, {Dali2Forward, 0xFEE123},
        {Dali2Forward, 0x868005},  {Dali2Forward, 0xC13505},  {DaliFwForward, 0xFFFB0000},
        {DaliFwForward, 0x01FB0700}, {DaliFwForward, 0xBD123456}, {DaliFwForward, 0xCB000102},
    };
    std::vector<std::unique_ptr<DaliCommandEntry>> entries;
    const QDateTime now = QDateTime::currentDateTime();
    for (int copy = 0; copy < 40; ++copy) {
        for (const auto& frame : frames)
            entries.push_back(std::make_unique<DaliCommandEntry>(frame.value + quint32(copy & 1), frame.type, now));
    }
    return entries;
}

void BM_DecodeMixedStream(benchmark::State& state)
{
    DaliParser parser;
    parser.LoadDefinitions();
    const auto entries = MixedStream();
    for (auto _ : state) {
        for (const auto& entry : entries)
            benchmark::DoNotOptimize(parser.Decode(entry.get()));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(entries.size()));
    state.SetLabel("target: >= 2M frames/s");
}
BENCHMARK(BM_DecodeMixedStream);

// One kind of frame at a time, so that a table added for one kind shows whether it slows down the others:
// 0 16-bit frames, 1 DALI-2 commands (reserved ones among them), 2 DALI-2 events.
void BM_DecodeByKind(benchmark::State& state)
{
    static const quint32 sixteen[] = {0xFE80, 0x0100, 0xFF05, 0x0390, 0xA305, 0x7F43, 0x9F1F, 0xC108, 0xCC00, 0xA000};
    static const quint32 commands[] = {0xFFFE00, 0x01FE30, 0xC13005, 0xC7ABCD, 0x010080,
                                       0x01C100, 0xE1FE30, 0x0B4000, 0x01FE49, 0xC50412};
    static const quint32 events[] = {0x020402, 0x020406, 0xFEE123, 0x868005, 0xC20402,
                                     0xFE1001, 0x028C05, 0xC08005, 0xE08123, 0x0A1001};
    const int kind = int(state.range(0));
    const quint32* values = kind == 0 ? sixteen : kind == 1 ? commands : events;
    DaliParser parser;
    parser.LoadDefinitions();
    std::vector<std::unique_ptr<DaliCommandEntry>> entries;
    const QDateTime now = QDateTime::currentDateTime();
    for (int copy = 0; copy < 100; ++copy) {
        for (int i = 0; i < 10; ++i)
            entries.push_back(std::make_unique<DaliCommandEntry>(values[i], kind == 0 ? DaliForward : Dali2Forward, now));
    }
    for (auto _ : state) {
        for (const auto& entry : entries)
            benchmark::DoNotOptimize(parser.Decode(entry.get()));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(entries.size()));
}
BENCHMARK(BM_DecodeByKind)->Arg(0)->Arg(1)->Arg(2);

void BM_TableMemory(benchmark::State& state)
{
    {
        // The icons are loaded once per process; a first load keeps them out of the figure below.
        DaliParser warmUp;
        warmUp.LoadDefinitions();
    }
    double held = 0;
    for (auto _ : state) {
        const double before = HeapInUse();
        auto parser = std::make_unique<DaliParser>();
        parser->LoadDefinitions();
        held = HeapInUse() - before;
        benchmark::DoNotOptimize(parser.get());
    }
    state.counters["table_MB"] = held / (1024.0 * 1024.0);
    state.SetLabel("target: < 16 MB");
}
BENCHMARK(BM_TableMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true); // no user's custom definitions in the figures
    QGuiApplication application(argc, argv);
    UseAnalyzerIdentity();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
