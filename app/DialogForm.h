#pragma once

#include <QString>

class QDialog;
class QPushButton;
class QVBoxLayout;

// The form that the About and change-log dialogs share: the dialog's vertical layout, and at its end the
// default close button, which rejects. Texts come translated in the dialog's own context.
namespace DialogForm {

QVBoxLayout* AddLayout(QDialog* dialog);
QPushButton* AddCloseButton(QDialog* dialog, QVBoxLayout* layout, const QString& text, const QString& shortcut);

} // namespace DialogForm
