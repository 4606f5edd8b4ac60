#pragma once

#include <QString>

class CommunicationServer;

// The tray menu's Exit: quits at once without clients; with clients it warns and keeps running.
void ConfirmExit(CommunicationServer* server);

// The warning's text for a count of connected clients.
QString ConfirmExitText(int clientCount);
