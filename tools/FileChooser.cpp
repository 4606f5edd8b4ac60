/*
 * Provides the default file chooser and a wrapper that runs any chooser, then completes its answer
 * according to the mode.
 */
#include "tools/FileChooser.h"

#include "telegram/OpenFileDialog.h"
#include "telegram/SaveFileDialog.h"

FileChooser::Function FileChooser::Default()
{
    return [](QWidget* parent, Mode mode, const QString& caption, const QString& folder, const QString& filter) {
        return mode == Open ? OpenFileDialog::GetOpenFileName(parent, caption, folder, filter)
                            : SaveFileDialog::GetSaveFileName(parent, caption, folder, filter);
    };
}

QString FileChooser::Ask(const Function& chooser, QWidget* parent, Mode mode, const QString& caption,
                         const QString& folder, const QString& filter)
{
    // The chooser must hold a target: calling an empty std::function throws
    // std::bad_function_call.
    const QString path = chooser(parent, mode, caption, folder, filter);
    return mode == Save ? SaveFileDialog::WithSuffix(path, SaveFileDialog::SuffixOfFilter(filter))
                        : OpenFileDialog::ExistingFile(path, filter);
}
