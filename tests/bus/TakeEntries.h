#pragma once

#include "bus/DaliProvider.h"
#include "bus/ReceivedEntryQueue.h"

#include <memory>
#include <vector>

// Everything the provider has handed over since the last call, in arrival order.
inline std::vector<std::unique_ptr<DaliLogEntry>> TakeEntries(DaliProvider& provider)
{
    std::vector<std::unique_ptr<DaliLogEntry>> entries;
    for (ReceivedEntryQueue::Item& item : provider.EntryQueue()->TakeAll())
        entries.push_back(std::move(item.entry));
    return entries;
}
