/*
 * Keeps the user's export choices, the chosen columns and a timestamp format, in QSettings and
 * lets a dialog edit them. Load and Save mirror each other: the columns are stored as booleans,
 * the format by the name that TimestampFormatName gives, so changing such a name orphans values
 * already stored.
 */
#include "log/ExportOptions.h"

#include "log/ExportOptionsDialog.h"

#include <QSettings>

namespace {

const char* const LineKey = "ExportOptions/ExportColumnLine";
const char* const ExtendedKey = "ExportOptions/ExportColumnExtended";
const char* const BitTimingsKey = "ExportOptions/ExportColumnBitTimings";
const char* const TimestampKey = "ExportOptions/ExportTimestampAs";

} // namespace

QString ExportOptions::TimestampFormatName(int format)
{
    switch (format) {
    case Timestamp:
        return QStringLiteral("Timestamp");
    case DeltaTime:
        return QStringLiteral("DeltaTime");
    case SettlingTime:
        return QStringLiteral("SettlingTime");
    default:
        return QString();
    }
}

void ExportOptions::Load(QSettings* settings)
{
    const auto apply = [this, settings](const char* key, bool fallback, int bit) {
        if (settings->value(QLatin1String(key), fallback).toBool())
            SetColumn(bit);
        else
            ClearColumn(bit);
    };
    // A missing key gives the default named here: line and extended columns on, bit timings off.
    apply(LineKey, true, Line);
    apply(ExtendedKey, true, Extended);
    apply(BitTimingsKey, false, BitTimings);
    // A missing or unknown name ends as SettlingTime, and so does the empty one that Save writes
    // for a format outside the switch.
    const QString name = settings->value(QLatin1String(TimestampKey)).toString();
    if (name == TimestampFormatName(DeltaTime))
        timestampFormat = DeltaTime;
    else if (name == TimestampFormatName(Timestamp))
        timestampFormat = Timestamp;
    else
        timestampFormat = SettlingTime;
}

void ExportOptions::Save(QSettings* settings) const
{
    // The group and the short names join to the same keys that Load reads in full, so a renamed
    // key must change in both places.
    settings->beginGroup(QStringLiteral("ExportOptions"));
    settings->setValue(QStringLiteral("ExportTimestampAs"), TimestampFormatName(timestampFormat));
    settings->setValue(QStringLiteral("ExportColumnLine"), HasColumn(Line));
    settings->setValue(QStringLiteral("ExportColumnExtended"), HasColumn(Extended));
    settings->setValue(QStringLiteral("ExportColumnBitTimings"), HasColumn(BitTimings));
    settings->endGroup();
}

void ExportOptions::ShowDialog(QWidget* parent)
{
    ExportOptionsDialog dialog(parent, this);
    dialog.Execute();
}
