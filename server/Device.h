#pragma once

#include "server/SharedQuenorTelegram.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>

class QThread;
struct HidInterface;

// One USB interface seen during the server's run, known by its serial number. It opens the
// interface for its clients, counts them, and runs one reader thread while open.
// Threads: the device, its timer and its slots live on the GUI thread; the reader object lives on
// its own thread and reaches the device only through queued signals. The stop flag is the one
// field both threads touch.
class Device : public QObject
{
    Q_OBJECT

public:
    enum State { NotConnected = 0, NotInUse = 1, Opened = 2 };
    Q_ENUM(State)
    enum BusStatus { Idle = 0, Active = 1, Down = 2 };
    Q_ENUM(BusStatus)

    class QueryThread;

    explicit Device(const QString& serial);
    ~Device() override;

    bool Open();
    void Close();
    bool Acquire();
    void Release();
    // Opens the interface for a moment to ask its version and information and learn its key; no reader
    // starts.
    void Probe();
    bool Send(const QuenorTelegram& telegram);
    // The interface is no longer attached: its reader (if any) is stopped, its users are
    // forgotten, and it stays NotConnected until a scan finds it again.
    void MarkNotConnected();
    // Tells the reader to end without waiting for it; the close that follows then finds it gone or
    // going. A read of the HID library is not woken and ends with its wait, so the server's exit tells
    // every reader at once before it closes the devices one by one.
    void AskReaderToStop();

    const QString serial;
    int id = 0;
    State state = NotInUse;
    BusStatus busStatus = Idle;
    bool secondKey = false;
    int useCount = 0;

signals:
    void stateChanged();
    void receivedTelegram(SharedQuenorTelegram telegram);

public slots:
    void OnReceivedTelegram(SharedQuenorTelegram telegram);
    void OnBusStatusChanged(int busValue);
    void OnReceivedVersion(QString shortVersion, QString longVersion);
    void OnError();

private slots:
    void OnActivityTimeout();

private:
    void StopReaderAndCloseHandle();
    void SetState(State newState);
    void MarkActivity();
    void OnReaderError(quint64 session);

    HidInterface* handle = nullptr;
    // Counts the opens: a reader's error travels queued, and only the error of the reader of the
    // open that is still running may end it.
    quint64 session = 0;
    QThread* thread = nullptr;
    QueryThread* reader = nullptr;
    QTimer activityTimer;
};

// The reader of one open interface: waits for its reports until stopped. Stop wakes a read that waits.
class Device::QueryThread : public QObject
{
    Q_OBJECT

public:
    explicit QueryThread(HidInterface* handle);

    void Stop();

    // The reader's bus value of a bus status report's first status byte: 3 down with system
    // failure, 2 down, 1 idle, 0 none of these.
    static int BusValue(quint8 statusByte);

signals:
    void receivedTelegram(SharedQuenorTelegram telegram);
    void busStatusChanged(int busValue);
    void receivedVersion(QString shortVersion, QString longVersion);
    void error();

public slots:
    void main();

private:
    HidInterface* const handle;
    std::atomic_bool stopFlag{false};
};
