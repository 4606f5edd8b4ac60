#include "telegram/EntryColor.h"

#include "telegram/IconProvider.h"

#include <QCoreApplication>
#include <QDataStream>

namespace {
const int darkFactor = 200;
const int presetLightFactor = 150;
} // namespace

const QVector<ColorDefinitions::Preset>& ColorDefinitions::Table()
{
    static const QVector<Preset> table = {
        {QObject::tr("Red", "ColorDefinitions"), QColor(255, 0, 0), QStringLiteral(":/Tags/Red")},
        {QObject::tr("Yellow", "ColorDefinitions"), QColor(255, 255, 0), QStringLiteral(":/Tags/Yellow")},
        {QObject::tr("Green", "ColorDefinitions"), QColor(0, 255, 0), QStringLiteral(":/Tags/Green")},
        {QObject::tr("Blue", "ColorDefinitions"), QColor(112, 152, 178), QStringLiteral(":/Tags/Blue")},
        {QObject::tr("Orange", "ColorDefinitions"), QColor(255, 128, 0), QStringLiteral(":/Tags/Orange")},
        {QObject::tr("Pink", "ColorDefinitions"), QColor(255, 0, 255), QStringLiteral(":/Tags/Pink")},
        {QObject::tr("Purple", "ColorDefinitions"), QColor(124, 112, 165), QStringLiteral(":/Tags/Purple")},
        {QObject::tr("Cyan", "ColorDefinitions"), QColor(64, 255, 255), QStringLiteral(":/Tags/Cyan")},
    };
    return table;
}

const ColorDefinitions::Preset* ColorDefinitions::At(int index)
{
    const QVector<Preset>& table = Table();
    return (index >= 0 && index < table.size()) ? &table.at(index) : nullptr;
}

EntryColor::EntryColor(const QColor& customColor)
    : color(customColor), darkColor(customColor.darker(darkFactor)), preset(-1)
{
}

EntryColor::EntryColor(int presetIndex)
{
    if (const ColorDefinitions::Preset* definition = ColorDefinitions::At(presetIndex)) {
        color = definition->color.lighter(presetLightFactor);
        darkColor = color.darker(darkFactor);
        preset = presetIndex;
    } else {
        color = QColor(Qt::black);
        darkColor = QColor(Qt::black);
        preset = -1;
    }
}

QString EntryColor::Name() const
{
    if (const ColorDefinitions::Preset* definition = ColorDefinitions::At(preset))
        return definition->name;
    return QObject::tr("Custom", "ColorDefinitions");
}

const QPixmap& EntryColor::IconPixmap() const
{
    if (const ColorDefinitions::Preset* definition = ColorDefinitions::At(preset))
        return IconProvider::Instance().Pixmap(definition->iconPath);
    return IconProvider::NullPixmap();
}

const QList<EntryColor>& EntryColor::Presets()
{
    static const QList<EntryColor> presets = [] {
        QList<EntryColor> list;
        for (int i = 0; i < ColorDefinitions::Table().size(); ++i)
            list.append(EntryColor(i));
        return list;
    }();
    return presets;
}

QDataStream& operator<<(QDataStream& stream, const EntryColor& color)
{
    stream << qint32(color.preset);
    if (color.preset < 0)
        stream << color.color << color.darkColor;
    return stream;
}

QDataStream& operator>>(QDataStream& stream, EntryColor& color)
{
    qint32 preset = -1;
    stream >> preset;
    if (preset >= 0) {
        color = EntryColor(int(preset));
        return stream;
    }
    QColor light;
    QColor dark;
    stream >> light >> dark;
    color.color = light;
    color.darkColor = dark;
    color.preset = -1;
    return stream;
}
