/*
 * Turns definition texts and byte values into the types, labels and lookup keys of command
 * definitions.
 */
#include "telegram/DefinitionTypes.h"

#include <QHash>

namespace Definitions {

CommandType CommandTypeFromText(const QString& text)
{
    // The order must match CommandType from 0 on, as the index becomes the type: "twice" is 4.
    static const char* const words[] = {"normal", "dapc", "iapc", "query", "twice", "doublequery"};
    for (int i = 0; i < int(sizeof(words) / sizeof(words[0])); ++i) {
        if (text == QLatin1String(words[i]))
            return CommandType(i);
    }
    return Unknown;
}

QString BytePattern::DisplayName() const
{
    if (!name.isEmpty())
        return name;
    // Without parameters the result is empty, even if there is a pattern text.
    if (parameters.isEmpty())
        return QString();
    const Parameter* first = parameters.first();
    if (first && !first->name.isEmpty())
        return first->name;
    return pattern;
}

QString BytePattern::Label() const
{
    if (name.isEmpty() && parameters.size() == 1 && parameters.first())
        return parameters.first()->name;
    return name;
}

Parameter* BytePattern::FindParameter(const QString& parameterName) const
{
    for (Parameter* parameter : parameters) {
        if (parameter && parameter->name == parameterName)
            return parameter;
    }
    return nullptr;
}

CommandKey::CommandKey(int a, int b, int c)
{
    value = 0x80000000u;
    if (a >= 0)
        value |= 0x40000000u;
    if (b >= 0)
        value |= 0x20000000u;
    if (c >= 0)
        value |= 0x10000000u;
    // Only the low 8 bits of a value count. (1, -1, 5) gives 0xD001FF05 and (1, 0xFF, 5) gives
    // 0xF001FF05, so the presence bits tell an absent value from 0xFF.
    value |= quint32(a >= 0 ? (a & 0xFF) : 0xFF) << 16;
    value |= quint32(b >= 0 ? (b & 0xFF) : 0xFF) << 8;
    value |= quint32(c >= 0 ? (c & 0xFF) : 0xFF);
}

} // namespace Definitions
