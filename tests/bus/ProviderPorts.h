#pragma once

#include "bus/DaliComProviderBase.h"

#include <QSettings>
#include <QStringList>

// Chooses the port as a stored setting would, through a settings file of the test's.
inline void ChoosePort(DaliProvider& provider, const QString& port, const QString& file)
{
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(QStringLiteral("Port"), port);
    provider.LoadSettings(&settings);
}

// The names of the ports the provider lists, in its order.
inline QStringList PortNames(const DaliComProviderBase& provider)
{
    QStringList names;
    for (const auto& port : provider.Ports())
        names << port.name;
    return names;
}
