#pragma once

#include <QString>

// "0x" followed by upper-case hexadecimal digits, filled with "0" to at least `digits` digits; with 0
// digits the number has no leading zeros. The number form of every entry text, tooltip and export.
QString HexText(quint8 value, int digits);
QString HexText(quint16 value, int digits);
QString HexText(qint32 value, int digits); // a negative value shows its two's complement
QString HexText(quint32 value, int digits);
QString HexText(quint64 value, int digits);

// Builders for the hot text paths: append without temporary strings.
namespace TextAppend {
// Hexadecimal digits without "0x", filled on the left with `fill` to at least `digits` digits.
void Hex(QString& out, quint64 value, int digits, bool upper = true, char fill = '0');
void Decimal(QString& out, qint64 value);
// Eight binary digits of a byte, most significant first.
void Binary(QString& out, quint8 value);
}
