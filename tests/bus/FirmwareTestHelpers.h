#pragma once

// Helpers of the firmware update tests.

#include "EndToEndHelpers.h"

#include "bus/PebraBootloader.h"
#include "bus/link/HidEmulatorBackend.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

// Says yes to loading the firmware and keeps what it was asked.
class AnsweringBootloader : public PebraBootloader
{
public:
    using PebraBootloader::PebraBootloader;
    QStringList asked;

protected:
    bool ConfirmLoad(const QString& text) override
    {
        asked << text;
        return true;
    }
    void InformNoFirmware(const QString&) override {}
};

// The control commands of a running pebra-emulator, through its socket.
class EmulatorControl
{
public:
    explicit EmulatorControl(const QString& socket = QString()) : socket(socket) {}

    // The reply, or "failed: " and the reply.
    QString operator()(const QString& command) const
    {
        HidEmulatorBackend backend(socket);
        QString reply;
        if (!backend.Control(command, &reply))
            return QStringLiteral("failed: ") + reply;
        return reply;
    }
    // "key=value" of the bootloader log of an interface.
    QString BootLog(const QString& serial, const QString& key) const
    {
        for (const QString& item : (*this)(QStringLiteral("bootlog ") + serial).split(QLatin1Char(' ')))
            if (item.startsWith(key + QLatin1Char('=')))
                return item.mid(key.size() + 1);
        return QString();
    }
    // The line of "list" that tells the interface's state.
    QString Listed(const QString& serial) const
    {
        for (const QString& line : (*this)(QStringLiteral("list")).split(QLatin1Char('\n')))
            if (line.startsWith(serial + QLatin1Char(' ')))
                return line;
        return QString();
    }

    QString socket;
};
