#pragma once

#include "telegram/DaliLogEntry.h"

// The filter state of an entry is written by the filter run's pool threads while the GUI thread reads
// it; it is one byte, read and written in one piece.
namespace FilterStateAccess {

inline int Load(const DaliLogEntry* entry)
{
    return __atomic_load_n(&entry->filterState, __ATOMIC_RELAXED);
}

inline void Store(DaliLogEntry* entry, int state)
{
    __atomic_store_n(&entry->filterState, qint8(state), __ATOMIC_RELAXED);
}

} // namespace FilterStateAccess
