/*
 * Runs script text on a worker thread and offers it global functions that send bus frames, wait,
 * ask and report. A run passes from the caller through a locked copy of the text to a queued
 * internal_run, which evaluates it, turns the result into an Outcome and emits evaluationFinished.
 * During evaluation the agent checks the stop and suspend flags before a statement, and the API
 * wrapper checks for a stop before a function does its work. Control calls set atomic flags and
 * queue calls, and the waiting loops on the script thread look at both. The stop, abort and
 * suspension flags are reset when a run starts.
 */
#include "scripting/ScriptEngine.h"

#include "bus/ProviderConfiguration.h"
#include "scripting/ScriptLogging.h"
#include "telegram/DaliCommandEntry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QScriptContext>
#include <QScriptEngineAgent>
#include <QThread>

namespace {

const QString TwiceMarker = QStringLiteral("twice");
const QString TrashMarker = QStringLiteral("trash");

} // namespace

// Holds the script at a statement after a suspension was asked for, and aborts it there after a stop;
// it is called by the interpreter on the script thread before every statement.
class ScriptEngine::InterruptAgent : public QScriptEngineAgent
{
public:
    explicit InterruptAgent(ScriptEngine* engine) : QScriptEngineAgent(engine), owner(engine) {}

    void positionChange(qint64 scriptId, int lineNumber, int columnNumber) override
    {
        Q_UNUSED(scriptId)
        Q_UNUSED(columnNumber)
        statementLine = lineNumber;
        // Only the flags: the interpreter processes the thread's events every 10 ms by itself.
        if (owner->AbortIfStopped())
            return;
        if (owner->m_suspending.load()) {
            owner->suspendedLine = lineNumber;
            owner->interrupted = true;
            owner->OnEvaluationSuspended();
        }
    }

    // The engine cannot tell the line of a thrown value that is no Error object; the statement can.
    void exceptionThrow(qint64 scriptId, const QScriptValue& exception, bool hasHandler) override
    {
        Q_UNUSED(scriptId)
        Q_UNUSED(exception)
        if (!hasHandler)
            owner->throwLine = statementLine;
    }

private:
    ScriptEngine* owner;
    int statementLine = -1;
};

// The global functions of the API. Each runs on the script thread; Call first takes up what waits for
// that thread (a stop, a queued call) and does nothing more when the script is being stopped.
struct ScriptEngine::Api
{
    using Function = QScriptValue (*)(QScriptContext*, ScriptEngine*);

    // The function is a template argument, so each instance is a plain function pointer of the
    // kind newFunction takes. The cast holds because these wrappers are installed by the
    // ScriptEngine constructor on itself.
    template <Function function>
    static QScriptValue Call(QScriptContext* context, QScriptEngine* base)
    {
        auto* engine = static_cast<ScriptEngine*>(base);
        if (engine->Interrupted())
            return engine->undefinedValue();
        return function(context, engine);
    }

    // Keeps the low eight bits: 300 gives 44, -1 gives 255, and a missing or non-numeric argument
    // gives 0.
    static quint8 Byte(QScriptContext* context, int index) { return quint8(context->argument(index).toInt32()); }

    // An argument past the end is undefined and reads as "undefined", so leaving the marker out
    // means sending once.
    static bool IsTwice(QScriptContext* context, int index)
    {
        return context->argument(index).toString() == TwiceMarker;
    }

    // False without a provider as well, so d3, d4 and ed then throw, while dali, which does not
    // ask, returns null.
    static bool Supported(ScriptEngine* engine, int frameType)
    {
        IDaliCommunication* provider = engine->SendProvider();
        return provider && provider->IsFrameTypeSupported(frameType);
    }

    // Common end of the four send functions. The pause set by setpause follows the frame even when
    // there was no provider to send it; then the default SendResult decides what is returned. An
    // answer becomes a number from 0 to 255, a trash status the marker string, and other results
    // null, so a script can tell an answer of 0 from none.
    static QScriptValue Send(ScriptEngine* engine, const DaliCommandEntry& entry, bool twice)
    {
        SendResult sent;
        if (IDaliCommunication* provider = engine->SendProvider())
            sent = provider->SendEntry(&entry, twice ? 1 : 0);
        engine->Wait(engine->pauseTime);
        if (sent.status == SendResult::Answer)
            return QScriptValue(int(sent.answer));
        if (sent.status == SendResult::Trash)
            return QScriptValue(TrashMarker);
        return engine->nullValue();
    }

