/*
 * Sorts instance bytes into kinds and tells which kinds address a feature.
 */
#include "telegram/InstanceByte.h"

InstanceByte::Type InstanceByte::GetType(quint8 b)
{
    // 0xA5 masks to 0xA0, FeatureOnInstanceGroup; only bytes from 0xE0 up need the exact
    // comparisons below.
    if ((b & 0xE0) < 0xE0)
        return Type(b & 0xE0);
    if (b == 0xF9)
        return FeatureBroadcast;
    if (b < 0xFC)
        return Reserved;
    return Type(b);
}

bool InstanceByte::IsFeature(quint8 b)
{
    switch (GetType(b)) {
    case FeatureOnInstanceNumber:
    case FeatureOnInstanceType:
    case FeatureOnInstanceGroup:
    case FeatureBroadcast:
    case FeatureOnDevice:
    case FeatureOnInstanceBroadcast:
        return true;
    default:
        return false;
    }
}
