#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class DaliLogEntry;
class DaliProvider;
class QDataStream;

// How one provider kind builds an entry from a command record of a log file: it reads its own record (which
// starts with an int32 byte count) and returns the entry with its data, or null for a plain entry.
struct ProviderRecordReader
{
    using RawReader = std::function<DaliLogEntry*(QDataStream& stream, const quint8* bytes, int bitCount,
                                                  int frameType, const QDateTime& timestamp)>;
    using FrameReader = std::function<DaliLogEntry*(QDataStream& stream, int frameType, quint32 frame,
                                                    const QDateTime& timestamp)>;

    QString typeName;
    RawReader readRaw;  // raw-bit records of format version 6 and later
    FrameReader read;   // every other command record

    bool IsValid() const { return !typeName.isEmpty() && readRaw && read; }
    // The reader of a provider's own ReadRawEntryData/ReadEntryData; it reads nothing once the provider is
    // destroyed.
    static ProviderRecordReader ForProvider(DaliProvider* provider);
};

// The provider kinds whose records a log file may hold, by TypeName: the one place where a provider name of
// a file header is turned into its reader. It starts with the kinds whose data exists without a provider
// object (the USB interface's "pebra"); the provider configuration registers its prototypes here, which
// replace a built-in reader of the same name. GUI thread only.
class ProviderDataRegistry
{
public:
    static ProviderDataRegistry& Instance();

    // Adds the kind, or replaces the reader of a kind with the same name.
    void Register(const ProviderRecordReader& reader);
    void Register(DaliProvider* provider);
    // Removes the kind; a built-in kind gets its built-in reader back.
    void Unregister(const QString& typeName);

    // Null for an unknown kind.
    const ProviderRecordReader* Find(const QString& typeName) const;
    QStringList TypeNames() const;
    // The kinds whose records every reader of this program can read, whatever providers it runs.
    static QStringList BuiltInTypeNames();

    // The readers for the names of a file header, in their order: a provider among `providers` with that
    // TypeName first, else the registered kind. Empty when any name stays unresolved, so that no provider
    // reads any record of that file.
    QList<ProviderRecordReader> Resolve(const QStringList& names, const QList<DaliProvider*>& providers) const;

private:
    ProviderDataRegistry();
    static QList<ProviderRecordReader> BuiltIn();

    QList<ProviderRecordReader> readers;
};
