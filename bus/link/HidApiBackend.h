/*
 * Maps the HidAccess interface onto hidapi; the object has no data of its own, so instances share
 * the library's global state.
 */
#pragma once

#include "bus/link/HidAccess.h"

// The system's HID devices through hidapi (hidraw).
class HidApiBackend : public HidAccess
{
public:
    int Init() override;
    int Exit() override;
    std::vector<HidDeviceInfo> Enumerate(quint16 vendorId, quint16 productId) override;
    std::unique_ptr<HidDevice> Open(quint16 vendorId, quint16 productId, const std::wstring& serial) override;
    QString Name() const override { return QStringLiteral("hidapi"); }
};
