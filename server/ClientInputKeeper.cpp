#include "server/ClientInputKeeper.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

ClientInputKeeper::ClientInputKeeper(qintptr socketDescriptor)
{
    if (socketDescriptor >= 0)
        descriptor = ::fcntl(int(socketDescriptor), F_DUPFD_CLOEXEC, 0);
}

ClientInputKeeper::~ClientInputKeeper()
{
    Drop();
}

QByteArray ClientInputKeeper::Take()
{
    QByteArray bytes;
    if (descriptor < 0)
        return bytes;
    // The peer has gone, so nothing more arrives: the queue ends with end of file or the reset.
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0)
            bytes.append(buffer, int(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    Drop();
    return bytes;
}

void ClientInputKeeper::Drop()
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}
