#pragma once

#include "bus/PebraProvider.h"

#include <memory>

class PebraRemoteCommunication;
class QuenorCommunication;

// The USB interface provider over the link to the interface server: the kind that the provider
// configuration instantiates. An interface in normal use is not updated through it (the info button says
// so); interfaces that wait in bootloader mode are recovered from its connect menu, directly over USB.
class PebraRemoteProvider : public PebraProvider
{
    Q_OBJECT

public:
    // Over the process's link client, which is made (and connected) with the first provider.
    explicit PebraRemoteProvider(QObject* parent = nullptr);
    // Over the given link client; its clones share it.
    PebraRemoteProvider(QObject* parent, std::shared_ptr<QuenorCommunication> client);

    DaliProvider* Clone() override;
    bool IsFirmwareUpdateSupported() const override;

private:
    PebraRemoteProvider(QObject* parent, PebraRemoteCommunication* remote);

    PebraRemoteCommunication* remote; // a QObject child of this provider
};