    static QScriptValue Dali(QScriptContext* context, ScriptEngine* engine)
    {
        const int count = context->argumentCount();
        if (count != 2 && count != 3)
            return context->throwError(QStringLiteral("dali requires two arguments: one byte address, one byte opcode; "
                                                      "and one optional twice parameter."));
        // The address is the high byte: dali(1, 144) gives 0x0190.
        const quint32 frame = quint32(Byte(context, 0)) << 8 | Byte(context, 1);
        return Send(engine, DaliCommandEntry(frame, DaliForward, QDateTime::currentDateTime()), IsTwice(context, 2));
    }

    static QScriptValue D3(QScriptContext* context, ScriptEngine* engine)
    {
        const int count = context->argumentCount();
        if (count != 3 && count != 4)
            return context->throwError(QStringLiteral("d3 requires three arguments: one byte address, one byte opcode, "
                                                      "one byte instance; and one optional twice parameter."));
        if (!Supported(engine, Dali2Forward))
            return context->throwError(QStringLiteral("The DALI interface does not support sending DALI 103 telegrams."));
        // The instance is the third argument but the middle byte of the frame.
        const quint32 frame = quint32(Byte(context, 0)) << 16 | quint32(Byte(context, 2)) << 8 | Byte(context, 1);
        return Send(engine, DaliCommandEntry(frame, Dali2Forward, QDateTime::currentDateTime()), IsTwice(context, 3));
    }

    static QScriptValue D4(QScriptContext* context, ScriptEngine* engine)
    {
        const int count = context->argumentCount();
        if (count != 4 && count != 5)
            return context->throwError(QStringLiteral("d4 requires four arguments: one byte address, three opcode bytes; "
                                                      "and one optional twice parameter."));
        if (!Supported(engine, DaliFwForward))
            return context->throwError(QStringLiteral("The DALI interface does not support sending DALI 105 telegrams."));
        // The bytes go in argument order, the first one highest: d4(1, 2, 3, 4) gives 0x01020304.
        const quint32 frame = quint32(Byte(context, 0)) << 24 | quint32(Byte(context, 1)) << 16 |
                              quint32(Byte(context, 2)) << 8 | Byte(context, 3);
        return Send(engine, DaliCommandEntry(frame, DaliFwForward, QDateTime::currentDateTime()), IsTwice(context, 4));
    }

    static QScriptValue Ed(QScriptContext* context, ScriptEngine* engine)
    {
        const int count = context->argumentCount();
        if (count < 2)
            return context->throwError(QStringLiteral("ed requires two or three arguments: one byte address, one byte "
                                                      "opcode, one optional byte class; and one optional twice "
                                                      "parameter."));
        if (!Supported(engine, EDaliForward))
            return context->throwError(QStringLiteral("The DALI interface does not support sending eD telegrams."));
        // The marker is always the fourth argument, so ed(a, o, twice) is a class of 0 sent once.
        const quint8 classByte = count >= 3 ? Byte(context, 2) : 0;
        return Send(engine, DaliCommandEntry(Byte(context, 0), Byte(context, 1), classByte, QDateTime::currentDateTime()),
                    IsTwice(context, 3));
    }

    static QScriptValue Sa(QScriptContext* context, ScriptEngine*)
    {
        if (context->argumentCount() != 1)
            return context->throwError(QStringLiteral("sa requires one argument."));
        // Doubles the number, keeps eight bits and sets the lowest one: 5 gives 11, 127 gives 255,
        // and 128 wraps round to 1.
        return QScriptValue(((context->argument(0).toInt32() * 2) & 0xFF) | 1);
    }

