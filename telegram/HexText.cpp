/*
 * Turns numbers into hexadecimal, decimal or binary digits in small stack buffers and hands each
 * finished run to a string in one call. Both hexadecimal forms share one writer, which relies on
 * its callers for a large enough buffer.
 */
#include "telegram/HexText.h"

namespace {

// 64 bits give at most 16 digits; a wider fill is capped, no entry text asks for more.
constexpr int maxDigits = 32;

// The buffer must hold maxDigits characters. Digits are produced lowest first and then turned
// round: 0x2F with 4 digits collects "F2", writes two fills and ends as "002F".
int WriteHex(char* buffer, quint64 value, int digits, bool upper, char fill)
{
    static const char upperDigits[] = "0123456789ABCDEF";
    static const char lowerDigits[] = "0123456789abcdef";
    const char* table = upper ? upperDigits : lowerDigits;
    char reversed[16];
    int count = 0;
    // The test comes last so that zero still yields one digit.
    do {
        reversed[count++] = table[value & 0xF];
        value >>= 4;
    } while (value != 0);
    if (digits > maxDigits)
        digits = maxDigits;
    int length = 0;
    for (int pad = digits - count; pad > 0; --pad)
        buffer[length++] = fill;
    while (count > 0)
        buffer[length++] = reversed[--count];
    return length;
}

} // namespace

namespace TextAppend {

void Hex(QString& out, quint64 value, int digits, bool upper, char fill)
{
    char buffer[maxDigits];
    const int length = WriteHex(buffer, value, digits, upper, fill);
    out.append(QLatin1String(buffer, length));
}

void Decimal(QString& out, qint64 value)
{
    char buffer[24];
    int length = 0;
    // Negating as unsigned keeps the smallest qint64 defined, since its magnitude,
    // 9223372036854775808, fits no qint64.
    quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    char reversed[20];
    int count = 0;
    do {
        reversed[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        buffer[length++] = '-';
    while (count > 0)
        buffer[length++] = reversed[--count];
    out.append(QLatin1String(buffer, length));
}

QString HexNumber(quint64 value, int digits)
{
    char buffer[2 + maxDigits];
    buffer[0] = '0';
    buffer[1] = 'x';
    const int length = 2 + WriteHex(buffer + 2, value, digits, true, '0');
    return QString::fromLatin1(buffer, length);
}

void Binary(QString& out, quint8 value)
{
    char buffer[8];
    for (int bit = 0; bit < 8; ++bit)
        buffer[bit] = (value & (0x80 >> bit)) ? '1' : '0';
    out.append(QLatin1String(buffer, 8));
}

} // namespace TextAppend
