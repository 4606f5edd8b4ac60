#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a normal end of the event loop, so that a program ended from outside
// tears down as it does when closed (published values are removed, devices closed). The signal
// handler only writes to a pipe; the quit happens on the thread that owns this object.
class SignalHandler : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers for the process; one instance at a time.
    explicit SignalHandler(QObject* parent = nullptr);
    ~SignalHandler() override;

signals:
    // Emitted on the owner's thread for each signal received; QCoreApplication::quit follows.
    void terminationRequested(int signalNumber);

private slots:
    void OnSignal();

private:
    QSocketNotifier* notifier = nullptr;
};
