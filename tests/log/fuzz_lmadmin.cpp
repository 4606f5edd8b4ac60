// LmAdmin logs come from outside: any bytes must import without a crash or a hang, never make more entries
// than the file has lines, and a failed import still hands the model a complete begin and end.

#include "tests/log/tst_logfile_support.h"

#include "log/DaliLogFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.txt"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }
    CollectingModel model;
    DaliLogFile file(&model);
    file.ImportLmAdminLog(path);
    if (model.begins != model.ends || model.begins > 1 || model.Count() > bytes.count('\n') + 1)
        std::abort();
    return 0;
}
