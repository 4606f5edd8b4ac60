#pragma once

#include <QString>

// What the firmware update needs of the USB interface provider that owns it. Called on the GUI thread
// only: the update's worker never touches the provider, it hands its findings back when it is done.
class IPebraBootloaderHost
{
public:
    virtual ~IPebraBootloaderHost() = default;
    // The serial number (port key) of the provider's current port; empty when it has none.
    virtual QString BootloaderPortSerial() const = 0;
    // Makes the port of this serial number the provider's current port (the provider's port lookup).
    virtual void SelectBootloaderPort(const QString& serial) = 0;
    // The update has ended: the provider enables its controls as its connection status says.
    virtual void UpdateControlsAfterFirmwareUpdate() = 0;

    // The update of the provider's open interface. Writes the control request (kind 3) with this code to
    // it: 1 and then 2 switch it into its bootloader mode. False when it could not be written.
    virtual bool SendBootloaderControlRequest(int code) = 0;
    // After the update of the open interface: connects the provider to its port again; true once it is
    // connected.
    virtual bool ReconnectAfterFirmwareUpdate() = 0;
};
