/*
 * Passes each call on to the provider that the configuration names at that moment and keeps no
 * provider of its own. Plain frames go through CurrentProvider, bit patterns through
 * CurrentManchesterSender, which is null also for a provider that cannot send them.
 */
#include "bus/ForwardProvider.h"

#include "bus/DaliProvider.h"
#include "bus/ProviderConfiguration.h"

ForwardProvider::ForwardProvider(ProviderConfiguration* configuration)
    : IDaliCommunication(configuration), configuration(configuration)
{
}

DaliProvider* ForwardProvider::CurrentProvider() const
{
    return configuration->CurrentProvider();
}

IManchesterSender* ForwardProvider::CurrentManchesterSender() const
{
    // The cast goes through Qt's interface table, as IManchesterSender is no QObject; a null
    // provider gives null.
    return qobject_cast<IManchesterSender*>(CurrentProvider());
}

SendResult ForwardProvider::Send(int frameKind, quint32 frame, int flags)
{
    // Looked up once, so that the pointer tested is the pointer called.
    DaliProvider* provider = CurrentProvider();
    return provider ? provider->Send(frameKind, frame, flags) : SendResult();
}

bool ForwardProvider::IsFrameTypeSupported(int frameKind)
{
    DaliProvider* provider = CurrentProvider();
    return provider && provider->IsFrameTypeSupported(frameKind);
}

bool ForwardProvider::IsConnected()
{
    DaliProvider* provider = CurrentProvider();
    return provider && provider->IsConnected();
}

bool ForwardProvider::IsManchesterSupported()
{
    IManchesterSender* sender = CurrentManchesterSender();
    // Having the interface is not enough: the provider can still answer no.
    return sender && sender->IsManchesterSupported();
}

int ForwardProvider::MinimumBitCount()
{
    IManchesterSender* sender = CurrentManchesterSender();
    return sender ? sender->MinimumBitCount() : 0;
}

int ForwardProvider::MaximumBitCount()
{
    IManchesterSender* sender = CurrentManchesterSender();
    return sender ? sender->MaximumBitCount() : 0;
}

bool ForwardProvider::SendManchester(const quint8* bits, int bitCount)
{
    IManchesterSender* sender = CurrentManchesterSender();
    return sender && sender->SendManchester(bits, bitCount);
}
