// pebra-emulator: plays one or more USB interfaces "Pebra" on a simulated DALI bus. Programs reach them
// through the HID access layer when PEBRA_EMULATOR_SOCKET names the socket given here.

#include "bus/link/HidEmulatorBackend.h"
#include "emulators/dalisim/StandardInputCommands.h"
#include "emulators/pebra/PebraEmulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <csignal>

namespace {

// Gives the default of --socket. The runtime directory of the session comes first, so with
// XDG_RUNTIME_DIR=/run/user/1000 the path is /run/user/1000/pebra-emulator.sock.
QString DefaultSocket()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The test catches an unset variable as well as one set to nothing. Without the fallback the
    // path would shrink to /pebra-emulator.sock in the root directory.
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    return runtime + QStringLiteral("/pebra-emulator.sock");
}

void OnSignal(int)
{
    QCoreApplication::quit();
}

} // namespace

// Exit codes: 0 after a normal quit or a successful --control, 1 when the socket or the running
// emulator fails, 2 for an option value that is refused. The steps run in this order: parse, serve
// --control and leave, check the values, start the emulator, then connect the inputs and enter the
// event loop.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pebra-emulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Emulated USB DALI interfaces on a simulated bus. Point programs at them with\n"
        "PEBRA_EMULATOR_SOCKET=<socket>. Commands on standard input or through --control:\n"
        "list, unplug SERIAL [BLOCKS], replug SERIAL, bootloader SERIAL, normal SERIAL,\n"
        "refuse SERIAL on|off|BLOCK, badcheck SERIAL on|off, silent SERIAL on|off, bootlog SERIAL,\n"
        "mute SERIAL on|all|off (on: takes sends and then tells nothing of the bus; all: not even that it\n"
        "took them), frames SERIAL (the last frames of its line with their settling and end times),\n"
        "busdown, systemfailure, busup, stats, help, quit.\n"
        "With --timing real (the default) every frame reaches the programs when it is over on the wire, at\n"
        "1200 bit/s after its settling time; --timing fast hands frames on at once, with the same settling\n"
        "times and bit timings, for tests that need only the logic."));
    parser.addHelpOption();
    // The last argument of an option is its default, which parser.value() returns when the option
    // is not given. The checks further down therefore treat a default like typed text. isSet()
    // stays false for a default, so it can tell whether the user gave the option.
    const QCommandLineOption socketOption(QStringLiteral("socket"), QStringLiteral("Path of the Unix-domain socket."),
                                          QStringLiteral("path"), DefaultSocket());
    const QCommandLineOption countOption(QStringLiteral("interfaces"),
                                         QStringLiteral("Number of interfaces (serials PB000001, ...)."),
                                         QStringLiteral("n"), QStringLiteral("1"));
    // Has no default, because isSet() on this option decides whether the serials are taken from
    // the list or generated from --interfaces.
    const QCommandLineOption serialOption(QStringLiteral("serials"),
                                          QStringLiteral("Comma-separated serial numbers (overrides --interfaces)."),
                                          QStringLiteral("list"));
    const QCommandLineOption keyOption(QStringLiteral("key"),
                                       QStringLiteral("Handshake per interface, comma-separated: first, second, "
                                                      "plain or silent; the last repeats."),
                                       QStringLiteral("list"), QStringLiteral("first"));
    // Without a default the value is empty and splits into an empty list, so no interface is asked
    // to start in the bootloader.
    const QCommandLineOption bootOption(QStringLiteral("bootloader"),
                                        QStringLiteral("Comma-separated serials that start in bootloader mode."),
                                        QStringLiteral("list"));
    const QCommandLineOption gearOption(QStringLiteral("gear"), QStringLiteral("Control gear on each line (0-64)."),
                                        QStringLiteral("n"), QStringLiteral("8"));
    const QCommandLineOption deviceOption(QStringLiteral("devices"),
                                          QStringLiteral("Control devices on each line (0-64)."), QStringLiteral("n"),
                                          QStringLiteral("2"));
    const QCommandLineOption rateOption(QStringLiteral("rate"),
                                        QStringLiteral("Exchanges of other senders per second and line (0: none)."),
                                        QStringLiteral("r"), QStringLiteral("2"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Seed of the bus and its traffic."),
                                        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption firmwareOption(QStringLiteral("firmware"),
                                            QStringLiteral("Firmware version per interface, comma-separated; the "
                                                           "last repeats. Before 0.1.0 the interface uses the old "
                                                           "form of 25-bit frames."),
                                            QStringLiteral("x.y.z"), QStringLiteral("1.2.0"));
    const QCommandLineOption eDaliOption(QStringLiteral("edali"),
                                         QStringLiteral("eDALI controls on each line (0-64)."), QStringLiteral("n"),
                                         QStringLiteral("0"));
    const QCommandLineOption variedOption(QStringLiteral("varied"),
                                          QStringLiteral("A grown installation on each line: DALI and DALI-2 gear of "
                                                         "device types 0, 6 and 8, push buttons, occupancy and light "
                                                         "sensors, and an eDALI control."));
    const QCommandLineOption deviationOption(QStringLiteral("deviations"),
                                             QStringLiteral("Share of the other senders' frames that come late or "
                                                            "early or with bit timings off their tolerances (0-1)."),
                                             QStringLiteral("share"), QStringLiteral("0"));
    const QCommandLineOption linesOption(QStringLiteral("lines"),
                                         QStringLiteral("Bus lines; the interfaces are dealt out over them in turn "
                                                        "(1: all on one line)."),
                                         QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption timingOption(QStringLiteral("timing"),
                                          QStringLiteral("real: frames take their time on the wire; fast: they are "
                                                         "handed on at once."),
                                          QStringLiteral("real|fast"), QStringLiteral("real"));
    const QCommandLineOption stdinOption(QStringLiteral("exit-with-stdin"),
                                         QStringLiteral("Quit when standard input ends (for test harnesses)."));
    const QCommandLineOption controlOption(QStringLiteral("control"),
                                           QStringLiteral("Send one command to a running emulator and print its reply."),
                                           QStringLiteral("command"));
    // An option has to be registered here before process() runs; otherwise the parser rejects it
    // on the command line and cannot look up its value.
    parser.addOptions({socketOption, countOption, serialOption, keyOption, bootOption, gearOption, deviceOption,
                       rateOption, seedOption, firmwareOption, eDaliOption, variedOption, deviationOption, linesOption, timingOption, stdinOption,
                       controlOption});
    // Handles --help, unknown options and missing values by ending the process itself. The code
    // below sees only known options, but their values are still unchecked text.
    parser.process(app);

    // Both streams buffer. Messages written just before a return go out when the streams are
    // destroyed, while the output of the running emulator needs the explicit flush calls below.
    QTextStream out(stdout);
    QTextStream err(stderr);
    // One path serves both roles: the emulator listens on it, and --control connects to it. With
    // the same --socket, or the same default, the two find each other.
    const QString socketPath = parser.value(socketOption);

    // Client mode is handled before the other values are checked, so apart from the socket path
    // they have no effect here and cannot make the command fail.
    if (parser.isSet(controlOption)) {
        HidEmulatorBackend backend(socketPath);
        QString reply;
        // A refusal by the emulator goes to standard error with its own text. An empty reply is
        // taken to mean that nobody answered, and the message then names the path that was tried.
        const bool ok = backend.Control(parser.value(controlOption), &reply);
        (ok ? out : err) << (reply.isEmpty() ? QStringLiteral("emulator not reachable at %1").arg(socketPath) : reply)
                         << '\n';
        return ok ? 0 : 1;
    }

    PebraEmulator::Options options;
    options.socketPath = socketPath;
    bool ok = true;
    if (parser.isSet(serialOption)) {
        // Empty entries are skipped, so "A,,B" gives two serials. In this branch the value of
        // --interfaces is not looked at, not even to reject it.
        options.serials = parser.value(serialOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
    } else {
        const int count = parser.value(countOption).toInt(&ok);
        // toInt() clears ok for text that is not a number, so "abc", 0 and 17 are all refused
        // here.
        if (!ok || count < 1 || count > 16) {
            err << "--interfaces takes 1 to 16\n";
            return 2;
        }
        // The number is padded with zeros to six decimal digits: 3 becomes PB000003 and 16 becomes
        // PB000016.
        for (int i = 1; i <= count; ++i)
            options.serials << QStringLiteral("PB%1").arg(i, 6, 10, QLatin1Char('0'));
    }
    // count() also finds the entry itself, so only a result above 1 means a duplicate: "A,B,A" is
    // refused, "A,B" passes. Commands address an interface by its serial, which therefore has to
    // be unique.
    for (const QString& s : options.serials)
        if (s.size() > 64 || options.serials.count(s) > 1) {
            err << "serial numbers must be distinct and at most 64 characters\n";
            return 2;
        }
    // The variants are kept in the order given, and the list may be shorter than the list of
    // serials. One unknown word refuses the whole start.
    for (const QString& k : parser.value(keyOption).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        PebraKeyVariant variant;
        if (!ParseKeyVariant(k, variant)) {
            err << "unknown key variant " << k << " (first, second, plain, silent)\n";
            return 2;
        }
        options.variants.push_back(variant);
    }
    options.bootloaderSerials = parser.value(bootOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // The counts and the rate are pulled into their range instead of being refused: --gear 100
    // gives 64. Text that is not a number reads as 0.
    options.gearCount = qBound(0, parser.value(gearOption).toInt(), 64);
    options.deviceCount = qBound(0, parser.value(deviceOption).toInt(), 64);
    options.trafficRate = qBound(0.0, parser.value(rateOption).toDouble(), 200.0);
    options.seed = parser.value(seedOption).toUInt();
    // Drops whatever the options hold by default, so that the list contains only versions from the
    // command line.
    options.firmware.clear();
    for (const QString& v : parser.value(firmwareOption).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        PebraEmulator::Options::Version version;
        if (!PebraEmulator::ParseVersion(v, version)) {
            err << "--firmware takes versions x.y.z of numbers 0 to 255\n";
            return 2;
        }
        options.firmware.push_back(version);
    }
    // A value made of commas alone leaves the list empty. One default version is added then, so
    // there is always a last entry to repeat.
    if (options.firmware.empty())
        options.firmware.emplace_back();
    options.eDaliCount = qBound(0, parser.value(eDaliOption).toInt(), 64);
    options.varied = parser.isSet(variedOption);
    // This share and the number of lines below are refused when out of range, not clamped like the
    // counts above. Each conversion sets ok anew, so an earlier result does not carry over.
    options.deviationShare = parser.value(deviationOption).toDouble(&ok);
    if (!ok || options.deviationShare < 0 || options.deviationShare > 1) {
        err << "--deviations takes a share of 0 to 1\n";
        return 2;
    }
    options.lineCount = parser.value(linesOption).toInt(&ok);
    if (!ok || options.lineCount < 1 || options.lineCount > 16) {
        err << "--lines takes 1 to 16\n";
        return 2;
    }
    if (!DaliSim::ParseWireTiming(parser.value(timingOption), options.timing)) {
        err << "--timing takes real or fast\n";
        return 2;
    }

    PebraEmulator emulator(options);
    QString error;
    // Nothing has been printed to standard output up to here, so the listening message below
    // appears only once the socket is open.
    if (!emulator.Start(&error)) {
        err << "cannot listen on " << socketPath << ": " << error << '\n';
        return 1;
    }
    // The queued connection posts the quit to the event loop instead of running it inside the
    // emitting call, so a command handler can still write its reply.
    QObject::connect(&emulator, &PebraEmulator::quitRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN); // a client that vanished mid-write must not end the emulator

    const bool exitWithStdin = parser.isSet(stdinOption);
    StandardInputCommands input;
    // The lambda holds emulator and out by reference. Both are declared before input and so
    // outlive it. The reply is printed whether or not the command succeeded, and flushed at once
    // because a program reading through a pipe would otherwise wait for a full buffer.
    QObject::connect(&input, &StandardInputCommands::commandReceived, [&](const QString& command) {
        QString reply;
        emulator.Execute(command, reply);
        out << reply << '\n';
        out.flush();
    });
    // Without the option the end of standard input is ignored, so an emulator started in the
    // background with no input keeps running.
    if (exitWithStdin)
        QObject::connect(&input, &StandardInputCommands::ended, &app, &QCoreApplication::quit);

    out << "pebra-emulator listening on " << socketPath << '\n';
    for (const EmulatedInterface& in : emulator.Interfaces())
        out << "  " << in.serial << " (" << (in.bootloader ? "bootloader" : "normal") << ", key "
            << KeyVariantName(in.variant) << ", line " << in.line + 1 << ")\n";
    out << "timing " << DaliSim::WireTimingName(options.timing) << '\n';
    out << "export PEBRA_EMULATOR_SOCKET=" << socketPath << '\n';
    out.flush();
    // Runs until something calls quit(), which makes exec() return 0. The locals are then
    // destroyed in reverse order, input before emulator, so no command can reach an emulator that
    // is gone.
    const int result = app.exec();
    return result;
}
