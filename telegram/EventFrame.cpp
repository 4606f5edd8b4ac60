/*
 * Decodes addressing and manual configuration fields from the bits of an event frame. The
 * ManualConfiguration methods do not check the frame kind, so IsManualConfiguration must hold
 * first.
 */
#include "telegram/EventFrame.h"

int EventFrame::AddressScheme(quint32 v)
{
    // These two kinds are tested first because their fixed bits would otherwise end in
    // ReservedScheme below.
    if (IsPowerNotification(v))
        return PowerNotificationScheme;
    if (IsManualConfiguration(v))
        return DeviceEventScheme;
    if ((v & 0x800000) == 0)
        return ShortAddressScheme;
    switch (v & 0xC08000) {
    case 0x800000:
        return DeviceGroupScheme;
    case 0x808000:
        return InstanceTypeAddressScheme;
    case 0xC00000:
        return InstanceGroupScheme;
    default:
        return ReservedScheme;
    }
}

int EventFrame::InstanceScheme(quint32 v)
{
    if (IsPowerNotification(v))
        return PowerNotificationInstanceScheme;
    if (AddressScheme(v) == ReservedScheme)
        return ReservedInstanceScheme;
    return (v & 0x8000) ? InstanceNumberScheme : InstanceTypeScheme;
}

int EventFrame::ManualConfigurationType(quint32 v)
{
    // Types 4 and 6 use only bits 19 and 18; bit 17 is the top bit of their bit number, so 5 and 7
    // fold into them.
    const int t = (v >> 17) & 7;
    if (t == 5)
        return 4;
    if (t == 7)
        return 6;
    return t;
}

int EventFrame::ManualConfigurationBitNumber(quint32 v)
{
    switch (ManualConfigurationType(v)) {
    case 0:
    case 1:
    case 2:
        return (v >> 12) & 7;
    case 3:
        return 6;
    case 4:
    case 6:
        // For 0xEAC000, bit 17 gives 4 and bits 14 to 13 give 2, so the bit number is 6.
        return int(((v >> 17) & 1) << 2 | ((v >> 13) & 3));
    default:
        return 0;
    }
}

int EventFrame::ManualConfigurationValue(quint32 v)
{
    switch (ManualConfigurationType(v)) {
    case 0:
    case 1:
        // Five bits only, since bit 12 belongs to the bit number here.
        return (v >> 7) & 0x1F;
    case 3:
        return (v & 0x2000) ? -1 : int((v >> 7) & 0x3F);
    case 4:
    case 6:
        return (v >> 7) & 0x3F;
    default:
        return 0;
    }
}
