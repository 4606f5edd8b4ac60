#include "bus/PebraRemoteProvider.h"

#include "bus/PebraRemoteCommunication.h"

PebraRemoteProvider::PebraRemoteProvider(QObject* parent) : PebraRemoteProvider(parent, new PebraRemoteCommunication)
{
}

PebraRemoteProvider::PebraRemoteProvider(QObject* parent, std::shared_ptr<QuenorCommunication> client)
    : PebraRemoteProvider(parent, new PebraRemoteCommunication(std::move(client)))
{
}

PebraRemoteProvider::PebraRemoteProvider(QObject* parent, PebraRemoteCommunication* remote)
    : PebraProvider(parent, remote), remote(remote)
{
    // A child of the provider, so that it outlives the provider's own destructor, which closes the
    // interface through it.
    remote->setParent(this);
}

DaliProvider* PebraRemoteProvider::Clone()
{
    return new PebraRemoteProvider(this, remote->Client());
}

bool PebraRemoteProvider::IsFirmwareUpdateSupported() const
{
    return false;
}
