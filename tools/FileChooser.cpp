#include "tools/FileChooser.h"

#include "telegram/SaveFileDialog.h"

#include <QFileDialog>

FileChooser::Function FileChooser::Default()
{
    return [](QWidget* parent, Mode mode, const QString& caption, const QString& folder, const QString& filter) {
        return mode == Open ? QFileDialog::getOpenFileName(parent, caption, folder, filter)
                            : SaveFileDialog::GetSaveFileName(parent, caption, folder, filter);
    };
}

QString FileChooser::Ask(const Function& chooser, QWidget* parent, Mode mode, const QString& caption,
                         const QString& folder, const QString& filter)
{
    const QString path = chooser(parent, mode, caption, folder, filter);
    return mode == Save ? SaveFileDialog::WithSuffix(path, SaveFileDialog::SuffixOfFilter(filter)) : path;
}
