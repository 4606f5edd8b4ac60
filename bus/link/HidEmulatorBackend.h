#pragma once

#include "bus/link/HidAccess.h"

#include <QString>

// The emulated USB interfaces of pebra-emulator, reached over its Unix-domain socket (the protocol is in
// HidEmulatorProtocol.h). Each open device holds a connection of its own; enumerations and control
// commands use short connections.
class HidEmulatorBackend : public HidAccess
{
public:
    explicit HidEmulatorBackend(const QString& socketPath);
    int Init() override { return 0; }
    int Exit() override { return 0; }
    std::vector<HidDeviceInfo> Enumerate(quint16 vendorId, quint16 productId) override;
    std::unique_ptr<HidDevice> Open(quint16 vendorId, quint16 productId, const std::wstring& serial) override;
    QString Name() const override { return QStringLiteral("emulator"); }

    // Sends a control command ("unplug SERIAL", "replug SERIAL", "list", ...) and returns the emulator's
    // reply; false when the emulator could not be reached or refused the command.
    bool Control(const QString& command, QString* reply = nullptr);

private:
    QString path;
};
