#include "bus/SciPort.h"

#include "bus/ByteRateLimiter.h"
#include "telegram/DaliCommandEntry.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QThread>
#include <QTimer>

// The part of SciPort that lives on the line's thread. Everything here runs there.
class SciPortWorker : public QObject
{
public:
    explicit SciPortWorker(SciPort* owner) : owner(owner), limiter(SciPort::LineRate, SciPort::ReadBufferSize) {}

    bool OpenDevice(const QString& device, QString* reason)
    {
        CloseDevice();
        serial = new QSerialPort(this);
        serial->setPortName(device);
        serial->setBaudRate(SciPort::Baud);
        serial->setDataBits(QSerialPort::Data8);
        serial->setParity(QSerialPort::NoParity);
        serial->setStopBits(QSerialPort::OneStop);
        serial->setFlowControl(QSerialPort::NoFlowControl);
        serial->setReadBufferSize(SciPort::ReadBufferSize);
        if (!serial->open(QIODevice::ReadWrite)) {
            if (reason) {
                *reason = serial->error() == QSerialPort::DeviceNotFoundError
                              ? SciPort::tr("%1 not found").arg(device)
                              : SciPort::tr("%1 cannot be opened: %2").arg(device, serial->errorString());
            }
            delete serial;
            serial = nullptr;
            return false;
        }
        // A pseudo-terminal has no modem lines; the interface is powered through them only on real ports.
        serial->setRequestToSend(true);
        serial->setDataTerminalReady(false);
        serial->clearError();
        serial->clear(QSerialPort::Input); // what waited before the interface was opened is stale
        resume = new QTimer(this);
        resume->setSingleShot(true);
        QObject::connect(resume, &QTimer::timeout, this, [this]() { ReadSome(); });
        QObject::connect(serial, &QSerialPort::readyRead, this, [this]() { ReadSome(); });
        QObject::connect(serial, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
            if (error == QSerialPort::ReadError || error == QSerialPort::WriteError ||
                error == QSerialPort::ResourceError)
                Lose();
        });
        reader.Reset();
        receiver.Reset();
        probing = true;
        clock.start();
        WriteFrame(SciFrame::Probe());
        return true;
    }

    void CloseDevice()
    {
        delete resume;
        resume = nullptr;
        if (serial) {
            serial->disconnect(this);
            serial->close();
            delete serial;
            serial = nullptr;
        }
        probing = false;
    }

    bool WriteFrame(const SciFrame& frame)
    {
        if (!serial || !serial->isOpen())
            return false;
        const QByteArray bytes = frame.ToByteArray();
        if (serial->write(bytes) != bytes.size())
            return false;
        // Handed to the system with flush, never with waitForBytesWritten: that one reads the line as well,
        // so a read notification that fired before it finds nothing left, which the port reports as a read
        // error, and the line would be taken for lost over a frame that merely came during a write.
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            if (!serial->flush())
                return false;
            if (serial->bytesToWrite() == 0)
                return true;
            if (waited.elapsed() >= SciPort::WriteTimeoutMs)
                return false;
            QThread::usleep(500); // the system's buffer is full: it empties at the line's rate
        }
    }

    // The writes of one send, each logged when it went out; then the send waits for what follows.
    void Transmit(const std::shared_ptr<SciPort::PendingSend>& send, const SciFrame& frame, quint32 value, int kind,
                  int repeat, int answerWindowMs)
    {
        {
            std::lock_guard<std::mutex> lock(owner->mutex);
            if (send->state == SciPort::PendingSend::Abandoned)
                return;
            send->state = SciPort::PendingSend::Writing;
        }
        bool written = true;
        for (int i = 0; i < repeat && written; ++i) {
            written = WriteFrame(frame);
            if (written)
                owner->sink(std::make_unique<DaliCommandEntry>(value, kind, QDateTime::currentDateTime()));
        }
        {
            std::lock_guard<std::mutex> lock(owner->mutex);
            if (written) {
                send->state = SciPort::PendingSend::Armed;
                owner->matcher.Arm(SciSendMatcher::Clock::now(), frame.FrameKind() == SciFrame::Forward24 ? 24 : 16,
                                   std::chrono::milliseconds(answerWindowMs));
                owner->pending = send;
            } else {
                send->state = SciPort::PendingSend::Done;
                send->result.status = SendResult::SendFailed;
            }
        }
        owner->changed.notify_all();
    }

