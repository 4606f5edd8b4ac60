#pragma once

#include "bus/IPebraCommunication.h"
#include "bus/link/LinkMessage.h"

#include <QByteArray>
#include <QList>
#include <QRecursiveMutex>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QuenorConnectionBase;
struct QuenorReport;
struct QuenorRequest;

// The message client of the link: enumerates the server's interfaces, opens and closes them for this
// process, sends them telegrams and keeps their reports per open interface. Every message taken from the
// connection, by whichever thread, goes through Dispatch, so the answers an enumeration or an open waits
// for are never lost to a reader that drained them.
//
// Handles are this process's numbers of its open interfaces: the highest open handle plus 1, so 1 for the
// first; 0 means failure.
//
// Threads: the GUI thread (Enumerate, Open, Close, SupportsEDali, CancelWait), the reader thread of each
// open interface (Receive, WaitForReport), any sending thread (Send). The recursive mutex guards every
// list; it is always taken before the connection's own lock, and never held while waiting for traffic.
class QuenorCommunication
{
public:
    // An interface as the server's enumeration lists it.
    using DeviceEntry = LinkDeviceEntry;
    struct OpenDevice
    {
        qint32 deviceId = 0;
        quint32 handle = 0;
        std::deque<QByteArray> messages; // reports, oldest first
        bool confirmed = false;           // the server answered the open
        bool cancelWait = false;          // the next (or current) WaitForReport ends at once
    };

    enum SendResult { Sent = 0, SendFailed = 2 };
    enum ReceiveResult { Taken = 0, NothingQueued = 1, NoSuchHandle = 2, Undecodable = 3, LinkLost = 4 };
    enum { OpenTimeoutMs = 5000, WaitSliceMs = 5 };
    using OpenFailure = IPebraCommunication::OpenFailure;

    explicit QuenorCommunication(QuenorConnectionBase* connection);
    virtual ~QuenorCommunication();

    // The serial numbers of the server's interfaces; connects first when the link is down. A failed
    // enumeration answers an empty list and keeps the last one.
    QList<QByteArray> Enumerate();
    // Waits for the server's answer: a refused open answers 0, and the failure, when asked for, says
    // why. Connects (and enumerates) again first when the link is down.
    quint32 Open(const QByteArray& serial, OpenFailure* failure = nullptr);
    void Close(quint32 handle);
    int Send(quint32 handle, quint8 kind, quint8 subKind, const QuenorRequest& request);
    int Receive(quint32 handle, quint8& kind, quint8& subKind, QuenorReport& report);
    bool SupportsEDali(quint32 handle);
    void DrainAll();
    void Dispatch(const QByteArray& message);

    // Makes the link again when it is down (discovery and start of the server); true when it is up.
    bool EnsureConnected();
    bool IsConnected() const;
    // Waits up to the time until the handle has a report waiting or is gone (closed, lost, or its link
    // down), or CancelWait ends the wait. Wakes at once when any of these happens, also when another
    // thread's drain queued the report.
    void WaitForReport(quint32 handle, int timeoutMs);
    // Ends the handle's WaitForReport at once, or the next one to start.
    void CancelWait(quint32 handle);

    QList<DeviceEntry> Devices();
    QuenorConnectionBase* Connection() const { return connection; }

    // How long an enumeration waits for each answer.
    int enumerationTimeoutMs = Link::EnumerationTimeoutMs;

protected:
    void SetConnection(QuenorConnectionBase* value) { connection = value; }

private:
    // Under the mutex: every open interface is gone with the link.
    void DropLostLink();
    std::shared_ptr<OpenDevice> FindOpen(qint32 deviceId) const;
    void RemoveOpen(const std::shared_ptr<OpenDevice>& device);

    QuenorConnectionBase* connection; // not owned
    std::vector<DeviceEntry> devices;
    std::map<quint32, std::shared_ptr<OpenDevice>> openDevices;
    std::set<quint32> lostHandles;          // open when the link went down; their next Receive says so
    std::map<qint32, int> closeAnswersDue;  // the server answers every close with a "closed" of its own
    bool enumerating = false;
    bool enumerationEnded = false;
    bool enumerationBroken = false;
    std::vector<DeviceEntry> enumerated;
    quint64 dispatched = 0;
    mutable QRecursiveMutex mutex;
};
