#pragma once

#include "app/IScriptInsertion.h"
#include "scripting/CommandEntryToScript.h"
#include "scripting/ScriptEditor.h"

#include <QPointer>

// The script editor as the log commands reach it, with the script recorder's line of a telegram. The
// editor comes into view with the inserted text, so that the user sees where the line went.
class ScriptEditorInsertion final : public IScriptInsertion
{
public:
    explicit ScriptEditorInsertion(ScriptEditor* editor) : editor(editor) {}

    QString CommandEntryToScript(const DaliCommandEntry* entry, bool twice) const override
    {
        return ::CommandEntryToScript(entry, twice);
    }
    void InsertText(const QString& text) override
    {
        if (!editor)
            return;
        editor->show();
        editor->raise();
        editor->InsertText(text);
    }

private:
    QPointer<ScriptEditor> editor;
};
