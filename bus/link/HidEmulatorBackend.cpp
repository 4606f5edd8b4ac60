/*
 * Stands in for the HID library by talking to an emulator over a Unix-domain socket. Enumerate and
 * Control go through Request, which opens a connection, exchanges one message pair and closes it.
 * Open does the same exchange but hands the connection, with any bytes already received, to an
 * EmulatedDevice, which then owns it. All receiving goes through ReceiveMessage, which joins
 * stream chunks into messages and can be woken through an eventfd.
 */
#include "bus/link/HidEmulatorBackend.h"

#include "bus/link/HidEmulatorProtocol.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstring>
#include <atomic>
#include <mutex>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace HidEmulatorProtocol;

namespace {

// Bounds the wait for the reply to a request; reads on an open device use the caller's timeout
// instead.
constexpr int RequestTimeoutMs = 2000;

int Connect(const QString& path)
{
    const QByteArray name = path.toLocal8Bit();
    sockaddr_un address{};
    // An equal size is refused too, so at least one zero byte of the cleared address remains
    // behind the path as its terminator.
    if (name.isEmpty() || size_t(name.size()) >= sizeof(address.sun_path))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const QByteArray& bytes)
{
    int sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the emulator has closed would raise
        // SIGPIPE and by default end the process. A send may accept only part: of 10 bytes with 6
        // taken, the next round sends the remaining 4.
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += int(n);
    }
    return true;
}

// Closed also stands for socket errors and invalid data, since the connection is unusable after
// each of them.
enum class Receive { Message, Timeout, Woken, Closed };

// Waits up to timeoutMs (negative: without end) for one complete message on fd; bytes of later
// messages stay in buffer. A signal on wakeFd (an eventfd, -1 for none) ends the wait; it is taken.
Receive ReceiveMessage(int fd, QByteArray& buffer, Message& message, int timeoutMs, int wakeFd = -1)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The buffer is looked at before the socket: one chunk can hold several messages, and
        // polling first would wait for new bytes while a complete message is already here.
        switch (TakeMessage(buffer, message)) {
        case TakeResult::Complete:
            return Receive::Message;
        case TakeResult::Invalid:
            return Receive::Closed;
        case TakeResult::NeedMore:
            break;
        }
        int wait = -1;
        if (timeoutMs >= 0) {
            // Only the time left is waited, so a message arriving in pieces does not restart the
            // timeout: after 300 of 2000 ms, the next poll gets 1700.
            wait = timeoutMs - int(clock.elapsed());
            if (wait < 0)
                return Receive::Timeout;
        }
        pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(p, wakeFd >= 0 ? 2 : 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Receive::Closed;
        if (ready == 0)
            return Receive::Timeout;
        // The wake-up is checked before the socket, so a cancel wins over data that is ready; that
        // data stays in the socket for the next call. Reading the eventfd sets its counter back to
        // 0, so several cancels before one read end just that read.
        if (wakeFd >= 0 && (p[1].revents & POLLIN)) {
            eventfd_t count = 0;
            ::eventfd_read(wakeFd, &count);
            return Receive::Woken;
        }
        char chunk[4096];
        // Does not block even if poll reported data that is gone by now; the loop then waits again
        // within the same timeout. A result of 0 means that the peer has closed the connection.
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return Receive::Closed;
        buffer.append(chunk, int(n));
        if (buffer.size() > 4 * MaximumLength) // a peer that floods faster than we read
            return Receive::Closed;
    }
}

// One request and its answer on a connection of its own.
bool Request(const QString& path, quint8 type, const QByteArray& payload, quint8 replyType, QByteArray& reply)
{
    const int fd = Connect(path);
    if (fd < 0)
        return false;
    QByteArray buffer;
    Message message;
    // The steps stop at the first failure, so nothing is awaited after a failed send. A reply of
    // another type counts as a failure, and the caller's reply is then left untouched.
    const bool ok = SendAll(fd, Frame(type, payload)) &&
                    ReceiveMessage(fd, buffer, message, RequestTimeoutMs) == Receive::Message &&
                    message.type == replyType;
    ::close(fd);
    if (ok)
        reply = message.payload;
    return ok;
}

