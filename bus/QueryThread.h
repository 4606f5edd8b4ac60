#pragma once

#include "bus/DaliProvider.h"
#include "bus/link/FirmwareInfo.h"

#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>

class DaliLogEntry;
class IPebraCommunication;
struct QuenorReport;

// The reader of one open USB interface, on a thread of its own: it waits for the interface's telegrams, turns
// bus data into entries with the interface's timing data, reports the bus state and the firmware version,
// and drives the answer tracker through which a send learns its outcome.
//
// Threads: main() and the handlers run on the reader's thread; ArmAnswer, WaitForAnswer and ClearAnswer on
// the sending thread, which holds answerLock around them (WaitForAnswer releases it while it sleeps);
// Shutdown and Stop on the GUI thread. answerLock guards the tracker, the firmware information and the
// closing flag. Entries go to the sink (any thread may take them); signals carry values only.
class QueryThread : public QObject
{
    Q_OBJECT

public:
    using EntrySink = std::function<void(std::unique_ptr<DaliLogEntry>)>;

    // Outcomes of a send.
    enum Outcome {
        NothingSent = 0,
        SendFailed = 1,
        GarbageAfterFrame = 2,
        NoAnswer = 3,
        AnswerReceived = 4,
        GarbageAnswer = 5,
        NothingHappened = 6
    };

    QueryThread(int handle, IPebraCommunication* communication, EntrySink sink);

    // Tracker operations; the caller holds answerLock.
    // False while a send is in progress, or once the interface is closing.
    bool ArmAnswer(int flags);
    // Waits at most the given time for the outcome of the armed send; clears the tracker.
    int WaitForAnswer(int milliseconds);
    void ClearAnswer();

    // Wakes every waiting sender (each finishes with what it has seen so far) and refuses further sends.
    // The provider calls it before it stops and deletes the reader.
    void Shutdown();
    // Ends the loop at its next pass; a Read that waits for a telegram returns at once.
    void Stop();

    // Set by the provider before the thread starts.
    void SetEDaliSupported(bool supported) { eDaliSupported = supported; }
    FirmwareInfo GetFirmwareInfo();
    // The interface puts the last bit of a 25-bit frame in bit 7 of the fourth byte (firmware 0.1 and
    // later), else in bit 0. The old form applies until the version is known.
    bool UsesNew25BitForm();
    static bool UsesNew25BitForm(const FirmwareInfo& info);
    // The loop ended because the link to the interface server went down.
    bool LinkLost() const { return linkLost; }

    // One telegram of the interface, as the loop handles it.
    void HandleTelegram(quint8 kind, quint8 subKind, const QuenorReport& report);

    // The description shown in the info button's tooltip.
    static QString VersionDescription(const FirmwareInfo& info);
    static QString VersionNumber(const FirmwareInfo& info);
    // The bus status a bus-state report's frame flags mean.
    static DaliProvider::BusStatus BusStatusFromFlags(quint8 frameFlags);
    // The spacing grade of a received frame from its frame flags.
    static int TimingQualityFromFlags(quint8 frameFlags);

    QMutex answerLock;
    quint8 answerByte = 0;

signals:
    void BusStatusChanged(DaliProvider::BusStatus status);
    void ReceivedVersion(const QString& version, const QString& description);
    void Error();

public slots:
    void main();

private:
    int TrackedCount() const { return (trackerFlags & 1) ? 2 : 1; }
    bool SomeIn(int state) const { return frameState[0] == state || frameState[1] == state; }
    bool AllDone() const { return frameState[0] == 4 && (TrackedCount() == 1 || frameState[1] == 4); }
    void Advance(int from, int to);
    void Wake();
    void Emit(std::unique_ptr<DaliLogEntry> entry);

    void HandleBusData(quint8 subKind, const QuenorReport& report);
    void HandleSendResult(const QuenorReport& report);
    void HandleInformation(quint8 subKind, const QuenorReport& report);
    // Under answerLock (it reads the firmware information).
    std::unique_ptr<DaliLogEntry> ForwardFrameEntry(const QuenorReport& report);
    std::unique_ptr<DaliLogEntry> InvalidFrameEntry(const QuenorReport& report);

    const int handle;
    IPebraCommunication* const communication; // not owned
    const EntrySink sink;
    std::atomic<bool> stop{false};
    std::atomic<bool> linkLost{false};
    std::atomic<bool> eDaliSupported{true};

    // under answerLock
    int frameState[2] = {0, 0};
    int trackerFlags = 0;
    int outcome = 0;
    bool answerFinal = false; // the reader has woken the sender
    bool closing = false;
    FirmwareInfo firmwareInfo;
    QWaitCondition answerReady;
};
