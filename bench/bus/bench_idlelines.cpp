// What silent lines cost: N USB interfaces open through the real QuenorServer on the real pebra-emulator,
// each a process of its own, with nothing on the bus. For each N, over a window of a few seconds:
//   analyzer_ms_per_s: processor time per second of this process, that is the readers of N providers,
//     the link's worker and an idle event loop as the analyzer's GUI thread has it;
//   server_ms_per_s: the same of the server, whose device readers wait on N interfaces;
//   disconnect_max_ms: the longest a provider's disconnect took afterwards (its reader's stop and end).
// N = 0 is what both cost with nothing open. Targets: below 20 ms per second (2 % of a core) each for 16
// lines, below 5 ms for one. Processor times are the kernel's run times of every thread (schedstat), so
// short windows are exact to the microsecond; they are noisy only while other programs take the cores.

#include "bench/bus/LinkPrograms.h"
#include "tests/AnalyzerIdentity.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int InterfaceCount = 16;
constexpr int SettleMs = 500;
constexpr int WindowMs = 5000;

// Nanoseconds that the threads of a process have run, from the first field of each thread's schedstat;
// -1 when the process is gone. Threads that ended during a window are not counted.
qint64 RunTimeNs(qint64 pid)
{
    const QString tasks = pid > 0 ? QStringLiteral("/proc/%1/task").arg(pid) : QStringLiteral("/proc/self/task");
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        return -1;
    qint64 sum = 0;
    for (const QString& thread : threads) {
        QFile file(tasks + QLatin1Char('/') + thread + QStringLiteral("/schedstat"));
        if (file.open(QIODevice::ReadOnly))
            sum += file.readAll().split(' ').value(0).toLongLong();
    }
    return sum;
}

// Runs the event loop, as the analyzer's GUI thread idles.
void Idle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

LinkPrograms* rig = nullptr;

void BM_IdleLines(benchmark::State& state)
{
    const int lines = int(state.range(0));
    for (auto _ : state) {
        std::vector<std::unique_ptr<DaliProvider>> providers;
        std::vector<std::shared_ptr<ReceivedEntryQueue>> queues;
        for (int i = 1; i <= lines; ++i) {
            queues.push_back(std::make_shared<ReceivedEntryQueue>());
            std::unique_ptr<DaliProvider> provider(rig->ConnectProvider(i, queues.back()));
            if (provider->GetConnectionStatus() != DaliProvider::Connected) {
                state.SkipWithError("an interface did not open");
                return;
            }
            providers.push_back(std::move(provider));
        }
        // The answers to the opens (version, information) come and go first.
        Idle(SettleMs);
        for (const auto& queue : queues)
            queue->TakeAll();

        const qint64 server = rig->ServerPid();
        const qint64 ownBefore = RunTimeNs(0);
        const qint64 serverBefore = RunTimeNs(server);
        QElapsedTimer clock;
        clock.start();
        Idle(WindowMs);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        const qint64 ownAfter = RunTimeNs(0);
        const qint64 serverAfter = RunTimeNs(server);
        if (serverBefore < 0 || serverAfter < 0) {
            state.SkipWithError("the server is gone");
            return;
        }
        state.counters["analyzer_ms_per_s"] = double(ownAfter - ownBefore) / 1e6 / seconds;
        state.counters["server_ms_per_s"] = double(serverAfter - serverBefore) / 1e6 / seconds;

        double slowest = 0;
        for (const auto& provider : providers) {
            QElapsedTimer disconnect;
            disconnect.start();
            provider->Disconnect();
            slowest = std::max(slowest, double(disconnect.nsecsElapsed()) / 1e6);
        }
        state.counters["disconnect_max_ms"] = slowest;
    }
}
BENCHMARK(BM_IdleLines)->Arg(0)->Arg(1)->Arg(2)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Entries carry pixmaps, which need the GUI application object.
    QGuiApplication app(argc, argv);
    UseAnalyzerIdentity();
    benchmark::Initialize(&argc, argv);
    LinkPrograms setup;
    rig = &setup;
    // No senders: the lines are silent.
    if (!setup.Start(InterfaceCount, "0")) {
        fprintf(stderr, "bench_idlelines: %s\n", qPrintable(setup.error));
        setup.Stop();
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    setup.Stop();
    return 0;
}
