#pragma once

#include <QChar>
#include <QString>

// The characters of a text as a set of 64 bits, case-folded: one bit for each letter, digit and of the
// punctuation that log texts use, the other characters sharing the remaining bits. Text searches rule out
// a text that cannot hold every character of the search text before they search it, and an entry can
// tell the characters a column may hold without building the column's text. The sets are never stored.
namespace TextCharacters {

// Every character may occur: nothing is ruled out.
constexpr quint64 Any = ~quint64(0);

// The bit of a folded character: 0 to 25 the letters, 26 to 35 the digits, 36 to 47 punctuation, 48 to
// 63 everything else by its low four bits.
constexpr int BitOf(char16_t folded)
{
    constexpr char punctuation[] = " -:.=()%_/,\n";
    if (folded >= 0x80)
        return 48 + (folded & 15);
    if (folded >= 'a' && folded <= 'z')
        return folded - 'a';
    if (folded >= '0' && folded <= '9')
        return 26 + (folded - '0');
    for (int i = 0; punctuation[i]; ++i) {
        if (folded == char16_t(punctuation[i]))
            return 36 + i;
    }
    return 48 + (folded & 15);
}

struct AsciiTable {
    char16_t folded[128];
    quint64 bit[128];
    constexpr AsciiTable() : folded(), bit()
    {
        for (int c = 0; c < 128; ++c) {
            folded[c] = char16_t(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
            bit[c] = quint64(1) << BitOf(folded[c]);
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
    return c < 0x80 ? Ascii.bit[c] : quint64(1) << BitOf(FoldCase(c));
}

// The characters of a text; surrogates are left out, as no search text without them can match them.
quint64 Of(const QString& text);
// The characters of a search text; 0 when it has surrogates, which searches compare as pairs.
quint64 OfSearchText(const QString& text);
// The characters of a Latin-1 text.
quint64 OfLatin1(const char* text);

} // namespace TextCharacters
