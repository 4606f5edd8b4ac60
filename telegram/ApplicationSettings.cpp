/*
 * Holds the settings object, built once on the first call.
 */
#include "telegram/ApplicationSettings.h"

#include <QSettings>

QSettings& ApplicationSettings()
{
    static QSettings settings;
    return settings;
}
