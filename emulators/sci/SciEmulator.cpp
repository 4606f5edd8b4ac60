/*
 * Translates between the 5-byte frames of a serial DALI interface on a pseudo-terminal and the
 * frames of a simulated line. Incoming bytes are cut into checked frames in OnReadable; OnFrame
 * answers probes itself and hands sends to the line. Whatever the line carries comes back through
 * one single-shot timer: DeliverDue takes the frames that are over, keeps those of own sends for
 * LastSendText and passes them on to be reported. Code that puts a frame on the line has to call
 * ArmDelivery afterwards, or nothing wakes up to deliver it. The descriptor master is -1 while
 * stopped and serves as the running flag.
 */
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

// XOR of the four bytes: A3 00 01 FE gives 5C. It is used both to build outgoing frames and to
// test incoming ones.
quint8 Check(quint8 b0, quint8 b1, quint8 b2, quint8 b3)
{
    return quint8(b0 ^ b1 ^ b2 ^ b3);
}

// The SCI interface sends the analyzer's frames with the settling time of a command of its own priority.
constexpr int SendPriority = 3;

} // namespace

// The generator for signal levels and garbage gets its seed from the same option as the line, so
// one seed repeats both. The constant keeps the two seeds apart.
SciEmulator::SciEmulator(const Options& o, QObject* parent)
    : QObject(parent), options(o), line({o.gearCount, o.deviceCount, o.seed, o.timing}), random(o.seed ^ 0x5C1),
      traffic(this), delivery(this)
{
    connect(&traffic, &QTimer::timeout, this, &SciEmulator::GenerateTraffic);
    // DeliverDue arms the timer again for each next frame, since the distance between frames
    // varies. The precise type matters because a frame lasts only some milliseconds on the wire.
    delivery.setSingleShot(true);
    delivery.setTimerType(Qt::PreciseTimer);
    connect(&delivery, &QTimer::timeout, this, &SciEmulator::DeliverDue);
}

SciEmulator::~SciEmulator()
{
    Stop();
}

QString SciEmulator::DefaultLinkPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/sci-emulator.tty");
}

// Expects a stopped emulator, because it overwrites master and slave without closing them. Any
// failing step goes through fail, which leaves the emulator stopped again.
bool SciEmulator::Start(QString* error)
{
    // The message is built before Stop runs, because closing descriptors can change errno. Stop
    // then releases whatever had been opened so far.
    const auto fail = [&](const QString& what) {
        if (error)
            *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
        Stop();
        return false;
    };
    // O_NONBLOCK lets the read loop in OnReadable end when no bytes are left, and keeps a full
    // terminal from blocking the event loop in WriteRaw. O_NOCTTY keeps the terminal from becoming
    // the controlling one of this process.
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0)
        return fail(QStringLiteral("No pseudo-terminal"));
    // Has to come before the open below: the device end stays locked until unlockpt has run.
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
        // exists() follows a link and is false when its target is gone, so a dangling link is
        // found only by isSymLink(). It has to go, because symlink() fails on a path that is
        // taken.
        if (link.isSymLink() || link.exists())
            QFile::remove(options.linkPath); // a link left by an emulator that died
        if (::symlink(devicePath.toLocal8Bit().constData(), options.linkPath.toLocal8Bit().constData()) != 0)
            return fail(QStringLiteral("Cannot link %1").arg(options.linkPath));
    }
    notifier = std::make_unique<QSocketNotifier>(master, QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, &SciEmulator::OnReadable);
    // The rate becomes an interval in milliseconds: 2 per second gives 500, 0.5 gives 2000. Rates
    // above 1000 would round to 0, which fires on every pass of the event loop, hence the minimum
    // of 1.
    if (options.trafficRate > 0)
        traffic.start(std::max(1, int(1000.0 / options.trafficRate)));
    ArmDelivery(); // frames left on the wire by an earlier Stop
    return true;
}

// Can be called at any stage, also twice or after a Start that failed halfway, since each
// descriptor is closed only when it is open. Frames still on the line are kept.
void SciEmulator::Stop()
{
    traffic.stop();
    delivery.stop();
    trafficWaiting = false;
    // The notifier goes before the descriptor it watches is closed.
    notifier.reset();
    if (slave >= 0)
        ::close(slave);
    if (master >= 0)
        ::close(master);
    slave = master = -1;
    // The link dangles once the device is closed, but isSymLink() still sees it. An ordinary file
    // at that path is left alone.
    if (!options.linkPath.isEmpty() && QFileInfo(options.linkPath).isSymLink())
        QFile::remove(options.linkPath);
}

// Returns -1 while stopped, without counting the bytes as dropped. If the terminal takes 3 bytes
// of a 5-byte frame, the result is 3 and bytesDropped grows by 2.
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

