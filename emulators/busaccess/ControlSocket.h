#pragma once

#include <QByteArray>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

// A Unix-domain socket on which programs outside the process steer the emulated bus server: each line
// received is one command, answered with one line. Commands are handled one after the other on a thread
// of the socket's own, which sleeps in poll() until a client or the end comes. A socket file left by an
// earlier run is replaced.
class ControlSocket
{
public:
    using Handler = std::function<QByteArray(const QByteArray& command)>;

    ControlSocket(const QByteArray& path, Handler handler);
    ~ControlSocket();
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;

    bool IsListening() const { return listener >= 0; }

private:
    void Run();
    // Answers the commands of one client until it goes; false when the socket is to end.
    bool Serve(int client);

    const std::string path;
    const Handler handler;
    int listener = -1;
    int stopPipe[2] = {-1, -1}; // written to once to end the thread
    std::atomic<bool> stopping{false};
    std::thread thread;
};
