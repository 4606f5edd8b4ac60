#pragma once

#include <QString>

class DaliCommandEntry;

// What the main window's "Add to script" commands ask of the script editor: the script line of a
// telegram, and text put into the current script at its cursor. The script editor implements it and is
// handed to the window with Orbelle::SetScriptInsertion.
class IScriptInsertion
{
public:
    // The script line that sends the telegram (sent twice when twice); empty when it has none.
    virtual QString CommandEntryToScript(const DaliCommandEntry* entry, bool twice) const = 0;
    virtual void InsertText(const QString& text) = 0;

protected:
    ~IScriptInsertion() = default;
};