    // With one argument it waits that many milliseconds; with none it holds the script until
    // resume or stop. More arguments do nothing.
    static QScriptValue Pause(QScriptContext* context, ScriptEngine* engine)
    {
        const int count = context->argumentCount();
        if (count == 1) {
            engine->Wait(context->argument(0).toInt32());
        } else if (count == 0) {
            // The flag goes up before the state changes, so a resume that sees the paused state
            // also finds which kind of pause to end.
            engine->pausedByScript = true;
            engine->SetState(EnginePaused);
            emit engine->currentLineChanged(engine->CurrentLine());
            engine->PollWhile(engine->pausedByScript);
            // A stop ends the poll too; this aborts the evaluation at once instead of at the next
            // statement.
            engine->Interrupted();
        }
        return engine->undefinedValue();
    }

    static QScriptValue SetPause(QScriptContext* context, ScriptEngine* engine)
    {
        if (context->argumentCount() != 1)
            return context->throwError(QStringLiteral("setpause requires one argument."));
        // Zero or a negative value means no delay after a frame. internal_run sets it back to 0,
        // so it does not outlast the script.
        engine->pauseTime = context->argument(0).toInt32();
        return engine->undefinedValue();
    }

    static QScriptValue AskYesNo(QScriptContext* context, ScriptEngine* engine)
    {
        if (context->argumentCount() == 0)
            return QScriptValue(false);
        // Raised before the signal is emitted: answerMessageBox refuses an answer while the flag
        // is down, and a fast one would be lost with the script still waiting.
        engine->waitingForAnswer = true;
        emit engine->messageBoxRequiredYesNo(context->argument(0).toString());
        engine->PollWhile(engine->waitingForAnswer);
        // After a stop the flag may still be up, and a late answer must then be refused.
        engine->waitingForAnswer = false;
        if (engine->Interrupted())
            return QScriptValue(false);
        // No counts as false, and so does a question left by Cancel, though that one also stops
        // the script.
        return QScriptValue(engine->answer.load() == QMessageBox::Yes);
    }

    template <TextMessageType type>
    static QScriptValue Message(QScriptContext* context, ScriptEngine* engine)
    {
        // Indexed by TextMessageType, so the order must follow the values 0, 1 and 2 of that enum.
        static const char* const names[] = {"info", "warn", "error"};
        if (context->argumentCount() != 1)
            return context->throwError(QStringLiteral("%1 requires one argument.").arg(QLatin1String(names[type])));
        emit engine->textMessageAdded(type, context->argument(0).toString());
        return engine->undefinedValue();
    }

    static QScriptValue Line(QScriptContext* context, ScriptEngine* engine)
    {
        if (context->argumentCount() != 1)
            return context->throwError(QStringLiteral("line requires one argument."));
        const int value = context->argument(0).toInt32();
        // Compared unsigned, so a negative line is refused with the same text.
        if (quint32(value) > quint32(MaxLine))
            return context->throwError(ScriptEngine::tr("Line must be between 0 and %1.").arg(MaxLine));
        ProviderConfiguration* configuration = engine->providerConfiguration.load();
        if (value != 0 && (!configuration || !configuration->GetProviderOfLine(value)))
            return context->throwError(ScriptEngine::tr("Line %1 not found.").arg(value));
        engine->line = value;
        return engine->undefinedValue();
    }

    static QScriptValue SetResult(QScriptContext* context, ScriptEngine* engine)
    {
        if (context->argumentCount() != 1)
            return context->throwError(QStringLiteral("setresult requires one argument."));
        // The number itself: its 32-bit form would turn 2^32 into 0.
        engine->result = ExitCodeOf(context->argument(0).toNumber());
        return engine->undefinedValue();
    }
};

