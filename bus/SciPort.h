#pragma once

#include "bus/SciFrame.h"
#include "bus/SendResult.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class DaliLogEntry;
class SciPortWorker;

// The serial line of an SCI interface, read and written on a thread of its own, so that whatever the line
// delivers never holds up the caller: frames are cut from the bytes, logged through the entry sink (any
// thread may receive them) and matched with the send that waits for its answer. The line is read no
// faster than 38400 baud can carry, into a buffer of fixed size.
//
// Threads: the public operations on any thread but the line's own (Open, AwaitProbe and Close on the
// provider's); the line's thread owns the serial port, the frame reader and the receiver. The probe
// result and the waiting send are shared under the mutex.
class SciPort : public QObject
{
    Q_OBJECT

public:
    using EntrySink = std::function<void(std::unique_ptr<DaliLogEntry>)>;

    static constexpr int Baud = 38400;
    // Bytes per second the line can carry (ten bits a byte), with room for a late burst.
    static constexpr qint64 LineRate = 2 * Baud / 10;
    static constexpr qint64 ReadBufferSize = 4096;
    static constexpr int WriteTimeoutMs = 500;

    explicit SciPort(EntrySink sink, QObject* parent = nullptr);
    ~SciPort() override;

    // Opens the device (38400 baud, 8N1, RTS on, DTR off) and sends the probe; false when it cannot be
    // opened.
    bool Open(const QString& device);
    // Waits up to timeoutMs for the interface's answer to the probe, handling the calling thread's events
    // but no user input meanwhile. None when no answer came or the line was lost.
    SciProbeAnswer AwaitProbe(int timeoutMs);
    void Close();
    bool IsOpen() const { return open; }
    bool IsSciPlus() const { return sciPlus; }

    // Writes the frame `repeat` times, logging each write as a command entry of (value, kind), then waits
    // up to answerWindowMs for what follows: a backward frame gives Answer, a trash status Trash, an
    // error status SendFailed, another forward frame or the end of the window NoAnswer. A write that
    // fails gives SendFailed; a send that cannot start because another one waits, NotSent.
    SendResult Transmit(const SciFrame& frame, quint32 value, int kind, int repeat, int answerWindowMs);

    // Bytes taken from the line and bytes dropped by resynchronisation since the last Open.
    qint64 BytesRead() const { return bytesRead; }
    qint64 BytesDropped() const { return bytesDropped; }

signals:
    // The device went away (a pty whose far end closed, an unplugged adapter); emitted once per Open.
    void Lost();
    void ProbeAnswered();

private:
    friend class SciPortWorker;

    struct PendingSend
    {
        enum State { Queued, Writing, Armed, Done, Abandoned };
        State state = Queued;
        SendResult result;
        std::chrono::steady_clock::time_point armedAt;
    };

    // On the line's thread.
    void OnProbeAnswer(SciProbeAnswer answer);
    void OnHandledFrame(const SciFrame& frame);
    void OnLineLost();

    EntrySink sink;
    QThread thread;
    SciPortWorker* worker = nullptr; // lives in `thread`, deleted when it finishes
    std::atomic<bool> open{false};
    std::atomic<bool> sciPlus{false};
    std::atomic<qint64> bytesRead{0};
    std::atomic<qint64> bytesDropped{0};

    std::mutex mutex;
    std::condition_variable changed;
    SciProbeAnswer probeAnswer = SciProbeAnswer::None;
    bool lost = false;
    std::shared_ptr<PendingSend> pending; // the send that waits for what follows its frame
    std::mutex sendMutex;                 // one send at a time
};
