#include "telegram/IconMapping.h"

#include "telegram/BitPattern.h"
#include "telegram/DaliCommand.h"

namespace Definitions {

namespace {

// A pair passes when the mapping gives no value and the text is no number, or when the text is no number
// or that very number.
bool PairMatches(int mappingValue, const QString& text)
{
    const bool isNumber = IsDecimalText(text);
    if (mappingValue < 0)
        return !isNumber;
    return !isNumber || text.toUInt() == uint(mappingValue);
}

} // namespace

bool IconMapping::Matches(const DaliCommand& definition) const
{
    if (begin >= 0)
        return begin <= definition.number && definition.number <= end;
    return PairMatches(a, definition.address) && PairMatches(c, definition.command) &&
           PairMatches(n, definition.instance) && PairMatches(op2, definition.op2) &&
           PairMatches(op3, definition.op3);
}

} // namespace Definitions
