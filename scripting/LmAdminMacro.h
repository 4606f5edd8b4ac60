#pragma once

#include <QByteArray>
#include <QString>

// LmAdmin DALI macros (.dal): one command or directive per line, with comments. ToScript rewrites a
// macro line by line into a script for the script API; a line it cannot translate becomes a comment
// that starts with "// TODO: Could not parse this: ". Read takes the macro file, which is outside
// input, and refuses what is not a macro's text.
class LmAdminMacro
{
public:
    // Larger files are refused; real macros are a few kilobytes.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    struct ReadResult
    {
        bool ok = false;
        QString text;
        QString error; // one sentence for the user when not ok
    };

    static QString ToScript(const QString& macro);
    static ReadResult Read(const QString& path);
    // The text of the file's bytes; false with the reason when they are no macro text.
    static bool Decode(const QByteArray& bytes, QString* text, QString* error);
};
