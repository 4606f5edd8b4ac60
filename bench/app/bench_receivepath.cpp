// The receive path at 16 lines of saturated traffic, with 1,000,000 entries in the log, the benchmark
// rule tree on, the log trimmed to its last 1,000,000 entries at every flush and the view following its
// end: the GUI thread's time per flush of one 500 ms window.

#include "bench/app/LiveLogWindow.h"
#include "bench/log/RuleBuilding.h"
#include "log/LogConfiguration.h"
#include "telegram/DaliCommandEntry.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScrollBar>

#include <memory>
#include <vector>

namespace {

constexpr int LogEntries = 1000000;
constexpr int Lines = 16;
// A DALI line carries about 40 frames a second when every query is answered; a steady stream is
// flushed every 500 ms.
constexpr int FramesPerLinePerWindow = 20;

// One line's traffic: queries to short addresses and their answers, now and then a broadcast.
std::vector<std::unique_ptr<DaliLogEntry>> Traffic(int frames, QRandomGenerator& random)
{
    std::vector<std::unique_ptr<DaliLogEntry>> entries;
    entries.reserve(size_t(frames));
    const QDateTime now = QDateTime::currentDateTime();
    for (int k = 0; k < frames; ++k) {
        const int line = 1 + k % Lines;
        std::unique_ptr<DaliCommandEntry> entry;
        if ((k / Lines) % 2 == 1) {
            entry = std::make_unique<DaliCommandEntry>(quint32(random.bounded(256)) << 24, BackwardFrame, now);
        } else if (random.bounded(8) == 0) {
            entry = std::make_unique<DaliCommandEntry>(quint8(0xFE), quint8(random.bounded(254)), now);
        } else {
            const quint8 address = quint8((random.bounded(64) << 1) | 1);
            entry = std::make_unique<DaliCommandEntry>(address, quint8(0x90 + random.bounded(16)), now);
        }
        entry->lineTag = DaliLineTag::ForLine(line);
        entries.push_back(std::move(entry));
    }
    return entries;
}

struct Window : LiveLogWindow
{
    Window()
    {
        BuildBenchmarkRuleTree(rules);
        QRandomGenerator random(7);
        for (std::unique_ptr<DaliLogEntry>& entry : Traffic(LogEntries, random))
            log.AddEntry(entry.release(), true);
        ShowView();
        view.scrollToBottom();
        QCoreApplication::processEvents();
        limits.SetKeepEntriesMode(LogConfiguration::KeepByCount);
        limits.SetKeepLastEntries(LogEntries);
        path.SetLogConfiguration(&limits);
    }

    LogConfiguration limits;
};

void BM_FlushAtSaturation(benchmark::State& state)
{
    // Filled once for every run of the benchmark, and never destroyed: a static's destructor would run
    // after the application has gone, and its widgets cannot outlive it.
    static Window& window = *new Window;
    QRandomGenerator random(11);
    double worstMs = 0;
    double worstFlushMs = 0;
    int notAtEnd = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The first entry of a window is flushed at once; the rest wait for the next one.
        window.now += ReceivePath::FlushWindowMs;
        std::vector<std::unique_ptr<DaliLogEntry>> entries = Traffic(Lines * FramesPerLinePerWindow, random);
        window.path.Receive(std::move(entries.front()));
        QCoreApplication::processEvents();
        window.now += 1;
        for (size_t k = 1; k < entries.size(); ++k)
            window.path.Receive(std::move(entries[k]));
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        window.path.Flush();
        const double flushMs = clock.nsecsElapsed() / 1e6;
        // Layout and painting of the view belong to the flush's cost on the GUI thread.
        QCoreApplication::processEvents();
        worstMs = std::max(worstMs, clock.nsecsElapsed() / 1e6);
        worstFlushMs = std::max(worstFlushMs, flushMs);

        state.PauseTiming();
        QScrollBar* bar = window.view.verticalScrollBar();
        notAtEnd += bar->value() != bar->maximum();
        state.ResumeTiming();
    }
    state.counters["entries_per_flush"] = Lines * FramesPerLinePerWindow - 1;
    // With the view's layout and painting, and the flush alone.
    state.counters["worst_ms"] = worstMs;
    state.counters["worst_flush_ms"] = worstFlushMs;
    state.counters["not_at_end"] = notAtEnd;
    state.counters["log_rows"] = window.log.rowCount();
}
BENCHMARK(BM_FlushAtSaturation)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    return RunWindowBenchmarks(argc, argv);
}
