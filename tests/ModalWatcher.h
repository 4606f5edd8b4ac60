#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

// Runs when the next modal dialog is up: reports its title and closes it with its close button (or
// rejects it). Armed before the call that shows the dialog.
class ModalWatcher : public QObject
{
public:
    ModalWatcher()
    {
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            titles.append(modal->windowTitle());
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                texts.append(box->text());
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        timer.start();
    }

    QStringList titles;
    QStringList texts; // of message boxes

private:
    QTimer timer;
};
