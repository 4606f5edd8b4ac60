#pragma once

#include <QString>
#include <type_traits>

namespace TextAppend {
// Hexadecimal digits without "0x", filled on the left with `fill` to at least `digits` digits.
void Hex(QString& out, quint64 value, int digits, bool upper = true, char fill = '0');
void Decimal(QString& out, qint64 value);
// Eight binary digits of a byte, most significant first.
void Binary(QString& out, quint8 value);
// "0x" and the upper-case digits of a value filled with "0" to at least `digits` digits.
QString HexNumber(quint64 value, int digits);
} // namespace TextAppend

// "0x" and the value in upper-case hexadecimal digits, filled with "0" to at least the given number of
// digits; 0 digits give no leading zeros. Signed values are shown as their two's complement. The number
// form of every entry text, tooltip and export; built without temporary strings because the view asks
// for it on every repaint.
template <typename T>
QString HexText(T value, int digits)
{
    static_assert(std::is_integral<T>::value, "HexText takes integer values");
    using Unsigned = typename std::make_unsigned<T>::type;
    return TextAppend::HexNumber(quint64(Unsigned(value)), digits);
}
