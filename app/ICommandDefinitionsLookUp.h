#pragma once

class DaliCommandEntry;

// What the main window's log commands ask of the command definitions dock: to show a logged telegram's
// definition, and the telegram it has composed for sending. The window reaches its own dock through
// DefinitionsDockLookUp; Orbelle::SetDefinitionsLookUp hands it another.
class ICommandDefinitionsLookUp
{
public:
    // Shows and selects the row of the entry's decoded definition.
    virtual void LookUpDefinition(const DaliCommandEntry* entry, bool alternative) = 0;
    // The telegram the send controls hold now; twice, when not null, tells whether it is sent twice.
    virtual DaliCommandEntry GetSendEntry(bool* twice) = 0;

protected:
    ~ICommandDefinitionsLookUp() = default;
};
