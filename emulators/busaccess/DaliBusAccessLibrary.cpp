// Stand-in for the other vendor's bus-server access library. Built twice, as libDaliBusAccess.so (the
// current variant, which posts "DALI_DATA_LT-...") and libDaliBusAccess25.so (the older one, which posts
// "DALI_DATA-..."). The bus server behind it is played in the library itself: every bus-server port
// (USB1 = port 1024, ...) is a simulated DALI line with its own traffic, delivered as window messages to
// the relay window given to OpenPort.
//
// The lines keep wire time: a frame reaches the window when it is over on the wire, and SendBusData
// returns when the exchange it started is over (its forward frame, then the answer or the end of the
// answer window), its forward frame having waited behind the frames on the wire and its settling time.
//
// Results of the calls:
//   OpenPort:    the handle (> 0), or 0 for a port the server does not have. After an open, the second
//                argument holds 2 (connected) or 1 (the port's device is unplugged). A probe (second
//                argument 0) answers 1 for a port the server has.
//   SendBusData: 0x100 | answer; -1 nothing followed; -3 garbled answer; -4 no bus power;
//                -5 the handle names no open port, or the port's device is gone.
// Messages: wParam 1 backward frame (the byte), 2 16-bit forward frame, 3 24-bit forward frame, 8 frame
// with a timing violation (word 0), 0 garbled answer (word 0). The library's own frames are not posted.
//
// Environment: DALIBUSACCESS_PORTS (ports the server has, default 2), DALIBUSACCESS_RATE (exchanges of
// other senders per second and port, default 2, 0 for none), DALIBUSACCESS_SEED (default 1),
// DALIBUSACCESS_TIMING ("real", the default: frames take their time on the wire; "fast": every frame is
// over as soon as the bus has made it, with the same settling and frame times, for tests of the logic
// alone), DALIBUSACCESS_CONTROL (the path of a Unix-domain socket on which the commands of
// DaliBusAccessControl are taken from other programs, one a line, each answered with its result).

#include "emulators/busaccess/ControlSocket.h"
#include "emulators/dalisim/SimulatedLine.h"
#include "platform/RelayWindow.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#define BUSACCESS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Clock = std::chrono::steady_clock;

constexpr int FirstPort = 1024;
constexpr int PortLost = -5;
constexpr int NoBusPower = -4;
constexpr int GarbledResult = -3;
constexpr int NothingFollowed = -1;
// The priority the server's own sends wait with: that of a plain forward frame.
constexpr int SendPriority = 3;

enum MessageType { GarbledAnswer = 0, Backward = 1, Forward16 = 2, Forward24 = 3, Violation = 8 };

int EnvironmentNumber(const char* name, int fallback, int minimum, int maximum)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? std::max(minimum, std::min(value, maximum)) : fallback;
}

DaliSim::WireTiming TimingFromEnvironment()
{
    DaliSim::WireTiming timing = DaliSim::WireTiming::Real;
    const QString text = qEnvironmentVariable("DALIBUSACCESS_TIMING");
    if (!text.isEmpty() && !DaliSim::ParseWireTiming(text, timing))
        qWarning("DALIBUSACCESS_TIMING is \"real\" or \"fast\", not \"%s\"; the wire keeps real timing", qPrintable(text));
    return timing;
}

// What SendBusData answers for the frames of one exchange of its own: the answer, garbage or nothing.
int ResultOf(const std::vector<DaliSim::DaliTransmission>& frames)
{
    for (const DaliSim::DaliTransmission& t : frames) {
        if (t.kind == DaliSim::DaliTransmission::BackwardFrame)
            return 0x100 | t.data[0];
        if (t.kind == DaliSim::DaliTransmission::Garbled)
            return GarbledResult;
    }
    return NothingFollowed;
}