// Created without a parent, because Qt refuses to move an object that has one to another thread,
// and the first run moves this one.
ScriptEngine::ScriptEngine() : QScriptEngine(nullptr)
{
    // Arguments of queued signals are found by their type name as written, so the enum is
    // registered under both its short and its qualified name.
    qRegisterMetaType<ScriptEngine::TextMessageType>("TextMessageType");
    qRegisterMetaType<ScriptEngine::TextMessageType>("ScriptEngine::TextMessageType");
    qRegisterMetaType<ScriptEngine::Outcome>("ScriptEngine::Outcome");

    QScriptValue global = globalObject();
    // The length is what the script sees as the function's length property. It does not limit the
    // arguments, so the functions check the count themselves.
    const auto function = [&global, this](const char* name, FunctionSignature call, int length) {
        global.setProperty(QLatin1String(name), newFunction(call, length));
    };
    function("dali", &Api::Call<&Api::Dali>, 2);
    function("ed", &Api::Call<&Api::Ed>, 0);
    function("d3", &Api::Call<&Api::D3>, 3);
    function("d4", &Api::Call<&Api::D4>, 4);
    function("sa", &Api::Call<&Api::Sa>, 2);
    function("pause", &Api::Call<&Api::Pause>, 0);
    function("ask_yesno", &Api::Call<&Api::AskYesNo>, 0);
    function("setpause", &Api::Call<&Api::SetPause>, 1);
    function("info", &Api::Call<&Api::Message<TextInformation>>, 1);
    function("warn", &Api::Call<&Api::Message<TextWarning>>, 1);
    function("error", &Api::Call<&Api::Message<TextError>>, 1);
    function("line", &Api::Call<&Api::Line>, 1);
    function("setresult", &Api::Call<&Api::SetResult>, 1);
    global.setProperty(QStringLiteral("twice"), TwiceMarker);
    global.setProperty(QStringLiteral("trash"), TrashMarker);
    SetState(EngineIdle);

    // The engine takes ownership of the agent.
    setAgent(new InterruptAgent(this));
    // A loop that calls no API function still takes up a stop.
    setProcessEventsInterval(PollSliceMs);
    connect(this, &QScriptEngine::signalHandlerException, this, &ScriptEngine::OnSignalHandlerException);
}

// The thread has to end before the members it uses are destroyed. After an earlier Shutdown this
// does nothing.
ScriptEngine::~ScriptEngine()
{
    Shutdown();
}

void ScriptEngine::Shutdown()
{
    // Null when nothing was ever run, or when the thread has already been ended.
    if (!scriptThread)
        return;
    // The stop must come first: quit merely ends the thread's event loop, which is reached again
    // only after internal_run returns, so with a looping script wait would not come back.
    stop();
    scriptThread->quit();
    scriptThread->wait();
    scriptThread.reset();
}

void ScriptEngine::SetProviderConfiguration(ProviderConfiguration* configuration)
{
    // Atomic, because the script thread loads the pointer afresh for each frame it sends.
    providerConfiguration = configuration;
}

int ScriptEngine::LineFromBacktrace(const QStringList& backtrace)
{
    for (const QString& frame : backtrace) {
        // For the frame "f() at 12" the parts are "f()" and "12". A frame whose end is no plain
        // number, or a negative one, is passed over, and the search goes on outwards.
        const QStringList parts = frame.split(QStringLiteral(" at "));
        if (parts.size() != 2)
            continue;
        bool ok = false;
        const int number = parts.at(1).toInt(&ok, 10);
        if (ok && number >= 0)
            return number;
    }
    return -1;
}

int ScriptEngine::ExitCodeOf(double value)
{
    // Written so that NaN fails the test and falls to 255.
    if (value >= 0 && value < 256)
        return int(value);
    return 255;
}

void ScriptEngine::SetState(int value)
{
    // The exchange makes comparing and storing one step, so two threads setting the same value do
    // not both announce it.
    if (state.exchange(value) != value)
        emit stateChanged();
}

bool ScriptEngine::run(const QString& text)
{
    // Moving an object is allowed only from the thread it lives in, so the first run must come
    // from the thread that created the engine.
    if (!scriptThread) {
        scriptThread = std::make_unique<QThread>();
        scriptThread->setObjectName(QStringLiteral("ScriptEngine"));
        moveToThread(scriptThread.get());
        scriptThread->start(QThread::InheritPriority);
    }
    // stop reports idle at once, so a new run is accepted while the old script still unwinds;
    // internal_run then puts it off.
    if (state.load() == EngineRunning)
        return false;
    {
        QMutexLocker locker(&textMutex);
        scriptText = text;
    }
    // The engine lives on another thread by now, so the call is queued. True means that the run
    // was accepted, not that the script has started or succeeded.
    QMetaObject::invokeMethod(this, "internal_run", Qt::AutoConnection);
    return true;
}

