#pragma once

// The two entry kinds that carry a provider's own data (T derives from ProviderSpecificData). The log
// model, the rules and the exports treat them as plain command entries and query sequences; only the
// column operations ask the data first.

#include "bus/ProviderSpecificData.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliQuerySequenceEntry.h"
#include "telegram/TextCharacters.h"

#include <memory>
#include <typeinfo>

// The data and the four column operations that ask it first, over either entry kind.
template <class Base, class T> class ProviderDataEntry : public Base
{
public:
    using Base::Base;

    QString ColumnText(int column) const override
    {
        const QString text = data.Text(this, column);
        return text.isEmpty() ? Base::ColumnText(column) : text;
    }
    // The export's short forms show what the view shows where the data speaks for a cell.
    QString CompactColumnText(int column, bool compact) const override
    {
        const QString text = data.Text(this, column);
        return text.isEmpty() ? Base::CompactColumnText(column, compact) : text;
    }
    QString ColumnToolTip(int column) const override
    {
        const QString text = data.ToolTip(this, column);
        return text.isEmpty() ? Base::ColumnToolTip(column) : text;
    }
    const QPixmap& ColumnPixmap(int column) const override
    {
        const QPixmap& pixmap = data.Pixmap(this, column);
        return pixmap.isNull() ? Base::ColumnPixmap(column) : pixmap;
    }
    QString ColumnIconPath(int column) const override
    {
        const QString path = data.IconPath(this, column);
        return path.isEmpty() ? Base::ColumnIconPath(column) : path;
    }
    ProviderSpecificData* ProviderData() const override { return const_cast<T*>(&data); }
    int SettlingTime() const override { return data.SettlingTime(); }

    T data;

protected:
    // The characters of ColumnText above: the entry's own, unless the data answers for the column.
    quint64 OwnColumnCharacters(int column) const
    {
        return data.Text(this, column).isEmpty() ? Base::OwnColumnCharacters(column) : TextCharacters::Any;
    }
};

template <class T> class ProviderSpecificDaliCommandEntry : public ProviderDataEntry<DaliCommandEntry, T>
{
    using Base = ProviderDataEntry<DaliCommandEntry, T>;

public:
    ProviderSpecificDaliCommandEntry(quint8 addressByte, quint8 opcode, const QDateTime& time)
        : Base(addressByte, opcode, time)
    {
    }
    // eDALI: value classByte << 16 | addressByte << 8 | opcode.
    ProviderSpecificDaliCommandEntry(quint8 addressByte, quint8 opcode, quint8 classByte, const QDateTime& time)
        : Base(addressByte, opcode, classByte, time)
    {
    }
    ProviderSpecificDaliCommandEntry(quint32 value, int frameType, const QDateTime& time) : Base(value, frameType, time)
    {
    }
    // Raw bits; the entry is always of frame type 6, whatever frameType says.
    ProviderSpecificDaliCommandEntry(const quint8* bytes, quint8 bitCount, int frameType, const QDateTime& time)
        : Base(bytes, bitCount, time)
    {
        Q_UNUSED(frameType)
    }
    ProviderSpecificDaliCommandEntry(const ProviderSpecificDaliCommandEntry& other) = default;

    DaliLogEntry* Clone() const override { return new ProviderSpecificDaliCommandEntry(*this); }
    quint64 ColumnCharacters(int column) const override
    {
        return typeid(*this) == typeid(ProviderSpecificDaliCommandEntry) ? this->OwnColumnCharacters(column)
                                                                        : TextCharacters::Any;
    }
    std::unique_ptr<DaliQuerySequenceEntry> CreateQuerySequence(const DaliLogEntry* answer) const override;
    DaliQuerySequenceEntry* BecomeQuerySequence() override;
};

template <class T> class ProviderSpecificDaliQuerySequenceEntry : public ProviderDataEntry<DaliQuerySequenceEntry, T>
{
public:
    // Carries a copy of the forward frame's data; the sequence keeps the forward frame's timestamp.
    ProviderSpecificDaliQuerySequenceEntry(const ProviderSpecificDaliCommandEntry<T>* forward,
                                           const DaliLogEntry* answer)
        : ProviderDataEntry<DaliQuerySequenceEntry, T>(*forward, answer, forward->timestamp)
    {
        this->data = forward->data;
    }
    quint64 ColumnCharacters(int column) const override
    {
        return typeid(*this) == typeid(ProviderSpecificDaliQuerySequenceEntry) ? this->OwnColumnCharacters(column)
                                                                              : TextCharacters::Any;
    }
};

template <class T>
std::unique_ptr<DaliQuerySequenceEntry> ProviderSpecificDaliCommandEntry<T>::CreateQuerySequence(
    const DaliLogEntry* answer) const
{
    return std::make_unique<ProviderSpecificDaliQuerySequenceEntry<T>>(this, answer);
}

template <class T> DaliQuerySequenceEntry* ProviderSpecificDaliCommandEntry<T>::BecomeQuerySequence()
{
    using Sequence = ProviderSpecificDaliQuerySequenceEntry<T>;
    return RebuildAsQuerySequence<Sequence>(this, [](void* at, const ProviderSpecificDaliCommandEntry& copy) {
        return new (at) Sequence(&copy, nullptr);
    });
}
