#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

// Runs when the next modal dialog is up: reports its title and closes it with its close button (or
// rejects it). Armed before the call that shows the dialog. Given answers, it clicks the next of the
// buttons in a message box, gives a file dialog the next of the paths (an empty path cancels it) and an
// input dialog the next of the numbers; when they run out it rejects as without them. Progress dialogs
// are left to the work they show, unless cancelProgress is set: then the first one is cancelled with its
// button, as the user does, and its label is reported as its title.
class ModalWatcher : public QObject
{
public:
    explicit ModalWatcher(QList<QMessageBox::StandardButton> answers = {}, QStringList paths = {},
                          QList<int> inputs = {})
        : buttons(std::move(answers)), files(std::move(paths)), numbers(std::move(inputs))
    {
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (auto* progress = qobject_cast<QProgressDialog*>(modal)) {
                if (cancelProgress && !cancelled && progress->isVisible()) {
                    cancelled = progress;
                    titles.append(progress->labelText());
                    if (QPushButton* cancel = progress->findChild<QPushButton*>())
                        cancel->click();
                }
                return;
            }
            titles.append(modal->windowTitle());
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                texts.append(box->text());
                if (QAbstractButton* button = buttons.isEmpty() ? nullptr : box->button(buttons.takeFirst())) {
                    button->click();
                    return;
                }
            }
            if (auto* input = qobject_cast<QInputDialog*>(modal); input && !numbers.isEmpty()) {
                input->setIntValue(numbers.takeFirst());
                input->accept();
                return;
            }
            if (auto* dialog = qobject_cast<QFileDialog*>(modal))
                fileFilters.append(dialog->nameFilters().join(QStringLiteral(";;")));
            if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !files.isEmpty()) {
                ++fileDialogs;
                const QString path = files.takeFirst();
                // selectFile leaves the name field alone while it has the focus; the field is what counts.
                if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); name && !path.isEmpty()) {
                    name->setText(path);
                    // queued: an accept that opens a box of its own ("File not found") must not hold this
                    // timer, or nothing would close that box
                    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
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
    QStringList fileFilters; // of the file dialogs seen
    int fileDialogs = 0; // answered from the paths
    bool cancelProgress = false;

private:
    QList<QMessageBox::StandardButton> buttons;
    QStringList files;
    QList<int> numbers;
    QPointer<QProgressDialog> cancelled;
    QTimer timer;
};
