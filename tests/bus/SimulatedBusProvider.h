#pragma once

#include "bus/DaliProvider.h"
#include "emulators/dalisim/DaliBus.h"
#include "telegram/DaliCommandEntry.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// A bus interface straight on the simulated bus, for the bus functions' tests and benchmark: every send
// goes onto the bus as the interface would put it there (a frame sent twice follows at the shortest
// spacing) and answers with what came back. With real timing the bus clock follows the wall clock: a
// frame starts no earlier than its send was called, and the send returns only when its frames (and, when
// nothing answered, the answer window) have passed. BusTimeUs counts only the time the bus is busy with
// the frames, never the idle time of the caller between sends. Any thread.
class SimulatedBusProvider : public DaliProvider
{
public:
    struct Sent {
        int kind = 0;
        quint32 frame = 0;
        int flags = 0;
    };
    // Called under the lock before a send with the bus, the send and its index: a status to answer
    // instead of sending, or nothing to send.
    using Fault = std::function<std::optional<int>(DaliSim::DaliBus& bus, const Sent& sent, int index)>;

    explicit SimulatedBusProvider(bool realTiming = false, quint32 seed = 1) : bus(seed), realTiming(realTiming)
    {
        connectionStatus = Connected;
        wall.start();
        busStart = bus.Now();
    }

    QString TypeName() const override { return QStringLiteral("SimulatedBus"); }
    DaliProvider* Clone() override { return nullptr; }
    bool IsFrameTypeSupported(int kind) override
    {
        return kind == DaliForward || kind == EDaliForward || kind == Dali2Forward;
    }

    // Set up the bus before a function runs, read it after.
    DaliSim::DaliBus& Bus() { return bus; }
    void SetFault(Fault value)
    {
        std::lock_guard<std::mutex> guard(lock);
        fault = std::move(value);
    }
    std::vector<Sent> SentFrames() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return sent;
    }
    // Time the bus spent on everything sent so far, in microseconds.
    quint64 BusTimeUs() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return busyUs;
    }

    SendResult Send(int kind, quint32 frame, int flags) override
    {
        std::unique_lock<std::mutex> guard(lock);
        const Sent current{kind, frame, flags};
        sent.push_back(current);
        SendResult result;
        if (fault) {
            if (const std::optional<int> status = fault(bus, current, int(sent.size()) - 1)) {
                result.status = *status;
                return result;
            }
        }
        quint8 bytes[4] = {};
        int bits = 0;
        switch (kind) {
        case DaliForward:
            bytes[0] = quint8(frame >> 8);
            bytes[1] = quint8(frame);
            bits = 16;
            break;
        case Dali2Forward:
            bytes[0] = quint8(frame >> 16);
            bytes[1] = quint8(frame >> 8);
            bytes[2] = quint8(frame);
            bits = 24;
            break;
        case EDaliForward:
            DaliSim::EDaliFrameBits(quint8(frame >> 16), quint8(frame >> 8), quint8(frame), bytes);
            bits = 25;
            break;
        default:
            result.status = SendResult::SendFailed;
            return result;
        }
        if (!bus.IsPowered()) {
            result.status = SendResult::SendFailed;
            return result;
        }
        if (realTiming)
            bus.AdvanceTo(busStart + quint64(wall.nsecsElapsed() / 1000));
        const quint64 calledUs = bus.Now();
        result.status = SendResult::NoAnswer;
        quint64 readyUs = 0;
        for (int t = 0; t < ((flags & 1) ? 2 : 1); ++t) {
            bool answered = false;
            for (const DaliSim::DaliTransmission& transmission : bus.Send(bytes, bits, t == 0 ? 3 : 1, true)) {
                if (transmission.kind == DaliSim::DaliTransmission::BackwardFrame) {
                    result.status = SendResult::Answer;
                    result.answer = transmission.data[0];
                    answered = true;
                } else if (transmission.kind == DaliSim::DaliTransmission::Garbled) {
                    result.status = SendResult::Trash;
                    result.answer = 0;
                    answered = true;
                }
            }
            readyUs = bus.Now() + (answered ? 0 : DaliSim::SettlingWindowOfPriority(0).maximum);
        }
        // the answer window of a frame without answer overlaps the spacing before the next frame
        const quint64 from = std::max(calledUs, busyUntilUs);
        busyUs += readyUs > from ? readyUs - from : 0;
        busyUntilUs = std::max(busyUntilUs, readyUs);
        const qint64 dueUs = qint64(readyUs - busStart);
        guard.unlock();
        if (realTiming) {
            for (qint64 left; (left = dueUs - wall.nsecsElapsed() / 1000) > 0;)
                QThread::usleep(quint64(left));
        }
        return result;
    }

private:
    mutable std::mutex lock;
    DaliSim::DaliBus bus;
    const bool realTiming;
    QElapsedTimer wall;
    quint64 busStart = 0;
    quint64 busyUs = 0;
    quint64 busyUntilUs = 0;
    std::vector<Sent> sent;
    Fault fault;
};
