// The USB interface provider through the real QuenorServer on the real pebra-emulator, each a process of
// its own, with 16 emulated interfaces on one simulated bus and its traffic generator running:
//   BM_ReceiveLatency: a frame put on the bus through the 16th interface (opened here directly, past the
//     server) until its entry waits in the log's queue, for the provider of interface 1 and for all 15
//     providers (targets: median under 5 ms, 99th percentile under 20 ms).
//   BM_QueryRoundTrip: a query sent through a provider until Send returns with its answer (target: median
//     under 30 ms beyond the bus time; the emulator runs at fast timing, so the bus adds no real time).
// The programs run in folders of their own (settings, published address, sockets); the server is the one
// that the provider starts, and it is ended with the benchmark.

#include "bench/bus/LinkPrograms.h"
#include "bus/PebraData.h"
#include "bus/ProviderSpecificEntries.h"
#include "bus/link/PebraSession.h"
#include "tests/AnalyzerIdentity.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int InterfaceCount = 16;
constexpr int ProviderCount = InterfaceCount - 1;
// Exchanges per second of the emulated senders: about what one DALI line carries.
constexpr const char* TrafficRate = "25";

using PebraEntry = ProviderSpecificDaliCommandEntry<PebraData>;

// The programs with the providers of interfaces 1 to 15 and the 16th interface opened directly.
struct Rig : LinkPrograms
{
    std::vector<DaliProvider*> providers; // clones, children of the prototype
    std::vector<std::shared_ptr<ReceivedEntryQueue>> queues;
    PebraInterface* direct = nullptr; // the 16th interface, past the server

    bool Start()
    {
        if (!LinkPrograms::Start(InterfaceCount, TrafficRate))
            return false;
        for (int i = 1; i <= ProviderCount; ++i) {
            queues.push_back(std::make_shared<ReceivedEntryQueue>());
            DaliProvider* provider = ConnectProvider(i, queues.back());
            if (provider->GetConnectionStatus() != DaliProvider::Connected)
                return Fail("an interface did not open");
            providers.push_back(provider);
        }
        const std::wstring serial = Serial(InterfaceCount).toStdWString();
        direct = HidOpenInterface(serial.c_str());
        if (!direct)
            return Fail("the 16th interface did not open");
        return true;
    }

    void Stop()
    {
        if (direct)
            HidCloseInterface(direct);
        direct = nullptr;
        providers.clear();
        LinkPrograms::Stop();
    }

    // Reports of the direct interface are read and thrown away, so that its socket never fills.
    void DrainDirect()
    {
        quint8 kind = 0, subKind = 0;
        QuenorTelegram telegram;
        while (HidReadTelegram(direct, &kind, &subKind, &telegram) > 0) {
        }
    }
};

Rig* rig = nullptr;

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

bool HoldsFrame(ReceivedEntryQueue& queue, quint32 frame)
{
    bool found = false;
    for (ReceivedEntryQueue::Item& item : queue.TakeAll()) {
        auto* entry = dynamic_cast<PebraEntry*>(item.entry.get());
        found = found || (entry && entry->frameType == DaliForward && entry->frameValue == frame);
    }
    return found;
}

void BM_ReceiveLatency(benchmark::State& state)
{
    const int frames = int(state.range(0));
    std::vector<double> first;
    std::vector<double> all;
    for (auto _ : state) {
        first.clear();
        all.clear();
        for (int i = 0; i < frames; ++i) {
            for (const auto& queue : rig->queues)
                queue->TakeAll();
            // DIRECT ARC POWER to short address 63, where no gear listens: nothing answers it.
            const quint32 frame = 0x7E00u | quint32(i & 0xFF);
            QuenorTelegram telegram;
            telegram.direction = 1;
            telegram.kind = QuenorTelegram::Send;
            telegram.request.bitCount = 16;
            telegram.request.frame[0] = quint8(frame >> 8);
            telegram.request.frame[1] = quint8(frame);
            QElapsedTimer clock;
            clock.start();
            if (HidWriteReport(rig->direct, &telegram, QuenorTelegram::Send, 0) < 0) {
                state.SkipWithError("the direct interface refused the frame");
                return;
            }
            std::vector<bool> seen(rig->queues.size(), false);
            size_t seenCount = 0;
            while (seenCount < seen.size() && clock.elapsed() < 2000) {
                for (size_t q = 0; q < rig->queues.size(); ++q) {
                    if (!seen[q] && HoldsFrame(*rig->queues[q], frame)) {
                        seen[q] = true;
                        ++seenCount;
                        if (q == 0)
                            first.push_back(double(clock.nsecsElapsed()) / 1e6);
                    }
                }
                QThread::usleep(50);
            }
            if (seenCount < seen.size()) {
                state.SkipWithError("a provider did not log the frame within 2 s");
                return;
            }
            all.push_back(double(clock.nsecsElapsed()) / 1e6);
            rig->DrainDirect();
            // About one forward frame's bus time before the next one.
            QThread::msleep(20);
        }
    }
    state.counters["first_median_ms"] = Percentile(first, 0.5);
    state.counters["first_p99_ms"] = Percentile(first, 0.99);
    state.counters["all15_median_ms"] = Percentile(all, 0.5);
    state.counters["all15_p99_ms"] = Percentile(all, 0.99);
    state.counters["max_ms"] = Percentile(all, 1.0);
}
BENCHMARK(BM_ReceiveLatency)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QueryRoundTrip(benchmark::State& state)
{
    DaliProvider* provider = rig->providers.front();
    std::vector<double> times;
    int answered = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // QUERY CONTROL GEAR PRESENT to short address 0.
        const SendResult result = provider->Send(0, 0x0191, 0);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        answered += result.status == SendResult::Answer ? 1 : 0;
        for (const auto& queue : rig->queues)
            queue->TakeAll();
        rig->DrainDirect();
    }
    state.counters["median_ms"] = Percentile(times, 0.5);
    state.counters["p99_ms"] = Percentile(times, 0.99);
    state.counters["answered"] = benchmark::Counter(double(answered) / double(std::max<size_t>(1, times.size())),
                                                    benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1000);
}
BENCHMARK(BM_QueryRoundTrip)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Entries carry pixmaps, which need the GUI application object.
    QGuiApplication app(argc, argv);
    UseAnalyzerIdentity();
    benchmark::Initialize(&argc, argv);
    Rig setup;
    rig = &setup;
    if (!setup.Start()) {
        fprintf(stderr, "bench_pebralink: %s\n", qPrintable(setup.error));
        setup.Stop();
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    setup.Stop();
    return 0;
}
