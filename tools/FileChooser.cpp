#include "tools/FileChooser.h"

#include <QFileDialog>

FileChooser::Function FileChooser::Default()
{
    return [](QWidget* parent, Mode mode, const QString& caption, const QString& folder, const QString& filter) {
        return mode == Open ? QFileDialog::getOpenFileName(parent, caption, folder, filter)
                            : QFileDialog::getSaveFileName(parent, caption, folder, filter);
    };
}
