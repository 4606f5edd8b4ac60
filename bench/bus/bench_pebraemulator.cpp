// The pebra-emulator program at its real wire timing, its interfaces opened here directly through the
// HID access layer (no server):
//   BM_SixteenSaturatedLines: 16 interfaces, each on a line of its own whose other senders keep the wire
//     busy; cpu_share is the emulator's CPU time per wall second (target: at most 0.25, a quarter of one
//     core), wire_busy the share of the wall time that the reported frames and their settling times fill
//     on each line (about 1: saturated), frames_per_line_s what each line carried.
//   BM_HundredQueries: a script's sequence of 100 queries on one quiet line, each sent when the one before
//     has its answer or its answer window has closed; wall_over_model is the wall time of the sequence
//     against the wire time that the model gives its frames and settling times (target: within 5 %).

#include "bus/link/HidAccess.h"
#include "bus/link/PebraSession.h"
#include "emulators/dalisim/DaliBusTiming.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

QString Serial(int i)
{
    return QStringLiteral("PB%1").arg(i, 6, 10, QLatin1Char('0'));
}

// CPU seconds (user and system) that a process has used so far; -1 when it cannot be read.
double CpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // the fields after the command name, which is in parentheses and may hold blanks
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = double(fields[11].toLongLong() + fields[12].toLongLong()); // utime, stime
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// The socket of the emulators, one after the other: the HID access layer keeps the socket it first met.
QString socket;

// A pebra-emulator of this build, with the given interfaces open.
struct Emulator
{
    QProcess process;
    std::vector<PebraInterface*> handles;

    bool Start(int interfaces, QStringList arguments)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(TARVEX_BINARY_DIR "/emulators/pebra/pebra-emulator"),
                      arguments << QStringLiteral("--socket") << socket << QStringLiteral("--interfaces")
                                << QString::number(interfaces) << QStringLiteral("--exit-with-stdin"));
        QByteArray output;
        QDeadlineTimer deadline(10000);
        while (!output.contains("export PEBRA_EMULATOR_SOCKET") && !deadline.hasExpired()) {
            process.waitForReadyRead(100);
            output += process.readAllStandardOutput();
        }
        if (!output.contains("export PEBRA_EMULATOR_SOCKET"))
            return false;
        for (int i = 1; i <= interfaces; ++i) {
            const std::wstring serial = Serial(i).toStdWString();
            PebraInterface* handle = HidOpenInterface(serial.c_str());
            if (!handle)
                return false;
            handles.push_back(handle);
        }
        return true;
    }

    ~Emulator()
    {
        for (PebraInterface* handle : handles)
            HidCloseInterface(handle);
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
    }
};

// Wire time of a reported frame: its settling time and its bit time.
double WireUs(const QuenorReport& report)
{
    return double(report.settlingTime) + double(DaliSim::FrameDurationUs(report.bitCount));
}

