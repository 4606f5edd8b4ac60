#include "telegram/EntryColor.h"

#include "telegram/IconProvider.h"

#include <QCoreApplication>
#include <QDataStream>

namespace {
const int darkFactor = 200;
const int presetLightFactor = 150;

// One QColor in the form Qt writes it from stream version 7 on: the spec, then alpha, three components
// and a pad word. Qt's own reader stores the spec unchecked, and a colour with a spec it does not know
// makes every later use of it undefined; such a colour marks the stream corrupt instead. A known spec
// goes back through Qt's reader so that the colour is exactly the one that was written.
bool ReadColor(QDataStream& stream, QColor& color)
{
    if (stream.version() < QDataStream::Qt_4_0) {
        // The older form is a bare RGB value, with no spec to go wrong.
        stream >> color;
        return stream.status() == QDataStream::Ok;
    }
    qint8 spec = 0;
    quint16 fields[5] = {};
    stream >> spec;
    for (quint16& field : fields)
        stream >> field;
    if (stream.status() != QDataStream::Ok)
        return false;
    switch (spec) {
    case QColor::Invalid:
    case QColor::Rgb:
    case QColor::Hsv:
    case QColor::Cmyk:
    case QColor::Hsl:
    case QColor::ExtendedRgb:
        break;
    default:
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(stream.version());
        out.setByteOrder(stream.byteOrder());
        out << spec;
        for (quint16 field : fields)
            out << field;
    }
    QDataStream in(bytes);
    in.setVersion(stream.version());
    in.setByteOrder(stream.byteOrder());
    in >> color;
    return in.status() == QDataStream::Ok;
}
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
    if (!ReadColor(stream, light) || !ReadColor(stream, dark))
        return stream;
    color.color = light;
    color.darkColor = dark;
    color.preset = -1;
    return stream;
}
