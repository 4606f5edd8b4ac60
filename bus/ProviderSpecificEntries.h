#pragma once

// The two entry kinds that carry a provider's own data (T derives from ProviderSpecificData). The log
// model, the rules and the exports treat them as plain command entries and query sequences; only the
// column operations ask the data first.

#include "bus/ProviderSpecificData.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliQuerySequenceEntry.h"

#include <memory>

template <class T> class ProviderSpecificDaliQuerySequenceEntry;

template <class T> class ProviderSpecificDaliCommandEntry : public DaliCommandEntry
{
public:
    ProviderSpecificDaliCommandEntry(quint8 addressByte, quint8 opcode, const QDateTime& time)
        : DaliCommandEntry(addressByte, opcode, time)
    {
    }
    // eDALI: value classByte << 16 | addressByte << 8 | opcode.
    ProviderSpecificDaliCommandEntry(quint8 addressByte, quint8 opcode, quint8 classByte, const QDateTime& time)
        : DaliCommandEntry(addressByte, opcode, classByte, time)
    {
    }
    ProviderSpecificDaliCommandEntry(quint32 value, int frameType, const QDateTime& time)
        : DaliCommandEntry(value, frameType, time)
    {
    }
    // Raw bits; the entry is always of frame type 6, whatever frameType says.
    ProviderSpecificDaliCommandEntry(const quint8* bytes, quint8 bitCount, int frameType, const QDateTime& time)
        : DaliCommandEntry(bytes, bitCount, time)
    {
        Q_UNUSED(frameType)
    }
    ProviderSpecificDaliCommandEntry(const ProviderSpecificDaliCommandEntry& other) = default;

    QString ColumnText(int column) const override
    {
        const QString text = data.Text(this, column);
        return text.isEmpty() ? DaliCommandEntry::ColumnText(column) : text;
    }
    QString ColumnToolTip(int column) const override
    {
        const QString text = data.ToolTip(this, column);
        return text.isEmpty() ? DaliCommandEntry::ColumnToolTip(column) : text;
    }
    const QPixmap& ColumnPixmap(int column) const override
    {
        const QPixmap& pixmap = data.Pixmap(this, column);
        return pixmap.isNull() ? DaliCommandEntry::ColumnPixmap(column) : pixmap;
    }
    QString ColumnIconPath(int column) const override
    {
        const QString path = data.IconPath(this, column);
        return path.isEmpty() ? DaliCommandEntry::ColumnIconPath(column) : path;
    }
    DaliLogEntry* Clone() const override { return new ProviderSpecificDaliCommandEntry(*this); }
    ProviderSpecificData* ProviderData() const override { return const_cast<T*>(&data); }
    int SettlingTime() const override { return data.SettlingTime(); }
    std::unique_ptr<DaliQuerySequenceEntry> CreateQuerySequence(const DaliLogEntry* answer) const override
    {
        return std::make_unique<ProviderSpecificDaliQuerySequenceEntry<T>>(this, answer);
    }

    T data;
};

template <class T> class ProviderSpecificDaliQuerySequenceEntry : public DaliQuerySequenceEntry
{
public:
    // Carries a copy of the forward frame's data.
    ProviderSpecificDaliQuerySequenceEntry(const ProviderSpecificDaliCommandEntry<T>* forward,
                                           const DaliLogEntry* answer)
        : DaliQuerySequenceEntry(*forward, answer, forward->timestamp), data(forward->data)
    {
    }

    QString ColumnText(int column) const override
    {
        const QString text = data.Text(this, column);
        return text.isEmpty() ? DaliQuerySequenceEntry::ColumnText(column) : text;
    }
    QString ColumnToolTip(int column) const override
    {
        const QString text = data.ToolTip(this, column);
        return text.isEmpty() ? DaliQuerySequenceEntry::ColumnToolTip(column) : text;
    }
    const QPixmap& ColumnPixmap(int column) const override
    {
        const QPixmap& pixmap = data.Pixmap(this, column);
        return pixmap.isNull() ? DaliQuerySequenceEntry::ColumnPixmap(column) : pixmap;
    }
    QString ColumnIconPath(int column) const override
    {
        const QString path = data.IconPath(this, column);
        return path.isEmpty() ? DaliQuerySequenceEntry::ColumnIconPath(column) : path;
    }
    ProviderSpecificData* ProviderData() const override { return const_cast<T*>(&data); }
    int SettlingTime() const override { return data.SettlingTime(); }

    T data;
};
