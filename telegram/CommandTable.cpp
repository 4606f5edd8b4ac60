/*
 * Finds the definition for a key and the icon mapping for a definition. The tables are filled
 * first; ResolveIconMappings then stores one search result per definition, and IconMappingFor
 * reads that store before it searches. The store holds addresses inside the tables, so it has to
 * be rebuilt after they change.
 */
#include "telegram/CommandTable.h"

#include <algorithm>

namespace Definitions {

CommandIndex::CommandIndex() : cells(new quint16[65536])
{
    // The new array starts uninitialised, and a cell left at 0 would read as definition number 0.
    std::fill(cells.get(), cells.get() + 65536, NoCommand);
}

const IconMapping* CommandTable::IconMappingFor(const DaliCommand* definition) const
{
    if (!definition)
        return nullptr;
    const auto resolved = resolvedIcons.constFind(definition);
    // A stored null is an answer too: the definition has no mapping, and the search is not
    // repeated.
    if (resolved != resolvedIcons.constEnd())
        return resolved.value();
    return FindIconMapping(definition);
}

const IconMapping* CommandTable::FindIconMapping(const DaliCommand* definition) const
{
    const auto byNumber = iconsByNumber.constFind(quint16(definition->number));
    if (byNumber != iconsByNumber.constEnd())
        return &byNumber.value();
    const auto byName = iconsByName.constFind(definition->DisplayName(false));
    if (byName != iconsByName.constEnd())
        return &byName.value();
    if (definition->standard == Standard::Dali103 || definition->standard == Standard::Dali105)
        return RangeMappingFor(definition);
    return nullptr;
}

const IconMapping* CommandTable::RangeMappingFor(const DaliCommand* definition) const
{
    if (!definition)
        return nullptr;
    for (const IconMapping& mapping : rangeMappings) {
        if (mapping.Matches(*definition))
            return &mapping;
    }
    return nullptr;
}

const DaliCommand* CommandTable::Command(quint32 key) const
{
    const auto found = commands.constFind(key);
    return found != commands.constEnd() ? &found.value() : nullptr;
}

void CommandTable::ResolveIconMappings(const QList<const DaliCommand*>& extra)
{
    // The keys are addresses, so results of an earlier run could belong to records that have since
    // been replaced.
    resolvedIcons.clear();
    for (const DaliCommand& definition : commands)
        resolvedIcons.insert(&definition, FindIconMapping(&definition));
    for (const DaliCommand* definition : extra) {
        if (definition)
            resolvedIcons.insert(definition, FindIconMapping(definition));
    }
}

} // namespace Definitions
