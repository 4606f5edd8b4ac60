#pragma once

#include "server/ServerHid.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QDeadlineTimer>
#include <QQueue>
#include <QThread>
#include <QWaitCondition>

// Interfaces in memory: tests plug and unplug them, queue reports for the reader threads, and
// look at what the server opened, closed and wrote. Reads happen on reader threads, so everything
// is under one mutex. A read waits as a real interface's does: until a report is queued, the interface
// goes, its reads fail, the reader is stopped (CancelRead) or the wait is over.
class FakeHidBackend : public ServerHidBackend
{
public:
    struct Written {
        QString serial;
        int kind;
        int subKind;
        bool withTelegram;
        QuenorRequest request;
    };

    FakeHidBackend() { SetServerHidBackend(this); }
    ~FakeHidBackend() override { SetServerHidBackend(nullptr); }

    void Plug(const QString& serial, bool secondKey = false)
    {
        QMutexLocker lock(&mutex);
        if (!order.contains(serial))
            order << serial;
        interfaces[serial].attached = true;
        interfaces[serial].secondKey = secondKey;
    }
    void Unplug(const QString& serial)
    {
        QMutexLocker lock(&mutex);
        interfaces[serial].attached = false;
        changed.wakeAll();
    }
    // Reads fail while the interface stays attached (a read error of a present interface).
    void FailReads(const QString& serial, bool fail)
    {
        QMutexLocker lock(&mutex);
        interfaces[serial].failReads = fail;
        changed.wakeAll();
    }
    // How long a read waits for a report, in place of the wait the reader asks for (-1: as asked).
    void SetReadWait(int milliseconds)
    {
        QMutexLocker lock(&mutex);
        readWait = milliseconds;
    }
    // How long each write takes, as one over USB does.
    void SetWriteTime(int milliseconds)
    {
        QMutexLocker lock(&mutex);
        writeTime = milliseconds;
    }
    // Whether a stop wakes a waiting read, as with the emulator; the HID library's reads cannot be woken.
    void SetCancellable(bool value)
    {
        QMutexLocker lock(&mutex);
        cancellable = value;
    }
    // Reads that wait for a report now, and reads begun so far.
    int Sleepers()
    {
        QMutexLocker lock(&mutex);
        return sleepers;
    }
    int ReadsBegun()
    {
        QMutexLocker lock(&mutex);
        return readsBegun;
    }
    // Ends every read that waits now, as the end of its wait would.
    void EndWaits()
    {
        QMutexLocker lock(&mutex);
        ++endedWaits;
        changed.wakeAll();
    }
    int FailedReads(const QString& serial) { QMutexLocker lock(&mutex); return interfaces[serial].failedReads; }
    void FailOpen(const QString& serial, bool fail)
    {
        QMutexLocker lock(&mutex);
        interfaces[serial].failOpen = fail;
    }
    // How long an open takes, as a real interface's handshake does.
    void SetOpenTime(const QString& serial, int milliseconds)
    {
        QMutexLocker lock(&mutex);
        interfaces[serial].openTime = milliseconds;
    }
    void Queue(const QString& serial, int kind, int subKind, const QuenorTelegram& telegram)
    {
        QMutexLocker lock(&mutex);
        interfaces[serial].reports.enqueue({kind, subKind, telegram});
        changed.wakeAll();
    }
    int Opens(const QString& serial) { QMutexLocker lock(&mutex); return interfaces[serial].opens; }
    int OpenHandles(const QString& serial) { QMutexLocker lock(&mutex); return interfaces[serial].openHandles; }
    QList<Written> Writes() { QMutexLocker lock(&mutex); return writes; }
    void ClearWrites() { QMutexLocker lock(&mutex); writes.clear(); }
    int initialised = 0;
    int released = 0;

    void Initialise() override { ++initialised; }
    void Release() override { ++released; }

    QStringList Serials() override
    {
        QMutexLocker lock(&mutex);
        QStringList serials;
        for (const QString& serial : order) {
            if (interfaces[serial].attached)
                serials << serial;
        }
        return serials;
    }

    HidInterface* Open(const QString& serial) override
    {
        int openTime = 0;
        {
            QMutexLocker lock(&mutex);
            openTime = interfaces[serial].openTime;
        }
        QThread::msleep(openTime);
        QMutexLocker lock(&mutex);
        Interface& device = interfaces[serial];
        if (!device.attached || device.failOpen)
            return nullptr;
        ++device.opens;
        ++device.openHandles;
        return new Handle(serial);
    }

    void Close(HidInterface* handle) override
    {
        QMutexLocker lock(&mutex);
        --interfaces[static_cast<Handle*>(handle)->serial].openHandles;
        delete handle;
    }

    int Read(HidInterface* handle, int& kind, int& subKind, QuenorTelegram& telegram, int waitMs) override
    {
        auto* own = static_cast<Handle*>(handle);
        QMutexLocker lock(&mutex);
        QDeadlineTimer deadline(readWait >= 0 ? readWait : waitMs);
        ++readsBegun;
        const quint64 epoch = endedWaits;
        for (;;) {
            Interface& device = interfaces[own->serial];
            if (!device.attached)
                return -1;
            if (device.failReads) {
                ++device.failedReads;
                return -1;
            }
            if (!device.reports.isEmpty()) {
                const Report report = device.reports.dequeue();
                kind = report.kind;
                subKind = report.subKind;
                telegram = report.telegram;
                return 1;
            }
            if (own->cancelled) {
                own->cancelled = false;
                return 0;
            }
            ++sleepers;
            const bool woken = changed.wait(&mutex, deadline);
            --sleepers;
            if (!woken || endedWaits != epoch)
                return 0;
        }
    }

    void CancelRead(HidInterface* handle) override
    {
        QMutexLocker lock(&mutex);
        if (!cancellable)
            return;
        static_cast<Handle*>(handle)->cancelled = true;
        changed.wakeAll();
    }
    bool CanCancelRead(HidInterface*) override
    {
        QMutexLocker lock(&mutex);
        return cancellable;
    }

    int Write(HidInterface* handle, const QuenorTelegram* telegram, int kind, int subKind) override
    {
        int wait = 0;
        {
            QMutexLocker lock(&mutex);
            wait = writeTime;
        }
        QThread::msleep(wait);
        QMutexLocker lock(&mutex);
        const QString serial = static_cast<Handle*>(handle)->serial;
        if (!interfaces[serial].attached)
            return -1;
        writes << Written{serial, kind, subKind, telegram != nullptr, telegram ? telegram->request : QuenorRequest()};
        return 65;
    }

    bool UsesSecondKey(HidInterface* handle) override
    {
        QMutexLocker lock(&mutex);
        return interfaces[static_cast<Handle*>(handle)->serial].secondKey;
    }

private:
    struct Handle : HidInterface {
        explicit Handle(const QString& serial) : serial(serial) {}
        QString serial;
        bool cancelled = false;
    };
    struct Report {
        int kind;
        int subKind;
        QuenorTelegram telegram;
    };
    struct Interface {
        bool attached = false;
        bool failOpen = false;
        bool failReads = false;
        int failedReads = 0;
        int openTime = 0;
        bool secondKey = false;
        int opens = 0;
        int openHandles = 0;
        QQueue<Report> reports;
    };

    QMutex mutex;
    QWaitCondition changed;
    int readWait = -1;
    bool cancellable = true;
    int sleepers = 0;
    int readsBegun = 0;
    int writeTime = 0;
    quint64 endedWaits = 0;
    QStringList order;
    QMap<QString, Interface> interfaces;
    QList<Written> writes;
};
