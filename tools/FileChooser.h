#pragma once

#include <QString>

#include <functional>

class QWidget;

// How a tool window asks the user for a file to open or to write: the file dialogs by default; tests put
// their own answers in its place. An empty result is a cancel.
struct FileChooser
{
    enum Mode { Open, Save };
    using Function = std::function<QString(QWidget* parent, Mode mode, const QString& caption,
                                           const QString& folder, const QString& filter)>;

    // QFileDialog's static dialogs.
    static Function Default();
};
