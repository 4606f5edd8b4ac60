#include "emulators/sci/SciEmulator.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

quint8 Check(quint8 b0, quint8 b1, quint8 b2, quint8 b3)
{
    return quint8(b0 ^ b1 ^ b2 ^ b3);
}

} // namespace

SciEmulator::SciEmulator(const Options& o, QObject* parent)
    : QObject(parent), options(o), line({o.gearCount, o.deviceCount, o.seed}), random(o.seed ^ 0x5C1), traffic(this)
{
    connect(&traffic, &QTimer::timeout, this, &SciEmulator::GenerateTraffic);
}

SciEmulator::~SciEmulator()
{
    Stop();
}

QString SciEmulator::DefaultLinkPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/sci-emulator.tty");
}

bool SciEmulator::Start(QString* error)
{
    const auto fail = [&](const QString& what) {
        if (error)
            *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
        Stop();
        return false;
    };
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0)
        return fail(QStringLiteral("No pseudo-terminal"));
    if (grantpt(master) != 0 || unlockpt(master) != 0)
        return fail(QStringLiteral("Pseudo-terminal not usable"));
    devicePath = QString::fromLocal8Bit(ptsname(master));
    slave = ::open(devicePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave < 0)
        return fail(QStringLiteral("Cannot open %1").arg(devicePath));
    // Raw bytes until the analyzer sets the line up itself: no echo, no line editing.
    termios settings{};
    if (tcgetattr(slave, &settings) == 0) {
        cfmakeraw(&settings);
        cfsetspeed(&settings, B38400);
        tcsetattr(slave, TCSANOW, &settings);
    }
    if (!options.linkPath.isEmpty()) {
        const QFileInfo link(options.linkPath);
        if (link.isSymLink() || link.exists())
            QFile::remove(options.linkPath); // a link left by an emulator that died
        if (::symlink(devicePath.toLocal8Bit().constData(), options.linkPath.toLocal8Bit().constData()) != 0)
            return fail(QStringLiteral("Cannot link %1").arg(options.linkPath));
    }
    notifier = std::make_unique<QSocketNotifier>(master, QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, &SciEmulator::OnReadable);
    if (options.trafficRate > 0)
        traffic.start(std::max(1, int(1000.0 / options.trafficRate)));
    return true;
}

void SciEmulator::Stop()
{
    traffic.stop();
    notifier.reset();
    if (slave >= 0)
        ::close(slave);
    if (master >= 0)
        ::close(master);
    slave = master = -1;
    if (!options.linkPath.isEmpty() && QFileInfo(options.linkPath).isSymLink())
        QFile::remove(options.linkPath);
}

qint64 SciEmulator::WriteRaw(const QByteArray& bytes)
{
    if (master < 0)
        return -1;
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(master, bytes.constData() + written, size_t(bytes.size() - written));
        if (n <= 0)
            break; // the terminal's buffer is full: the rest is lost, as on a line nobody reads
        written += n;
    }
    bytesDropped += bytes.size() - written;
    return written;
}

void SciEmulator::Report(quint8 b0, quint8 b1, quint8 b2, quint8 b3)
{
    const char frame[5] = {char(b0), char(b1), char(b2), char(b3), char(Check(b0, b1, b2, b3))};
    WriteRaw(QByteArray(frame, 5));
    if (options.sciPlus && b0 != 0xD0) {
        std::uniform_int_distribution<int> signal(18, 40);
        std::uniform_int_distribution<int> noise(0, 14);
        const quint8 eca = quint8(b0 & 7);
        const quint8 s = quint8(signal(random));
        const quint8 n = quint8(noise(random));
        const char extension[5] = {char(0xD0), char(eca), char(s), char(n), char(Check(0xD0, eca, s, n))};
        WriteRaw(QByteArray(extension, 5));
    }
}

