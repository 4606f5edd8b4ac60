/*
 * Passes look-ups and send requests on to a dock that it does not own, and copes with the dock
 * being gone.
 */
#pragma once

#include "app/ICommandDefinitionsLookUp.h"
#include "telegram/DaliCommandEntry.h"
#include "tools/DaliCommandDefinitionsDockWidget.h"

#include <QPointer>

// The command definitions dock as the log commands reach it.
class DefinitionsDockLookUp final : public ICommandDefinitionsLookUp
{
public:
    explicit DefinitionsDockLookUp(DaliCommandDefinitionsDockWidget* dock) : dock(dock) {}

    void LookUpDefinition(const DaliCommandEntry* entry, bool alternative) override
    {
        if (dock)
            dock->LookUpDefinition(entry, alternative);
    }
    DaliCommandEntry GetSendEntry(bool* twice) override
    {
        if (dock)
            return dock->GetSendEntry(twice);
        // Without a dock the caller still gets a defined flag, and a forward entry with data 0.
        if (twice)
            *twice = false;
        return DaliCommandEntry(quint32(0), DaliForward, QDateTime::currentDateTime());
    }

private:
    // Becomes null when the dock is destroyed, which both methods test before they call it.
    QPointer<DaliCommandDefinitionsDockWidget> dock;
};
