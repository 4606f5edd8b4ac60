#pragma once

#include <QList>

// The order and lines of the rows of the provider configuration dialog, apart from its widgets.
namespace ProviderRowOrder {

// The smallest bus line 1 to 16 that none of the used lines is; -1 when all are taken.
int FirstFreeLine(const QList<int>& usedLines);

// Where a dragged row would go: the index in the rows of the row it is put before, from the target's index
// (-1: no target) and the side of it. Never below the last row, which is the empty one.
int InsertPosition(int targetIndex, bool before, int rowCount);
// Whether putting the row at from before the row at position moves it: not onto itself, nor onto the
// place right after itself.
bool Moves(int from, int position);
// Its index once it has been taken out and put in again.
int IndexAfterMove(int from, int position);

} // namespace ProviderRowOrder
