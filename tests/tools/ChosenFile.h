#pragma once

#include "tools/FileChooser.h"

// A file chooser that always answers with the file (empty: the user cancels).
inline FileChooser::Function ChosenFile(const QString& file)
{
    return [file](QWidget*, FileChooser::Mode, const QString&, const QString&, const QString&) { return file; };
}
