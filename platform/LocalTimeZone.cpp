/*
 * On Unix, points TZ at the system zone file if TZ is unset and the file exists.
 */
#include "platform/LocalTimeZone.h"

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

void PinLocalTimeZone()
{
#if defined(Q_OS_UNIX)
    static const char zoneFile[] = "/etc/localtime";
    // A TZ that is already set, even to an empty value, is left alone.
    if (!qEnvironmentVariableIsSet("TZ") && QFile::exists(QString::fromLatin1(zoneFile)))
        qputenv("TZ", QByteArray(":") + zoneFile);
#endif
}
