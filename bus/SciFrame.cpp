/*
 * Builds and checks the five-byte frames, resynchronises the byte stream and turns received frames
 * into log entries. A frame passes through SciReceiver::Take, which may hold it back until the
 * next one, and what comes out as handled goes to SciEntryFor. The receiver remembers the previous
 * frame, so frames must reach it one by one in arrival order.
 */
#include "bus/SciFrame.h"

#include "bus/ProviderSpecificEntries.h"
#include "telegram/DaliErrorEntry.h"

#include <algorithm>

SciFrame SciFrame::Make(quint8 b0, quint8 b1, quint8 b2, quint8 b3)
{
    SciFrame frame;
    frame.bytes = {b0, b1, b2, b3, CheckByte(b0, b1, b2, b3)};
    return frame;
}

SciFrame SciFrame::FromBytes(const quint8* data)
{
    SciFrame frame;
    std::copy(data, data + Size, frame.bytes.begin());
    return frame;
}

// Bits above the low 16 are cut off. For 0xFE05 the bytes are A3 00 FE 05 and the check byte is
// 0x58.
SciFrame SciFrame::Forward16Frame(quint32 frame)
{
    return Make(0xA3, 0x00, quint8(frame >> 8), quint8(frame));
}

SciFrame SciFrame::Forward24Frame(quint32 frame)
{
    return Make(0xA4, quint8(frame >> 16), quint8(frame >> 8), quint8(frame));
}

SciFrame SciFrame::Probe()
{
    return Make(0xE0, 0x42, 0x17, 0x23);
}

QByteArray SciFrame::ToByteArray() const
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), Size);
}

SciProbeAnswer ProbeAnswerOf(const SciFrame& frame)
{
    // 0xD0 has zero in its low three bits, so an SCI+ answer passes this kind test although it
    // also counts as an extension frame.
    if (frame.FrameKind() != SciFrame::InterfaceAnswer || !frame.HasValidCheck())
        return SciProbeAnswer::None;
    if (frame.bytes[0] != 0xD0)
        return SciProbeAnswer::PlainSci;
    if (frame.bytes[1] == 0x11 && frame.bytes[2] == 0x17 && frame.bytes[3] == 0x2A)
        return SciProbeAnswer::SciPlus;
    return SciProbeAnswer::None;
}

void SciFrameReader::DropFirst()
{
    // Four bytes stay in the window, so the very next byte completes it and the check runs again
    // one position further on.
    std::copy(window.begin() + 1, window.end(), window.begin());
    --filled;
    ++dropped;
}

void SciFrameReader::Reset()
{
    filled = 0;
    dropped = 0;
}

void SciReceiver::Reset()
{
    previousFrame.reset();
    sciPlus = false;
}

SciReceiver::Step SciReceiver::Take(const SciFrame& frame)
{
    Step step;
    if (!sciPlus) {
        step.handled = SciHandledFrame{frame, PlcExtendedData()};
    } else if (previousFrame && !previousFrame->IsExtension()) {
        // For data A, extension, data B: A gives an empty step, the extension gives A with its
        // data, and B is held in turn because the frame before it is an extension.
        if (frame.IsExtension()) {
            PlcExtendedData extension;
            extension.eca = frame.bytes[1];
            extension.signalLevel = frame.bytes[2];
            extension.noiseLevel = frame.bytes[3];
            step.handled = SciHandledFrame{*previousFrame, extension};
        } else {
            step.sendProbe = true;
            step.handled = SciHandledFrame{*previousFrame, PlcExtendedData()};
        }
    }
    // Stored for a plain interface too. When the SCI+ answer to the probe switches the mode, it is
    // the previous frame and counts as an extension, so the next data frame is simply held.
    previousFrame = frame;
    return step;
}

std::unique_ptr<DaliLogEntry> SciEntryFor(const SciHandledFrame& handled, const QDateTime& time)
{
    using Entry = ProviderSpecificDaliCommandEntry<PlcExtendedData>;
    const std::array<quint8, SciFrame::Size>& b = handled.frame.bytes;
    std::unique_ptr<Entry> entry;
    switch (handled.frame.FrameKind()) {
    case SciFrame::Backward:
        entry = std::make_unique<Entry>(quint32(b[3]), int(BackwardFrame), time);
        break;
    case SciFrame::Forward16:
        entry = std::make_unique<Entry>(quint32(b[2]) << 8 | b[3], int(DaliForward), time);
        break;
    case SciFrame::Forward24:
        // The interface does not tell eDALI from DALI-2 frames.
        entry = std::make_unique<Entry>(quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3], int(EDaliForward), time);
        break;
    case SciFrame::Status:
        if (b[3] == SciFrame::StatusError)
            return std::make_unique<DaliErrorEntry>(time, GenericError);
        if (b[3] == SciFrame::StatusTrash)
            return std::make_unique<DaliErrorEntry>(time, Trash);
        return nullptr;
    default:
        return nullptr;
    }
    // The status and default cases have returned by now, so entry is set here.
    if (handled.extension.HasExtension())
        entry->data = handled.extension;
    return entry;
}
