#pragma once

#include "bus/SciFrame.h"
#include "bus/SendResult.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class DaliLogEntry;
class SciPortWorker;

// Picks the outcome of the provider's send out of the frames the interface reports. The interface never
// reports the provider's own frames, only what followed them, and it reports every frame when it is over
// on the wire, in wire order: the frames of other senders that were on the wire at the write, or that took
// it first, come before the outcome. So the provider reckons with the bus's times (1200 bit/s, a backward
// frame 5.5 to 10.5 ms after its forward frame, at the latest 12.4 ms):
// - a forward frame is always another sender's; it does not end the send, and the answer window starts
//   again when the wire is free after it;
// - the first backward frame, garbled answer or error status within OthersAnswerSpan of another sender's
//   forward frame is that sender's answer;
// - an error status that comes before the provider's own frame can have been answered is a frame of
//   another sender the interface could not decode (which may be answered like a forward frame);
// - anything else of those three kinds is the send's outcome: Answer, Trash or SendFailed.
// Frames are taken one after another; the send waits until its outcome or Deadline(). Not thread-safe.
class SciSendMatcher
{
public:
    using Clock = std::chrono::steady_clock;

    // Another sender's answer ends within the latest start of a backward frame and its length (21.6 ms),
    // plus the serial path; the provider's own answer cannot come until 44 ms after another's forward
    // frame (the settling time before its frame, the frame and the shortest wait for the answer).
    static constexpr std::chrono::milliseconds OthersAnswerSpan{30};
    // How much longer than its answer window a send may wait for the frames of others that come first.
    static constexpr std::chrono::milliseconds LongestWaitForTheWire{500};

    // A send of frames of `frameBits` bits was written at `written`: its outcome is due within
    // answerWindow of the moment the wire was free for it.
    void Arm(Clock::time_point written, int frameBits, std::chrono::milliseconds answerWindow);
    void Disarm() { armed = false; }
    bool IsArmed() const { return armed; }
    // Each frame the line hands out, with or without a send waiting, at the time it came. True when it is
    // the outcome of the armed send, which Result then holds and which is no longer armed.
    bool Take(const SciFrame& frame, Clock::time_point at);
    SendResult Result() const { return result; }
    // Until when the armed send waits; later with each frame of others before its own.
    Clock::time_point Deadline() const { return deadline; }

    // How long after the write at the earliest the interface can report the outcome of a frame of
    // frameBits bits: the frame, the shortest wait for its answer and the answer.
    static std::chrono::microseconds ShortestExchange(int frameBits);

private:
    // A frame of another sender; answerable: an answer of it may still come.
    void OthersFrame(Clock::time_point at, bool answerable);

    std::optional<Clock::time_point> othersForward; // the last frame of another sender not yet answered
    bool armed = false;
    std::chrono::microseconds ownExchange{0};
    std::chrono::milliseconds window{0};
    Clock::time_point earliestOutcome;
    Clock::time_point deadline;
    Clock::time_point latestDeadline;
    SendResult result;
};

// The serial line of an SCI interface, read and written on a thread of its own, so that whatever the line
// delivers never holds up the caller: frames are cut from the bytes, logged through the entry sink (any
// thread may receive them) and matched with the send that waits for its answer. The line is read no
// faster than 38400 baud can carry, into a buffer of fixed size.
//
// Threads: the public operations on any thread but the line's own (Open, AwaitProbe and Close on the
// provider's); the line's thread owns the serial port, the frame reader and the receiver. The probe
// result, the waiting send and the matcher are shared under the mutex.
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
    // opened, with the reason in words for the user when one is asked for.
    bool Open(const QString& device, QString* reason = nullptr);
    // Waits up to timeoutMs for the interface's answer to the probe, handling the calling thread's events
    // but no user input meanwhile. None when no answer came or the line was lost.
    SciProbeAnswer AwaitProbe(int timeoutMs);
    void Close();
    bool IsOpen() const { return open; }
    bool IsSciPlus() const { return sciPlus; }

    // Writes the frame `repeat` times, logging each write as a command entry of (value, kind), then waits
    // for what follows it (SciSendMatcher): its answer gives Answer, a garbled answer Trash, an error
    // status SendFailed; nothing within answerWindowMs of the moment the wire was free for it, NoAnswer.
    // Frames of other senders that come first are logged as they come. A write that fails gives
    // SendFailed; a send that cannot start because another one waits, NotSent.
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
    SciSendMatcher matcher;               // sees every handled frame, armed while `pending` waits
    std::mutex sendMutex;                 // one send at a time
};
