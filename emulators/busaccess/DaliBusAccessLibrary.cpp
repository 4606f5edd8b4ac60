// Stand-in for the other vendor's bus-server access library. Built twice, as libDaliBusAccess.so (the
// current variant, which posts "DALI_DATA_LT-...") and libDaliBusAccess25.so (the older one, which posts
// "DALI_DATA-..."). The bus server behind it is played in the library itself: every bus-server port
// (USB1 = port 1024, ...) is a simulated DALI line with its own traffic, delivered as window messages to
// the relay window given to OpenPort.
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
// other senders per second and port, default 2, 0 for none), DALIBUSACCESS_SEED (default 1).

#include "emulators/dalisim/SimulatedLine.h"
#include "platform/RelayWindow.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#define BUSACCESS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int FirstPort = 1024;
constexpr int PortLost = -5;

enum MessageType { GarbledAnswer = 0, Backward = 1, Forward16 = 2, Forward24 = 3, Violation = 8 };

int EnvironmentNumber(const char* name, int fallback, int minimum, int maximum)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? std::max(minimum, std::min(value, maximum)) : fallback;
}

struct Port
{
    int number = 0;
    bool plugged = true;
    int handle = 0;           // 0: not open
    void* window = nullptr;   // the relay window while open
    std::deque<int> forcedResults; // what the next sends answer instead of the bus
    std::unique_ptr<DaliSim::SimulatedLine> line;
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
        for (int i = 0; i < count; ++i) {
            Port port;
            port.number = FirstPort + i;
            port.line = std::make_unique<DaliSim::SimulatedLine>(DaliSim::SimulatedLine::Options{8, 2, seed + quint32(i)});
            ports.push_back(std::move(port));
        }
    }

    ~Server() { StopTraffic(); }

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
        port->handle = FreeHandle();
        port->window = window;
        *mode = port->plugged ? 2 : 1;
        if (!traffic.joinable() && rate > 0) {
            stop = false;
            traffic = std::thread([this]() { RunTraffic(); });
        }
        return port->handle;
    }

    void Close(int handle)
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++closeCalls;
        lastClosed = handle;
        Port* port = PortByHandle(handle);
        if (!port)
            return;
        port->handle = 0;
        port->window = nullptr;
        const bool anyOpen = std::any_of(ports.begin(), ports.end(), [](const Port& p) { return p.handle != 0; });
        lock.unlock();
        if (!anyOpen)
            StopTraffic();
    }

    int Send(int handle, int code, int frame)
    {
        std::lock_guard<std::mutex> lock(mutex);
        Port* port = PortByHandle(handle);
        if (!port || !port->plugged)
            return PortLost;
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
            return -1;
        default:
            return -4;
        }
        const std::vector<DaliSim::DaliTransmission> out = port->line->Exchange(bytes, bits, 3);
        if (out.empty())
            return -4;
        for (const DaliSim::DaliTransmission& t : out) {
            if (t.kind == DaliSim::DaliTransmission::BackwardFrame)
                return 0x100 | t.data[0];
            if (t.kind == DaliSim::DaliTransmission::Garbled)
                return -3;
        }
        return -1;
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
        if (verb == QLatin1String("tick")) {
            int posted = 0;
            for (Port& port : ports)
                posted += PostTraffic(port);
            return posted;
        }
        Port* port = words.size() > 1 ? PortByNumber(words[1].toInt()) : nullptr;
        if (!port)
            return -1;
        if (verb == QLatin1String("unplug") || verb == QLatin1String("replug")) {
            port->plugged = verb == QLatin1String("replug");
            return 0;
        }
        if (verb == QLatin1String("handle"))
            return port->handle;
        if (verb == QLatin1String("busdown") || verb == QLatin1String("busup")) {
            port->line->Bus().SetPowered(verb == QLatin1String("busup"));
            return 0;
        }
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

    int PostTraffic(Port& port)
    {
        if (!port.window || !port.plugged)
            return 0;
        int posted = 0;
        for (const DaliSim::DaliTransmission& t : port.line->NextTraffic()) {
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
                continue;
            }
            posted += RelayWindow::PostMessage(port.window, message, type, word) ? 1 : 0;
        }
        return posted;
    }

    void StopTraffic()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_all();
        if (traffic.joinable() && traffic.get_id() != std::this_thread::get_id())
            traffic.join();
    }

    void RunTraffic()
    {
        const auto interval = std::chrono::microseconds(1000000 / std::max(1, rate));
        std::unique_lock<std::mutex> lock(mutex);
        while (!stop) {
            wake.wait_for(lock, interval, [this]() { return stop; });
            if (stop)
                break;
            for (Port& port : ports)
                PostTraffic(port);
        }
    }

    // Guards everything below: the calls come from the GUI thread and from senders' threads, the traffic
    // from a thread of its own. A window is posted to only under the lock and is let go by Close under
    // it, so nothing is posted to a window after its port was closed.
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Port> ports;
    std::thread traffic;
    bool stop = false;
    int rate = 2;
    quint32 message = 0;
    int closeCalls = 0;
    int lastClosed = 0;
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

// Not part of the vendor's interface: lets tests and demos steer the emulated server.
//   unplug N | replug N    the device of port N goes or comes back
//   busdown N | busup N    the bus power of port N
//   result N R             the next send on port N answers R, whatever the bus does
//   post N TYPE WORD       posts one data message to the window of open port N
//   tick                   one exchange of other senders on every open port; the messages posted
//   handle N               the handle of open port N (0 when closed)
//   closes | lastclose     how many ClosePort calls came, and the handle of the last one
BUSACCESS_EXPORT int DaliBusAccessControl(const char* command)
{
    return TheServer().Control(QString::fromUtf8(command));
}
