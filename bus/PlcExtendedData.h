#pragma once

#include "bus/ProviderSpecificData.h"

#include <QColor>

// What an SCI+ interface reports after each frame: the frame's extended code and the signal and noise
// levels of the line. Shown in the "Extended" column as text and as a level bar; not stored in log files.
class PlcExtendedData : public ProviderSpecificData
{
public:
    static constexpr quint8 NoExtension = 0xFF;
    static constexpr int BarWidth = 32;
    static constexpr int BarHeight = 12;

    QString Text(const DaliCommandEntry* entry, int column) const override;
    const QPixmap& Pixmap(const DaliCommandEntry* entry, int column) const override;
    bool ExtendedHtml(QString& html, const DaliCommandEntry* entry, int format,
                      QList<Definitions::DaliCommand*>& usedDefinitions, QStringList& iconNames) const override;

    bool HasExtension() const { return eca != NoExtension; }
    // (S - N) * 100 / 30, held within 0 to 100.
    int LevelPercent() const;
    int LevelBarWidth() const { return LevelPercent() * BarWidth / 100; }
    // From red at low levels to green at high ones.
    QColor LevelColor() const;

    quint8 eca = NoExtension;
    quint8 signalLevel = 0;
    quint8 noiseLevel = 0;
};
