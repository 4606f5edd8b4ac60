#pragma once

#include "app/IScriptInsertion.h"
#include "scripting/CommandEntryToScript.h"
#include "scripting/ScriptEditor.h"

#include <QPointer>

// The script editor as the log commands reach it, with the script recorder's line of a telegram.
class ScriptEditorInsertion : public IScriptInsertion
{
public:
    explicit ScriptEditorInsertion(ScriptEditor* editor) : editor(editor) {}

    QString CommandEntryToScript(const DaliCommandEntry* entry, bool twice) const override
    {
        return ::CommandEntryToScript(entry, twice);
    }
    void InsertText(const QString& text) override
    {
        if (editor)
            editor->InsertText(text);
    }

private:
    QPointer<ScriptEditor> editor;
};
