// The cost of live logging: appending telegrams with USB interface timing data to a live log file, each
// written and on the disk before the next. 16 saturated lines give about 700 telegrams per second; the
// target is under 2 % of one core, so one append must take under 28 microseconds.

#include "tests/log/tst_logfile_support.h"

#include "bus/PebraData.h"
#include "bus/ProviderSpecificEntries.h"
#include "log/DaliLiveLogFile.h"
#include "platform/LocalTimeZone.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

constexpr int TelegramsPerSecond = 700;

using PebraEntry = ProviderSpecificDaliCommandEntry<PebraData>;

void BM_LiveLogAppend(benchmark::State& state)
{
    QTemporaryDir dir;
    CollectingModel log;
    DaliLiveLogFile live(&log);
    live.SetFolder(dir.path());
    const quint16 timings[34] = {416, 833, 416, 416, 833, 416};
    std::vector<std::unique_ptr<PebraEntry>> telegrams;
    const QDateTime start = QDateTime::currentDateTime();
    for (int i = 0; i < 1024; ++i) {
        auto entry = std::make_unique<PebraEntry>(quint8(i << 1), quint8(0x90 + i % 16), start.addMSecs(i));
        entry->data = PebraData(12000 + i, 34, timings, -1);
        entry->lineTag = quint16(0xC000 | (i % 16));
        telegrams.push_back(std::move(entry));
    }
    size_t next = 0;
    for (auto _ : state) {
        if (!live.AppendEntry(telegrams[next++ % telegrams.size()].get()))
            state.SkipWithError("append failed");
    }
    state.counters["bytes_per_entry"] = double(live.FileSize()) / double(state.iterations());
    state.counters["cpu_time_per_second_at_700_per_s"] =
        benchmark::Counter(double(state.iterations()) / TelegramsPerSecond, benchmark::Counter::kIsRate
                               | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_LiveLogAppend)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tarvex"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
