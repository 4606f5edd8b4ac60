// From the start of the Tarvex program to a window that shows live decoded traffic: definitions,
// settings, the start of QuenorServer by the analyzer and the connection to the emulated interface
// included. Each run has settings, a server and a runtime folder of its own.

#include "platform/RegistryStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace {

// The path of a program in this build's tree: relative is taken from TARVEX_BINARY_DIR, and
// nothing here checks that the file exists.
QString Binary(const char* relative)
{
    return QDir(QStringLiteral(TARVEX_BINARY_DIR)).filePath(QLatin1String(relative));
}

// A row whose name is a decoded command ("DAPC (1.91%)", "QUERY STATUS"), not a status text.
const QRegularExpression decodedRow(QStringLiteral("last: [A-Z][A-Z0-9]"));

// The emulated interface that the analyzer runs share; it lives from construction to destruction
// in a folder of its own.
struct Emulator
{
    Emulator()
    {
        socket = folder.filePath(QStringLiteral("pebra.sock"));
        process.start(Binary("emulators/pebra/pebra-emulator"),
                      {QStringLiteral("--socket"), socket, QStringLiteral("--serials"), QStringLiteral("PB000001"),
                       QStringLiteral("--gear"), QStringLiteral("4"), QStringLiteral("--devices"), QStringLiteral("2"),
                       QStringLiteral("--rate"), QStringLiteral("40"), QStringLiteral("--exit-with-stdin")});
        process.waitForStarted(5000);
        // waitForStarted only tells that the process runs, not that it listens, so the socket file
        // is awaited too: 200 tries 25 ms apart, 5 s at most.
        for (int k = 0; k < 200 && !QFile::exists(socket); ++k)
            QThread::msleep(25);
    }
    ~Emulator()
    {
        // Closing the pipe gives the emulator the end of its standard input, which
        // --exit-with-stdin makes its signal to exit; kill is for one still running after 5 s.
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
    }

    // Declared before process, so destroyed after it: the folder with the socket outlasts the
    // emulator.
    QTemporaryDir folder;
    QString socket;
    QProcess process;
};

void BM_StartToLiveTraffic(benchmark::State& state)
{
    // Built ahead of the loop, so that the emulator's own start is not in the measured time.
    static Emulator emulator;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        const QString config = home.filePath(QStringLiteral("config"));
        const QString runtime = home.filePath(QStringLiteral("run"));
        QDir().mkpath(config + QStringLiteral("/Zelvikon"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        {
            // The block ends before the analyzer starts, because QSettings writes its values to
            // the file in its destructor at the latest.
            QSettings settings(config + QStringLiteral("/Zelvikon/Tarvex.conf"), QSettings::IniFormat);
            settings.setValue(QStringLiteral("LastStartedVersion"), QStringLiteral("1.4.0.0"));
            settings.setValue(QStringLiteral("ProviderConfiguration/SelectedProviderName"), QStringLiteral("pebra"));
            // The serial number the emulator was given with --serials.
            settings.setValue(QStringLiteral("pebra/Port"), QStringLiteral("PB000001"));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("PEBRA_EMULATOR_SOCKET"), emulator.socket);
        environment.insert(QStringLiteral("TARVEX_REPORT"), QStringLiteral("1"));
        QProcess analyzer;
        analyzer.setProcessEnvironment(environment);
        state.ResumeTiming();

        analyzer.start(Binary("app/Tarvex"), QStringList());
        QByteArray errors;
        bool live = false;
        QElapsedTimer clock;
        clock.start();
        while (!live && clock.elapsed() < 30000 && analyzer.state() != QProcess::NotRunning) {
            // This waits for standard output, the current read channel, so text on standard error
            // is noticed when the 5 ms are up; that bounds what the polling adds to the result.
            analyzer.waitForReadyRead(5);
            errors += analyzer.readAllStandardError();
            // The whole text so far is searched, since a row may arrive in pieces: "last: Q" alone
            // does not match, but does once "UERY STATUS" has followed.
            live = QString::fromUtf8(errors).contains(decodedRow);
        }

        state.PauseTiming();
        if (!live)
            state.SkipWithError("no decoded row reached the log");
        // Sends SIGTERM, on which the analyzer closes its windows and leaves its event loop as
        // after a normal close.
        analyzer.terminate();
        analyzer.waitForFinished(30000);
        // The server ends 5 s after its last client; the next run starts its own.
        const RegistryStore key(RegistryStore::CurrentUser, QStringLiteral("SOFTWARE\\Zelvikon\\Quenor-Server"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        // Up to 300 reads 50 ms apart, 15 s in all, which leaves room for the server's 5 s.
        for (int k = 0; k < 300 && key.ReadDword(QStringLiteral("Port")); ++k)
            QThread::msleep(50);
        state.ResumeTiming();
    }
}
// Real time, because the work is done in other processes, whose CPU time is not counted in this
// one's.
BENCHMARK(BM_StartToLiveTraffic)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
