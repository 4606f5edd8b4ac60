#pragma once

#include "bus/SendResult.h"

#include <QList>
#include <QModelIndexList>
#include <QString>

#include <functional>
#include <optional>

class DaliCommandEntry;
class DaliLogEntry;
class IDaliCommunication;
class QItemSelection;

// What the main window's log commands compute from a selection, apart from the widgets: which telegrams
// a selection of cells names, what sending them again came to, and the time that a selection of rows
// spans. GUI thread, like the log they read.
namespace LogCommands {

// The log entry behind an index of the view; null for none.
using EntryOfIndex = std::function<DaliLogEntry*(const QModelIndex&)>;

// The telegrams of the selected cells in the order of the selection, each once however many of its
// cells are selected: command entries other than backward frames.
QList<DaliCommandEntry*> SelectedTelegrams(const QModelIndexList& indexes, const EntryOfIndex& entryOf);

// The top-level rows of the selected cells (a cell of a child row names its top-level row), each once.
QList<DaliLogEntry*> SelectedRows(const QModelIndexList& indexes, const EntryOfIndex& entryOf);

// "No answer", "trash" and an answer all mean that the telegram went onto the bus.
bool WentOnTheBus(const SendResult& result);

struct SendCount
{
    int total = 0;
    int sent = 0;
};
// Sends each telegram once, as a frame sent twice when it was received twice. Without a provider none
// counts as sent.
SendCount SendTelegrams(const QList<DaliCommandEntry*>& telegrams, IDaliCommunication* provider);

// The selection label for a selection of view rows: nothing (no change) when no row is selected, an
// empty text for one row or for rows without valid timestamps, else the milliseconds from the first to
// the last selected row (negative when the later row is older).
std::optional<QString> SelectionDistanceText(const QItemSelection& selection,
                                             const std::function<const DaliLogEntry*(int row)>& entryOfRow);

} // namespace LogCommands
