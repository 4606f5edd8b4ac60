#pragma once

#include "bus/DaliProvider.h"
#include "scripting/ScriptState.h"

#include <QObject>
#include <QString>

class ProviderConfiguration;
class ScriptEditor;

// Runs one script file unattended: waits until a provider is connected, loads the file into the script
// editor, runs it and reports the end; the application object turns the end into its console text and
// exit code (the script's result, or 1 after errors). GUI thread.
class BatchMode : public QObject
{
    Q_OBJECT

public:
    enum State {
        Created = 1,
        WaitingForProvider = 2,
        Running = 3,
        Finished = 4,          // Result() holds the exit code
        FinishedWithErrors = 5 // exit code 1
    };
    Q_ENUM(State)

    BatchMode(QObject* parent, const QString& fileName);

    // When the provider configuration has been initialised, before its providers connect by themselves.
    void Start(ProviderConfiguration* configuration, ScriptEditor* editor);

    int GetState() const { return state; }
    int Result() const { return result; }
    QString FileName() const { return fileName; }

signals:
    void stateChanged();
    void logAdded(const QString& text);

public slots:
    void OnProviderConnectionStatusChanged(DaliProvider* provider, DaliProvider::ConnectionStatus status);
    void OnScriptStateChanged(ScriptState state, const QString& text);

private:
    void SetState(State value);
    void Fail(const QString& text);

    ProviderConfiguration* providerConfiguration = nullptr; // not owned
    ScriptEditor* scriptEditor = nullptr;                   // not owned
    State state = Created;
    QString fileName;
    int result = 0;
};
