#pragma once

#include "scripting/ScriptEngine.h"
#include "scripting/ScriptState.h"

#include <QString>
#include <QWidget>

#include <memory>

class ProviderConfiguration;
class QTabWidget;
class JSEdit;

// One open script: a page of the script editor's tab widget with its code editor and its engine. It
// keeps the file name, the dirty flag and the page title, turns the engine's states into the shown
// state with its status text, starts, pauses, resumes and stops the script, asks the script's
// questions and inserts text at the cursor. GUI thread; the engine's signals from its script thread
// arrive queued.
class ScriptTab : public QWidget
{
    Q_OBJECT

public:
    // The page is built without a Qt parent; a given parent must be the tab widget it will sit in.
    explicit ScriptTab(QWidget* parent = nullptr);
    ~ScriptTab() override;

    // Binds the page to its tab widget and editor once it sits in the tab widget.
    void Setup();
    void RunOrPause();
    void Stop();
    QString Text() const;
    void SetText(const QString& text);
    // Later lines of the text start in the column where the first one starts.
    void InsertText(const QString& text);
    QString FileName() const { return fileName; }
    void SetFileName(const QString& name);
    bool IsDirty() const { return dirty; }
    void SetDirty(bool flag);
    ScriptState State() const { return state; }
    QString StatusText() const { return statusText; }
    QString Title() const { return title; }
    void SetProviderConfiguration(ProviderConfiguration* configuration);
    void SetState(ScriptState value, const QString& text);
    void ShowError(const QString& message, int line, int column);

    ScriptEngine* Engine() const { return engine.get(); }
    JSEdit* Editor() const { return editor; }

signals:
    void stateChanged();
    void textMessageAdded(ScriptEngine::TextMessageType type, const QString& text);

public slots:
    void UpdateTitle();
    void OnTextChanged();
    void OnEvaluationFinished(const ScriptEngine::Outcome& outcome);
    void OnStateChanged();
    void OnLineChanged(int line);
    void OnMessageBoxRequiredYesNo(const QString& text);

private:
    QTabWidget* tabWidget = nullptr;
    JSEdit* editor = nullptr;
    QString title;
    QString fileName;
    bool dirty = false;
    ScriptState state = ScriptIdle;
    QString statusText;
    std::unique_ptr<ScriptEngine> engine;
};
