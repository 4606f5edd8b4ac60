#pragma once

#include "bus/link/FirmwareInfo.h"

#include <QByteArray>
#include <QString>

// Firmware files of the USB interface: a 256-byte header (check word, version, build date, revision,
// flags) followed by the image; the interface is sent the whole file. Files come from outside and are
// checked before anything is written to an interface.
namespace FirmwareFile {

constexpr int HeaderSize = 256;
// Far beyond any image of the interface; a larger file is not a firmware file.
constexpr qint64 MaximumSize = 1024 * 1024;

// The version in a header; bytes beyond the end of a short header read as 0xFF.
FirmwareInfo ReadHeader(const QByteArray& bytes);
// The word that the interface reports after a successful load: the first two bytes, little-endian.
quint16 CheckWord(const QByteArray& bytes);
// The "*.bin" file in dataFolder modified last; else "pebra/Pebra.bin" in programFolder when it exists;
// else empty.
QString Find(const QString& dataFolder, const QString& programFolder);
// The header of a file (as ReadHeader), an invalid version when it cannot be read.
FirmwareInfo ReadFileHeader(const QString& path);
// The whole file, when it is one that can be loaded: readable, a complete header with a version, and
// not larger than MaximumSize. Otherwise false with the reason in problem.
bool Load(const QString& path, QByteArray& content, QString* problem);

} // namespace FirmwareFile
