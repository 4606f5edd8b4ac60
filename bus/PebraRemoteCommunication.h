#pragma once

#include "bus/IPebraCommunication.h"

#include <QObject>

#include <memory>

class QuenorCommunication;

// The device access of a USB interface provider over the link to the interface server. Every instance of
// the process shares one link client (ProcessClient), made on first use, which connects at once and
// starts the server when none runs. The client lives at least as long as this object, which holds it.
class PebraRemoteCommunication : public QObject, public IPebraCommunication
{
    Q_OBJECT

public:
    class MyCommunication;

    enum { DefaultReadWaitMs = 250 };

    // Over the process's link client.
    explicit PebraRemoteCommunication(QObject* parent = nullptr);
    // Over a link client of the caller's (a second client in tests, for instance).
    PebraRemoteCommunication(std::shared_ptr<QuenorCommunication> client, QObject* parent = nullptr);
    ~PebraRemoteCommunication() override;

    QStringList Enumerate() override;
    int Open(const QString& identifier) override;
    int LastOpenFailure() const override { return lastOpenFailure; }
    bool Write(int handle, const QuenorTelegram* record, quint8 kind, quint8 subKind) override;
    bool SupportsEDali(int handle) override;
    int Read(int handle, quint8* kind, quint8* subKind, QuenorTelegram* record) override;
    void CancelRead(int handle) override;
    void Close(int handle) override;

    std::shared_ptr<QuenorCommunication> Client() const { return client; }

    // The longest a Read waits for a report. It returns as soon as one arrives, the handle goes, the link
    // changes or CancelRead is called, so the wait is only a bound.
    int readWaitMs = DefaultReadWaitMs;

    // The one link client of the process: made on first use, connected at once, ended with the
    // application object.
    static std::shared_ptr<QuenorCommunication> ProcessClient();

private:
    const std::shared_ptr<QuenorCommunication> client;
    int lastOpenFailure = OpenRefused; // GUI thread, as Open
};
