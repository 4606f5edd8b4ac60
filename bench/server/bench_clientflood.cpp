// A new client's service while another one floods the real QuenorServer, on the real
// pebra-emulator, each a process of its own. Each iteration connects a new client and times it from
// the connect to the end of its first enumeration (median_ms, max_ms; welcome_ms to its welcome):
//   BM_AnswerTime/0: with only a calm client connected beside it.
//   BM_AnswerTime/1: while a flooder keeps the server busy with open/close pairs of device 1
//     (its only user, so every pair opens and closes the interface), sent in bursts of 20,000 pairs
//     (120 kB) and topped up before they run out. Targets: median under 300 ms, max under 1 s; the
//     server's peak memory grows by less than 12 MB. flood_pairs_per_s counts the flooder's pairs
//     handled per second: what the others' service costs it.
// The programs run in folders of their own (settings, published address, sockets); the server's log
// goes nowhere.

#include "platform/RegistryStore.h"
#include "tests/ProcessMemory.h"
#include "tests/StopProcess.h"
#include "tests/server/LinkTestClient.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int BurstPairs = 20000;

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(quint8(v)));
    return bytes;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

struct Rig
{
    QTemporaryDir folder;
    QProcess emulator;
    QProcess server;
    // Made once the settings folder is this rig's, as the link keys come from there.
    std::unique_ptr<LinkTestClient> calm;
    QString error;

    bool Start()
    {
        if (!folder.isValid())
            return Fail("no temporary folder");
        for (const char* name : {"config", "run"})
            QDir().mkpath(folder.filePath(QString::fromLatin1(name)));
        QFile::setPermissions(folder.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.filePath(QStringLiteral("run"))));
        const QString socket = folder.filePath(QStringLiteral("pebra.sock"));
        qputenv("PEBRA_EMULATOR_SOCKET", QFile::encodeName(socket));

        emulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        emulator.start(QStringLiteral(TARVEX_BINARY_DIR "/emulators/pebra/pebra-emulator"),
                       {QStringLiteral("--socket"), socket, QStringLiteral("--timing"), QStringLiteral("fast"),
                        QStringLiteral("--rate"), QStringLiteral("0"), QStringLiteral("--exit-with-stdin")});
        QByteArray output;
        if (!LinkTestClient::WaitFor([&] {
                output += emulator.readAllStandardOutput();
                return output.contains("export PEBRA_EMULATOR_SOCKET");
            }, 10000))
            return Fail("the emulator did not start");

        server.setStandardErrorFile(QProcess::nullDevice());
        server.start(QStringLiteral(TARVEX_BINARY_DIR "/server/QuenorServer"), QStringList());
        const RegistryStore store(RegistryStore::CurrentUser, QStringLiteral("SOFTWARE\\Zelvikon\\Quenor-Server"));
        if (!LinkTestClient::WaitFor([&] { return bool(store.ReadDword(QStringLiteral("Port"))); }, 15000))
            return Fail("the server did not publish its port");
        port = quint16(*store.ReadDword(QStringLiteral("Port")));
        calm = std::make_unique<LinkTestClient>();
        if (!calm->ConnectPastWelcome(port))
            return Fail("no link to the server");
        return true;
    }

    bool Fail(const char* text)
    {
        error = QString::fromLatin1(text);
        return false;
    }

    void Stop()
    {
        if (calm)
            calm->Disconnect();
        StopProcess(server);
        // the emulator ends with its standard input
        emulator.closeWriteChannel();
        if (!emulator.waitForFinished(5000))
            StopProcess(emulator);
    }

    quint16 port = 0;
};

Rig* rig = nullptr;

// Keeps a flood going: a new burst before the pairs sent run out.
struct Flooder
{
    LinkTestClient client;
    qint64 sent = 0;
    qint64 done = 0;

    void KeepGoing()
    {
        QByteArray answer;
        while (client.Next(answer, 0)) {
            if (quint8(answer[0]) == MsgDeviceClosed)
                ++done;
        }
        if (sent - done < BurstPairs / 2) {
            client.SendRaw(Bytes({MsgOpenDevice, 1, 1, MsgCloseDevice, 1, 1}).repeated(BurstPairs));
            sent += BurstPairs;
        }
    }
};

struct Visit
{
    double welcome = -1;
    double enumerated = -1;
};

// A new client from its connect to the end of its first enumeration, in ms; the flood is kept going
// meanwhile. A time stays negative when its step did not come within 10 s.
Visit NewClient(Flooder* flooder)
{
    const auto until = [flooder](auto condition) {
        return LinkTestClient::WaitFor([&] {
            if (flooder)
                flooder->KeepGoing();
            return condition();
        }, 10000);
    };
    Visit visit;
    LinkTestClient client;
    QElapsedTimer clock;
    clock.start();
    client.socket.connectToHost(QStringLiteral("127.0.0.1"), rig->port);
    QByteArray message;
    int welcomed = 0;
    if (!until([&] {
            while (welcomed < 2 && client.Next(message, 0))
                ++welcomed;
            return welcomed == 2;
        }))
        return visit;
    visit.welcome = double(clock.nsecsElapsed()) / 1e6;
    client.Send(Bytes({MsgEnumerate, 0}));
    bool ended = false;
    if (!until([&] {
            while (!ended && client.Next(message, 0))
                ended = quint8(message[0]) == MsgEnumerationEnd;
            return ended;
        }))
        return visit;
    visit.enumerated = double(clock.nsecsElapsed()) / 1e6;
    client.socket.abort();
    return visit;
}

void BM_AnswerTime(benchmark::State& state)
{
    const bool flooded = state.range(0) != 0;
    Flooder flooder;
    if (flooded && !flooder.client.ConnectPastWelcome(rig->port)) {
        state.SkipWithError("the flooder did not connect");
        return;
    }
    const qint64 pid = rig->server.processId();
    const qint64 residentBefore = ProcessMemoryKiB(pid, "VmRSS");
    std::vector<double> welcomes;
    std::vector<double> times;
    QElapsedTimer flooding;
    flooding.start();
    for (auto _ : state) {
        const Visit visit = NewClient(flooded ? &flooder : nullptr);
        if (visit.enumerated < 0) {
            state.SkipWithError(visit.welcome < 0 ? "no welcome within 10 s" : "an enumeration was not answered within 10 s");
            return;
        }
        welcomes.push_back(visit.welcome);
        times.push_back(visit.enumerated);
        // About what a user waits before starting another analyzer.
        LinkTestClient::WaitFor([&] {
            if (flooded)
                flooder.KeepGoing();
            return false;
        }, 50);
    }
    if (flooded)
        flooder.KeepGoing();
    state.counters["welcome_ms"] = Percentile(welcomes, 0.5);
    state.counters["median_ms"] = Percentile(times, 0.5);
    state.counters["p99_ms"] = Percentile(times, 0.99);
    state.counters["max_ms"] = Percentile(times, 1.0);
    state.counters["flood_pairs_per_s"] = double(flooder.done) * 1000.0 / double(qMax<qint64>(1, flooding.elapsed()));
    state.counters["peak_growth_kB"] = double(ProcessMemoryKiB(pid, "VmHWM") - residentBefore);
    flooder.client.socket.abort();
}
BENCHMARK(BM_AnswerTime)->Arg(0)->Arg(1)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Rig setup;
    rig = &setup;
    if (!setup.Start()) {
        fprintf(stderr, "bench_clientflood: %s\n", qPrintable(setup.error));
        setup.Stop();
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    setup.Stop();
    return 0;
}
