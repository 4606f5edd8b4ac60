#pragma once

#include "app/Orbelle.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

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

// A window on the given provider kinds, once its delayed initialisation has run.
inline std::unique_ptr<Orbelle> StartedWindow(const QList<ProviderFactory>& kinds)
{
    auto window = std::make_unique<Orbelle>(kinds);
    if (!window->IsInitialized()) {
        QSignalSpy initialized(window.get(), &Orbelle::Initialized);
        if (!initialized.wait(30000))
            return nullptr;
    }
    return window;
}