// The model's times of the last exchange a client sent on a port.
struct OwnExchange
{
    int result = 0;
    quint32 settlingUs = 0;       // of its forward frame, after the frame before it on the wire
    quint32 answerSettlingUs = 0; // of the backward frame after it; 0 when none came
    quint64 startUs = 0;          // bus time when its forward frame began
    quint64 endUs = 0;            // when its answer was over, or its answer window closed
};

// A send on the wire whose frames have not all come: its frames come in wire order, one exchange after
// the other, so the first of these waits for the next of the port's own frames.
struct PendingSend
{
    quint64 ticket = 0;
    size_t frameCount = 0;
    std::vector<DaliSim::DaliTransmission> frames;
};

struct Port
{
    int number = 0;
    bool plugged = true;
    int handle = 0;           // 0: not open
    void* window = nullptr;   // the relay window while open
    std::deque<int> forcedResults; // what the next sends answer instead of the bus
    std::unique_ptr<DaliSim::SimulatedLine> line;
    Clock::time_point nextTraffic; // when the other senders begin their next exchange
    std::deque<PendingSend> pending;
    quint64 nextTicket = 1;
    quint64 completed = 0;          // the last ticket whose exchange is over
    std::map<quint64, int> results; // results of exchanges over, until their senders take them
    std::set<quint64> abandoned;    // sends that returned before their exchange was over
    int sends = 0;                  // SendBusData calls that reached the port
    int exchanges = 0;              // of those, the exchanges over on the wire
    OwnExchange last;
};

