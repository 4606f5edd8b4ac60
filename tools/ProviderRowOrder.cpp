/*
 * Works out free lines and drop positions from plain numbers: InsertPosition gives the gap, Moves
 * rejects one that changes nothing, and IndexAfterMove gives the final index.
 */
#include "tools/ProviderRowOrder.h"

#include "bus/ProviderConfiguration.h"

#include <algorithm>

namespace ProviderRowOrder {

int FirstFreeLine(const QList<int>& usedLines)
{
    for (int line = 1; line <= ProviderConfiguration::MaxLine; ++line) {
        if (!usedLines.contains(line))
            return line;
    }
    return -1;
}

int InsertPosition(int targetIndex, bool before, int rowCount)
{
    int position = std::max(targetIndex, -1) + (before ? 0 : 1);
    if (position >= rowCount)
        position = rowCount - 1;
    return std::max(position, 0);
}

bool Moves(int from, int position)
{
    return from >= 0 && (position < from || position > from + 1);
}

int IndexAfterMove(int from, int position)
{
    // Taking the row out shifts the later ones up: from 1 to gap 3 ends at 2.
    return position <= from ? position : position - 1;
}

} // namespace ProviderRowOrder
