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

    // The program's open and save dialogs (OpenFileDialog, SaveFileDialog).
    static Function Default();

    // Asks through the chooser. A name to write gets the filter's suffix when it has none, and a bare name
    // to open that exists only with the suffix is taken with it, as the dialogs give them, so that a
    // chooser put in their place writes and reads where the dialogs would.
    static QString Ask(const Function& chooser, QWidget* parent, Mode mode, const QString& caption,
                       const QString& folder, const QString& filter);
};