class Server
{
public:
    Server()
    {
#if DALIBUSACCESS_VARIANT == 25
        message = RelayWindow::RegisterMessage(QStringLiteral("DALI_DATA-{610C388E-A776-4996-87EB-FC87513107D5}"));
#else
        message = RelayWindow::RegisterMessage(QStringLiteral("DALI_DATA_LT-{710C388E-A776-4996-87EB-FC87513107D5}"));
#endif
        const int count = EnvironmentNumber("DALIBUSACCESS_PORTS", 2, 0, 256);
        rate = EnvironmentNumber("DALIBUSACCESS_RATE", 2, 0, 1000);
        const quint32 seed = quint32(EnvironmentNumber("DALIBUSACCESS_SEED", 1, 0, 1 << 30));
        timing = TimingFromEnvironment();
        ports.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            Port port;
            port.number = FirstPort + i;
            port.line = std::make_unique<DaliSim::SimulatedLine>(DaliSim::SimulatedLine::Options{8, 2, seed + quint32(i), timing});
            ports.push_back(std::move(port));
        }
        const QByteArray controlPath = qgetenv("DALIBUSACCESS_CONTROL");
        if (!controlPath.isEmpty()) {
            control = std::make_unique<ControlSocket>(controlPath, [this](const QByteArray& command) {
                return QByteArray::number(Control(QString::fromUtf8(command)));
            });
            if (!control->IsListening())
                qWarning("DALIBUSACCESS_CONTROL: no socket could listen at %s", controlPath.constData());
        }
    }

    ~Server()
    {
        control.reset();
        StopWire();
    }

    int Open(int number, int* mode, void* window)
    {
        std::lock_guard<std::mutex> lock(mutex);
        Port* port = PortByNumber(number);
        if (!port)
            return 0;
        if (*mode == 0)
            return 1;
        if (port->handle != 0)
            return 0; // one client per port
        // Frames over before the port opened reach no window; those still on the wire will.
        Deliver(*port);
        port->handle = FreeHandle();
        port->window = window;
        *mode = port->plugged ? 2 : 1;
        port->nextTraffic = Clock::now();
        // From the first open until the library is unloaded; it sleeps while nothing is on the wires.
        if (!wire.joinable())
            wire = std::thread([this]() { RunWire(); });
        wake.notify_all();
        return port->handle;
    }

    void Close(int handle)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++closeCalls;
        lastClosed = handle;
        Port* port = PortByHandle(handle);
        if (!port)
            return;
        port->handle = 0;
        port->window = nullptr;
        sent.notify_all();
    }

    int Send(int handle, int code, int frame)
    {
        std::unique_lock<std::mutex> lock(mutex);
        Port* port = PortByHandle(handle);
        if (!port || !port->plugged)
            return PortLost;
        ++port->sends;
        if (!port->forcedResults.empty()) {
            const int result = port->forcedResults.front();
            port->forcedResults.pop_front();
            return result;
        }
        quint8 bytes[3] = {};
        int bits = 0;
        switch (code) {
        case 951: // DALI 16-bit
            bytes[0] = quint8(frame >> 8);
            bytes[1] = quint8(frame);
            bits = 16;
            break;
        case 952: // eDALI and DALI-2 24-bit frames look alike on the wire
        case 953:
            bytes[0] = quint8(frame >> 16);
            bytes[1] = quint8(frame >> 8);
            bytes[2] = quint8(frame);
            bits = 24;
            break;
        case 950: // DSI: no unit of the simulated bus speaks it
            return NothingFollowed;
        default:
            return NoBusPower;
        }
        DaliSim::DaliWire& line = port->line->Wire();
        const size_t before = line.WaitingCount();
        port->line->Send(bytes, bits, SendPriority);
        const size_t frameCount = line.WaitingCount() - before;
        if (frameCount == 0)
            return NoBusPower;
        const quint64 ticket = port->nextTicket++;
        port->pending.push_back({ticket, frameCount, {}});
        wake.notify_all();
        // The wire's thread hands the frames out when they are over; the call returns with the last.
        sent.wait(lock, [&]() { return port->completed >= ticket || port->handle != handle || !port->plugged; });
        const auto done = port->results.find(ticket);
        if (done == port->results.end()) {
            port->abandoned.insert(ticket);
            return PortLost;
        }
        const int result = done->second;
        port->results.erase(done);
        return result;
    }

    int Control(const QString& command)
    {
        const QStringList words = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            return -1;
        const QString& verb = words[0];
        std::lock_guard<std::mutex> lock(mutex);
        if (verb == QLatin1String("closes"))
            return closeCalls;
        if (verb == QLatin1String("lastclose"))
            return lastClosed;
        if (verb == QLatin1String("timing"))
            return timing == DaliSim::WireTiming::Real ? 1 : 0;
        if (verb == QLatin1String("tick")) {
            int scheduled = 0;
            for (Port& port : ports)
                scheduled += std::max(0, StartTraffic(port));
            wake.notify_all();
            return scheduled;
        }
        Port* port = words.size() > 1 ? PortByNumber(words[1].toInt()) : nullptr;
        if (!port)
            return -1;
        if (verb == QLatin1String("unplug") || verb == QLatin1String("replug")) {
            port->plugged = verb == QLatin1String("replug");
            sent.notify_all();
            wake.notify_all();
            return 0;
        }
        if (verb == QLatin1String("handle"))
            return port->handle;
        if (verb == QLatin1String("busdown") || verb == QLatin1String("busup")) {
            port->line->Bus().SetPowered(verb == QLatin1String("busup"));
            wake.notify_all();
            return 0;
        }
        if (verb == QLatin1String("sends"))
            return port->sends;
        if (verb == QLatin1String("exchanges"))
            return port->exchanges;
        if (verb == QLatin1String("lastresult"))
            return port->last.result;
        if (verb == QLatin1String("lastsettling"))
            return int(port->last.settlingUs);
        if (verb == QLatin1String("lastanswersettling"))
            return int(port->last.answerSettlingUs);
        if (verb == QLatin1String("lastduration"))
            return int(port->last.endUs - port->last.startUs);
        if (verb == QLatin1String("result") && words.size() == 3) {
            port->forcedResults.push_back(int(words[2].toInt(nullptr, 0)));
            return 0;
        }
        if (verb == QLatin1String("post") && words.size() == 4) {
            if (!port->window)
                return -1;
            return RelayWindow::PostMessage(port->window, message, words[2].toInt(), int(words[3].toUInt(nullptr, 0))) ? 0 : -1;
        }
        return -1;
    }

