/*
 * Default navigation without neighbours: both directions answer null until a subclass overrides
 * them.
 */
#include "telegram/IEntryNavigator.h"

DaliLogEntry* IEntryNavigator::NextEntry(const QModelIndex&, const DaliLogEntry*)
{
    return nullptr;
}

DaliLogEntry* IEntryNavigator::PreviousEntry(const QModelIndex&, const DaliLogEntry*)
{
    return nullptr;
}
