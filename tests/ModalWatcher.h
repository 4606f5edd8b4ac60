#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

// Runs when the next modal dialog is up: reports its title and closes it with its close button (or
// rejects it). Armed before the call that shows the dialog. Given answers, it clicks the next of the
// buttons in a message box and gives a file dialog the next of the paths (an empty path cancels it);
// when they run out it rejects as without them.
class ModalWatcher : public QObject
{
public:
    explicit ModalWatcher(QList<QMessageBox::StandardButton> answers = {}, QStringList paths = {})
        : buttons(std::move(answers)), files(std::move(paths))
    {
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            titles.append(modal->windowTitle());
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                texts.append(box->text());
                if (QAbstractButton* button = buttons.isEmpty() ? nullptr : box->button(buttons.takeFirst())) {
                    button->click();
                    return;
                }
            }
            if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !files.isEmpty()) {
                ++fileDialogs;
                const QString path = files.takeFirst();
                // selectFile leaves the name field alone while it has the focus; the field is what counts.
                if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); name && !path.isEmpty()) {
                    name->setText(path);
                    QMetaObject::invokeMethod(dialog, "accept");
                    return;
                }
            }
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        timer.start();
    }

    QStringList titles;
    QStringList texts; // of message boxes
    int fileDialogs = 0; // answered from the paths

private:
    QList<QMessageBox::StandardButton> buttons;
    QStringList files;
    QTimer timer;
};
