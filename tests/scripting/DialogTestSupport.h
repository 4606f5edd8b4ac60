#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QLineEdit>
#include <QTimer>

// Answers the modal dialogs that come up while it lives: a message box with the next of the given
// buttons (Cancel when none is left, or its escape button), a file dialog with the next of the given
// paths (an empty path cancels it). It writes down the title and text of every message box.
class DialogAnswerer : public QObject
{
public:
    explicit DialogAnswerer(QList<QMessageBox::StandardButton> buttons = {}, QStringList files = {})
        : buttons(std::move(buttons)), files(std::move(files))
    {
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, &DialogAnswerer::Answer);
        timer.start();
    }

    QStringList titles;
    QStringList texts;
    int fileDialogs = 0;

private:
    void Answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            titles.append(box->windowTitle());
            texts.append(box->text());
            const QMessageBox::StandardButton wanted = buttons.isEmpty() ? QMessageBox::NoButton : buttons.takeFirst();
            QAbstractButton* button = wanted != QMessageBox::NoButton ? box->button(wanted) : nullptr;
            if (!button)
                button = box->escapeButton() ? box->escapeButton() : box->button(QMessageBox::Cancel);
            if (button)
                button->click();
            else
                box->reject();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            ++fileDialogs;
            const QString path = files.isEmpty() ? QString() : files.takeFirst();
            if (path.isEmpty()) {
                dialog->reject();
            } else {
                // selectFile leaves the name field alone while it has the focus; the field is what counts.
                if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(path);
                else
                    dialog->selectFile(path);
                QMetaObject::invokeMethod(dialog, "accept");
            }
        } else {
            modal->close();
        }
    }

    QList<QMessageBox::StandardButton> buttons;
    QStringList files;
    QTimer timer;
};
