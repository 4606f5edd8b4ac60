/*
 * Plays the interface end of a provider: Read drains a queue of scripted reports, Write records
 * what the provider sent and may refill that queue through onSend, and the test waits on the
 * record. One mutex guards the queue, the record and the open state. One wait condition serves
 * both directions, so a waiter may wake for the other side's event and has to look again. The
 * object starts closed, so Open has to succeed before Read hands out reports.
 */
#pragma once

#include "bus/IPebraCommunication.h"
#include "bus/link/QuenorTelegram.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <deque>
#include <functional>
#include <vector>

// An interface behind IPebraCommunication that the test scripts: reports it queues are read in order, a
// send request can answer with reports of its own, and every write is recorded. Thread-safe: the
// provider's reader thread reads while the test thread queues and sends.
class FakePebraInterface : public IPebraCommunication
{
public:
    struct Written
    {
        int handle;
        quint8 kind;
        quint8 subKind;
        QuenorRequest request;
        // False when Write got a null record; request is then a default-constructed one, not what
        // the provider sent.
        bool hadRecord;
        QThread* thread; // the thread that wrote
    };
    struct Report
    {
        quint8 kind = 0;
        quint8 subKind = 0;
        QuenorReport report;
        int result = ReadTaken; // what Read answers for it
    };

    // Reports a send request answers with; none: the interface stays silent.
    std::function<std::vector<Report>(const QuenorRequest&)> onSend;

    QStringList serials{QStringLiteral("PB000001")};
    bool refuseOpen = false;
    // LastOpenFailure returns this as it stands, so an Open that failed on an unlisted serial
    // reports it too.
    int openFailure = OpenRefused; // why a refused open failed
    bool eDali = true;
    // False makes Write fail after recording the attempt; onSend is then not asked.
    bool writeResult = true;

    QStringList Enumerate() override
    {
        QMutexLocker lock(&mutex);
        ++enumerations;
        return serials;
    }
    int Open(const QString& identifier) override
    {
        QMutexLocker lock(&mutex);
        opened.append(identifier);
        // 0 means failure, which is why handles count from 1.
        if (refuseOpen || !serials.contains(identifier))
            return 0;
        closed = false;
        // A new number for each successful open: Read with the handle of an earlier one gets
        // ReadClosed.
        return ++lastHandle;
    }
    int LastOpenFailure() const override { return openFailure; }
    bool Write(int handle, const QuenorTelegram* record, quint8 kind, quint8 subKind) override
    {
        std::vector<Report> answers;
        {
            QMutexLocker lock(&mutex);
            written.push_back({handle, kind, subKind, record ? record->request : QuenorRequest(), record != nullptr,
                               QThread::currentThread()});
            changed.wakeAll();
            if (!writeResult)
                return false;
        }
        // Runs after the mutex is released, because Queue locks it again and a QMutex is not
        // recursive: answering under the lock would deadlock.
        if (kind == QuenorTelegram::Send && onSend)
            answers = onSend(record ? record->request : QuenorRequest());
        for (const Report& report : answers)
            Queue(report);
        return true;
    }
    bool SupportsEDali(int) override { return eDali; }
    int Read(int handle, quint8* kind, quint8* subKind, QuenorTelegram* record) override
    {
        QMutexLocker lock(&mutex);
        if (closed || handle != lastHandle)
            return ReadClosed;
        if (reports.empty()) {
            // Waits up to 1 ms so that a polling reader does not spin. A report arriving meanwhile
            // is left for the next call.
            changed.wait(&mutex, 1);
            return ReadNothing;
        }
        const Report next = reports.front();
        reports.pop_front();
        // The outputs stay untouched for such a report. A negative result also closes the
        // interface, and reports still queued behind it wait for the next Open.
        if (next.result != ReadTaken) {
            if (next.result < 0)
                closed = true;
            return next.result;
        }
        *kind = next.kind;
        *subKind = next.subKind;
        record->report = next.report;
        return ReadTaken;
    }
    void Close(int handle) override
    {
        QMutexLocker lock(&mutex);
        closedHandles.append(handle);
        closed = true;
    }

    void Queue(const Report& report)
    {
        QMutexLocker lock(&mutex);
        reports.push_back(report);
        changed.wakeAll();
    }
    // The handle goes bad, as when the interface is unplugged.
    void Lose(int result = ReadClosed)
    {
        // The loss takes its turn in the queue, so reports queued before it are still read first.
        Report report;
        report.result = result;
        Queue(report);
    }
    std::vector<Written> Writes()
    {
        QMutexLocker lock(&mutex);
        return written;
    }
    // Waits until at least n writes were made.
    bool WaitForWrites(size_t n, int timeoutMs = 5000)
    {
        QMutexLocker lock(&mutex);
        QDeadlineTimer deadline(timeoutMs);
        // Queue signals the same condition, so a wake-up does not prove that a write came; the
        // count decides.
        while (written.size() < n && !deadline.hasExpired())
            changed.wait(&mutex, deadline);
        return written.size() >= n;
    }

    // Builders of the reports an interface sends.
    static Report SendResult(quint8 code)
    {
        Report r;
        r.kind = QuenorTelegram::Send;
        r.report.resultCode = code;
        return r;
    }
    // The bytes go to report.data from index 0 and must fit it. Echo(0xFE, 0x80) gives data FE 80,
    // bitCount 16 and errorFlag 1.
    static Report BusData(quint8 subKind, std::initializer_list<int> data = {}, int bits = 0, bool errorFlag = false,
                          quint8 frameFlags = 0)
    {
        Report r;
        r.kind = QuenorTelegram::BusData;
        r.subKind = subKind;
        int i = 0;
        for (int byte : data)
            r.report.data[i++] = quint8(byte);
        r.report.bitCount = quint8(bits);
        r.report.errorFlag = errorFlag ? 1 : 0;
        r.report.frameFlags = frameFlags;
        r.report.settlingTime = 14000;
        r.report.timingCount = 3;
        r.report.bitTimings[0] = 416;
        r.report.bitTimings[1] = 417;
        r.report.bitTimings[2] = 833;
        return r;
    }
    static Report Echo(quint8 high, quint8 low) { return BusData(QuenorTelegram::ForwardFrameReceived, {high, low}, 16, true); }
    static Report Answer(quint8 value) { return BusData(QuenorTelegram::BackwardFrameReceived, {value}, 8); }
    static Report NothingFollowed() { return BusData(QuenorTelegram::SendFinished); }
    static Report Information(quint8 subKind, quint8 major, quint8 minor, quint8 build)
    {
        Report r;
        r.kind = QuenorTelegram::Information;
        r.subKind = subKind;
        // For other sub-kinds the three version arguments are ignored.
        if (subKind == QuenorTelegram::FirmwareInformation) {
            r.report.firmwareInfo.versionMajor = major;
            r.report.firmwareInfo.versionMinor = minor;
            r.report.firmwareInfo.versionBuild = build;
        }
        return r;
    }

    QStringList opened;
    QList<int> closedHandles;
    int enumerations = 0;

private:
    QMutex mutex;
    QWaitCondition changed;
    std::deque<Report> reports;
    std::vector<Written> written;
    int lastHandle = 0;
    bool closed = true;
};
