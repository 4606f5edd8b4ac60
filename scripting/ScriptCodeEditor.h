#pragma once

#include <QPlainTextEdit>

// The text editor of a script page: plain text with a mark on the line where a paused script stands.
// CreateScriptCodeEditor is the one place that makes the editor of a page, so a richer code editor
// (line numbers, folding, highlighting) takes its place by deriving from this class there.
class ScriptCodeEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit ScriptCodeEditor(QWidget* parent = nullptr);

    // Marks the line (counted from 1) with the current-line colour; -1 clears the mark.
    virtual void setCurrentLine(int line);
    int currentLine() const { return markedLine; }

private:
    int markedLine = -1;
};

ScriptCodeEditor* CreateScriptCodeEditor(QWidget* parent);