void BM_SixteenSaturatedLines(benchmark::State& state)
{
    constexpr int Lines = 16;
    Emulator emulator;
    // The other senders want far more exchanges than a line carries: each begins when the wire is free.
    if (!emulator.Start(Lines, {QStringLiteral("--lines"), QString::number(Lines), QStringLiteral("--rate"),
                                QStringLiteral("200"), QStringLiteral("--timing"), QStringLiteral("real")})) {
        state.SkipWithError("the emulator did not start or an interface did not open");
        return;
    }
    quint8 kind = 0, subKind = 0;
    QuenorTelegram telegram;
    const auto drain = [&](std::vector<double>* wireUs, qint64* frames) {
        for (size_t line = 0; line < emulator.handles.size(); ++line)
            while (HidReadTelegram(emulator.handles[line], &kind, &subKind, &telegram) == 1)
                if (kind == QuenorTelegram::BusData && subKind != QuenorTelegram::BusState && wireUs) {
                    (*wireUs)[line] += WireUs(telegram.report);
                    ++*frames;
                }
    };
    for (auto _ : state) {
        QElapsedTimer warmUp;
        warmUp.start();
        while (warmUp.elapsed() < 1000)
            drain(nullptr, nullptr);
        std::vector<double> wireUs(Lines, 0.0);
        qint64 frames = 0;
        const double cpuBefore = CpuSeconds(emulator.process.processId());
        QElapsedTimer wall;
        wall.start();
        while (wall.elapsed() < 10000)
            drain(&wireUs, &frames);
        const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        const double cpuSeconds = CpuSeconds(emulator.process.processId()) - cpuBefore;
        state.SetIterationTime(wallSeconds);
        double busy = 0;
        for (const double us : wireUs)
            busy += us / 1e6 / wallSeconds;
        state.counters["cpu_share"] = cpuSeconds / wallSeconds;
        state.counters["wire_busy"] = busy / Lines;
        state.counters["frames_per_line_s"] = double(frames) / Lines / wallSeconds;
    }
}
BENCHMARK(BM_SixteenSaturatedLines)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_HundredQueries(benchmark::State& state)
{
    constexpr int Queries = 100;
    Emulator emulator;
    if (!emulator.Start(1, {QStringLiteral("--gear"), QStringLiteral("8"), QStringLiteral("--rate"),
                            QStringLiteral("0"), QStringLiteral("--timing"), QStringLiteral("real")})) {
        state.SkipWithError("the emulator did not start or the interface did not open");
        return;
    }
    PebraInterface* handle = emulator.handles.front();
    quint8 kind = 0, subKind = 0;
    QuenorTelegram telegram;
    while (HidReadTelegram(handle, &kind, &subKind, &telegram) == 1) { // the bus state after opening
    }
    for (auto _ : state) {
        double modelUs = 0;
        int answered = 0;
        bool first = true;
        QElapsedTimer wall;
        wall.start();
        for (int q = 0; q < Queries; ++q) {
            // QUERY STATUS to short addresses 0 to 15: gear answers at 0 to 7, nothing at the others
            QuenorTelegram query;
            query.direction = 1;
            query.request.frame[0] = quint8((q % 16) << 1 | 1);
            query.request.frame[1] = 0x90;
            query.request.bitCount = 16;
            if (HidWriteReport(handle, &query, QuenorTelegram::Send, 0) < 0) {
                state.SkipWithError("the interface refused the query");
                return;
            }
            QDeadlineTimer deadline(2000);
            bool done = false;
            while (!done && !deadline.hasExpired()) {
                if (HidReadTelegram(handle, &kind, &subKind, &telegram) != 1 || kind != QuenorTelegram::BusData)
                    continue;
                const QuenorReport& r = telegram.report;
                if (subKind == QuenorTelegram::ForwardFrameReceived && r.errorFlag) {
                    // the sequence begins with the first frame: the quiet time before it is no part of it
                    modelUs += first ? double(DaliSim::FrameDurationUs(r.bitCount)) : WireUs(r);
                    first = false;
                } else if (subKind == QuenorTelegram::BackwardFrameReceived) {
                    modelUs += WireUs(r);
                    ++answered;
                    done = true;
                } else if (subKind == QuenorTelegram::SendFinished) {
                    // the answer window is part of the next frame's settling time, of the last one's own
                    if (q == Queries - 1)
                        modelUs += DaliSim::AnswerWindowUs;
                    done = true;
                }
            }
            if (!done) {
                state.SkipWithError("a query was not over within 2 s");
                return;
            }
        }
        const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        state.SetIterationTime(wallSeconds);
        state.counters["wall_s"] = wallSeconds;
        state.counters["model_s"] = modelUs / 1e6;
        state.counters["wall_over_model"] = wallSeconds / (modelUs / 1e6);
        state.counters["answered"] = answered;
    }
}
BENCHMARK(BM_HundredQueries)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    socket = folder.filePath(QStringLiteral("pebra.sock"));
    qputenv(HidAccess::EmulatorSocketVariable, QFile::encodeName(socket));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