private:
    void ReadSome()
    {
        if (!serial)
            return;
        const qint64 available = serial->bytesAvailable();
        if (available <= 0)
            return;
        const qint64 granted = limiter.Take(clock.elapsed(), std::min(available, SciPort::ReadBufferSize));
        if (granted > 0) {
            const QByteArray data = serial->read(granted);
            owner->bytesRead += data.size();
            reader.Feed(data.constData(), data.size(), [this](const SciFrame& frame) { OnFrame(frame); });
            owner->bytesDropped = reader.Dropped();
        }
        // The rest waits in the port's buffer, and beyond it in the system's, until the line may carry it.
        if (serial && serial->bytesAvailable() > 0 && resume && !resume->isActive())
            resume->start(std::max(1, limiter.WaitMs(clock.elapsed())));
    }

    void OnFrame(const SciFrame& frame)
    {
        const SciReceiver::Step step = receiver.Take(frame);
        if (probing) {
            const SciProbeAnswer answer = ProbeAnswerOf(frame);
            if (answer != SciProbeAnswer::None) {
                probing = false;
                receiver.SetSciPlus(answer == SciProbeAnswer::SciPlus);
                owner->OnProbeAnswer(answer);
            }
        }
        if (step.handled) {
            if (std::unique_ptr<DaliLogEntry> entry = SciEntryFor(*step.handled, QDateTime::currentDateTime()))
                owner->sink(std::move(entry));
            owner->OnHandledFrame(step.handled->frame);
        }
        if (step.sendProbe)
            WriteFrame(SciFrame::Probe());
    }

    void Lose()
    {
        if (!serial)
            return;
        // Closed here, so that a dead line does not report its error again and again.
        QTimer::singleShot(0, this, [this]() { CloseDevice(); });
        owner->OnLineLost();
    }

    SciPort* owner;
    QSerialPort* serial = nullptr;
    QTimer* resume = nullptr;
    SciFrameReader reader;
    SciReceiver receiver;
    ByteRateLimiter limiter;
    QElapsedTimer clock;
    bool probing = false;
};

SciPort::SciPort(EntrySink entrySink, QObject* parent) : QObject(parent), sink(std::move(entrySink))
{
    thread.setObjectName(QStringLiteral("SCI line"));
    worker = new SciPortWorker(this);
    worker->moveToThread(&thread);
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    thread.start();
}

SciPort::~SciPort()
{
    Close();
    thread.quit();
    thread.wait();
}

bool SciPort::Open(const QString& device, QString* reason)
{
    Close();
    {
        std::lock_guard<std::mutex> lock(mutex);
        probeAnswer = SciProbeAnswer::None;
        lost = false;
        pending.reset();
    }
    sciPlus = false;
    bytesRead = 0;
    bytesDropped = 0;
    bool opened = false;
    QMetaObject::invokeMethod(
        worker, [&]() { opened = worker->OpenDevice(device, reason); }, Qt::BlockingQueuedConnection);
    open = opened;
    return opened;
}

SciProbeAnswer SciPort::AwaitProbe(int timeoutMs)
{
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.setTimerType(Qt::PreciseTimer);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &SciPort::ProbeAnswered, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    connect(this, &SciPort::Lost, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (probeAnswer != SciProbeAnswer::None || lost)
            return lost ? SciProbeAnswer::None : probeAnswer;
    }
    timeout.start(timeoutMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    std::lock_guard<std::mutex> lock(mutex);
    return lost ? SciProbeAnswer::None : probeAnswer;
}

void SciPort::Close()
{
    if (!open.exchange(false))
        return;
    QMetaObject::invokeMethod(worker, [this]() { worker->CloseDevice(); }, Qt::BlockingQueuedConnection);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (pending && pending->state == PendingSend::Armed) {
            pending->state = PendingSend::Done;
            pending->result.status = SendResult::NoAnswer;
        }
        pending.reset();
        matcher.Disarm();
    }
    changed.notify_all();
}

