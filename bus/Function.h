#pragma once

#include <QObject>

#include <atomic>

// A long-running job on the bus with its status: 0 idle, 1 running, 2 stopping. The status is written by
// the GUI thread (Start, Stop) and by the job's own thread when it ends, and read by both: an atomic.
class Function : public QObject
{
    Q_OBJECT

public:
    enum Status { Idle = 0, Running = 1, Stopping = 2 };

    explicit Function(QObject* parent = nullptr);

    int GetStatus() const { return status.load(); }

signals:
    void FunctionStatusChanged();

public slots:
    void Start();
    // Returns once the job has come to an end.
    void Stop();

protected:
    virtual bool StartFunction();
    virtual bool StopFunction();
    // Emits FunctionStatusChanged when the value changed; any thread.
    void SetStatus(int value);

    std::atomic<int> status{Idle};
};
