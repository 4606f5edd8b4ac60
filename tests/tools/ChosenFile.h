#pragma once

#include "tools/FileChooser.h"

// A file chooser that always answers with the file (empty: the user cancels); given a place, it keeps
// there the filter it was asked with.
inline FileChooser::Function ChosenFile(const QString& file, QString* askedFilter = nullptr)
{
    return [file, askedFilter](QWidget*, FileChooser::Mode, const QString&, const QString&, const QString& filter) {
        if (askedFilter)
            *askedFilter = filter;
        return file;
    };
}
