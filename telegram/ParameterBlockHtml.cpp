/*
 * Builds the HTML description of a value by cutting it into variable runs along a byte pattern and
 * looking up each run's letter among the pattern's parameters. The public overloads differ only in
 * the width of the value and all end in one 64-bit routine.
 */
#include "telegram/ParameterBlockHtml.h"

#include "telegram/BitPattern.h"
#include "telegram/DefinitionTypes.h"
#include "telegram/HexText.h"

namespace {

// The first parameter with the letter wins. The list must hold no null pointers, as each one is
// dereferenced.
const Definitions::Parameter* ParameterOf(const Definitions::BytePattern& pattern, const QString& letter)
{
    for (const Definitions::Parameter* parameter : pattern.parameters) {
        if (parameter->var == letter)
            return parameter;
    }
    return nullptr;
}

// Null means that the value has no name, which makes the caller show the number in hexadecimal as
// well.
const Definitions::ParameterValue* NamedValue(const Definitions::Parameter& parameter, quint64 value)
{
    for (const Definitions::ParameterValue* named : parameter.values) {
        if (named->value == value)
            return named;
    }
    return nullptr;
}

QString ParameterBlock(quint64 value, const Definitions::BytePattern* pattern, const QString& prefix)
{
    // Without a pattern the prefix is dropped too, so the result is entirely empty.
    if (!pattern)
        return QString();
    QString text = prefix;
    if (!pattern->name.isEmpty()) {
        text.append(QLatin1String("<b>"));
        text.append(pattern->name);
        text.append(QLatin1String("</b>:<br/>"));
    }
    for (const VariableRun& run : VariableRuns(pattern->pattern, value)) {
        const Definitions::Parameter* parameter = ParameterOf(*pattern, run.letter);
        // A run whose letter no parameter describes leaves no trace in the text.
        if (!parameter)
            continue;
        text.append(parameter->name);
        text.append(QLatin1String(": "));
        // With a named value 5 the line ends in "name (5)"; an unnamed 26 reads "26 (0x1A)". The
        // closing bracket is shared by both branches.
        if (const Definitions::ParameterValue* named = NamedValue(*parameter, run.value)) {
            text.append(named->name);
            text.append(QLatin1String(" ("));
            TextAppend::Decimal(text, run.value);
        } else {
            TextAppend::Decimal(text, run.value);
            text.append(QLatin1String(" ("));
            text.append(HexText(run.value, 0));
        }
        text.append(QLatin1String(")<br/>"));
    }
    return text;
}

} // namespace

QString ParameterBlockHtml(quint8 value, const Definitions::BytePattern* pattern, const QString& prefix)
{
    // The unsigned value widens with zeros, so a narrow value reads the same through every
    // overload.
    return ParameterBlock(value, pattern, prefix);
}

QString ParameterBlockHtml(quint16 value, const Definitions::BytePattern* pattern, const QString& prefix)
{
    return ParameterBlock(value, pattern, prefix);
}

QString ParameterBlockHtml(quint32 value, const Definitions::BytePattern* pattern, const QString& prefix)
{
    return ParameterBlock(value, pattern, prefix);
}

QString ParameterBlockHtml(quint64 value, const Definitions::BytePattern* pattern, const QString& prefix)
{
    return ParameterBlock(value, pattern, prefix);
}
