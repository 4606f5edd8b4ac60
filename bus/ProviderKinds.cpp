/*
 * Lists the provider kinds as factories, so no provider object exists until a caller runs one with
 * the parent it should have.
 */
#include "bus/ProviderKinds.h"

#include "bus/DaliBusAccessDaliProvider.h"
#include "bus/DaliSciProvider.h"
#include "bus/PebraRemoteProvider.h"

QList<ProviderFactory> ProviderKinds()
{
    return {
        [](QObject* parent) -> DaliProvider* { return new DaliBusAccessDaliProvider(parent); },
        [](QObject* parent) -> DaliProvider* { return new DaliSciProvider(parent); },
        [](QObject* parent) -> DaliProvider* { return new PebraRemoteProvider(parent); },
    };
}
