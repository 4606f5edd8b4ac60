/*
 * Shows script text unwrapped and marks one line through an extra selection, which colours the
 * view without touching the text or its undo history.
 */
#include "scripting/ScriptCodeEditor.h"

#include "scripting/JSEdit.h"

#include <QTextBlock>

ScriptCodeEditor::ScriptCodeEditor(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void ScriptCodeEditor::setCurrentLine(int line)
{
    markedLine = line;
    QList<QTextEdit::ExtraSelection> selections;
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    if (line >= 1 && block.isValid()) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(QColor(255, 230, 150));
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = QTextCursor(block);
        selections.append(selection);
    }
    setExtraSelections(selections);
}

ScriptCodeEditor* CreateScriptCodeEditor(QWidget* parent)
{
    return new JSEdit(parent);
}
