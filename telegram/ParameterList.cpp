/*
 * Resolves the parameter string of a command into references, each tying a token to the byte
 * pattern that explains it, and later reads the matching bytes out of a frame. A reference
 * remembers its pattern by pointer, and reading compares that pointer with the patterns of the
 * definition passed in. The definition must therefore be the one the list was built from, or the
 * bytes read as 0.
 */
#include "telegram/ParameterList.h"

#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntry.h"

#include <QObject>

namespace Definitions {

namespace {

const int fwFrameType = 7; // DALI-FW frames carry their command byte in bits 23..16

// Tries DTR names first, then parameters inside the patterns, then the names of the patterns
// themselves. A token that matches nothing keeps itself as both labels and gets no pattern.
ParameterReference MakeReference(const QString& token, const DaliCommand& command)
{
    ParameterReference reference;
    reference.token = token;
    reference.byteLabel = token;
    reference.label = token;

    const QString lower = token.toLower();
    // Pointing at the member rather than the pattern separates "not a DTR token" from "a DTR
    // without a pattern"; the latter still returns early and never reaches the search below.
    BytePattern* const* dtrPattern = nullptr;
    if (lower == QLatin1String("dtr") || lower == QLatin1String("dtr0"))
        dtrPattern = &command.dtrPattern;
    else if (lower == QLatin1String("dtr1"))
        dtrPattern = &command.dtr1Pattern;
    else if (lower == QLatin1String("dtr2"))
        dtrPattern = &command.dtr2Pattern;
    if (dtrPattern) {
        reference.pattern = *dtrPattern;
        reference.label = BytePattern::Label(*dtrPattern);
        return reference;
    }

    const bool dali2 = command.standard == Standard::Dali103;
    struct Candidate {
        BytePattern* pattern;
        QString fallbackLabel;
    };
    // The order decides ties: a parameter found in both the command and the address pattern is
    // taken from the command pattern.
    const Candidate candidates[] = {
        {command.commandPattern, dali2 ? QObject::tr("OpCode byte") : QObject::tr("Command byte")},
        {command.addressPattern, QObject::tr("Instance byte")},
        {command.op2Pattern, QObject::tr("OpCode 2 byte")},
        {command.op3Pattern, QObject::tr("OpCode 3 byte")},
    };
    for (const Candidate& candidate : candidates) {
        if (!candidate.pattern)
            continue;
        if (Parameter* parameter = candidate.pattern->FindParameter(token)) {
            reference.pattern = candidate.pattern;
            reference.parameter = parameter;
            // The address pattern goes by its fallback label even when it has a name; the others
            // prefer their name.
            const bool isAddress = candidate.pattern == command.addressPattern;
            reference.byteLabel = (!isAddress && !candidate.pattern->name.isEmpty()) ? candidate.pattern->name
                                                                                     : candidate.fallbackLabel;
            return reference;
        }
    }
    // A second pass, so that a parameter match in a later pattern beats a name match in an earlier
    // one.
    for (const Candidate& candidate : candidates) {
        if (candidate.pattern && candidate.pattern->name == token) {
            reference.pattern = candidate.pattern;
            reference.byteLabel = candidate.pattern->name;
            return reference;
        }
    }
    return reference;
}

} // namespace

std::shared_ptr<const ParameterList> ParameterList::Build(const DaliCommand& command)
{
    if (command.params.isEmpty())
        return nullptr;
    auto list = std::make_shared<ParameterList>();
    // A colon means that the bytes form one joined value; a single token without one counts as
    // separate.
    list->separate = !command.params.contains(QLatin1Char(':'));
    const QStringList tokens = command.params.split(list->separate ? QLatin1Char(',') : QLatin1Char(':'));
    for (const QString& token : tokens)
        list->references.append(MakeReference(token, command));
    return list;
}

quint8 ParameterReference::ByteValue(const DaliCommand* definition, quint32 frameValue, int frameType,
                                     const quint8* dtrValues) const
{
    if (!pattern || !definition)
        return 0;
    // For the frame value 0x123456 this gives 0x12 with frame type 7 and 0x56 otherwise; the
    // address and op2 patterns below read 0x34, op3 0x56.
    if (pattern == definition->commandPattern)
        return quint8(frameType == fwFrameType ? frameValue >> 16 : frameValue);
    if (pattern == definition->addressPattern || pattern == definition->op2Pattern)
        return quint8(frameValue >> 8);
    if (pattern == definition->op3Pattern)
        return quint8(frameValue);
    // The array position is also the index into dtrValues, which must hold three bytes unless it
    // is null.
    const BytePattern* dtrs[] = {definition->dtrPattern, definition->dtr1Pattern, definition->dtr2Pattern};
    for (int i = 0; i < 3; ++i) {
        if (pattern == dtrs[i])
            return dtrValues ? dtrValues[i] : 0;
    }
    return 0;
}

int ParameterList::JoinedValue(const DaliCommand* definition, quint32 frameValue, int frameType,
                               const quint8* dtrValues) const
{
    if (separate)
        return -1;
    quint32 value = 0;
    // The first reference ends up most significant: bytes 0x12 and 0x34 give 0x1234, or 4660. The
    // 32 bits have room for four references.
    for (const ParameterReference& reference : references)
        value = (value << 8) | reference.ByteValue(definition, frameValue, frameType, dtrValues);
    return int(value);
}

quint8 ParameterReference::ByteValue(const DaliCommandEntry* entry) const
{
    if (!entry)
        return 0;
    return ByteValue(entry->definition, entry->frameValue, entry->frameType, entry->dtrValues);
}

int ParameterList::JoinedValue(const DaliCommandEntry* entry) const
{
    // A null entry gives the same -1 as a list of separate parameters.
    if (!entry)
        return -1;
    return JoinedValue(entry->definition, entry->frameValue, entry->frameType, entry->dtrValues);
}

} // namespace Definitions
