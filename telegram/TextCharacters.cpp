/*
 * Gathers a text's characters into a 64-bit set by OR-ing their bits, so order, case and repeats
 * leave no trace: "Abba" gives bits 0 and 1, value 3.
 */
#include "telegram/TextCharacters.h"

namespace TextCharacters {

quint64 Of(const QString& text)
{
    const char16_t* at = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* end = at + text.size();
    quint64 set = 0;
    for (; at != end; ++at) {
        const char16_t c = *at;
        if (c < 0x80)
            set |= Ascii.bit[c];
        else if (!QChar::isSurrogate(c))
            set |= Of(c);
    }
    return set;
}

quint64 OfSearchText(const QString& text)
{
    quint64 set = 0;
    for (const QChar c : text) {
        // An empty set demands no character, so it rules out no text.
        if (c.isSurrogate())
            return 0;
        set |= Of(c.unicode());
    }
    return set;
}

// The quint8 cast keeps byte 0xE9 at U+00E9 where char is signed.
quint64 OfLatin1(const char* text)
{
    quint64 set = 0;
    for (; *text; ++text)
        set |= Of(char16_t(quint8(*text)));
    return set;
}

} // namespace TextCharacters
