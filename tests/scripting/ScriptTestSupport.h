#pragma once

#include "bus/DaliProvider.h"
#include "bus/ProviderConfiguration.h"
#include "scripting/ScriptEngine.h"
#include "telegram/DaliCommandEntry.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A bus interface that writes down every send (from the script thread) and answers as the test says:
// by default with the low byte of the frame. Sends can be held until the test releases them.
class RecordingProvider : public DaliProvider
{
public:
    struct Sent
    {
        int kind = 0;
        quint32 frame = 0;
        int flags = 0;
        qint64 atMs = 0;
    };

    explicit RecordingProvider(QObject* parent = nullptr) : DaliProvider(parent)
    {
        connectionStatus = Connected;
        clock.start();
    }

    QString TypeName() const override { return QStringLiteral("Recorder"); }
    DaliProvider* Clone() override
    {
        auto* clone = new RecordingProvider(this);
        clone->supported = supported;
        return clone;
    }
    void Connect() override { SetConnectionStatus(Connected); }
    void Disconnect() override { SetConnectionStatus(NotConnected); }
    bool IsFrameTypeSupported(int kind) override
    {
        std::lock_guard<std::mutex> guard(lock);
        return supported.contains(kind);
    }
    SendResult Send(int kind, quint32 frame, int flags) override
    {
        std::function<SendResult(quint32)> answer;
        {
            std::lock_guard<std::mutex> guard(lock);
            sent.push_back({kind, frame, flags, clock.elapsed()});
            sendThread = QThread::currentThread();
            answer = answerOf;
        }
        entered.release();
        if (holdSends)
            release.acquire();
        if (answer)
            return answer(frame);
        SendResult result;
        result.status = SendResult::Answer;
        result.answer = quint8(frame);
        return result;
    }

    std::vector<Sent> SentFrames() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return sent;
    }
    void SetSupported(const QList<int>& kinds)
    {
        std::lock_guard<std::mutex> guard(lock);
        supported = kinds;
    }
    void SetAnswer(std::function<SendResult(quint32)> function)
    {
        std::lock_guard<std::mutex> guard(lock);
        answerOf = std::move(function);
    }
    QThread* SendThread() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return sendThread;
    }

    // With holdSends set, every send waits for one release; entered counts the sends begun.
    std::atomic<bool> holdSends{false};
    QSemaphore entered;
    QSemaphore release;

private:
    mutable std::mutex lock;
    std::vector<Sent> sent;
    QList<int> supported{DaliForward, EDaliForward, Dali2Forward, DaliFwForward};
    std::function<SendResult(quint32)> answerOf;
    QThread* sendThread = nullptr;
    QElapsedTimer clock;
};

// A provider configuration whose single provider is a RecordingProvider, with settings of its own.
struct RecorderConfiguration
{
    QTemporaryDir folder;
    QSettings settings{folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    ProviderConfiguration configuration{{[](QObject* parent) { return new RecordingProvider(parent); }}};

    RecorderConfiguration() { configuration.Initialize(&settings); }

    RecordingProvider* Single() const { return static_cast<RecordingProvider*>(configuration.SingleProvider()); }
    // A configured provider of multi mode on the line.
    RecordingProvider* AddLine(int line)
    {
        DaliProvider* provider = configuration.CreateProvider(QStringLiteral("Recorder"));
        provider->SetLine(line);
        configuration.AppendConfiguredProvider(provider);
        return static_cast<RecordingProvider*>(provider);
    }
};

// Polls with event processing until the condition holds; false after the timeout.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// The engine's signals as the GUI thread takes them up (queued from the script thread), in order.
struct EngineSignals : QObject
{
    explicit EngineSignals(ScriptEngine* engine)
    {
        connect(engine, &ScriptEngine::evaluationFinished, this,
                [this](const ScriptEngine::Outcome& outcome) { finished.append(outcome); });
        connect(engine, &ScriptEngine::currentLineChanged, this, [this](int line) { lines.append(line); });
        connect(engine, &ScriptEngine::messageBoxRequiredYesNo, this,
                [this](const QString& text) { questions.append(text); });
        connect(engine, &ScriptEngine::textMessageAdded, this,
                [this](ScriptEngine::TextMessageType type, const QString& text) {
                    messages.append(QStringLiteral("%1:%2").arg(int(type)).arg(text));
                });
    }

    QList<ScriptEngine::Outcome> finished;
    QList<int> lines;
    QStringList questions;
    QStringList messages; // "type:text"
};

// What one run of a script said and how it ended.
struct ScriptRun
{
    bool finished = false;
    ScriptEngine::Outcome outcome;
    QStringList messages; // "type:text" of every message, in order
};

inline ScriptRun RunToEnd(ScriptEngine& engine, const QString& text, int timeoutMs = 30000)
{
    ScriptRun run;
    EngineSignals seen(&engine);
    if (engine.run(text) && WaitFor([&seen] { return !seen.finished.isEmpty(); }, timeoutMs)) {
        run.finished = true;
        run.outcome = seen.finished.first();
    }
    run.messages = seen.messages;
    return run;
}
