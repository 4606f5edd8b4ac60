// The memory a received entry costs at 16 saturated lines, along the whole receive path as the analyzer
// runs it: the reports of 16 interfaces, each frame with the bit timings the emulated bus gives it, are
// handled by 16 readers on threads of their own, go through the shared entry queue and the receive path's
// flush (live logging on) into the log with its sequences grouped, under the filtered view and a table
// view that follows the log's end. Nothing is kept but what the program keeps.
//
// Counters: heap_bytes_per_entry, the heap in use (every arena, the allocator's chunk headers included)
// that the log grew by, per received entry; rss_bytes_per_entry, the process's resident memory likewise,
// which adds what the allocator holds unused; entry_object_bytes, the size of the object of a received
// frame, whose timings live apart in shared blocks.

#include "bench/app/LiveLogWindow.h"
#include "bus/PebraData.h"
#include "bus/ProviderSpecificEntries.h"
#include "bus/QueryThread.h"
#include "bus/ReceivedEntryQueue.h"
#include "bus/link/QuenorTelegram.h"
#include "emulators/dalisim/DaliBusTiming.h"
#include "log/LogConfiguration.h"
#include "telegram/DaliLogEntry.h"

#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>

#include <malloc.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int Lines = 16;
// A saturated line carries about 33 frames a second; a flush takes 500 ms of them.
constexpr int FramesPerLinePerWindow = 16;
constexpr int Windows = 1250; // some 320,000 entries, ten minutes of 16 saturated lines

long long HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return (long long)(info.uordblks + info.hblkhd);
}

long long ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// One line's telegrams of a flush window: queries to short addresses with their answers, now and then a
// command to a group or broadcast that has none, as the emulator's other senders make them.
std::vector<std::pair<quint8, QuenorReport>> LineTraffic(std::mt19937& random)
{
    std::vector<std::pair<quint8, QuenorReport>> telegrams;
    auto frame = [&](quint8 subKind, std::initializer_list<quint8> bytes, quint32 settling) {
        QuenorReport report;
        report.settlingTime = settling;
        report.bitCount = quint8(8 * bytes.size());
        std::copy(bytes.begin(), bytes.end(), report.data);
        const std::vector<quint16> levels = DaliSim::ManchesterLevels(report.data, report.bitCount, &random, 12);
        report.timingCount = quint8(std::min<size_t>(levels.size(), QuenorTelegram::MaxTimings));
        std::copy(levels.begin(), levels.begin() + report.timingCount, report.bitTimings);
        telegrams.emplace_back(subKind, report);
    };
    while (int(telegrams.size()) < FramesPerLinePerWindow) {
        const quint32 settling = 13500 + random() % 1200;
        if (random() % 6 == 0 || int(telegrams.size()) == FramesPerLinePerWindow - 1) {
            frame(QuenorTelegram::ForwardFrameReceived, {quint8(0xFF), quint8(random() % 16)}, settling);
        } else {
            const quint8 address = quint8((random() % 64) << 1 | 1);
            frame(QuenorTelegram::ForwardFrameReceived, {address, quint8(0x90 + random() % 16)}, settling);
            frame(QuenorTelegram::BackwardFrameReceived, {quint8(random())}, 5500 + random() % 5000);
        }
    }
    return telegrams;
}

// The readers of the 16 lines, each on a thread of its own as in the program, turning one window of
// telegrams into entries at each Round.
class Readers
{
public:
    explicit Readers(std::shared_ptr<ReceivedEntryQueue> queue)
    {
        for (int line = 1; line <= Lines; ++line) {
            auto sink = [this, queue, line](std::unique_ptr<DaliLogEntry> entry) {
                entry->lineTag = DaliLineTag::ForLine(line);
                queue->Push(nullptr, std::move(entry));
                ++made;
            };
            auto reader = std::make_unique<QueryThread>(line, nullptr, sink);
            readers.push_back(std::move(reader));
        }
        for (int k = 0; k < Lines; ++k)
            starts.push_back(std::make_unique<QSemaphore>());
        for (int k = 0; k < Lines; ++k)
            threads.emplace_back([this, k] { Run(k); });
    }
    ~Readers()
    {
        stopping = true;
        for (std::unique_ptr<QSemaphore>& start : starts)
            start->release();
        for (std::thread& thread : threads)
            thread.join();
    }

    long long Made() const { return made; }

    // One flush window of every line's telegrams.
    void Round()
    {
        for (int i = 0; i < FramesPerLinePerWindow; ++i) {
            for (std::unique_ptr<QSemaphore>& start : starts)
                start->release();
            done.acquire(Lines);
        }
    }

private:
    // A line's telegrams come one at a time, as its interface reports them, between the other lines'.
    void Run(int k)
    {
        std::mt19937 random(quint32(101 + k));
        for (;;) {
            const std::vector<std::pair<quint8, QuenorReport>> telegrams = LineTraffic(random);
            for (size_t i = 0; i < size_t(FramesPerLinePerWindow); ++i) {
                starts[size_t(k)]->acquire();
                if (stopping)
                    return;
                if (i < telegrams.size())
                    readers[size_t(k)]->HandleTelegram(QuenorTelegram::BusData, telegrams[i].first,
                                                       telegrams[i].second);
                done.release();
            }
        }
    }

    std::vector<std::unique_ptr<QueryThread>> readers;
    std::vector<std::thread> threads;
    std::vector<std::unique_ptr<QSemaphore>> starts; // one a line
    QSemaphore done;
    std::atomic<bool> stopping{false};
    std::atomic<long long> made{0};
};

void BM_ReceivedEntryMemory(benchmark::State& state)
{
    QTemporaryDir folder;
    LiveLogWindow window;
    window.ShowView();
    LogConfiguration configuration;
    configuration.SetLogFileFolder(folder.path());
    configuration.SetLiveLoggingIsEnabled(true);
    auto queue = std::make_shared<ReceivedEntryQueue>();
    window.path.SetLogConfiguration(&configuration);
    window.path.SetEntryQueue(queue);
    Readers readers(queue);
    auto flushWindow = [&] {
        window.now += ReceivePath::FlushWindowMs;
        readers.Round();
        window.path.DrainEntryQueue();
        window.path.Flush();
        QCoreApplication::processEvents();
    };

    // The first windows open the live log and fill the caches of the texts and the view.
    for (int k = 0; k < 10; ++k)
        flushWindow();
    malloc_trim(0);
    const long long heapBefore = HeapInUse();
    const long long residentBefore = ResidentBytes();
    const long long madeBefore = readers.Made();
    for (auto _ : state) {
        for (int k = 0; k < Windows; ++k)
            flushWindow();
    }
    const double entries = double(readers.Made() - madeBefore);
    state.counters["entries"] = entries;
    state.counters["heap_bytes_per_entry"] = double(HeapInUse() - heapBefore) / entries;
    state.counters["rss_bytes_per_entry"] = double(ResidentBytes() - residentBefore) / entries;
    state.counters["log_rows"] = window.log.rowCount();
    state.counters["entry_object_bytes"] = double(sizeof(ProviderSpecificDaliCommandEntry<PebraData>));
}
BENCHMARK(BM_ReceivedEntryMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return RunWindowBenchmarks(argc, argv);
}