void SciEmulator::ReportTransmission(const DaliSim::DaliTransmission& t, bool own)
{
    switch (t.kind) {
    case DaliSim::DaliTransmission::ForwardFrame:
        if (own)
            return;
        if (t.bitCount == 16)
            Report(0x03, 0x00, t.data[0], t.data[1]);
        else if (t.bitCount == 24)
            Report(0x04, t.data[0], t.data[1], t.data[2]);
        return;
    case DaliSim::DaliTransmission::BackwardFrame:
        Report(0x02, 0x00, 0x00, t.data[0]);
        return;
    case DaliSim::DaliTransmission::Garbled:
        Report(0x07, 0x00, 0x00, 0x03);
        return;
    case DaliSim::DaliTransmission::TimingViolation:
        Report(0x07, 0x00, 0x00, 0x02);
        return;
    case DaliSim::DaliTransmission::NothingFollowed:
        return;
    }
}

void SciEmulator::GenerateTraffic()
{
    if (master < 0)
        return;
    for (const DaliSim::DaliTransmission& t : line.NextTraffic())
        ReportTransmission(t, false);
}

void SciEmulator::OnReadable()
{
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            return; // nothing more for now; the emulator's own end of the device keeps reads from failing
        for (ssize_t i = 0; i < n; ++i) {
            window[size_t(filled++)] = quint8(buffer[i]);
            if (filled < 5)
                continue;
            if (window[4] == Check(window[0], window[1], window[2], window[3])) {
                filled = 0;
                OnFrame(window);
            } else {
                std::copy(window.begin() + 1, window.end(), window.begin());
                --filled;
            }
        }
    }
}

void SciEmulator::OnFrame(const std::array<quint8, 5>& frame)
{
    ++framesReceived;
    emit FrameReceived(QByteArray(reinterpret_cast<const char*>(frame.data()), 5));
    if (frame[0] == 0xE0 && frame[1] == 0x42 && frame[2] == 0x17 && frame[3] == 0x23) {
        ++probesReceived;
        if (options.sciPlus)
            Report(0xD0, 0x11, 0x17, 0x2A);
        else
            Report(0x00, 0x00, 0x00, 0x01);
        return;
    }
    int bits = 0;
    quint8 bytes[3] = {};
    if (frame[0] == 0xA3) {
        bytes[0] = frame[2];
        bytes[1] = frame[3];
        bits = 16;
    } else if (frame[0] == 0xA4) {
        std::copy(frame.begin() + 1, frame.begin() + 4, bytes);
        bits = 24;
    } else {
        return;
    }
    const std::vector<DaliSim::DaliTransmission> out = line.Exchange(bytes, bits, 3);
    if (out.empty()) {
        Report(0x07, 0x00, 0x00, 0x02); // no bus power: the frame could not go out
        return;
    }
    for (const DaliSim::DaliTransmission& t : out)
        ReportTransmission(t, true);
}

bool SciEmulator::Execute(const QString& command, QString& reply)
{
    const QStringList words = command.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString verb = words.value(0);
    if (verb == QLatin1String("help")) {
        reply = QStringLiteral("Commands: garbage N, plain, plus, busdown, busup, traffic, stats, quit");
        return true;
    }
    if (verb == QLatin1String("garbage")) {
        const int count = std::max(1, words.value(1).toInt());
        QByteArray bytes(count, Qt::Uninitialized);
        std::uniform_int_distribution<int> byte(0, 255);
        for (char& c : bytes)
            c = char(byte(random));
        reply = QStringLiteral("%1 bytes written").arg(WriteRaw(bytes));
        return true;
    }
    if (verb == QLatin1String("plain") || verb == QLatin1String("plus")) {
        options.sciPlus = verb == QLatin1String("plus");
        reply = options.sciPlus ? QStringLiteral("SCI+ interface") : QStringLiteral("plain SCI interface");
        return true;
    }
    if (verb == QLatin1String("busdown") || verb == QLatin1String("busup")) {
        line.Bus().SetPowered(verb == QLatin1String("busup"));
        reply = line.Bus().IsPowered() ? QStringLiteral("bus powered") : QStringLiteral("bus down");
        return true;
    }
    if (verb == QLatin1String("traffic")) {
        GenerateTraffic();
        reply = QStringLiteral("one exchange sent");
        return true;
    }
    if (verb == QLatin1String("stats")) {
        reply = QStringLiteral("%1 frames received, %2 probes, %3 bytes dropped")
                    .arg(framesReceived)
                    .arg(probesReceived)
                    .arg(bytesDropped);
        return true;
    }
    reply = QStringLiteral("Unknown command \"%1\"; try help").arg(command.simplified());
    return false;
}
