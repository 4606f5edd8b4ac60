#pragma once

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QPixmap>
#include <QString>
#include <QVector>

class QDataStream;

// The table of the eight preset mark colours; index = preset number.
class ColorDefinitions
{
public:
    struct Preset
    {
        QString name; // translated
        QColor color; // base colour, opaque
        QString iconPath;
    };

    static const QVector<Preset>& Table();
    // The preset with that index; null outside 0 to 7.
    static const Preset* At(int index);
};

// The mark colour of a log row or a marking rule: a preset or a custom colour, with a darker variant.
class EntryColor
{
public:
    // White, as every new entry starts.
    EntryColor() : EntryColor(QColor(Qt::white)) {}
    explicit EntryColor(const QColor& customColor);
    // Qt's colour names would otherwise be taken for preset numbers.
    explicit EntryColor(Qt::GlobalColor customColor) : EntryColor(QColor(customColor)) {}
    // A preset 0 to 7 (its base colour lightened); any other number gives black with preset -1.
    explicit EntryColor(int presetIndex);

    QString Name() const;
    const QPixmap& IconPixmap() const;

    static const QList<EntryColor>& Presets();

    bool operator==(const EntryColor& other) const
    {
        return preset == other.preset && color == other.color && darkColor == other.darkColor;
    }
    bool operator!=(const EntryColor& other) const { return !(*this == other); }

    QColor color;
    QColor darkColor;
    int preset = -1;
};

Q_DECLARE_METATYPE(EntryColor)

// Only a preset's index is written; a custom colour (negative index) follows with both its colours.
QDataStream& operator<<(QDataStream& stream, const EntryColor& color);
QDataStream& operator>>(QDataStream& stream, EntryColor& color);
