#pragma once

#include "bus/PlcExtendedData.h"

#include <QByteArray>
#include <QDateTime>
#include <QtGlobal>

#include <array>
#include <memory>
#include <optional>

class DaliLogEntry;

// One 5-byte frame of the SCI serial interface, in both directions: byte 0 the kind in bits 2..0 (bits
// 7..4 = 0xD mark an extension frame), bytes 1 to 3 data, byte 4 the check byte, the XOR of bytes 0 to 3.
struct SciFrame
{
    static constexpr int Size = 5;

    // Kinds of received frames (byte 0 & 7).
    enum Kind { InterfaceAnswer = 0, Backward = 2, Forward16 = 3, Forward24 = 4, Status = 7 };
    // Byte 3 of a status frame.
    enum StatusCode { StatusError = 2, StatusTrash = 3 };

    std::array<quint8, Size> bytes{};

    static quint8 CheckByte(quint8 b0, quint8 b1, quint8 b2, quint8 b3) { return quint8(b0 ^ b1 ^ b2 ^ b3); }
    // The four bytes with their check byte.
    static SciFrame Make(quint8 b0, quint8 b1, quint8 b2, quint8 b3);
    static SciFrame FromBytes(const quint8* data);
    // What the provider sends: a 16-bit forward frame, a 24-bit frame, the probe for an SCI+ interface.
    static SciFrame Forward16Frame(quint32 frame);
    static SciFrame Forward24Frame(quint32 frame);
    static SciFrame Probe();

    int FrameKind() const { return bytes[0] & 7; }
    bool IsExtension() const { return (bytes[0] >> 4) == 0xD; }
    bool HasValidCheck() const { return bytes[4] == CheckByte(bytes[0], bytes[1], bytes[2], bytes[3]); }
    QByteArray ToByteArray() const;
    bool operator==(const SciFrame& other) const { return bytes == other.bytes; }
};

// What the answer of an interface to the probe says about it.
enum class SciProbeAnswer {
    None,     // not an answer to the probe, or not yet the final one
    PlainSci, // an interface without extension frames
    SciPlus   // an interface that follows every frame with an extension frame
};
SciProbeAnswer ProbeAnswerOf(const SciFrame& frame);

// Cuts the byte stream of the line into frames with a correct check byte. A window of five bytes whose
// check byte does not match loses its first byte (resynchronisation); bytes short of a frame wait for the
// next read. Never holds more than four bytes between calls, whatever the line delivers.
class SciFrameReader
{
public:
    // Calls take(frame) for each complete frame found in the bytes, in order.
    template <class Take> void Feed(const char* data, qint64 size, Take&& take)
    {
        for (qint64 i = 0; i < size; ++i) {
            window[filled++] = quint8(data[i]);
            if (filled < SciFrame::Size)
                continue;
            const SciFrame frame = SciFrame::FromBytes(window.data());
            if (frame.HasValidCheck()) {
                filled = 0;
                take(frame);
            } else {
                DropFirst();
            }
        }
    }
    int Pending() const { return filled; }
    // Bytes dropped while resynchronising, since construction or the last Reset.
    qint64 Dropped() const { return dropped; }
    void Reset();

private:
    void DropFirst();

    std::array<quint8, SciFrame::Size> window{};
    int filled = 0;
    qint64 dropped = 0;
};

// A frame ready to be logged, with the extension data that belongs to it (eca 0xFF for none).
struct SciHandledFrame
{
    SciFrame frame;
    PlcExtendedData extension;
};

// Decides when a frame is handled. A plain SCI interface: each frame at once. An SCI+ interface sends an
// extension frame after each data frame, so a data frame is held until the next frame shows whether
// extension data belongs to it; a data frame followed by another data frame asks for the probe again.
class SciReceiver
{
public:
    struct Step
    {
        std::optional<SciHandledFrame> handled;
        bool sendProbe = false;
    };

    // After opening: no previous frame, a plain interface.
    void Reset();
    void SetSciPlus(bool value) { sciPlus = value; }
    bool IsSciPlus() const { return sciPlus; }
    Step Take(const SciFrame& frame);

private:
    std::optional<SciFrame> previousFrame;
    bool sciPlus = false;
};

// The log entry of a received frame; null for the kinds and statuses that make none. A command entry
// carries the extension data when its eca is not 0xFF.
std::unique_ptr<DaliLogEntry> SciEntryFor(const SciHandledFrame& handled, const QDateTime& time);
