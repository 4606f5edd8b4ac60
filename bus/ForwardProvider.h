#pragma once

#include "bus/IDaliCommunication.h"
#include "bus/IManchesterSender.h"

class DaliProvider;
class ProviderConfiguration;

// What the send dock, scripts, memory banks and the bus functions send through: each call goes to the
// configuration's current provider at that moment (single mode: the single provider; multi mode: the
// first configured provider on the active line, else the single provider). Without one, nothing is sent
// and every query answers false. Safe to call from any thread while the GUI thread edits the
// configuration. Entries of the current provider are the queue items whose source is CurrentProvider().
class ForwardProvider : public IDaliCommunication, public IManchesterSender
{
    Q_OBJECT
    Q_INTERFACES(IManchesterSender)

public:
    // The configuration is also the QObject parent.
    explicit ForwardProvider(ProviderConfiguration* configuration);

    SendResult Send(int frameKind, quint32 frame, int flags) override;
    bool IsFrameTypeSupported(int frameKind) override;
    bool IsConnected() override;

    bool IsManchesterSupported() override;
    int MinimumBitCount() override;
    int MaximumBitCount() override;
    bool SendManchester(const quint8* bits, int bitCount) override;

    DaliProvider* CurrentProvider() const;

private:
    IManchesterSender* CurrentManchesterSender() const;

    ProviderConfiguration* configuration; // not owned
};
