/*
 * Looks an entry up among the open pauses by pointer identity.
 */
#include "log/DaliLogPauses.h"

#include "telegram/PauseEntry.h"

bool DaliLogPauses::HoldsRow(const DaliLogEntry* entry) const
{
    for (const PauseEntry* pause : open) {
        if (pause == entry)
            return true;
    }
    return false;
}
