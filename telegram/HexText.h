#pragma once

#include <QString>
#include <type_traits>

// "0x" and the value in upper-case hexadecimal digits, filled with "0" to at least the given number of
// digits; 0 digits give no leading zeros. Signed values are shown as their two's complement.
template <typename T>
QString HexText(T value, int digits)
{
    static_assert(std::is_integral<T>::value, "HexText takes integer values");
    using Unsigned = typename std::make_unsigned<T>::type;
    const QString number = QString::number(quint64(Unsigned(value)), 16).toUpper();
    return QLatin1String("0x") + number.rightJustified(digits, QLatin1Char('0'));
}
