// sci-emulator: an SCI serial DALI interface on a pseudo-terminal, on a simulated bus. The analyzer opens
// the link it makes ($XDG_RUNTIME_DIR/sci-emulator.tty by default) as a serial port. Frames take their
// time on the wire unless --timing fast is given.

#include "emulators/dalisim/StandardInputCommands.h"
#include "emulators/sci/SciEmulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

namespace {

void OnSignal(int)
{
    QCoreApplication::quit();
}

} // namespace

// The exit code is 1 when --timing is wrong or the emulator cannot start, both before the event
// loop runs; after that it is the code the loop returns.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sci-emulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "An SCI serial DALI interface on a pseudo-terminal. Commands on standard input:\n"
        "garbage N, plain, plus, busdown, busup, traffic, lastsend, stats, help, quit."));
    parser.addHelpOption();
    // The default comes from SciEmulator, so the help text shows the path that is used when the
    // option is left out.
    const QCommandLineOption linkOption(QStringLiteral("link"), QStringLiteral("Symbolic link to the terminal's device."),
                                        QStringLiteral("path"), SciEmulator::DefaultLinkPath());
    const QCommandLineOption plainOption(QStringLiteral("plain"),
                                         QStringLiteral("A plain SCI interface, without extension frames."));
    const QCommandLineOption rateOption(QStringLiteral("rate"),
                                        QStringLiteral("Exchanges of other senders per second (0: none)."),
                                        QStringLiteral("r"), QStringLiteral("2"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Seed of the bus and its traffic."),
                                        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption gearOption(QStringLiteral("gear"), QStringLiteral("Control gear on the bus (0-64)."),
                                        QStringLiteral("n"), QStringLiteral("8"));
    const QCommandLineOption deviceOption(QStringLiteral("devices"), QStringLiteral("Control devices on the bus (0-64)."),
                                          QStringLiteral("n"), QStringLiteral("2"));
    const QCommandLineOption timingOption(
        QStringLiteral("timing"),
        QStringLiteral("real: every frame is reported when it is over on the wire at 1200 bit/s (the default); "
                       "fast: at once, for tests that need only the logic."),
        QStringLiteral("real|fast"), QStringLiteral("real"));
    const QCommandLineOption stdinOption(QStringLiteral("exit-with-stdin"),
                                         QStringLiteral("Quit when standard input ends (for test harnesses)."));
    parser.addOptions(
        {linkOption, plainOption, rateOption, seedOption, gearOption, deviceOption, timingOption, stdinOption});
    // Answers --help and unknown options by ending the process itself, so the code below sees
    // parsed options only.
    parser.process(app);

    SciEmulator::Options options;
    options.linkPath = parser.value(linkOption);
    options.sciPlus = !parser.isSet(plainOption);
    options.trafficRate = std::max(0.0, parser.value(rateOption).toDouble());
    options.seed = parser.value(seedOption).toUInt();
    // Out of range is corrected without a message: 100 becomes 64, -1 becomes 0, and text that is
    // no number counts as 0 as well.
    options.gearCount = std::clamp(parser.value(gearOption).toInt(), 0, 64);
    options.deviceCount = std::clamp(parser.value(deviceOption).toInt(), 0, 64);
    // Unlike the numbers above, a wrong word here ends the program, so a misspelt "fast" cannot
    // run unnoticed with another timing.
    if (!DaliSim::ParseWireTiming(parser.value(timingOption), options.timing)) {
        QTextStream(stderr) << "sci-emulator: --timing takes real or fast, not " << parser.value(timingOption) << '\n';
        return 1;
    }

    SciEmulator emulator(options);
    QString error;
    if (!emulator.Start(&error)) {
        QTextStream(stderr) << "sci-emulator: " << error << '\n';
        return 1;
    }
    // This stream also carries the command replies, so a reader of standard output gets the
    // interface line first and the replies after it.
    QTextStream out(stdout);
    out << (options.sciPlus ? "SCI+" : "SCI") << " interface on " << emulator.DevicePath();
    if (!options.linkPath.isEmpty())
        out << " (" << options.linkPath << ")";
    // Qt::endl flushes, so a harness reading through a pipe gets the line at once and can take the
    // device path from it.
    out << ", " << DaliSim::WireTimingName(options.timing) << " timing" << Qt::endl;

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    StandardInputCommands input;
    // The lambda holds emulator and out by reference. Both are declared before input and so
    // outlive it, and the connection ends with input.
    QObject::connect(&input, &StandardInputCommands::commandReceived, [&](const QString& command) {
        // Handled here because it concerns the program; other commands go to the emulator as they
        // are.
        if (command == QLatin1String("quit")) {
            QCoreApplication::quit();
            return;
        }
        QString reply;
        emulator.Execute(command, reply);
        out << reply << Qt::endl;
    });
    // Without the option the emulator keeps running when its input ends, for instance when it is
    // started with input from /dev/null.
    if (parser.isSet(stdinOption))
        QObject::connect(&input, &StandardInputCommands::ended, &app, &QCoreApplication::quit);
    const int code = app.exec();
    // The loop has ended but the emulator still exists, so it is stopped explicitly before its
    // destructor and those of the other locals run.
    emulator.Stop();
    return code;
}
