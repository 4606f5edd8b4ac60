#pragma once

#include <QObject>
#include <QString>

// Stand-in for a hidden window that only receives posted messages. A window class names a window procedure;
// a window made from it lives on the thread that made it (the GUI thread) and hands every message posted to
// it, from any thread, to that procedure there. Each window keeps one pointer-sized value for its owner
// ("extra bytes"). Classes are registered per process; message numbers are the same in every module and
// process, as a registered window message would be.
class RelayWindow : public QObject
{
    Q_OBJECT

public:
    // The message a window's procedure gets first, before Create returns; lParam is the creation parameter.
    // A result of -1 refuses the window.
    static constexpr quint32 CreateMessage = 0x0001;

    using Procedure = qintptr (*)(RelayWindow* window, quint32 message, quintptr wParam, qintptr lParam);

    // False when a class of that name exists already or the name is empty.
    static bool RegisterClass(const QString& className, Procedure procedure);
    static bool UnregisterClass(const QString& className);
    static bool IsClassRegistered(const QString& className);

    // A new window of a registered class, or null when the class is unknown or its procedure refused the
    // window. The caller owns it and destroys it with Destroy (or delete) on the thread that made it.
    static RelayWindow* Create(const QString& className, void* createParameter);
    static void Destroy(RelayWindow* window);

    // A number in 0xC000..0xFFFF that depends on the name alone.
    static quint32 RegisterMessage(const QString& name);

    // Queues a message for the window's procedure; any thread. The window must outlive the call (a
    // message still queued when the window goes is dropped). The window is reached through its meta-object
    // only, so a library that posts needs no code of the window's own module.
    static bool PostMessage(void* window, quint32 message, int wParam, int lParam);

    // The owner's value of the window; kept at full pointer width.
    void SetUserData(void* value) { userData = value; }
    void* UserData() const { return userData; }

    qintptr Deliver(quint32 message, quintptr wParam, qintptr lParam);

public slots:
    void OnPostedMessage(uint message, int wParam, int lParam);

private:
    RelayWindow(Procedure procedure);

    Procedure procedure;
    void* userData = nullptr;
};
