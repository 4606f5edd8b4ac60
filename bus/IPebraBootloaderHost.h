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
};
