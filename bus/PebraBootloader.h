#pragma once

#include "bus/PebraBootloaderProtocol.h"
#include "bus/link/FirmwareInfo.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class IPebraBootloaderHost;
class QueryThread;

// Loads a firmware file into a USB interface that waits in its bootloader mode (an interface whose last
// update failed). It finds the newest firmware file when its provider is built, asks the user, runs the
// transfer on the thread pool under a modal progress dialog, and reports failures through
// criticalMessage, which its provider shows.
//
// Thread data: the worker reads the firmware bytes and the serial to start from, and writes what it found
// and how far it came; the GUI thread sets the former before the worker starts and reads the latter
// after it has finished, so they need no lock. The worker never touches the provider.
class PebraBootloader : public QObject
{
    Q_OBJECT

public:
    explicit PebraBootloader(IPebraBootloaderHost* host);

    FirmwareInfo FirmwareVersion() const { return firmwareVersion; }
    // The file that an update would load; empty when none was found.
    QString FirmwareFilePath() const { return firmwareFilePath; }
    // Where firmware files are looked for: the first application-data folder.
    static QString FirmwareFolder();

signals:
    void progressChanged(int value);
    void mustClosePort();
    void criticalMessage(const QString& message);

public slots:
    void ReadFirmwareFileVersion();
    // The update of the interfaces that wait in bootloader mode; returns when it has ended. No provider
    // of this system passes an open interface or its reader, and both are not used.
    void UpdateFirmware(void* handle, QueryThread* reader);
    void DoUpdateFirmware();

protected:
    // The user's side of the update; tests answer them.
    virtual void InformNoFirmware(const QString& text);
    virtual bool ConfirmLoad(const QString& text);
    // The folders ReadFirmwareFileVersion looks in.
    virtual QString DataFolder() const;
    virtual QString ProgramFolder() const;

private:
    QString FailureMessage(const QString& serial, const PebraBoot::FlashReport& report) const;

    QString firmwareFilePath;
    FirmwareInfo firmwareVersion;
    void* openHandle = nullptr;         // not used, see UpdateFirmware
    QueryThread* queryThread = nullptr; // not used
    IPebraBootloaderHost* host;         // not owned
    bool updating = false;

    // handed to and from the worker
    QByteArray firmware;
    QString startSerial;
    QString foundSerial;
};
