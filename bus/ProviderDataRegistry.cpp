/*
 * Maps a provider type name to the functions that rebuild log entries of that type from a stream.
 * Readers come from live providers or from a built-in set that needs no provider. Register keeps
 * one reader per name, and Unregister puts a built-in reader back when the one that covered it
 * goes. To read a file, Resolve turns a list of type names into readers, preferring the providers
 * it is given over the registered ones.
 */
#include "bus/ProviderDataRegistry.h"

#include "bus/DaliProvider.h"
#include "bus/PebraData.h"

#include <QPointer>

// For null the reader stays without functions. The type name is copied, so the reader can still be
// found and unregistered by name after its provider is gone.
ProviderRecordReader ProviderRecordReader::ForProvider(DaliProvider* provider)
{
    ProviderRecordReader reader;
    if (!provider)
        return reader;
    reader.typeName = provider->TypeName();
    // A provider destroyed while still registered reads nothing; the file reader skips its records.
    const QPointer<DaliProvider> guarded(provider);
    reader.readRaw = [guarded](QDataStream& stream, const quint8* bytes, int bitCount, int frameType,
                               const QDateTime& timestamp) -> DaliLogEntry* {
        return guarded ? guarded->ReadRawEntryData(stream, bytes, bitCount, frameType, timestamp) : nullptr;
    };
    reader.read = [guarded](QDataStream& stream, int frameType, quint32 frame,
                            const QDateTime& timestamp) -> DaliLogEntry* {
        return guarded ? guarded->ReadEntryData(stream, frameType, frame, timestamp) : nullptr;
    };
    return reader;
}

ProviderDataRegistry& ProviderDataRegistry::Instance()
{
    static ProviderDataRegistry registry;
    return registry;
}

ProviderDataRegistry::ProviderDataRegistry() : readers(BuiltIn())
{
}

// Built anew at each call, so Unregister can restore an original even after a provider's reader
// has replaced it in `readers`.
QList<ProviderRecordReader> ProviderDataRegistry::BuiltIn()
{
    ProviderRecordReader pebra;
    pebra.typeName = PebraData::Name();
    pebra.readRaw = [](QDataStream& stream, const quint8* bytes, int bitCount, int, const QDateTime& timestamp) {
        return PebraData::ReadRawEntry(stream, bytes, bitCount, timestamp);
    };
    pebra.read = &PebraData::ReadEntry;
    return {pebra};
}

void ProviderDataRegistry::Register(const ProviderRecordReader& reader)
{
    if (!reader.IsValid())
        return;
    // Replacing in place keeps names unique, which Find and Unregister rely on, and keeps the
    // name's position in TypeNames().
    for (ProviderRecordReader& known : readers) {
        if (known.typeName == reader.typeName) {
            known = reader;
            return;
        }
    }
    readers.append(reader);
}

void ProviderDataRegistry::Register(DaliProvider* provider)
{
    Register(ProviderRecordReader::ForProvider(provider));
}

void ProviderDataRegistry::Unregister(const QString& typeName)
{
    for (int i = 0; i < readers.size(); ++i) {
        if (readers.at(i).typeName == typeName) {
            readers.removeAt(i);
            break;
        }
    }
    // Unregistering a built-in name thus brings back its own reader, now at the end of the list.
    for (const ProviderRecordReader& builtIn : BuiltIn()) {
        if (builtIn.typeName == typeName)
            readers.append(builtIn);
    }
}

// The pointer leads into `readers` and holds only until the next Register or Unregister; copy the
// reader to keep it, as Resolve does.
const ProviderRecordReader* ProviderDataRegistry::Find(const QString& typeName) const
{
    for (const ProviderRecordReader& reader : readers) {
        if (reader.typeName == typeName)
            return &reader;
    }
    return nullptr;
}

QStringList ProviderDataRegistry::TypeNames() const
{
    QStringList names;
    for (const ProviderRecordReader& reader : readers)
        names.append(reader.typeName);
    return names;
}

QStringList ProviderDataRegistry::BuiltInTypeNames()
{
    QStringList names;
    for (const ProviderRecordReader& reader : BuiltIn())
        names.append(reader.typeName);
    return names;
}

// All or nothing: one name without a reader makes the whole result empty. Otherwise entry i
// belongs to names[i], repeated names included, so a position in `names` can serve as an index.
QList<ProviderRecordReader> ProviderDataRegistry::Resolve(const QStringList& names,
                                                          const QList<DaliProvider*>& providers) const
{
    QList<ProviderRecordReader> resolved;
    for (const QString& name : names) {
        ProviderRecordReader reader;
        for (DaliProvider* provider : providers) {
            if (provider && provider->TypeName() == name) {
                reader = ProviderRecordReader::ForProvider(provider);
                break;
            }
        }
        // Reached without a reader when none of the given providers has this type.
        if (!reader.IsValid()) {
            if (const ProviderRecordReader* known = Find(name))
                reader = *known;
        }
        if (!reader.IsValid())
            return {};
        resolved.append(reader);
    }
    return resolved;
}
