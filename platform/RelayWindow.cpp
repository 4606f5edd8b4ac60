/*
 * Keeps a process-wide table from class names to procedures and makes windows that pass each
 * message to their class's procedure. PostMessage queues a call of OnPostedMessage, which the
 * event loop of the window's thread runs and which ends in Deliver; Create calls Deliver directly.
 */
#include "platform/RelayWindow.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct ClassTable
{
    QMutex mutex;
    QHash<QString, RelayWindow::Procedure> procedures;
};

ClassTable& Classes()
{
    // Built on first use, which C++ makes thread-safe, so a class can be registered even during
    // static initialisation.
    static ClassTable table;
    return table;
}

} // namespace

RelayWindow::RelayWindow(Procedure procedure) : procedure(procedure) {}

bool RelayWindow::RegisterClass(const QString& className, Procedure procedure)
{
    if (className.isEmpty() || !procedure)
        return false;
    ClassTable& table = Classes();
    QMutexLocker lock(&table.mutex);
    if (table.procedures.contains(className))
        return false;
    table.procedures.insert(className, procedure);
    return true;
}

bool RelayWindow::UnregisterClass(const QString& className)
{
    ClassTable& table = Classes();
    QMutexLocker lock(&table.mutex);
    return table.procedures.remove(className) > 0;
}

bool RelayWindow::IsClassRegistered(const QString& className)
{
    ClassTable& table = Classes();
    QMutexLocker lock(&table.mutex);
    return table.procedures.contains(className);
}

RelayWindow* RelayWindow::Create(const QString& className, void* createParameter)
{
    // The procedure is copied out and the lock released before it is called. QMutex is not
    // recursive by default, so a procedure that registers a class or creates another window would
    // otherwise deadlock.
    Procedure procedure = nullptr;
    {
        ClassTable& table = Classes();
        QMutexLocker lock(&table.mutex);
        procedure = table.procedures.value(className, nullptr);
    }
    if (!procedure)
        return nullptr;
    auto* window = new RelayWindow(procedure);
    if (window->Deliver(CreateMessage, 0, reinterpret_cast<qintptr>(createParameter)) == -1) {
        delete window;
        return nullptr;
    }
    return window;
}

void RelayWindow::Destroy(RelayWindow* window)
{
    delete window;
}

quint32 RelayWindow::RegisterMessage(const QString& name)
{
    // FNV-1a over the UTF-16 code units: the same number in every module that asks.
    quint32 hash = 2166136261u;
    for (const QChar c : name) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    // The remainder is at most 0x3FFF, which keeps the sum within 0xFFFF. An empty name leaves the
    // start value 0x811C9DC5 and gives 0xDDC5. Two names can share a number.
    return 0xC000u + hash % 0x4000u;
}

bool RelayWindow::PostMessage(void* window, quint32 message, int wParam, int lParam)
{
    if (!window)
        return false;
    // By name, so that nothing of the posting module's code waits in the queue.
    return QMetaObject::invokeMethod(static_cast<QObject*>(window), "OnPostedMessage", Qt::QueuedConnection,
                                     Q_ARG(uint, message), Q_ARG(int, wParam), Q_ARG(int, lParam));
}

qintptr RelayWindow::Deliver(quint32 message, quintptr wParam, qintptr lParam)
{
    return procedure(this, message, wParam, lParam);
}

void RelayWindow::OnPostedMessage(uint message, int wParam, int lParam)
{
    // A negative wParam is sign-extended, so -1 arrives with all bits set and casts back to int as
    // -1.
    Deliver(message, quintptr(qint64(wParam)), qintptr(lParam));
}
