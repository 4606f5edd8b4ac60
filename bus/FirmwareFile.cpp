/*
 * Finds firmware files, reads version fields out of their header and decides whether a file may be
 * loaded. Find only picks a path; Load does the checking and hands out the bytes, using ReadHeader
 * for the version. ReadHeader and CheckWord accept input of any length, so the size limits lie in
 * Load alone.
 */
#include "bus/FirmwareFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace FirmwareFile {

namespace {

QString Text(const char* text)
{
    // A free function has no tr(), so the texts use the translation context of PebraBootloader.
    return QCoreApplication::translate("PebraBootloader", text);
}

} // namespace

FirmwareInfo ReadHeader(const QByteArray& bytes)
{
    QByteArray header = bytes.left(HeaderSize);
    // Padding keeps the fixed offsets below inside the array, even for empty input.
    if (header.size() < HeaderSize)
        header.append(QByteArray(HeaderSize - header.size(), char(0xFF)));
    const auto b = [&header](int i) { return quint8(header[i]); };
    // Little-endian: bytes 0x34, 0x12 give 0x1234.
    const auto word = [&b](int i) { return quint16(b(i) | b(i + 1) << 8); };
    FirmwareInfo info;
    info.versionMajor = b(2);
    info.versionMinor = b(3);
    info.versionBuild = b(4);
    info.reservedWord = word(6);
    info.reserved6 = b(8);
    info.reserved7 = b(9);
    info.buildYear = word(10);
    info.buildMonth = b(12);
    info.buildDay = b(13);
    info.revision = word(14);
    // Only bit 0 of byte 17 counts: 0x03 gives 2, 0x02 gives 0.
    info.flags = (b(17) & 1) ? 2 : 0;
    return info;
}

quint16 CheckWord(const QByteArray& bytes)
{
    const quint8 lo = bytes.size() > 0 ? quint8(bytes[0]) : 0xFF;
    const quint8 hi = bytes.size() > 1 ? quint8(bytes[1]) : 0xFF;
    return quint16(lo | hi << 8);
}

QString Find(const QString& dataFolder, const QString& programFolder)
{
    // QDir takes an empty path as the current directory, hence the test here and for programFolder
    // below.
    if (!dataFolder.isEmpty()) {
        const QFileInfoList files =
            QDir(dataFolder).entryInfoList({QStringLiteral("*.bin")}, QDir::Files | QDir::Readable, QDir::Time);
        if (!files.isEmpty())
            return files.first().absoluteFilePath();
    }
    const QString fallback = QDir(programFolder).filePath(QStringLiteral("pebra/Pebra.bin"));
    if (!programFolder.isEmpty() && QFileInfo(fallback).isFile())
        return fallback;
    return QString();
}

FirmwareInfo ReadFileHeader(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return FirmwareInfo();
    return ReadHeader(file.read(HeaderSize));
}

bool Load(const QString& path, QByteArray& content, QString* problem)
{
    const auto fail = [problem](const QString& text) {
        if (problem)
            *problem = text;
        return false;
    };
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return fail(Text("The file cannot be read."));
    if (file.size() > MaximumSize)
        return fail(Text("The file is larger than %1 bytes.").arg(MaximumSize));
    QByteArray bytes = file.read(MaximumSize + 1);
    if (bytes.size() > MaximumSize) // grew while it was read
        return fail(Text("The file is larger than %1 bytes.").arg(MaximumSize));
    // Tested before ReadHeader, which would fill a short header up with 0xFF and hide the gap.
    if (bytes.size() < HeaderSize)
        return fail(Text("The file is shorter than its header of %1 bytes.").arg(HeaderSize));
    if (!ReadHeader(bytes).IsValid())
        return fail(Text("The file's header carries no firmware version."));
    // Assigned last, so a failed load leaves the caller's content as it was.
    content = std::move(bytes);
    return true;
}

} // namespace FirmwareFile
