#pragma once

#include <QString>

class DaliCommandEntry;
class QModelIndex;
class QPixmap;
namespace Definitions {
struct BytePattern;
}

// The tooltips and icons of a command entry. DaliCommandEntry's tooltip and icon slots answer with
// these. Column 0 tooltips use line breaks, the others HTML. Every icon is a ":/Entries/" resource loaded
// once per process and shared by all entries.
namespace DaliCommandEntryToolTip {

QString ColumnToolTip(const DaliCommandEntry& entry, int column);
// The log's tooltip of the address column: it names what AddressText shows.
QString AddressToolTip(const DaliCommandEntry& entry);
// The shared null pixmap when the column has no icon.
const QPixmap& ColumnPixmap(const DaliCommandEntry& entry, int column);
// Empty when the column has no icon.
QString ColumnIconPath(const DaliCommandEntry& entry, int column);

// The answer state of a query in column 4 (from the next entry of its line); every other column and
// every entry that is not a query answers as ColumnToolTip and ColumnPixmap.
QString ToolTip(const DaliCommandEntry& entry, const QModelIndex& index);
const QPixmap& Pixmap(const DaliCommandEntry& entry, const QModelIndex& index);

} // namespace DaliCommandEntryToolTip
