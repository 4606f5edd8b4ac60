#pragma once

class DaliLogEntry;
class QModelIndex;

// How an entry finds its neighbours on its bus line; the log model implements it.
class IEntryNavigator
{
public:
    // The first entry after entry (which sits at index) on the same line, or null.
    virtual DaliLogEntry* NextEntry(const QModelIndex& index, const DaliLogEntry* entry);
    // The last entry before it on the same line, or null.
    virtual DaliLogEntry* PreviousEntry(const QModelIndex& index, const DaliLogEntry* entry);

    virtual ~IEntryNavigator() = default;
};