void ScriptEngine::internal_run()
{
    // A run asked for while a stopped script still unwinds waits for its end, never inside it.
    if (isEvaluating()) {
        // Queued explicitly: on this same thread an automatic call would run at once and recurse
        // without end.
        QMetaObject::invokeMethod(this, "internal_run", Qt::QueuedConnection);
        return;
    }
    waitingForAnswer = false;
    pauseTime = 0;
    // A stop asked for while this call waited is not lost here if its internal_stop was queued
    // behind it: that aborts the evaluation when events are next processed.
    stopRequested = false;
    abortPending = false;
    abortThread = nullptr;
    throwLine = -1;
    SetState(EngineRunning);
    trigger_continue();
    line = 0;
    QString text;
    {
        // A copy of its own: nothing of the text is shared with the GUI thread while it evaluates.
        QMutexLocker locker(&textMutex);
        text = QString(scriptText.constData(), scriptText.size());
    }
    // Counts lines from 1, as the line numbers in errors and currentLineChanged expect. The call
    // returns when the script has ended or was aborted; queued calls are taken up inside it.
    const QScriptValue value = evaluate(text, QString(), 1);
    // Read before clearExceptions, which would wipe the thrown value and its line.
    const Outcome outcome = OutcomeOf(value);
    clearExceptions();
    abortPending = false;
    // The state is final before the signal goes out, so a receiver can start the next run from it.
    SetState(outcome.error ? EngineFailed : EngineIdle);
    emit evaluationFinished(outcome);
}

ScriptEngine::Outcome ScriptEngine::OutcomeOf(const QScriptValue& value)
{
    Outcome outcome;
    // Any value thrown and not caught is an error, not only Error objects; an aborted run is none.
    const bool thrown = hasUncaughtException();
    if (!thrown && !value.isError())
        return outcome;
    const QScriptValue error = thrown ? uncaughtException() : value;
    outcome.error = true;
    outcome.line = thrown ? uncaughtExceptionLineNumber() : error.property(QStringLiteral("lineNumber")).toInt32();
    if (thrown && outcome.line < 1)
        outcome.line = throwLine;
    // A value without a message still has to read as an error.
    if (error.isError()) {
        outcome.message = error.property(QStringLiteral("message")).toString();
        // An Error made without a message is reported by its name, such as "TypeError".
        if (outcome.message.isEmpty())
            outcome.message = error.property(QStringLiteral("name")).toString();
    }
    if (outcome.message.isEmpty())
        outcome.message = error.toString();
    if (outcome.message.isEmpty())
        outcome.message = QStringLiteral("Uncaught exception.");
    return outcome;
}

bool ScriptEngine::stop()
{
    // Set first, because Wait and PollWhile read this flag and so end within about one slice,
    // unless an event handler takes longer.
    stopRequested = true;
    // Releases either kind of pause, the one made by pause() and the one made by suspend.
    if (state.load() == EnginePaused) {
        pausedByScript = false;
        interrupted = false;
        SetState(EngineRunning);
    }
    // Reaches a script that is computing when the interpreter next processes events. The idle
    // state set below does not wait for that.
    QMetaObject::invokeMethod(this, "internal_stop", Qt::AutoConnection);
    SetState(EngineIdle);
    return true;
}

void ScriptEngine::internal_stop()
{
    // Aborts what evaluates when this call is taken up; a run queued after the stop starts afresh.
    if (isEvaluating())
        Abort();
}

void ScriptEngine::resume()
{
    // A script held by pause() waits on pausedByScript, one held by suspend waits on interrupted,
    // so each needs its own flag cleared.
    if (pausedByScript.load()) {
        pausedByScript = false;
        SetState(EngineRunning);
    } else if (state.load() == EnginePaused) {
        trigger_continue();
        SetState(EngineRunning);
    }
}

void ScriptEngine::suspend()
{
    if (state.load() != EngineRunning)
        return;
    m_suspending = true;
    trigger_interrupt();
    // Lets the suspension arrive, so that the page shows the line when the click has been handled.
    QElapsedTimer clock;
    clock.start();
    // A script inside pause(2000) starts no statement, so this loop gives up after 500 ms. The
    // request stays set, and the script is held at its next statement.
    while (clock.elapsed() < 500 && m_suspending.load() && state.load() == EngineRunning) {
        QCoreApplication::processEvents();
        QThread::msleep(PollSliceMs);
    }
}

