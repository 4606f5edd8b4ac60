// Firmware files come from outside: any file must be read into its version or refused with a reason
// without a crash or undefined behaviour, and the update loads a file exactly when it is one: within the
// size bounds, a whole header that carries a version. What the update shows (the header of the file it
// found) is the header of what it loads.
//
// With TARVEX_FUZZ_SEEDS set to a folder, the start writes firmware files there and the run ends; the
// fuzz script seeds an empty corpus with them.

#include "bus/FirmwareFile.h"
#include "tests/FuzzSeeds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QByteArray Firmware(int imageSize)
{
    QByteArray bytes(FirmwareFile::HeaderSize, '\0');
    const quint8 header[] = {0x34, 0x12, 2, 7, 15, 0, 0, 0, 0, 0, 0xE8, 0x07, 3, 14, 0x2A, 0, 0, 1};
    for (size_t i = 0; i < sizeof header; ++i)
        bytes[int(i)] = char(header[i]);
    for (int i = 0; i < imageSize; ++i)
        bytes.append(char((i * 37 + 11) & 0xFF));
    return bytes;
}

void WriteSeeds(const QString& folder)
{
    if (!WriteFuzzFile(QDir(folder).filePath(QStringLiteral("image.bin")), Firmware(100))
        || !WriteFuzzFile(QDir(folder).filePath(QStringLiteral("header.bin")), Firmware(0))
        || !WriteFuzzFile(QDir(folder).filePath(QStringLiteral("short.bin")), Firmware(0).left(20)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    WriteSeedsWhenAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QString path = dir.filePath(QStringLiteral("Pebra.bin"));
    if (!WriteFuzzFile(path, bytes))
        std::abort();

    // The update looks for the newest file in its folder and shows that file's version.
    if (FirmwareFile::Find(dir.path(), QString()) != QFileInfo(path).absoluteFilePath())
        std::abort();
    const FirmwareInfo shown = FirmwareFile::ReadFileHeader(path);
    if (shown != FirmwareFile::ReadHeader(bytes))
        std::abort();

    QByteArray content;
    QString problem;
    const bool loaded = FirmwareFile::Load(path, content, &problem);
    const bool loadable = bytes.size() >= FirmwareFile::HeaderSize && bytes.size() <= FirmwareFile::MaximumSize
                          && shown.IsValid();
    if (loaded != loadable || (loaded && content != bytes) || (!loaded && problem.isEmpty()))
        std::abort();

    // The interface reports the same 24 bytes back.
    quint8 raw[FirmwareInfo::Size];
    shown.ToBytes(raw);
    if (FirmwareInfo::FromBytes(raw) != shown)
        std::abort();
    return 0;
}
