#pragma once

#include "tests/ModalWatcher.h"
#include "app/Orbelle.h"
#include "telegram/ApplicationSettings.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// An empty settings store that has seen this version, so no change log interrupts the test.
inline void FreshSettings()
{
    QSettings& settings = ApplicationSettings();
    settings.clear();
    settings.setValue(QStringLiteral("LastStartedVersion"), QStringLiteral("1.4.0.0"));
}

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
