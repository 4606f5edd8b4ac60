/*
 * Creates the HID backends and keeps the one the whole process shares.
 */
#include "bus/link/HidAccess.h"

#include "bus/link/HidApiBackend.h"
#include "bus/link/HidEmulatorBackend.h"

HidAccess& HidAccess::Instance()
{
    // The variable is read once, during the first call; changing it later does not switch the
    // backend. The static owns the backend until the process ends.
    static const std::unique_ptr<HidAccess> backend = []() -> std::unique_ptr<HidAccess> {
        const QString socket = qEnvironmentVariable(EmulatorSocketVariable);
        if (!socket.isEmpty())
            return CreateEmulatorBackend(socket);
        return CreateHidApiBackend();
    }();
    return *backend;
}

std::unique_ptr<HidAccess> HidAccess::CreateEmulatorBackend(const QString& socketPath)
{
    return std::make_unique<HidEmulatorBackend>(socketPath);
}

std::unique_ptr<HidAccess> HidAccess::CreateHidApiBackend()
{
    return std::make_unique<HidApiBackend>();
}
