#pragma once

#include "tests/ModalWatcher.h"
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
