/*
 * Builds the form parts of a dialog; AddLayout has to come first, because AddCloseButton appends
 * to the layout it is given.
 */
#include "app/DialogForm.h"

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

QVBoxLayout* DialogForm::AddLayout(QDialog* dialog)
{
    auto* layout = new QVBoxLayout(dialog);
    layout->setObjectName(QStringLiteral("vboxLayout"));
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    return layout;
}

QPushButton* DialogForm::AddCloseButton(QDialog* dialog, QVBoxLayout* layout, const QString& text,
                                        const QString& shortcut)
{
    auto* button = new QPushButton(dialog);
    button->setObjectName(QStringLiteral("m_pBtnClose"));
    button->setText(text);
    // Set after the text, because QAbstractButton::setText replaces the shortcut with the one
    // defined by the text.
    button->setShortcut(QKeySequence(shortcut));
    button->setDefault(true);
    layout->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::reject);
    return button;
}
