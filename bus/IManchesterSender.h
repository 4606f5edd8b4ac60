#pragma once

#include <QObject>

// Sending of raw Manchester bit patterns; a second base of the providers that can do it. Callers find it
// with qobject_cast<IManchesterSender*> (or qt_metacast("IManchesterSender")) on the provider.
class IManchesterSender
{
public:
    virtual ~IManchesterSender() = default;

    virtual bool IsManchesterSupported() { return false; }
    virtual int MinimumBitCount() { return 0; }
    virtual int MaximumBitCount() { return 0; }
    // MSB first: the first bit sent is bit 7 of bits[0]; ceil(bitCount / 8) bytes are read.
    virtual bool SendManchester(const quint8* bits, int bitCount)
    {
        Q_UNUSED(bits)
        Q_UNUSED(bitCount)
        return false;
    }
};

Q_DECLARE_INTERFACE(IManchesterSender, "IManchesterSender")
