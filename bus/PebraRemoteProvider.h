#pragma once

#include "bus/PebraProvider.h"

#include <memory>

class PebraRemoteCommunication;
class QuenorCommunication;

// The USB interface provider over the link to the interface server: the kind that the provider
// configuration instantiates. Its firmware update switches the open interface into bootloader mode
// through the server and then loads it directly over USB, where the server does not serve it.
class PebraRemoteProvider : public PebraProvider
{
    Q_OBJECT

public:
    // Over the process's link client, which is made (and connected) with the first provider.
    explicit PebraRemoteProvider(QObject* parent = nullptr);
    // Over the given link client; its clones share it.
    PebraRemoteProvider(QObject* parent, std::shared_ptr<QuenorCommunication> client);

    DaliProvider* Clone() override;

    PebraRemoteCommunication* Remote() const { return remote; }

private:
    PebraRemoteProvider(QObject* parent, PebraRemoteCommunication* remote);

    PebraRemoteCommunication* remote; // a QObject child of this provider
};
