#pragma once

#include <QtGlobal>

// Field helpers of a 24-bit DALI-2 event message (frame bits 0 to 23).
struct EventFrame
{
    enum AddressSchemeType {
        ShortAddressScheme = 0,
        DeviceGroupScheme = 1,
        InstanceTypeAddressScheme = 2,
        InstanceGroupScheme = 3,
        PowerNotificationScheme = 5,
        DeviceEventScheme = 6,
        ReservedScheme = 7
    };
    enum InstanceSchemeType {
        InstanceTypeScheme = 2,
        InstanceNumberScheme = 4,
        PowerNotificationInstanceScheme = 5,
        ReservedInstanceScheme = 7
    };

    quint32 value = 0;

    EventFrame() = default;
    explicit EventFrame(quint32 frame) : value(frame) {}

    static int AddressScheme(quint32 value);
    static int InstanceScheme(quint32 value);
    // The power notification of a device (address scheme 5).
    static bool IsPowerNotification(quint32 value) { return (value & ~quint32(0x1FFF)) == 0xFEE000; }
    // A manual configuration event of a device (address scheme 6).
    static bool IsManualConfiguration(quint32 value) { return (value & 0xF18000) == 0xE08000; }
    static int ManualConfigurationType(quint32 value);
    static int ManualConfigurationBitNumber(quint32 value);
    static int ManualConfigurationValue(quint32 value);

    int AddressScheme() const { return AddressScheme(value); }
    int InstanceScheme() const { return InstanceScheme(value); }
};
