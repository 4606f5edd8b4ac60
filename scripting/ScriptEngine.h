#pragma once

#include <QMessageBox>
#include <QMutex>
#include <QScriptEngine>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class IDaliCommunication;
class ProviderConfiguration;
class QThread;

// Runs one ECMAScript program at a time and gives it the bus API: dali, ed, d3, d4 (send a frame and
// return the answer byte, "trash" or null), sa, pause, setpause, ask_yesno, info, warn, error, line,
// setresult and the strings twice and trash.
//
// Threads: the page calls run, suspend, resume, stop and answerMessageBox on the GUI thread. The first
// run moves the engine to a thread of its own, on which every evaluation and every API function runs;
// the engine reaches the GUI only through its signals. Everything that touches the interpreter (abort,
// suspension at the next statement, continue) happens on the script thread: the GUI thread only sets
// atomic flags, which the script thread reads before every statement, and queues calls there, which it
// takes up in every API call, in every wait and every 10 ms of evaluation. The state, the result and the flags are atomics; the script text crosses
// under a lock; the pause time and the line belong to the script thread.
class ScriptEngine : public QScriptEngine
{
    Q_OBJECT

public:
    enum TextMessageType { TextInformation = 0, TextWarning = 1, TextError = 2 };
    Q_ENUM(TextMessageType)

    // Values of State(): -1 only while the constructor runs.
    enum EngineState { EngineConstructing = -1, EngineIdle = 0, EngineRunning = 1, EnginePaused = 2, EngineFailed = 3 };

    static constexpr int MaxLine = 16;
    // Between two passes of event processing while the script waits or computes.
    static constexpr int PollSliceMs = 10;

    // How an evaluation ended, as values: the result object itself belongs to the script thread's heap.
    struct Outcome
    {
        bool error = false;
        int line = -1;   // of an error, -1 when unknown
        QString message; // never empty for an error
    };

    ScriptEngine();
    ~ScriptEngine() override;

    // Not owned; set while no script runs.
    void SetProviderConfiguration(ProviderConfiguration* configuration);
    int State() const { return state.load(); }
    int Result() const { return result.load(); }
    // The thread that aborted the last run (the script thread, after a stop); null when it ran to its end.
    QThread* AbortThread() const { return abortThread.load(); }
    // GUI thread: stops a script and ends the script thread, after which the engine may be deleted.
    void Shutdown();

    // The line of the innermost script frame of a backtrace ("name() at 12"); -1 when none has one.
    static int LineFromBacktrace(const QStringList& backtrace);
    // The exit code that a setresult value gives. Exit codes wrap to 8 bits on this platform, so every
    // value outside 0 to 255 (negative, too large, not a number) becomes 255: never 0, which is success.
    // A fraction inside the range is cut off.
    static int ExitCodeOf(double value);

signals:
    void evaluationFinished(const ScriptEngine::Outcome& outcome);
    void stateChanged();
    void currentLineChanged(int line);
    void messageBoxRequiredYesNo(const QString& text);
    void textMessageAdded(ScriptEngine::TextMessageType type, const QString& text);

public slots:
    bool run(const QString& text);
    bool stop();
    void resume();
    void suspend();
    void answerMessageBox(QMessageBox::StandardButton button);
    void internal_run();
    void OnEvaluationSuspended();
    void OnEvaluationResumed();
    void OnSignalHandlerException(const QScriptValue& exception);
    void trigger_continue();
    void trigger_interrupt();

private slots:
    void internal_stop();

private:
    struct Api;
    class InterruptAgent;
    friend class InterruptAgent;

    void SetState(int value);
    // Script thread. Takes up the thread's queued calls, then aborts the evaluation when a stop was
    // asked for; true when it is being aborted, so an API function returns without doing anything.
    bool Interrupted();
    // The same without the queued calls, for the check before every statement.
    bool AbortIfStopped();
    void Abort(const QScriptValue& value = QScriptValue());
    // Script thread: event processing in slices of at most 10 ms.
    void Wait(int milliseconds);
    void PollWhile(const std::atomic<bool>& flag);
    // The line of the current statement of the script.
    int CurrentLine() const;
    IDaliCommunication* SendProvider() const;
    Outcome OutcomeOf(const QScriptValue& value);

    std::atomic<ProviderConfiguration*> providerConfiguration{nullptr};
    std::unique_ptr<QThread> scriptThread; // GUI thread; made by the first run
    mutable QMutex textMutex;
    QString scriptText;
    std::atomic<int> state{EngineConstructing};

    std::atomic<bool> m_suspending{false};
    std::atomic<bool> interrupted{false}; // held at a statement after a suspension
    std::atomic<bool> pausedByScript{false};
    std::atomic<bool> waitingForAnswer{false};
    std::atomic<int> answer{QMessageBox::NoButton};
    std::atomic<bool> stopRequested{false};
    std::atomic<QThread*> abortThread{nullptr};

    // Script thread only.
    bool abortPending = false;
    int suspendedLine = -1;
    int throwLine = -1; // of the statement that threw a value nobody caught
    int pauseTime = 0;
    int line = 0;

    std::atomic<int> result{0};
};

Q_DECLARE_METATYPE(ScriptEngine::Outcome)
Q_DECLARE_METATYPE(ScriptEngine::TextMessageType)