// Reading and writing have a lock each, so a waiting read does not hold up a write. A failure on
// either side sets the shared flag gone, after which both return -1.
class EmulatedDevice : public HidDevice
{
public:
    explicit EmulatedDevice(int socket, QByteArray pending)
        : fd(socket)
        , wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
        , buffer(std::move(pending))
    {
    }
    ~EmulatedDevice() override
    {
        ::close(fd);
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    int Write(const unsigned char* data, size_t length) override
    {
        if (!data || length == 0 || length > size_t(MaximumReportLength))
            return -1;
        std::lock_guard<std::mutex> lock(writeLock);
        if (gone)
            return -1;
        const QByteArray report(reinterpret_cast<const char*>(data), int(length));
        if (!SendAll(fd, Frame(OutputReport, report))) {
            // A failed send may have left part of a message in the stream, and the other side
            // could not find the start of a following one, so the connection is given up.
            gone = true;
            return -1;
        }
        return int(length);
    }

    int ReadTimeout(unsigned char* data, size_t length, int milliseconds) override
    {
        if (!data)
            return -1;
        std::lock_guard<std::mutex> lock(readLock);
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            if (gone)
                return -1;
            int wait = milliseconds;
            // Ignored messages use up the timeout as well. The lower bound of 0 matters: a
            // negative value would mean waiting without end.
            if (milliseconds >= 0)
                wait = std::max(0, milliseconds - int(clock.elapsed()));
            Message message;
            switch (ReceiveMessage(fd, buffer, message, wait, wakeFd)) {
            case Receive::Timeout:
            case Receive::Woken:
                return 0;
            case Receive::Closed:
                gone = true;
                return -1;
            case Receive::Message:
                break;
            }
            if (message.type != InputReport || message.payload.isEmpty())
                continue; // nothing else belongs on a device connection; ignore it
            // A report longer than the caller's buffer is cut and its rest is lost: 64 bytes read
            // into 16 return 16, and the next call takes the next message.
            const size_t n = std::min(length, size_t(message.payload.size()));
            std::memcpy(data, message.payload.constData(), n);
            return int(n);
        }
    }

    int Read(unsigned char* data, size_t length) override
    {
        // A timeout of 0 polls once and returns 0 when no report is ready.
        return ReadTimeout(data, length, nonBlocking ? 0 : -1);
    }

    int SetNonBlocking(bool value) override
    {
        nonBlocking = value;
        return 0;
    }

    void CancelRead() override
    {
        // Takes no lock, because the read to be ended holds readLock while it waits. The eventfd
        // keeps the signal until a read takes it.
        if (wakeFd >= 0)
            ::eventfd_write(wakeFd, 1);
    }
    bool CanCancelRead() const override { return wakeFd >= 0; }

private:
    const int fd;
    const int wakeFd; // CancelRead's signal to a waiting read; without it (-1) reads run to their timeout
    std::mutex readLock;  // guards buffer
    // keeps the bytes of two messages from mixing in the stream
    std::mutex writeLock;
    // received bytes not yet taken as messages
    QByteArray buffer;
    // never cleared once set; a new Open is needed
    std::atomic<bool> gone{false};
    std::atomic<bool> nonBlocking{false};
};

} // namespace

HidEmulatorBackend::HidEmulatorBackend(const QString& socketPath)
    : path(socketPath)
{
}

// An emulator that cannot be reached or sends a malformed list gives an empty list, the same as no
// devices.
std::vector<HidDeviceInfo> HidEmulatorBackend::Enumerate(quint16 vendorId, quint16 productId)
{
    std::vector<HidDeviceInfo> devices;
    QByteArray request;
    AppendU16(request, vendorId);
    AppendU16(request, productId);
    QByteArray reply;
    if (Request(path, HidEmulatorProtocol::Enumerate, request, EnumerationReply, reply))
        DecodeDeviceList(reply, devices);
    return devices;
}

std::unique_ptr<HidDevice> HidEmulatorBackend::Open(quint16 vendorId, quint16 productId, const std::wstring& serial)
{
    const int fd = Connect(path);
    if (fd < 0)
        return nullptr;
    QByteArray request;
    AppendU16(request, vendorId);
    AppendU16(request, productId);
    // An empty serial is sent as a string of length 0.
    AppendString(request, QString::fromStdWString(serial));
    QByteArray buffer;
    Message message;
    if (!SendAll(fd, Frame(HidEmulatorProtocol::Open, request)) ||
        ReceiveMessage(fd, buffer, message, RequestTimeoutMs) != Receive::Message || message.type != OpenReply) {
        ::close(fd);
        return nullptr;
    }
    // The reader refers to the payload without copying it, so message has to outlive it.
    PayloadReader reader(message.payload);
    const quint8 status = reader.U8();
    // Both tests are needed: reading from an empty payload returns 0, which equals Opened.
    if (!reader.ok() || status != Opened) {
        ::close(fd);
        return nullptr;
    }
    // reports that came right behind the reply are already in the buffer
    return std::make_unique<EmulatedDevice>(fd, buffer);
}

bool HidEmulatorBackend::Control(const QString& command, QString* replyText)
{
    QByteArray payload;
    AppendString(payload, command);
    QByteArray reply;
    if (!Request(path, HidEmulatorProtocol::Control, payload, ControlReply, reply))
        return false;
    PayloadReader reader(reply);
    const quint8 status = reader.U8();
    const QString text = reader.String();
    // The text is passed on even when the command was refused, so the caller can show the reason;
    // if the request itself failed, it stays unchanged.
    if (replyText)
        *replyText = text;
    return reader.ok() && status == 0;
}
