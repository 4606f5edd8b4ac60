/*
 * Starts the server process, wires its parts together and takes them down in a fixed order. The
 * device manager feeds the tray icon and the communication server, whose log lines go to the
 * window and to standard error. The program runs in the event loop until the last client has left
 * after an exit, or something else quits the application.
 */
#include "platform/SignalHandler.h"
#include "platform/SingleInstanceGuard.h"
#include "server/CommunicationServer.h"
#include "server/ConfirmExit.h"
#include "server/DeviceManager.h"
#include "server/ServerDialog.h"
#include "server/ServerHid.h"
#include "server/ServerTnaIcon.h"
#include "server/SharedQuenorTelegram.h"

#include <QApplication>
#include <QIcon>
#include <QSystemTrayIcon>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    // Checked before anything else is set up, so a second start ends at once with exit code 0.
    SingleInstanceGuard guard(QStringLiteral("Quenor-Server-Guard"));
    if (!guard.TryToRun())
        return 0;

    RegisterSharedQuenorTelegram();

    int exitCode = 0;
    {
        // The block makes the application object and the HID library end before main returns.
        QApplication application(argc, argv);
        // The server lives in the tray, so hiding the information window must not end it.
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/Images/zelvikIcon")));
        // Must be set before the first use of the settings store, which takes these names.
        QApplication::setOrganizationName(QStringLiteral("Zelvikon"));
        QApplication::setOrganizationDomain(QStringLiteral("zelvikon.example"));
        QApplication::setApplicationName(QStringLiteral("Quenor Server Application"));
        QApplication::setApplicationVersion(QStringLiteral("1.0.1"));

        // SIGTERM and SIGINT leave the event loop like the tray's Exit, so teardown runs.
        SignalHandler signalHandler;
        HidLibrary hidLibrary;

        auto dialog = std::make_unique<ServerDialog>();
        auto manager = std::make_unique<DeviceManager>();
        auto trayIcon = std::make_unique<ServerTnaIcon>(manager.get());
        // Runs after the tray icon has connected to the manager, so the icon sees the devices
        // found here.
        manager->Rescan();
        const bool trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
        if (trayAvailable)
            trayIcon->show();
        auto server = std::make_unique<CommunicationServer>(manager.get());
        dialog->Attach(manager.get(), server.get());

        ServerDialog* window = dialog.get();
        QObject::connect(trayIcon.get(), &QSystemTrayIcon::activated, window, [window](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) {
                window->show();
                window->raise();
                window->activateWindow();
            }
        });
        CommunicationServer* link = server.get();
        QObject::connect(trayIcon.get(), &ServerTnaIcon::wantsToClose, link, [link] { ConfirmExit(link); });
        // Connected before Start, so that lines logged while starting are not lost.
        QObject::connect(link, &CommunicationServer::OnLog, window, [window](const QString& text) {
            window->AddLog(text);
            // Also on standard error, for a server started from a terminal or a script.
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
            std::fflush(stderr);
        });
        QObject::connect(link, &CommunicationServer::allClientsLeft, &application, &QCoreApplication::quit);

        server->Start();
        if (!trayAvailable)
            emit link->OnLog(QObject::tr("No system tray is available; the server runs without its icon."));

        exitCode = application.exec();

        // The reader threads stop while the server still exists. The icon goes before the manager,
        // to which it holds a plain pointer, and the HID library is released after the manager is
        // gone, when the block ends.
        manager->StopReaders();
        server.reset();
        trayIcon.reset();
        manager.reset();
        dialog.reset();
    }
    return exitCode;
}
