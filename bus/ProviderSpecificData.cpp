/*
 * Gives the answers of data that has nothing to add: empty texts, the shared null pixmap, and
 * false for the export cell, the log record and the bit timings. A provider kind overrides what it
 * knows, and the entry falls back on its own content for the rest.
 */
#include "bus/ProviderSpecificData.h"

#include "telegram/IconProvider.h"

QString ProviderSpecificData::Text(const DaliCommandEntry* entry, int column) const
{
    Q_UNUSED(entry)
    Q_UNUSED(column)
    return QString();
}

const QPixmap& ProviderSpecificData::Pixmap(const DaliCommandEntry* entry, int column) const
{
    Q_UNUSED(entry)
    Q_UNUSED(column)
    return IconProvider::NullPixmap();
}

QString ProviderSpecificData::ToolTip(const DaliCommandEntry* entry, int column) const
{
    Q_UNUSED(entry)
    Q_UNUSED(column)
    return QString();
}

QString ProviderSpecificData::IconPath(const DaliCommandEntry* entry, int column) const
{
    Q_UNUSED(entry)
    Q_UNUSED(column)
    return QString();
}

bool ProviderSpecificData::ExtendedHtml(QString& html, const DaliCommandEntry* entry, int format,
                                        QList<Definitions::DaliCommand*>& usedDefinitions,
                                        QStringList& iconNames) const
{
    Q_UNUSED(html)
    Q_UNUSED(entry)
    Q_UNUSED(format)
    Q_UNUSED(usedDefinitions)
    Q_UNUSED(iconNames)
    return false;
}

bool ProviderSpecificData::Write(QDataStream& stream) const
{
    Q_UNUSED(stream)
    return false;
}

bool ProviderSpecificData::GetBitTimings(DaliBitTimings* timings) const
{
    Q_UNUSED(timings)
    return false;
}

int ProviderSpecificData::SettlingTime() const
{
    DaliBitTimings timings;
    // The virtual call lets a kind that overrides GetBitTimings alone get its settling time too;
    // timings is read only after it returned true.
    return GetBitTimings(&timings) ? timings.settlingTime : 0;
}

QString ProviderSpecificData::ProviderName() const
{
    return QString();
}
