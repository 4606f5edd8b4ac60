#pragma once

#include <QString>

class QDateTime;

// Texts that depend on a frame's raw fields only, shared by the command entry texts and tooltips.
namespace FrameText {

// The frame's bits in groups of eight binary digits. Raw bits (frame type 6) come from `rawBits`, the
// first `bitCount` bits of the received bytes, first bit most significant.
QString BinaryText(int frameType, quint32 frameValue, int bitCount, quint64 rawBits);

// The time of day as "hh:mm:ss.zzz" (24-hour clock); built by hand because the view asks for it on
// every repaint of every row.
QString TimeText(const QDateTime& timestamp);

} // namespace FrameText