void ScriptEngine::answerMessageBox(QMessageBox::StandardButton button)
{
    if (!waitingForAnswer.load()) {
        qCWarning(lcScripting) << "ScriptingEngine: answerMessageBox called, but we're not waiting for an answer.";
        return;
    }
    // The stop is requested before the flag falls, so AskYesNo finds it on waking and aborts
    // instead of going on with false.
    if (button == QMessageBox::Cancel)
        stop();
    // Stored before the flag is cleared, since AskYesNo reads the answer as soon as it sees the
    // flag down.
    answer = int(button);
    waitingForAnswer = false;
}

void ScriptEngine::OnEvaluationSuspended()
{
    qCDebug(lcScripting) << "OnEvaluationSuspended" << currentContext()->backtrace() << m_suspending.load()
                         << hasUncaughtException();
    if (m_suspending.load()) {
        SetState(EnginePaused);
        emit currentLineChanged(suspendedLine);
        m_suspending = false;
    }
    // Keeps the script thread here, inside the agent's callback, while its events are still
    // processed; resume or stop ends the loop.
    PollWhile(interrupted);
    interrupted = false;
    waitingForAnswer = false;
    OnEvaluationResumed();
    // If a stop ended the hold, the evaluation is aborted before the held statement runs.
    Interrupted();
}

void ScriptEngine::OnEvaluationResumed()
{
    qCDebug(lcScripting) << "OnEvaluationResumed";
}

// The exception becomes the result of the aborted evaluation, so an Error thrown by a signal
// handler reaches OutcomeOf and counts as a failure.
void ScriptEngine::OnSignalHandlerException(const QScriptValue& exception)
{
    qCDebug(lcScripting) << "SignalHandlerException";
    Abort(exception);
}

// Drops a request that has not been met yet as well as a hold in progress.
void ScriptEngine::trigger_continue()
{
    qCDebug(lcScripting) << "trigger_continue";
    m_suspending = false;
    interrupted = false;
}

// Sets the request and no more; the agent carries it out at the next statement.
void ScriptEngine::trigger_interrupt()
{
    qCDebug(lcScripting) << "trigger_interrupt";
    m_suspending = true;
}

bool ScriptEngine::Interrupted()
{
    // Events come first, so a queued internal_stop can abort here and the return value already
    // tells of it.
    QCoreApplication::processEvents();
    return AbortIfStopped();
}

bool ScriptEngine::AbortIfStopped()
{
    // Stays true once an abort is under way, so API functions called during the unwinding return
    // without acting.
    if (stopRequested.load() && !abortPending && isEvaluating())
        Abort();
    return abortPending;
}

void ScriptEngine::Abort(const QScriptValue& value)
{
    // The first abort wins: a later one cannot replace the value that evaluate will return.
    if (abortPending || !isEvaluating())
        return;
    abortPending = true;
    abortThread = QThread::currentThread();
    abortEvaluation(value);
}

void ScriptEngine::Wait(int milliseconds)
{
    // Even without a delay queued calls are taken up once, so a script sending frames in a loop
    // still reacts.
    if (milliseconds < 1) {
        QCoreApplication::processEvents();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds && !stopRequested.load()) {
        QCoreApplication::processEvents();
        QThread::msleep(quint64(qMin<qint64>(milliseconds - clock.elapsed(), PollSliceMs)));
    }
}

// Takes the atomic itself, not its value, because the flag is cleared elsewhere while this loops.
// A stop ends it even if the flag stays up.
void ScriptEngine::PollWhile(const std::atomic<bool>& flag)
{
    while (flag.load() && !stopRequested.load()) {
        QCoreApplication::processEvents();
        QThread::msleep(PollSliceMs);
    }
}

int ScriptEngine::CurrentLine() const
{
    return LineFromBacktrace(currentContext() ? currentContext()->backtrace() : QStringList());
}

// Looked up per call, so line() takes effect with the next frame. A line without a provider falls
// back to the forward provider, and without a configuration the result is null.
IDaliCommunication* ScriptEngine::SendProvider() const
{
    ProviderConfiguration* configuration = providerConfiguration.load();
    if (!configuration)
        return nullptr;
    if (DaliProvider* provider = configuration->GetProviderOfLine(line))
        return provider;
    return configuration->GetForwardProvider();
}
