#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

// The command lines an emulator program reads from its standard input. A read may end anywhere in a line:
// only whole lines become commands, trimmed, empty ones skipped.
class StandardInputCommands : public QObject
{
    Q_OBJECT

public:
    explicit StandardInputCommands(QObject* parent = nullptr);

signals:
    void commandReceived(const QString& command);
    // Standard input was closed (or failed); nothing more will come.
    void ended();

private:
    void OnReadable();

    QSocketNotifier notifier;
    QByteArray pending;
};
