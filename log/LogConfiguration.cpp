/*
 * Keeps the log settings within their bounds, moves them to and from QSettings and measures the
 * live log folder. Load replaces an empty folder with the default one, which CreateDefaultFolder
 * later recognises by comparing the paths. Setting a folder does not measure it, so a caller that
 * changes the folder has to call UpdateSpaceInfo before it reads the sizes.
 */
#include "log/LogConfiguration.h"

#include "log/LogConfigurationDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>

LogConfiguration::LogConfiguration(QObject* parent) : QObject(parent)
{
}

void LogConfiguration::SetCutFileMode(bool on, int bits)
{
    // The bits are independent, so several cut rules can be on at once: clearing CutBySize from
    // mode 5 leaves 4, which is CutAtTime.
    if (on)
        cutFileMode |= bits;
    else
        cutFileMode &= ~bits;
}

void LogConfiguration::SetLiveLoggingIsEnabled(bool on)
{
    liveLoggingIsEnabled = on;
    emit LiveLogStatusChanged();
}

void LogConfiguration::SetCutEveryHours(int hours)
{
    // Bounded applies the upper limit first, then max lifts a 0: 0 becomes 1 and 20000 becomes
    // 10000, while -1 compares as 4294967295 and so also becomes 10000.
    cutEveryHours = std::max(MinCutValue, Bounded(hours, MaxCutEveryHours));
}

void LogConfiguration::SetCutEveryKB(int kb)
{
    cutEveryKB = std::max(MinCutValue, Bounded(kb, MaxValue));
}

void LogConfiguration::SetKeepLastHours(int hours)
{
    // Unlike the cut values, 0 is accepted here.
    keepLastHours = Bounded(hours, MaxValue);
}

void LogConfiguration::SetKeepLastEntries(int entries)
{
    keepLastEntries = Bounded(entries, MaxValue);
}

void LogConfiguration::Load(QSettings* settings)
{
    // The prefix must match the group name that Save opens, or stored values would not be found
    // again.
    const auto value = [settings](const char* key, const QVariant& fallback) {
        return settings->value(QStringLiteral("LogConfiguration/") + QLatin1String(key), fallback);
    };
    liveLoggingIsEnabled = value("LiveLoggingIsEnabled", false).toBool();
    logFileFolder = value("LogFileFolder", QString()).toString();
    // Settings of earlier versions may hold 0 or a negative cut value, which would cut at every flush.
    SetCutEveryKB(value("CutEveryKB", 10000).toInt());
    SetCutEveryHours(value("CutEveryHours", 24).toInt());
    // Without a stored time, the cut time becomes the time of day of this load.
    cutAClock = value("CutAClock", QTime::currentTime()).toTime();
    cutFileMode = value("CutFileMode", 0).toInt();
    keepLastEntries = value("KeepLastEntries", 10000).toInt();
    keepLastHours = value("KeepLastHours", 24).toInt();
    keepEntriesMode = value("KeepEntriesMode", 0).toInt();
    if (logFileFolder.isEmpty())
        logFileFolder = DefaultLogFileFolder();
    UpdateSpaceInfo();
    emit LiveLogStatusChanged();
}

QString LogConfiguration::DefaultLogFileFolder()
{
    return QDir::toNativeSeparators(QStringLiteral("%1/%2").arg(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QCoreApplication::applicationName()));
}

bool LogConfiguration::CreateDefaultFolder()
{
    // True also when the missing folder is one the user chose, because then there is nothing to
    // make here.
    if (logFileFolder != DefaultLogFileFolder() || QDir(logFileFolder).exists())
        return true;
    const bool made = QDir().mkpath(logFileFolder);
    // A measurement made before the folder existed left the sizes unchanged, so they are taken
    // again.
    UpdateSpaceInfo();
    return made;
}

void LogConfiguration::Save(QSettings* settings) const
{
    settings->beginGroup(QStringLiteral("LogConfiguration"));
    settings->setValue(QStringLiteral("LiveLoggingIsEnabled"), liveLoggingIsEnabled);
    settings->setValue(QStringLiteral("LogFileFolder"), logFileFolder);
    settings->setValue(QStringLiteral("CutEveryKB"), quint32(cutEveryKB));
    settings->setValue(QStringLiteral("CutEveryHours"), quint32(cutEveryHours));
    settings->setValue(QStringLiteral("CutAClock"), cutAClock);
    settings->setValue(QStringLiteral("CutFileMode"), cutFileMode);
    settings->setValue(QStringLiteral("KeepLastHours"), keepLastHours);
    settings->setValue(QStringLiteral("KeepLastEntries"), keepLastEntries);
    settings->setValue(QStringLiteral("KeepEntriesMode"), keepEntriesMode);
    settings->endGroup();
}

void LogConfiguration::UpdateSpaceInfo()
{
    const QDir folder(logFileFolder);
    if (logFileFolder.isEmpty() || !folder.exists())
        return;
    spaceAvailable = QStorageInfo(folder).bytesAvailable();
    qint64 used = 0;
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.dali")}, QDir::Files | QDir::NoSymLinks
                                                         | QDir::Hidden);
    for (const QFileInfo& file : files)
        used += file.size();
    spaceUsed = used;
}

void LogConfiguration::ShowDialog(QWidget* parent)
{
    // The dialog writes into this object itself when OK is accepted, so the result of Run is not
    // needed.
    LogConfigurationDialog dialog(parent, this);
    dialog.Run();
}
