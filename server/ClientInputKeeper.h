#pragma once

#include <QByteArray>
#include <QtGlobal>

// Keeps what a client sent and the server has not read yet within reach after Qt has closed the
// client's socket. A write to a peer that has reset the connection makes Qt close its descriptor,
// and the kernel's queue of received bytes would go with it; a second descriptor of the same
// connection holds it until Take. Lives on the thread of its socket.
class ClientInputKeeper
{
public:
    // descriptor: the connected socket's; the keeper holds a duplicate of it.
    explicit ClientInputKeeper(qintptr descriptor);
    ~ClientInputKeeper();
    ClientInputKeeper(const ClientInputKeeper&) = delete;
    ClientInputKeeper& operator=(const ClientInputKeeper&) = delete;

    // Once the peer has gone: every byte the kernel still holds for this connection, without
    // waiting, and the duplicate is let go.
    QByteArray Take();
    // Lets the duplicate go unread, so that a connection the server ends does end.
    void Drop();

private:
    int descriptor = -1;
};
