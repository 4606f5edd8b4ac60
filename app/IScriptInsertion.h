#pragma once

#include <QString>

class DaliCommandEntry;

// What the main window's "Add to script" commands ask of the script editor: the script line of a
// telegram, and text put into the current script at its cursor. The window reaches its own script editor
// through ScriptEditorInsertion; Orbelle::SetScriptInsertion hands it another.
class IScriptInsertion
{
public:
    // The script line that sends the telegram (sent twice when twice); empty when it has none.
    virtual QString CommandEntryToScript(const DaliCommandEntry* entry, bool twice) const = 0;
    virtual void InsertText(const QString& text) = 0;

protected:
    ~IScriptInsertion() = default;
};
