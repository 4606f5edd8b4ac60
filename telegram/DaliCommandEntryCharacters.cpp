/*
 * Works out, from the frame type, address type and frame value alone, a 64-bit set that covers the
 * characters a column of a log entry can show. The frame column is covered digit by digit; the
 * address and instance columns are settled by the kind of frame and address. A set may be too wide
 * but must not miss a character, so a form that cannot be bounded gives TextCharacters::Any, and 0
 * stands for an empty text.
 */
#include "telegram/DaliCommandEntryCharacters.h"

#include "telegram/DaliCommandEntry.h"
#include "telegram/TextCharacters.h"

namespace {

// The character of each hexadecimal digit, folded, as the entry texts write them.
struct HexDigitCharacters {
    quint64 bit[16];
    constexpr HexDigitCharacters() : bit()
    {
        for (int digit = 0; digit < 16; ++digit)
            bit[digit] = TextCharacters::Ascii.bit[digit < 10 ? '0' + digit : 'a' + digit - 10];
    }
};
constexpr HexDigitCharacters HexDigits;
constexpr quint64 ZeroX = TextCharacters::Ascii.bit[int('0')] | TextCharacters::Ascii.bit[int('x')];

// "0x" and the hexadecimal digits of a value, filled with "0".
quint64 HexCharacters(quint32 value)
{
    // Starting with "0" in the set covers padding too, so the width of the text need not be known:
    // 0x1A gives 0, x, 1 and a, and so does 0x001A.
    quint64 set = ZeroX;
    for (; value != 0; value >>= 4)
        set |= HexDigits.bit[value & 0xF];
    return set;
}

quint64 DecimalCharacters()
{
    static const quint64 set = TextCharacters::OfLatin1("-0123456789");
    return set;
}

} // namespace

namespace DaliCommandEntryText {

quint64 ColumnCharacters(const DaliCommandEntry& entry, int column)
{
    const int type = entry.frameType;
    if (type == RawBits)
        return TextCharacters::Any;
    switch (column) {
    case DaliEntryColumn::Entry:
        if (type == DsiFrame)
            return HexCharacters(entry.frameValue & 0xFF);
        if (type == BackwardFrame)
            return HexCharacters(entry.frameValue >> 24);
        return HexCharacters(entry.frameValue);
    case DaliEntryColumn::Address:
        if (type == BackwardFrame || type == DsiFrame)
            return 0;
        // eDALI class forms and DALI-2 event and instance forms carry letters.
        if (type == EDaliForward || type == Dali2Forward)
            return TextCharacters::Any;
        switch (entry.GetAddressByte().GetType()) {
        case AddressByte::ShortAddress:
        case AddressByte::Group:
        case AddressByte::Special:
        case AddressByte::Broadcast:
        case AddressByte::BroadcastUnaddressed:
            // The set also holds for the address types whose column shows no number, since an
            // empty text fits into it.
            return DecimalCharacters();
        default:
            return TextCharacters::Any;
        }
    case DaliEntryColumn::Instance:
        return type == Dali2Forward ? TextCharacters::Any : 0;
    default:
        return TextCharacters::Any;
    }
}

} // namespace DaliCommandEntryText