// Adds the check byte and, for SCI+, the extension frame. The flag weak changes only the levels in
// that extension. A frame that itself begins with D0, the answer to a probe, gets none.
void SciEmulator::Report(quint8 b0, quint8 b1, quint8 b2, quint8 b3, bool weak)
{
    const char frame[5] = {char(b0), char(b1), char(b2), char(b3), char(Check(b0, b1, b2, b3))};
    WriteRaw(QByteArray(frame, 5));
    if (options.sciPlus && b0 != 0xD0) {
        // A frame in the grey area of its timing comes with a smaller margin of signal over noise.
        std::uniform_int_distribution<int> signal(weak ? 14 : 18, weak ? 24 : 40);
        std::uniform_int_distribution<int> noise(weak ? 8 : 0, 14);
        // The low three bits of the first byte tie the extension to the frame before it: 03 gives
        // 3, 07 gives 7.
        const quint8 eca = quint8(b0 & 7);
        const quint8 s = quint8(signal(random));
        const quint8 n = quint8(noise(random));
        const char extension[5] = {char(0xD0), char(eca), char(s), char(n), char(Check(0xD0, eca, s, n))};
        WriteRaw(QByteArray(extension, 5));
    }
}

// The flag own matters only for forward frames; answers and errors that follow an own send are
// reported like those of others. Bad timing is tested before the length, and forward frames of a
// length other than 16 or 24 bits are not reported.
void SciEmulator::ReportTransmission(const DaliSim::DaliTransmission& t, bool own)
{
    const bool weak = t.quality == DaliSim::DaliTransmission::GreyAreaTiming;
    switch (t.kind) {
    case DaliSim::DaliTransmission::ForwardFrame:
        if (own)
            return;
        if (t.quality == DaliSim::DaliTransmission::BadTiming)
            Report(0x07, 0x00, 0x00, 0x02); // out of the receiver's tolerance: not decoded
        else if (t.bitCount == 16)
            Report(0x03, 0x00, t.data[0], t.data[1], weak);
        else if (t.bitCount == 24)
            Report(0x04, t.data[0], t.data[1], t.data[2], weak);
        return;
    case DaliSim::DaliTransmission::BackwardFrame:
        if (t.quality == DaliSim::DaliTransmission::BadTiming)
            Report(0x07, 0x00, 0x00, 0x02);
        else
            Report(0x02, 0x00, 0x00, t.data[0], weak);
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

// Called by the traffic timer and by the command "traffic". The waiting exchange is a flag, not a
// count, so several ticks during a busy wire leave a single exchange to be made up.
bool SciEmulator::GenerateTraffic()
{
    if (master < 0)
        return false;
    trafficWaiting = !line.GenerateTraffic();
    ArmDelivery();
    return !trafficWaiting;
}

void SciEmulator::DeliverDue()
{
    for (const DaliSim::DaliWire::Due& due : line.TakeDue()) {
        const bool own = due.tag == DaliSim::SimulatedLine::Own;
        if (own) {
            currentSend.push_back({due.transmission, line.Wire().NowUs()});
            // ownWaiting was raised in OnFrame by the number of frames the send put on the wire.
            // With a forward frame and its answer it goes 2, 1, 0, and at 0 the collected frames
            // become lastSend as a whole.
            if (--ownWaiting == 0) {
                lastSend = std::move(currentSend);
                // A vector that was moved from has no guaranteed content, so it is cleared before
                // the next send is collected.
                currentSend.clear();
            }
        }
        if (master >= 0)
            ReportTransmission(due.transmission, own);
    }
    // The frames just taken may have freed the wire, so a waiting exchange is tried again before
    // the timer is armed.
    if (trafficWaiting && master >= 0)
        trafficWaiting = !line.GenerateTraffic();
    ArmDelivery();
}

// start() replaces a timeout already pending, so this may be called after every change. A negative
// time from the line is handled as nothing left to deliver.
void SciEmulator::ArmDelivery()
{
    const int ms = line.MsUntilNext();
    if (ms >= 0)
        delivery.start(ms);
    else if (trafficWaiting)
        delivery.start(1); // the wire is still busy with a frame handed out early: try again shortly
    else
        delivery.stop();
}

void SciEmulator::OnReadable()
{
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            return; // nothing more for now; the emulator's own end of the device keeps reads from failing
        for (ssize_t i = 0; i < n; ++i) {
            // window and filled outlive the call, so a frame split over two reads is put together.
            window[size_t(filled++)] = quint8(buffer[i]);
            if (filled < 5)
                continue;
            if (window[4] == Check(window[0], window[1], window[2], window[3])) {
                filled = 0;
                OnFrame(window);
            } else {
                // On a wrong check byte only the oldest byte is dropped, which finds the frame
                // start again after garbage. With 55 A3 00 01 FE 5C the first five bytes fail (F7
                // against FE); after the shift, A3 00 01 FE 5C fits.
                std::copy(window.begin() + 1, window.end(), window.begin());
                --filled;
            }
        }
    }
}

void SciEmulator::OnFrame(const std::array<quint8, 5>& frame)
{
    // Counts and announces each frame with a correct check byte before looking at its meaning, so
    // probes and unknown frames are included.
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
    // The two data bytes of a 16-bit frame sit at the end: A3 00 FE 05 sends FE 05. A 24-bit frame
    // fills all three places after the first byte.
    if (frame[0] == 0xA3) {
        bytes[0] = frame[2];
        bytes[1] = frame[3];
        bits = 16;
    } else if (frame[0] == 0xA4) {
        std::copy(frame.begin() + 1, frame.begin() + 4, bytes);
        bits = 24;
    } else {
        // Any other first byte is ignored without an answer.
        return;
    }
    if (!line.Bus().IsPowered()) {
        Report(0x07, 0x00, 0x00, 0x02); // no bus power: the frame could not go out
        return;
    }
    // A frame sent while the one before is still on the wire (the second of a pair sent twice) belongs to
    // the same send.
    const size_t before = line.Wire().WaitingCount();
    line.Send(bytes, bits, SendPriority);
    // Frames of other senders may be waiting too, so only the difference counts: 1 before and 3
    // after means that this send added 2.
    ownWaiting += line.Wire().WaitingCount() - before;
    ArmDelivery();
}

bool SciEmulator::Execute(const QString& command, QString& reply)
{
    const QStringList words = command.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // value(0) gives an empty string for an empty command, which then falls through to the unknown
    // reply.
    const QString verb = words.value(0);
    if (verb == QLatin1String("help")) {
        reply = QStringLiteral("Commands: garbage N, plain, plus, busdown, busup, traffic, lastsend, stats, quit");
        return true;
    }
    if (verb == QLatin1String("garbage")) {
        // A missing count or one that is not a number reads as 0 and is raised to 1.
        const int count = std::max(1, words.value(1).toInt());
        QByteArray bytes(count, Qt::Uninitialized);
        std::uniform_int_distribution<int> byte(0, 255);
        // Draws from the same generator as the signal levels, so garbage shifts the levels
        // reported afterwards.
        for (char& c : bytes)
            c = char(byte(random));
        reply = QStringLiteral("%1 bytes written").arg(WriteRaw(bytes));
        return true;
    }
    if (verb == QLatin1String("plain") || verb == QLatin1String("plus")) {
        // Takes effect with the next report or probe; frames already written stay as they are.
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
        reply = GenerateTraffic() ? QStringLiteral("one exchange sent")
                                  : QStringLiteral("one exchange waits for the wire");
        return true;
    }
    if (verb == QLatin1String("lastsend")) {
        reply = LastSendText();
        return true;
    }
    if (verb == QLatin1String("stats")) {
        reply = QStringLiteral("%1 frames received, %2 probes, %3 bytes dropped, %4 timing")
                    .arg(framesReceived)
                    .arg(probesReceived)
                    .arg(bytesDropped)
                    .arg(DaliSim::WireTimingName(options.timing));
        return true;
    }
    reply = QStringLiteral("Unknown command \"%1\"; try help").arg(command.simplified());
    return false;
}

// Lists the frames in wire order and measures from the start of the first forward frame to the
// latest end.
QString SciEmulator::LastSendText() const
{
    if (lastSend.empty())
        return QStringLiteral("nothing sent yet");
    QStringList parts;
    quint64 start = 0;
    quint64 end = 0;
    for (const WireFrame& frame : lastSend) {
        const DaliSim::DaliTransmission& t = frame.transmission;
        switch (t.kind) {
        case DaliSim::DaliTransmission::ForwardFrame:
            // Only the end of a frame is recorded, so the start is that end minus the frame's
            // duration. The second frame of a pair finds parts filled and leaves the start alone.
            if (parts.isEmpty())
                start = t.endUs - DaliSim::FrameDurationUs(t.bitCount);
            // The bit count is rounded up to whole bytes for the hex text: 16 bits give 2 bytes,
            // 24 give 3.
            parts << QStringLiteral("forward %1 settling %2 us")
                         .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(t.data.data()),
                                                             (t.bitCount + 7) / 8).toHex()))
                         .arg(t.settlingTimeUs);
            break;
        case DaliSim::DaliTransmission::BackwardFrame:
            parts << QStringLiteral("backward %1 settling %2 us")
                         .arg(uint(t.data[0]), 2, 16, QLatin1Char('0'))
                         .arg(t.settlingTimeUs);
            break;
        case DaliSim::DaliTransmission::Garbled:
            parts << QStringLiteral("garbled settling %1 us").arg(t.settlingTimeUs);
            break;
        case DaliSim::DaliTransmission::TimingViolation:
            parts << QStringLiteral("violation settling %1 us").arg(t.settlingTimeUs);
            break;
        case DaliSim::DaliTransmission::NothingFollowed:
            parts << QStringLiteral("no answer");
            break;
        }
        // Runs for every entry, also for an answer that did not come, so its end time counts in
        // the total.
        end = std::max(end, t.endUs);
    }
    return QStringLiteral("last send: %1; %2 us from its start to its end")
        .arg(parts.join(QStringLiteral(", ")))
        .arg(end - start);
}
