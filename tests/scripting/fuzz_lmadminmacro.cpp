// LmAdmin macros come from outside: any file must be read (refused with a reason, or decoded) and its
// text converted into a script without a crash, a hang or undefined behaviour; reading the file and
// decoding its bytes agree.
//
// With TARVEX_FUZZ_SEEDS set to a folder, the start writes macros there and the run ends; the fuzz
// script seeds an empty corpus with them.

#include "scripting/LmAdminMacro.h"
#include "tests/FuzzSeeds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void WriteSeeds(const QString& folder)
{
    const QByteArray macros[] = {
        "; switch all off\r\nFF 00\r\nDEFINE level = 254\r\nDO (3)\r\n  A3 10 ! DTR\r\n  C1 08 20\r\n"
        "  sv200\r\nLOOP\r\nv50\r\nDO\r\n  FF 05\r\nLOOP\r\nBEEP",
        "/* a\nb */ FF 00 ; c\nDO (1)\n/* x */ LOOP ! z\nFF 00 /* trailing\nmore",
        "\xEF\xBB\xBF; f\xC3\xBCr\nFF 00 // x\n\n\tA3 10 ! y",
        "; B\xFCro \x80\r\nFF 00\rLOOP\n\rDO (99)\n",
    };
    int n = 0;
    for (const QByteArray& macro : macros) {
        if (!WriteFuzzFile(QDir(folder).filePath(QStringLiteral("macro%1.dal").arg(++n)), macro))
            std::abort();
    }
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
    const QString path = dir.filePath(QStringLiteral("input.dal"));
    if (!WriteFuzzFile(path, bytes))
        std::abort();

    const LmAdminMacro::ReadResult read = LmAdminMacro::Read(path);
    QString text;
    QString error;
    const bool decoded = LmAdminMacro::Decode(bytes, &text, &error);
    if (read.ok != decoded || (read.ok && read.text != text) || (!read.ok && read.error.isEmpty()))
        std::abort();
    // The editor converts what it read; the conversion also takes any text that reaches it otherwise.
    LmAdminMacro::ToScript(read.ok ? read.text : QString::fromLatin1(bytes));
    return 0;
}
