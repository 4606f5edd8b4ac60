#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>

// The bytes of a fuzz input or seed as a file; false when not all of them could be written.
inline bool WriteFuzzFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// scripts/fuzz.sh starts a target once with TARVEX_FUZZ_SEEDS naming a folder, to seed an empty corpus:
// then `write` fills that folder (made first) with good files of the target's format and the program
// ends. Without the variable nothing happens.
template <class Writer> void WriteSeedsWhenAsked(Writer write)
{
    const QString folder = qEnvironmentVariable("TARVEX_FUZZ_SEEDS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    write(folder);
    std::exit(0);
}
