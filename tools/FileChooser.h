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

    // QFileDialog's open dialog and the program's save dialog (SaveFileDialog).
    static Function Default();

    // Asks through the chooser. A name to write gets the filter's suffix when it has none, as the save
    // dialog gives it, so that a chooser put in its place writes where the dialog would.
    static QString Ask(const Function& chooser, QWidget* parent, Mode mode, const QString& caption,
                       const QString& folder, const QString& filter);
};
