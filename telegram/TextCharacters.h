#pragma once

#include <QChar>
#include <QString>

// The characters of a text as a set: one bit per case-folded character, modulo 64. Text searches rule
// out a text that cannot hold every character of the search text before they search it, and an entry
// can tell the characters a column may hold without building the column's text.
namespace TextCharacters {

// Every character may occur: nothing is ruled out.
constexpr quint64 Any = ~quint64(0);

struct AsciiTable {
    char16_t folded[128];
    quint64 bit[128];
    constexpr AsciiTable() : folded(), bit()
    {
        for (int c = 0; c < 128; ++c) {
            folded[c] = char16_t(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
            bit[c] = quint64(1) << (folded[c] & 63);
        }
    }
};
constexpr AsciiTable Ascii;

inline char16_t FoldCase(char16_t c)
{
    return c < 0x80 ? Ascii.folded[c] : char16_t(QChar::toCaseFolded(c));
}

// The set of one character that is not a surrogate.
inline quint64 Of(char16_t c)
{
    return c < 0x80 ? Ascii.bit[c] : quint64(1) << (FoldCase(c) & 63);
}

// The characters of a text; surrogates are left out, as no search text without them can match them.
quint64 Of(const QString& text);
// The characters of a search text; 0 when it has surrogates, which searches compare as pairs.
quint64 OfSearchText(const QString& text);
// The characters of a Latin-1 text.
quint64 OfLatin1(const char* text);

} // namespace TextCharacters
