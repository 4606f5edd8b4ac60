#pragma once

#include <QtGlobal>

// The instance byte of a 24-bit DALI-2 frame. Its kind is the top three bits, except for the values 0xF9
// and 0xFC to 0xFF, which are kinds of their own.
struct InstanceByte
{
    enum Type {
        InstanceNumber = 0,
        FeatureOnInstanceNumber = 32,
        Reserved = 64,
        FeatureOnInstanceType = 96,
        InstanceGroup = 128,
        FeatureOnInstanceGroup = 160,
        InstanceType = 192,
        FeatureBroadcast = 249,
        FeatureOnDevice = 252,
        FeatureOnInstanceBroadcast = 253,
        Device = 254,
        InstanceBroadcast = 255
    };

    quint8 value = 0;

    InstanceByte() = default;
    explicit InstanceByte(quint8 byte) : value(byte) {}

    static Type GetType(quint8 value);
    // True for the kinds that address a feature rather than an instance.
    static bool IsFeature(quint8 value);

    Type GetType() const { return GetType(value); }
    bool IsFeature() const { return IsFeature(value); }
};
