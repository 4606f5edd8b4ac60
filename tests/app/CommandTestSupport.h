#pragma once

// For the tests of the main window's commands: a provider kind that writes down what is sent through it,
// a shown window on it, and .dali fixtures.

#include "WindowTestSupport.h"

#include "bus/DaliProvider.h"
#include "log/DaliLogFile.h"
#include "log/FilteredDaliItemModel.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliCommandEntry.h"
#include "tests/log/tst_logfile_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QSettings>
#include <QTableView>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// What was sent through every instance of a SendingKind, and how its sends answer. Any thread.
struct SendLog
{
    struct Sent
    {
        QString provider;
        int line = 0;
        int kind = 0;
        quint32 frame = 0;
        int flags = 0;
    };

    std::vector<Sent> Taken() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return sent;
    }
    size_t Count() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return sent.size();
    }
    // The statuses of the next sends, in order; after them every send answers `otherwise`.
    void Answer(std::vector<int> statuses, int otherwise = SendResult::NoAnswer)
    {
        std::lock_guard<std::mutex> guard(lock);
        planned = std::move(statuses);
        fallback = otherwise;
    }

    mutable std::mutex lock;
    std::vector<Sent> sent;
    std::vector<int> planned;
    int fallback = SendResult::NoAnswer;
    int delayMs = 0; // set before sends start
};

// A provider kind that connects at once and sends into a SendLog.
class SendingKind : public DaliProvider
{
public:
    SendingKind(QObject* parent, const QString& typeName, std::shared_ptr<SendLog> log)
        : DaliProvider(parent), typeName(typeName), log(std::move(log))
    {
    }

    QString TypeName() const override { return typeName; }
    DaliProvider* Clone() override { return new SendingKind(this, typeName, log); }
    void Connect() override { SetConnectionStatus(Connected); }
    void Disconnect() override { SetConnectionStatus(NotConnected); }
    bool IsFrameTypeSupported(int kind) override
    {
        return kind == DaliForward || kind == EDaliForward || kind == Dali2Forward;
    }
    SendResult Send(int kind, quint32 frame, int flags) override
    {
        if (log->delayMs > 0)
            QThread::msleep(ulong(log->delayMs));
        std::lock_guard<std::mutex> guard(log->lock);
        log->sent.push_back({typeName, Line(), kind, frame, flags});
        SendResult result;
        if (!log->planned.empty()) {
            result.status = log->planned.front();
            log->planned.erase(log->planned.begin());
        } else {
            result.status = log->fallback;
        }
        return result;
    }

private:
    const QString typeName;
    std::shared_ptr<SendLog> log;
};

inline QList<ProviderFactory> SendingKinds(const std::shared_ptr<SendLog>& log)
{
    return {[log](QObject* parent) { return new SendingKind(parent, QStringLiteral("Sending"), log); }};
}

// A .dali file of `count` commands to short address 1, one every `stepMs` from `start`, on line 1.
inline bool WriteDaliLog(const QString& path, int count, const QDateTime& start, qint64 stepMs = 10,
                         quint8 opcode = 0x05)
{
    CollectingModel log;
    log.root.children.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto* entry = log.Add(new DaliCommandEntry(quint8(0x03), opcode, start.addMSecs(stepMs * i)));
        entry->lineTag = quint16(0xC001);
    }
    DaliLogFile file(&log);
    return file.Save(path, nullptr, DaliLogFile::Binary);
}

// The filter run the window started is over and its view enabled again.
inline bool FilterIdle(Orbelle& window)
{
    return !window.FilteredModel()->IsRunning() && window.TableView()->isEnabled();
}

// A window on the sending kind, shown, its start-up's filter run over, and without auto-pause, so no
// pause rows join the old stamps of the fixtures.
inline std::unique_ptr<Orbelle> ShownWindow(const std::shared_ptr<SendLog>& sends)
{
    std::unique_ptr<Orbelle> window = StartedWindow(SendingKinds(sends));
    if (!window)
        return nullptr;
    window->resize(1000, 600);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    window->AutoPauseAction()->setChecked(false);
    QElapsedTimer waited;
    waited.start();
    while (!FilterIdle(*window) && waited.elapsed() < 20000)
        QTest::qWait(10);
    return FilterIdle(*window) ? std::move(window) : nullptr;
}

// Selects every cell of the rows of the window's table.
inline void SelectRows(Orbelle& window, int first, int last)
{
    QAbstractItemModel* model = window.TableView()->model();
    window.TableView()->selectionModel()->select(
        QItemSelection(model->index(first, 0), model->index(last, model->columnCount() - 1)),
        QItemSelectionModel::ClearAndSelect);
}

// The texts of a menu's entries, "|" for a separator.
inline QStringList MenuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}
