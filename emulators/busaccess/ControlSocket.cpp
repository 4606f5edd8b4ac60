/*
 * Serves clients one at a time on a Unix-domain socket and passes their lines to the handler. The
 * constructor prepares pipe and listener before it starts the thread, in which Run waits for
 * clients and Serve cuts their bytes into lines. Both wait in WaitReadable, so one byte from the
 * destructor wakes whichever is sleeping. That byte is never read back, so the pipe stays readable
 * and later waits end too.
 */
#include "emulators/busaccess/ControlSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Waits until fd can be read or the stop pipe is written to; false for the stop or an error.
bool WaitReadable(int fd, int stop)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 && !(fds[1].revents & POLLIN) && (fds[0].revents & (POLLIN | POLLHUP | POLLERR));
    }
}

bool WriteAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        // With MSG_NOSIGNAL a peer that has gone yields an error here instead of SIGPIPE, which by
        // default ends the process.
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

ControlSocket::ControlSocket(const QByteArray& socketPath, Handler h) : path(socketPath.toStdString()), handler(std::move(h))
{
    sockaddr_un address{};
    // The path must leave room in sun_path for its closing zero. After this or a later failure
    // listener is -1 and no thread runs.
    if (path.empty() || path.size() >= sizeof(address.sun_path) || ::pipe(stopPipe) != 0)
        return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return;
    ::unlink(path.c_str());
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener, 4) != 0) {
        ::close(listener);
        listener = -1;
        return;
    }
    thread = std::thread([this]() { Run(); });
}

ControlSocket::~ControlSocket()
{
    if (thread.joinable()) {
        // Set before the wake-up, so that Serve can tell the stop from a poll error. The
        // descriptors are closed only after the join, as the thread uses them until then.
        stopping = true;
        const char end = 'x';
        while (::write(stopPipe[1], &end, 1) < 0 && errno == EINTR) {
        }
        thread.join();
    }
    if (listener >= 0) {
        ::close(listener);
        ::unlink(path.c_str());
    }
    for (int fd : stopPipe)
        if (fd >= 0)
            ::close(fd);
}

void ControlSocket::Run()
{
    while (WaitReadable(listener, stopPipe[0])) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const bool goOn = Serve(client);
        ::close(client);
        if (!goOn)
            return;
    }
}

bool ControlSocket::Serve(int client)
{
    QByteArray received;
    char buffer[512];
    for (;;) {
        int newline;
        // One read may bring several commands or part of one: two and a half lines give two
        // answers, and the half stays in received until its line end comes.
        while ((newline = received.indexOf('\n')) >= 0) {
            const QByteArray command = received.left(newline).trimmed();
            received.remove(0, newline + 1);
            if (!WriteAll(client, handler(command) + '\n'))
                return true;
        }
        // A client that writes endless text without a line end is let go.
        if (received.size() > 4096)
            return true;
        if (!WaitReadable(client, stopPipe[0]))
            return !stopping;
        const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        received.append(buffer, int(n));
    }
}
