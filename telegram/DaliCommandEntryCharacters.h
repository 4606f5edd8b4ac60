#pragma once

#include <QtGlobal>

class DaliCommandEntry;

namespace DaliCommandEntryText {

// A superset of the characters (TextCharacters) of ColumnText (entry, column), found without building
// the text: the forms of the frame, address and instance columns that Part of the entry texts fixes;
// TextCharacters::Any for every column whose text may hold any character. Kept beside the text
// builders, and checked against them by a test: a text form that gains characters must widen it.
quint64 ColumnCharacters(const DaliCommandEntry& entry, int column);

} // namespace DaliCommandEntryText
