#pragma once

#include <QObject>
#include <QString>
#include <QTime>

class QSettings;
class QWidget;

// The settings of the log buffer and of live logging: how the in-memory log is trimmed (by entry count,
// by age), whether received entries also go to live log files, where, and when a new file is started (by
// size, by age, at a time of day). The main window owns one, loads and saves it with its settings and
// reads it at every flush of received entries. GUI thread only.
class LogConfiguration : public QObject
{
    Q_OBJECT

public:
    enum KeepEntriesBits { KeepByCount = 1, KeepByAge = 2 };
    enum CutFileBits { CutBySize = 1, CutByAge = 2, CutAtTime = 4 };

    static constexpr int MaxCutEveryHours = 10000;
    static constexpr int MaxValue = 1000000000;
    // A cut limit of 0 would start a new live log file at every flush.
    static constexpr int MinCutValue = 1;

    explicit LogConfiguration(QObject* parent = nullptr);

    bool LiveLoggingIsEnabled() const { return liveLoggingIsEnabled; }
    const QString& LogFileFolder() const { return logFileFolder; }
    // Bytes; -1 until measured.
    qint64 SpaceAvailable() const { return spaceAvailable; }
    qint64 SpaceUsed() const { return spaceUsed; }
    int KeepLastEntries() const { return keepLastEntries; }
    int KeepLastHours() const { return keepLastHours; }
    // Kilobytes of 1000 bytes.
    int CutEveryKB() const { return cutEveryKB; }
    int CutEveryHours() const { return cutEveryHours; }
    QTime CutAClock() const { return cutAClock; }

    // True when every given bit is set; for 0, true only when no bit is set.
    bool TestKeepEntriesMode(int bits) const { return Test(keepEntriesMode, bits); }
    bool TestCutFileMode(int bits) const { return Test(cutFileMode, bits); }
    void SetKeepEntriesMode(int bits) { keepEntriesMode |= bits; }
    void ClearKeepEntriesMode(int bits) { keepEntriesMode &= ~bits; }
    void SetCutFileMode(bool on, int bits);

    // Emits LiveLogStatusChanged, also when the flag stays as it was.
    void SetLiveLoggingIsEnabled(bool on);
    void SetLogFileFolder(const QString& folder) { logFileFolder = folder; }
    // The documents folder plus the application name: where live logs go until the user chooses.
    static QString DefaultLogFileFolder();
    // Creates the folder when it is the default one and does not exist yet, so that a new user's
    // configuration shows a usable folder; a folder the user chose is never made behind their back.
    // False when the default folder is missing and cannot be made.
    bool CreateDefaultFolder();
    void SetCutAClock(const QTime& time) { cutAClock = time; }
    // The limits compare as unsigned numbers, so a negative value is stored as the limit. The two cut
    // values are at least 1.
    void SetCutEveryHours(int hours);
    void SetCutEveryKB(int kb);
    void SetKeepLastHours(int hours);
    void SetKeepLastEntries(int entries);

    // Missing keys take their defaults; a missing or empty folder becomes the documents folder plus the
    // application name. The keep values are taken as stored, the cut values within their bounds.
    void Load(QSettings* settings);
    void Save(QSettings* settings) const;
    // Measures the folder's volume and the .dali files directly in it; leaves both values as they were
    // when the folder does not exist.
    void UpdateSpaceInfo();
    void ShowDialog(QWidget* parent);

signals:
    void LiveLogStatusChanged();

private:
    static bool Test(int mode, int bits) { return bits == 0 ? mode == 0 : (mode & bits) == bits; }
    static int Bounded(int value, int limit) { return quint32(value) > quint32(limit) ? limit : value; }

    bool liveLoggingIsEnabled = false;
    QString logFileFolder;
    qint64 spaceAvailable = -1;
    qint64 spaceUsed = -1;
    int keepEntriesMode = 0;
    int keepLastEntries = 10000;
    int keepLastHours = 24;
    int cutFileMode = 0;
    int cutEveryKB = 10000;
    int cutEveryHours = 24;
    QTime cutAClock;
};
