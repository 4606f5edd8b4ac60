#include "scripting/BatchMode.h"

#include "bus/ProviderConfiguration.h"
#include "scripting/ScriptEditor.h"
#include "scripting/ScriptTab.h"

#include <QScriptEngine>
#include <QScriptSyntaxCheckResult>

BatchMode::BatchMode(QObject* parent, const QString& fileName) : QObject(parent), fileName(fileName) {}

void BatchMode::Start(ProviderConfiguration* configuration, ScriptEditor* editor)
{
    if (state != Created)
        return;
    providerConfiguration = configuration;
    scriptEditor = editor;
    connect(configuration, &ProviderConfiguration::ConnectionStatusChanged, this,
            &BatchMode::OnProviderConnectionStatusChanged);
    connect(editor, &ScriptEditor::stateChanged, this, &BatchMode::OnScriptStateChanged);
    // The script of a batch run never replaces the one the user keeps in the editor.
    editor->SetStoreScriptOnShutdown(false);
    SetState(WaitingForProvider);
}

void BatchMode::OnProviderConnectionStatusChanged(DaliProvider* provider, DaliProvider::ConnectionStatus status)
{
    Q_UNUSED(provider)
    if (state != WaitingForProvider || status != DaliProvider::Connected)
        return;
    SetState(Running);
    scriptEditor->setVisible(true);
    // Never the script restored from the settings in place of the one asked for.
    if (!scriptEditor->LoadScript(fileName)) {
        Fail(tr("Batch mode: File %1 could not be read.").arg(fileName));
        return;
    }
    // Nobody answers the message box of an incomplete script in a batch run.
    if (QScriptEngine::checkSyntax(scriptEditor->GetTab()->Text()).state() == QScriptSyntaxCheckResult::Intermediate) {
        Fail(tr("Syntax error: the script is incomplete."));
        return;
    }
    scriptEditor->OnRunClicked();
}

void BatchMode::OnScriptStateChanged(ScriptState scriptState, const QString& text)
{
    if (state != Running)
        return;
    switch (scriptState) {
    case ScriptFinished:
        result = scriptEditor->GetTab()->Engine()->Result();
        SetState(Finished);
        break;
    case ScriptError:
        Fail(text);
        break;
    default:
        emit logAdded(tr("State change: %1").arg(int(scriptState)));
        break;
    }
}

void BatchMode::Fail(const QString& text)
{
    emit logAdded(text);
    SetState(FinishedWithErrors);
}

void BatchMode::SetState(State value)
{
    state = value;
    emit stateChanged();
}
