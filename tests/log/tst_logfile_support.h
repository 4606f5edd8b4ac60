#pragma once

// A log model that only collects what the file reader hands it, and the byte-by-byte builder of .dali
// fixtures, for the log-file tests.

#include "log/IDaliLogFileModel.h"
#include "telegram/DaliLogEntry.h"

#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtEndian>

class CollectingModel : public IDaliLogFileModel
{
public:
    CollectingModel() : root(QDateTime::currentDateTime()) {}
    DaliLogEntry* RootEntry() override { return &root; }
    void AddLoadedEntry(DaliLogEntry* entry) override
    {
        entry->parent = &root;
        root.children.append(entry);
    }
    void BeginLoad() override { ++begins; }
    void EndLoad() override { ++ends; }

    // Takes over an entry built by a test as a top-level row.
    template <class T> T* Add(T* entry)
    {
        AddLoadedEntry(entry);
        return entry;
    }
    DaliLogEntry* At(int row) const { return root.children.value(row); }
    int Count() const { return root.children.size(); }

    DaliLogEntry root;
    int begins = 0;
    int ends = 0;
};

// Big-endian bytes as a Qt data stream lays them out, written by hand so that the tests pin the format.
class Bytes
{
public:
    Bytes& I32(qint32 value) { return Append(qToBigEndian(value)); }
    Bytes& U32(quint32 value) { return Append(qToBigEndian(value)); }
    Bytes& I16(qint16 value) { return Append(qToBigEndian(value)); }
    Bytes& I64(qint64 value) { return Append(qToBigEndian(value)); }
    Bytes& U8(quint8 value)
    {
        data.append(char(value));
        return *this;
    }
    Bytes& Raw(const QByteArray& bytes)
    {
        data.append(bytes);
        return *this;
    }
    // A UTC date-time at a stream version: Qt 4.6 writes a 32-bit day and its own spec value 2 for UTC,
    // Qt 5.2 and later a 64-bit day and Qt::UTC.
    Bytes& Time(const QDateTime& utc, int streamVersion)
    {
        if (streamVersion < QDataStream::Qt_5_0)
            U32(quint32(utc.date().toJulianDay()));
        else
            I64(utc.date().toJulianDay());
        U32(quint32(utc.time().msecsSinceStartOfDay()));
        return U8(streamVersion < QDataStream::Qt_5_0 ? 2 : quint8(Qt::UTC));
    }
    Bytes& String(const QString& text)
    {
        U32(quint32(text.size() * 2));
        for (QChar c : text)
            I16(qint16(c.unicode()));
        return *this;
    }
    // A version-6 header with its provider list.
    Bytes& ProviderHeader(const QStringList& names)
    {
        I32(0x00060003).U32(quint32(names.size()));
        for (const QString& name : names)
            String(name);
        return *this;
    }
    // A USB interface record: length, settling time, n, n timings, violation index.
    Bytes& PebraRecord(qint32 settling, const QVector<qint16>& timings, qint32 violation, qint32 extraBytes = 0)
    {
        I32(2 * timings.size() + 12 + extraBytes).I32(settling).I32(timings.size());
        for (qint16 timing : timings)
            I16(timing);
        I32(violation);
        return Raw(QByteArray(extraBytes, '\x77'));
    }

    QByteArray data;

private:
    template <class T> Bytes& Append(T value)
    {
        data.append(reinterpret_cast<const char*>(&value), sizeof value);
        return *this;
    }
};
