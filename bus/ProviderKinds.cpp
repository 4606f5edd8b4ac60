#include "bus/ProviderKinds.h"

QList<ProviderFactory> ProviderKinds()
{
    // In this order: DaliBusAccessDaliProvider ("DaliBusAccessDaliProvider"), DaliSciProvider ("SCIPlus"),
    // PebraRemoteProvider ("pebra"). A kind joins here, at its place, once it is built.
    return {};
}
