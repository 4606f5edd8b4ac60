#pragma once

#include <QString>

class QSettings;
class QWidget;

// The user's choices for the text, CSV and HTML exports: which optional columns are written and what the
// time column of text and HTML shows. A plain value; the main window owns one, loads it at start-up and
// saves it with its settings. The binary .dali format ignores it.
class ExportOptions
{
public:
    enum Column { Line = 16, Extended = 32, BitTimings = 64 };
    // The names are also the texts stored in the settings.
    enum TimestampFormat { Timestamp = 0, DeltaTime = 1, SettlingTime = 2 };

    // The same defaults as Load gives for settings without the export keys.
    ExportOptions() = default;

    void SetColumn(int bits) { columns |= bits; }
    void ClearColumn(int bits) { columns &= ~bits; }
    // Every given bit set; for 0, true only when no column is set.
    bool HasColumn(int bits) const { return bits == 0 ? columns == 0 : (columns & bits) == bits; }
    bool IsTimestampFormat(int format) const { return timestampFormat == format; }
    void SetTimestampFormat(int format) { timestampFormat = format; }

    // "Timestamp", "DeltaTime", "SettlingTime"; empty for any other value.
    static QString TimestampFormatName(int format);

    void Load(QSettings* settings);
    void Save(QSettings* settings) const;
    // Runs the options dialog modally; every click there changes these options at once.
    void ShowDialog(QWidget* parent);

private:
    int timestampFormat = SettlingTime;
    int columns = Line | Extended;
};
