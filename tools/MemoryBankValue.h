#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Definitions {
struct MemoryBankValueDefinition;
}

// One row of the memory bank window: the layout entry that covers a location and the bytes there.
// `known` tells whether the bytes are the unit's (read) or the user's (entered); a value that is not
// known shows no text and is never written, so bytes of another read can not reach a unit.
struct MemoryBankValue
{
    const Definitions::MemoryBankValueDefinition* definition = nullptr; // not owned
    QByteArray bytes; // most significant first
    int location = 0;
    quint8 writeResult = 0; // MemoryBankProcedures::WriteResultCode
    bool known = false;

    // The definition's length, else the number of bytes.
    int Length() const;
    QString Name() const;
    // "Number", "String", "Version" or empty; not translated.
    QString TypeName() const;
    int Type() const;
    bool IsReadOnly() const;

    QString ValueText() const;
    // Lower-case hexadecimal, two digits a byte.
    QString RawText() const;

    // What the text entered in the Value column stores, before it is fitted to the length; nothing when
    // the text is ignored.
    std::optional<QByteArray> ParseValueText(const QString& text) const;
    // The bytes cut or padded to the value's length: numbers keep their last bytes and get zeros in front,
    // strings keep their first bytes and get zeros at the end.
    QByteArray Fitted(const QByteArray& input) const;
};

// Hexadecimal digits without separators; an odd count reads as if a "0" led. Nothing for an empty or
// malformed text.
std::optional<QByteArray> ParseRawText(const QString& text);
