#pragma once

#include "telegram/DaliCommand.h"
#include "telegram/IconMapping.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <memory>

namespace Definitions {

// The 256 x 256 cells of a 16-bit table: cell [command byte * 256 + address byte] holds the number of the
// definition of that frame, NoCommand where there is none.
class CommandIndex
{
public:
    static constexpr quint16 NoCommand = 0xFFFF;

    CommandIndex();
    quint16 Cell(quint8 commandByte, quint8 addressByte) const { return cells[commandByte * 256 + addressByte]; }
    void SetCell(quint8 commandByte, quint8 addressByte, quint16 key) { cells[commandByte * 256 + addressByte] = key; }

private:
    std::unique_ptr<quint16[]> cells;
};

// One lookup table set: the index (16-bit tables only), the definitions by key and the icon mappings.
// Filled while the definitions load and read-only afterwards.
class CommandTable
{
public:
    CommandIndex index;
    QMap<quint32, DaliCommand> commands;
    QMap<quint16, IconMapping> iconsByNumber;
    QMap<QString, IconMapping> iconsByName;
    QList<IconMapping> rangeMappings;

    // The mapping of a definition: by number, then by name, then (DALI-2 and DALI-FW only) the first
    // range mapping that matches; null for none.
    const IconMapping* IconMappingFor(const DaliCommand* definition) const;
    // The first range mapping that matches the definition; null for none.
    const IconMapping* RangeMappingFor(const DaliCommand* definition) const;
    const DaliCommand* Command(quint32 key) const;

    // Looks up the mapping of every definition of the table once, so that decoding a frame does not search
    // the range mappings. Called when loading is done; a definition not held here is looked up each time.
    void ResolveIconMappings(const QList<const DaliCommand*>& extra = {});

private:
    const IconMapping* FindIconMapping(const DaliCommand* definition) const;

    QHash<const DaliCommand*, const IconMapping*> resolvedIcons;
};

} // namespace Definitions