private:
    Port* PortByNumber(int number)
    {
        for (Port& port : ports)
            if (port.number == number)
                return &port;
        return nullptr;
    }

    Port* PortByHandle(int handle)
    {
        if (handle <= 0)
            return nullptr;
        for (Port& port : ports)
            if (port.handle == handle)
                return &port;
        return nullptr;
    }

    // The lowest handle not in use, as a server that hands out slots would.
    int FreeHandle() const
    {
        for (int handle = 1;; ++handle)
            if (std::none_of(ports.begin(), ports.end(), [&](const Port& p) { return p.handle == handle; }))
                return handle;
    }

    // The next exchange of the other senders on an open port: the frames it put on the wire, or -1 while
    // the wire is busy.
    int StartTraffic(Port& port)
    {
        if (!port.window || !port.plugged)
            return 0;
        const size_t before = port.line->Wire().WaitingCount();
        if (!port.line->GenerateTraffic())
            return -1;
        return int(port.line->Wire().WaitingCount() - before);
    }

    // Hands out the frames of the port whose end has come: the others' to the window, the port's own to
    // the sends waiting for them.
    void Deliver(Port& port)
    {
        for (const DaliSim::DaliWire::Due& due : port.line->TakeDue()) {
            if (due.tag == DaliSim::SimulatedLine::Own)
                OwnFrameOver(port, due.transmission);
            else
                Post(port, due.transmission);
        }
    }

    void OwnFrameOver(Port& port, const DaliSim::DaliTransmission& t)
    {
        if (port.pending.empty())
            return;
        PendingSend& send = port.pending.front();
        send.frames.push_back(t);
        if (send.frames.size() < send.frameCount)
            return;
        const DaliSim::DaliTransmission& forward = send.frames.front();
        OwnExchange exchange;
        exchange.result = ResultOf(send.frames);
        exchange.settlingUs = forward.settlingTimeUs;
        exchange.startUs = forward.endUs - DaliSim::FrameDurationUs(forward.bitCount);
        exchange.endUs = send.frames.back().endUs;
        for (const DaliSim::DaliTransmission& answer : send.frames)
            if (answer.kind == DaliSim::DaliTransmission::BackwardFrame || answer.kind == DaliSim::DaliTransmission::Garbled)
                exchange.answerSettlingUs = answer.settlingTimeUs;
        port.last = exchange;
        ++port.exchanges;
        port.completed = send.ticket;
        if (port.abandoned.erase(send.ticket) == 0)
            port.results[send.ticket] = exchange.result;
        port.pending.pop_front();
        sent.notify_all();
    }

    void Post(Port& port, const DaliSim::DaliTransmission& t)
    {
        if (!port.window || !port.plugged)
            return;
        int type = Violation;
        int word = 0;
        switch (t.kind) {
        case DaliSim::DaliTransmission::ForwardFrame:
            if (t.bitCount == 16) {
                type = Forward16;
                word = t.data[0] << 8 | t.data[1];
            } else if (t.bitCount == 24) {
                type = Forward24;
                word = t.data[0] << 16 | t.data[1] << 8 | t.data[2];
            }
            break;
        case DaliSim::DaliTransmission::BackwardFrame:
            type = Backward;
            word = t.data[0];
            break;
        case DaliSim::DaliTransmission::Garbled:
            type = GarbledAnswer;
            break;
        case DaliSim::DaliTransmission::TimingViolation:
            break;
        case DaliSim::DaliTransmission::NothingFollowed:
            return;
        }
        RelayWindow::PostMessage(port.window, message, type, word);
    }

    void StopWire()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_all();
        if (wire.joinable() && wire.get_id() != std::this_thread::get_id())
            wire.join();
    }

    // The wire's thread: starts the other senders' exchanges at the rate and hands out every frame when
    // its end has come, sleeping until the next of both.
    void RunWire()
    {
        const auto interval = std::chrono::microseconds(rate > 0 ? 1000000 / rate : 0);
        std::unique_lock<std::mutex> lock(mutex);
        while (!stop) {
            Clock::time_point now = Clock::now();
            Clock::time_point next = now + std::chrono::hours(1);
            for (Port& port : ports) {
                Deliver(port);
                if (rate > 0 && port.handle != 0 && port.plugged) {
                    if (now >= port.nextTraffic && StartTraffic(port) >= 0) {
                        port.nextTraffic = now + interval;
                        Deliver(port);
                    }
                    if (now < port.nextTraffic)
                        next = std::min(next, port.nextTraffic);
                    else if (port.line->MsUntilNext() < 0) // nothing waits, yet the bus's last frame is not over
                        next = std::min(next, now + std::chrono::milliseconds(1));
                    // otherwise the others start once the wire has handed out what is on it
                }
                const int ms = port.line->MsUntilNext();
                if (ms >= 0)
                    next = std::min(next, now + std::chrono::milliseconds(ms));
            }
            if (next > now)
                wake.wait_until(lock, next);
        }
    }

    // Guards everything below: the calls come from the GUI thread and from senders' threads, the frames
    // are handed out on the wire's thread and commands come from the control socket's. A window is posted
    // to only under the lock and is let go by Close under it, so nothing is posted to a window after its
    // port was closed.
    std::mutex mutex;
    std::condition_variable wake; // the wire's thread: a send, a port opened or a command
    std::condition_variable sent; // the senders: an exchange is over, or a port closed or unplugged
    std::vector<Port> ports;
    std::thread wire;
    bool stop = false;
    int rate = 2;
    DaliSim::WireTiming timing = DaliSim::WireTiming::Real;
    quint32 message = 0;
    int closeCalls = 0;
    int lastClosed = 0;
    std::unique_ptr<ControlSocket> control; // last: it calls Control until it has gone
};

