/*
 * Turns the bytes of one memory bank entry into display text and edited text back into bytes. An
 * optional definition supplies the length and type; without one, the length is the byte count and
 * the text is plain hexadecimal. ParseValueText reads by the same types that ValueText writes by,
 * with hexadecimal as the shared fallback. Its result can be shorter than the entry, and Fitted
 * then pads it on the side that leaves the meaning unchanged.
 */
#include "tools/MemoryBankValue.h"

#include "telegram/MemoryBank.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <limits>

using Definitions::MemoryBankValueDefinition;

int MemoryBankValue::Length() const
{
    return definition ? definition->length : int(bytes.size());
}

QString MemoryBankValue::Name() const
{
    return definition ? definition->description : QString();
}

int MemoryBankValue::Type() const
{
    return definition ? definition->type : int(MemoryBankValueDefinition::Number);
}

QString MemoryBankValue::TypeName() const
{
    if (!definition)
        return QString();
    switch (definition->type) {
    case MemoryBankValueDefinition::Number:
        return QStringLiteral("Number");
    case MemoryBankValueDefinition::String:
        return QStringLiteral("String");
    case MemoryBankValueDefinition::Version:
        return QStringLiteral("Version");
    default:
        return QString();
    }
}

bool MemoryBankValue::IsReadOnly() const
{
    return definition && definition->memory == MemoryBankValueDefinition::Rom;
}

QString MemoryBankValue::RawText() const
{
    return QString::fromLatin1(bytes.toHex());
}

QString MemoryBankValue::ValueText() const
{
    if (!definition)
        return RawText();
    switch (definition->type) {
    case MemoryBankValueDefinition::Number: {
        if (bytes.size() == 1)
            return QString::number(quint8(bytes.at(0)));
        quint64 number = 0;
        // A quint64 holds eight bytes, so a longer value shows only its last eight. The bytes 01
        // 2C give 1 << 8 | 0x2C = 300, and no bytes give 0. The quint8 cast stops bytes from 0x80
        // up from being sign-extended into the sum.
        for (int i = std::max(0, int(bytes.size()) - 8); i < bytes.size(); ++i)
            number = number << 8 | quint8(bytes.at(i));
        return QString::number(number);
    }
    case MemoryBankValueDefinition::String: {
        const int end = bytes.indexOf('\0');
        return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
    }
    case MemoryBankValueDefinition::Version:
        if (bytes.size() == 2)
            return QStringLiteral("%1.%2").arg(quint8(bytes.at(0))).arg(quint8(bytes.at(1)));
        if (bytes.size() == 1) {
            const quint8 byte = quint8(bytes.at(0));
            // Must be tested before the split below, which would show this byte as 63.3.
            if (byte == 0xFF)
                return QCoreApplication::translate("DaliMemoryBanksWindow", "Not implemented.", "Standard version");
            // The upper six bits are the major number and the lower two the minor: 0x09 shows as
            // 2.1.
            return QStringLiteral("%1.%2").arg(byte >> 2).arg(byte & 3);
        }
        return RawText();
    default:
        return RawText();
    }
}

std::optional<QByteArray> MemoryBankValue::ParseValueText(const QString& text) const
{
    const int length = Length();
    switch (Type()) {
    case MemoryBankValueDefinition::Number: {
        bool ok = false;
        quint64 number = text.toULongLong(&ok, 10);
        if (!ok)
            return std::nullopt;
        // Clamps to the largest number the length can hold: for one byte, 300 becomes 255. At
        // eight bytes the shift would equal the width of quint64, which is undefined, and no clamp
        // is needed.
        if (length < 8)
            number = std::min(number, (quint64(1) << (8 * std::max(length, 0))) - 1);
        QByteArray big(8, '\0');
        for (int i = 0; i < 8; ++i)
            big[7 - i] = char(quint8(number >> (8 * i)));
        // A length above 8 still gives eight bytes here; Fitted puts the missing zeros in front.
        return big.right(std::max(length, 0));
    }
    case MemoryBankValueDefinition::String:
        return text.toUtf8();
    case MemoryBankValueDefinition::Version: {
        const QStringList parts = text.split(QLatin1Char('.'));
        if ((length == 1 || length == 2) && parts.size() == 2) {
            bool majorOk = false;
            bool minorOk = false;
            const int major = parts.at(0).toInt(&majorOk, 10);
            const int minor = parts.at(1).toInt(&minorOk, 10);
            if (majorOk && minorOk) {
                if (length == 2) {
                    QByteArray bytes;
                    bytes.append(char(quint8(major))).append(char(quint8(minor)));
                    return bytes;
                }
                return QByteArray(1, char(quint8(major << 2 | (minor & 3))));
            }
            // That text splits at its full stop into two parts that are not numbers, so it ends up
            // here.
            if (length == 1) // also "Not implemented." as the value shows it
                return QByteArray(1, char(0xFF));
        }
        return ParseRawText(text);
    }
    default:
        return ParseRawText(text);
    }
}

QByteArray MemoryBankValue::Fitted(const QByteArray& input) const
{
    const int length = Length();
    if (input.size() >= length)
        return input.left(length);
    const QByteArray padding(length - input.size(), '\0');
    if (Type() == MemoryBankValueDefinition::String)
        return input + padding; // the text still ends at its first zero byte
    // Zeros in front keep a number the same: 05 becomes 00 05 for a length of two.
    return padding + input;
}

std::optional<QByteArray> ParseRawText(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QString digits = text.size() % 2 ? QLatin1Char('0') + text : text;
    // Checked first because fromHex skips characters that are not hexadecimal instead of failing.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]+$"));
    if (!hex.match(digits).hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(digits.toLatin1());
}
