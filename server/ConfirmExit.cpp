/*
 * Ends the application at once when no client is connected, otherwise shows a warning with the
 * number of clients and returns with the server still running.
 */
#include "server/ConfirmExit.h"

#include "server/CommunicationServer.h"

#include <QCoreApplication>
#include <QMessageBox>

QString ConfirmExitText(int clientCount)
{
    return QCoreApplication::translate("ConfirmExit",
                                       "There are %1 client(s) connected. Terminating the server will result in them "
                                       "losing connection. Please close the client applications (or their connection "
                                       "to the server).")
        .arg(clientCount);
}

void ConfirmExit(CommunicationServer* server)
{
    // No server counts as no clients, so Exit still works before one exists or after it is gone.
    const int count = server ? server->ClientUsage().size() : 0;
    if (count == 0) {
        QCoreApplication::quit();
        return;
    }
    QMessageBox::warning(nullptr, QCoreApplication::translate("ConfirmExit", "Clients connected"),
                         ConfirmExitText(count), QMessageBox::Ok);
}