Server& TheServer()
{
    static Server server;
    return server;
}

} // namespace

BUSACCESS_EXPORT int OpenPort(int* port, int* mode, void* window)
{
    if (!port || !mode)
        return 0;
    return TheServer().Open(*port, mode, window);
}

BUSACCESS_EXPORT void ClosePort(int handle)
{
    TheServer().Close(handle);
}

BUSACCESS_EXPORT int SendBusData(int handle, int code, int frame, int, int, int, int)
{
    return TheServer().Send(handle, code, frame);
}

BUSACCESS_EXPORT int GetDLLVersion()
{
    return DALIBUSACCESS_VARIANT == 25 ? 0x0205 : 0x0300;
}

// Not part of the vendor's interface: lets tests and demos steer the emulated server (also through the
// socket DALIBUSACCESS_CONTROL names).
//   unplug N | replug N    the device of port N goes or comes back
//   busdown N | busup N    the bus power of port N
//   result N R             the next send on port N answers R, whatever the bus does
//   post N TYPE WORD       posts one data message to the window of open port N
//   tick                   one exchange of other senders on every open port whose wire is free; the
//                          frames it put on the wires, posted as each is over
//   handle N               the handle of open port N (0 when closed)
//   closes | lastclose     how many ClosePort calls came, and the handle of the last one
//   timing                 1 when the wire keeps real timing, 0 when fast
//   sends N                how many SendBusData calls reached port N
//   exchanges N            how many of them put an exchange on the wire that is over
//   lastresult N           what SendBusData answered for the last exchange it sent on port N, and the
//   lastsettling N         model's times of it in microseconds: the settling time of its forward frame,
//   lastanswersettling N   that of the backward frame (0 when none came), and its duration from the
//   lastduration N         start of the forward frame to the end of the answer or of the answer window
BUSACCESS_EXPORT int DaliBusAccessControl(const char* command)
{
    return TheServer().Control(QString::fromUtf8(command));
}
