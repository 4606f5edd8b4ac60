#pragma once

#include "bus/PebraBootloaderProtocol.h"
#include "bus/link/FirmwareInfo.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class IPebraBootloaderHost;
class QueryThread;

// Loads a firmware file into a USB interface in its bootloader mode: one that waits there (an interface
// whose last update failed), or the provider's open interface, which it first switches there and which
// the provider connects to again afterwards. It finds the newest firmware file when its provider is
// built, asks the user, runs the transfer on the thread pool under a modal progress dialog, and reports
// failures through criticalMessage, which its provider shows.
//
// Thread data: the worker reads the firmware bytes, the serial to start from and whether the open
// interface is updated, and writes what it found; the GUI thread sets the former before the worker
// starts and reads the latter after it has finished, so they need no lock. The worker never touches the
// provider: the provider's interface is written, closed and opened again on the GUI thread.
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
    // Returns when the update has ended. With the provider's open interface and its reader, that interface
    // is switched into bootloader mode, updated and connected again (through the host; neither argument is
    // used beyond telling that case); with neither, the first interface that waits in bootloader mode is.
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
    // The control requests 1 and 2, 100 ms apart, then mustClosePort; false when one could not be written.
    bool SwitchToBootloader();
    // Connects the provider again, retrying while the interface restarts and the server finds it.
    bool Reconnect();

    QString firmwareFilePath;
    FirmwareInfo firmwareVersion;
    IPebraBootloaderHost* host; // not owned
    bool updating = false;

    // handed to and from the worker
    QByteArray firmware;
    QString startSerial;
    bool updateOpenInterface = false;
    QString foundSerial;
};
