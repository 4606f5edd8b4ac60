// .dali files come from outside: any bytes must load without a crash, a hang or an allocation the input
// cannot justify, and a load that fails still hands the model a complete begin and end.

#include "tests/log/tst_logfile_support.h"

#include "bus/PebraData.h"
#include "log/DaliLogFile.h"

#include <QBuffer>
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Entries with the USB interface's data hold a pixmap, which needs the application object. The minimal
// platform, because the offscreen one leaves its screen behind at exit, which the leak checker reports.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "minimal");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);

    CollectingModel model;
    DaliLogFile file(&model);
    file.ReadStream(stream, buffer, {});
    if (model.begins != model.ends || model.begins > 1)
        std::abort();

    // What was read writes again and reads back to as many entries.
    QByteArray saved;
    QBuffer out(&saved);
    out.open(QIODevice::WriteOnly);
    QDataStream written(&out);
    if (!file.WriteBinary(written, DaliLogFile::Binary))
        std::abort();
    CollectingModel again;
    DaliLogFile reread(&again);
    out.close();
    out.open(QIODevice::ReadOnly);
    QDataStream in(&out);
    if (!reread.ReadStream(in, out, {}) || again.Count() != model.Count())
        std::abort();
    return 0;
}