SendResult SciPort::Transmit(const SciFrame& frame, quint32 value, int kind, int repeat, int answerWindowMs)
{
    std::unique_lock<std::mutex> sending(sendMutex, std::try_to_lock);
    if (!sending.owns_lock() || !open)
        return SendResult();
    auto send = std::make_shared<PendingSend>();
    QMetaObject::invokeMethod(worker, [this, send, frame, value, kind, repeat, answerWindowMs]() {
        worker->Transmit(send, frame, value, kind, repeat, answerWindowMs);
    }, Qt::QueuedConnection);

    std::unique_lock<std::mutex> lock(mutex);
    // The writes are bounded by their own time-out; this bound only catches a line thread that never came.
    const auto started = [&]() { return send->state != PendingSend::Queued && send->state != PendingSend::Writing; };
    if (!changed.wait_for(lock, std::chrono::milliseconds(4 * WriteTimeoutMs * std::max(1, repeat)), started)) {
        const bool neverWritten = send->state == PendingSend::Queued;
        send->state = PendingSend::Abandoned;
        return neverWritten ? SendResult() : SendResult{SendResult::SendFailed, 0};
    }
    if (send->state == PendingSend::Armed) {
        // The deadline moves on while others' frames come before the send's own.
        while (send->state != PendingSend::Done && SciSendMatcher::Clock::now() < matcher.Deadline())
            changed.wait_until(lock, matcher.Deadline());
        if (send->state != PendingSend::Done) {
            send->state = PendingSend::Done;
            send->result.status = SendResult::NoAnswer;
        }
    }
    if (pending == send) {
        pending.reset();
        matcher.Disarm();
    }
    return send->result;
}

void SciPort::OnProbeAnswer(SciProbeAnswer answer)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        probeAnswer = answer;
    }
    sciPlus = answer == SciProbeAnswer::SciPlus;
    emit ProbeAnswered();
}

void SciPort::OnHandledFrame(const SciFrame& frame)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Every frame, so that the answer of another sender's frame is known as such also when a send
    // begins between the two.
    if (!matcher.Take(frame, SciSendMatcher::Clock::now()))
        return;
    if (!pending || pending->state != PendingSend::Armed)
        return;
    pending->result = matcher.Result();
    pending->state = PendingSend::Done;
    pending.reset();
    changed.notify_all();
}

void SciPort::OnLineLost()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (lost)
            return;
        lost = true;
        if (pending && pending->state == PendingSend::Armed) {
            pending->state = PendingSend::Done;
            pending->result.status = SendResult::SendFailed;
        }
        pending.reset();
        matcher.Disarm();
    }
    changed.notify_all();
    emit Lost();
}

void SciSendMatcher::Arm(Clock::time_point written, int frameBits, std::chrono::milliseconds answerWindow)
{
    armed = true;
    result = SendResult{SendResult::NoAnswer, 0};
    window = answerWindow;
    ownExchange = ShortestExchange(frameBits);
    earliestOutcome = written + ownExchange;
    deadline = written + window;
    latestDeadline = deadline + LongestWaitForTheWire;
}

std::chrono::microseconds SciSendMatcher::ShortestExchange(int frameBits)
{
    // A frame lasts its start bit, its bits and two stop bits, each two half bits of 416.7 us.
    const auto frameUs = [](int bits) { return (2 * (1 + bits) + 4) * 2500 / 6; };
    constexpr int shortestAnswerWaitUs = 5500;
    return std::chrono::microseconds(frameUs(frameBits) + shortestAnswerWaitUs + frameUs(8));
}

bool SciSendMatcher::Take(const SciFrame& frame, Clock::time_point at)
{
    const int kind = frame.FrameKind();
    const bool forward = kind == SciFrame::Forward16 || kind == SciFrame::Forward24;
    const bool error = kind == SciFrame::Status && frame.bytes[3] == SciFrame::StatusError;
    const bool trash = kind == SciFrame::Status && frame.bytes[3] == SciFrame::StatusTrash;
    if (frame.IsExtension() || !(forward || error || trash || kind == SciFrame::Backward))
        return false;
    if (othersForward && at - *othersForward > OthersAnswerSpan)
        othersForward.reset();
    if (forward) {
        OthersFrame(at, true);
        return false;
    }
    if (othersForward) {
        othersForward.reset();
        OthersFrame(at, false);
        return false;
    }
    // No answer of anybody is due: an error status then is a frame the interface could not decode, which
    // is the send's own answer only once that can have come.
    if (error && (!armed || at < earliestOutcome)) {
        OthersFrame(at, true);
        return false;
    }
    if (!armed)
        return false;
    if (kind == SciFrame::Backward)
        result = {SendResult::Answer, frame.bytes[3]};
    else
        result = {trash ? SendResult::Trash : SendResult::SendFailed, 0};
    armed = false;
    return true;
}

void SciSendMatcher::OthersFrame(Clock::time_point at, bool answerable)
{
    if (answerable)
        othersForward = at;
    if (!armed)
        return;
    // The send's frame goes out after this one, and its answer window opens when the wire is free after
    // whatever answers it.
    earliestOutcome = std::max(earliestOutcome, at + ownExchange);
    const Clock::time_point free = answerable ? at + OthersAnswerSpan : at;
    deadline = std::min(latestDeadline, std::max(deadline, free + window));
}
