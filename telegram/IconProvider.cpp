/*
 * Loads pixmaps by name, joins several into one and wraps them as icons, keeping each result in a
 * process-wide store. A request looks in that store first, then for single pixmaps in Qt's pixmap
 * cache, and only then loads. Results are kept under the name alone, without the scale, so the
 * scale has to be set before the first request.
 */
#include "telegram/IconProvider.h"

#include <QPainter>
#include <QPixmapCache>
#include <QStringList>
#include <map>

namespace {

// std::map keeps its nodes in place, so references into it survive later insertions.
struct IconStore
{
    std::map<QString, QPixmap> pixmaps;
    std::map<QString, QIcon> icons;
};

IconStore& Store()
{
    static IconStore store;
    return store;
}

// Assigning to an existing key changes the pixmap in place, so references handed out earlier see
// the new content.
const QPixmap& Keep(const QString& key, const QPixmap& pixmap)
{
    QPixmapCache::insert(key, pixmap);
    QPixmap& kept = Store().pixmaps[key];
    kept = pixmap;
    return kept;
}

} // namespace

IconProvider& IconProvider::Instance()
{
    static IconProvider instance;
    return instance;
}

int IconProvider::PixmapScaleFactor() const
{
    return scale >= 1.8 ? 2 : 1;
}

QSize IconProvider::IconSize() const
{
    // A scale of 1.25 gives 16 pixels, 1.5 gives 24 and 1.8 gives 32; the last step coincides with
    // the switch to double-size pixmaps.
    if (scale < 1.3)
        return QSize(16, 16);
    if (scale < 1.8)
        return QSize(24, 24);
    return QSize(32, 32);
}

const QPixmap& IconProvider::NullPixmap()
{
    static const QPixmap null;
    return null;
}

QPixmap IconProvider::Load(const QString& name) const
{
    if (PixmapScaleFactor() == 1)
        return QPixmap(name);
    QPixmap pixmap(QStringLiteral("%1@2x").arg(name));
    if (!pixmap.isNull())
        return pixmap;
    // Without a double-size resource the plain one is enlarged, 16x16 to 32x32, so that sizes
    // agree either way.
    pixmap = QPixmap(name);
    if (pixmap.isNull())
        return pixmap;
    return pixmap.scaled(qRound(pixmap.width() * 2.0), qRound(pixmap.height() * 2.0), Qt::IgnoreAspectRatio,
                         Qt::FastTransformation);
}

const QPixmap& IconProvider::Pixmap(const QString& name) const
{
    const auto kept = Store().pixmaps.find(name);
    if (kept != Store().pixmaps.end())
        return kept->second;
    QPixmap pixmap;
    if (!QPixmapCache::find(name, &pixmap))
        pixmap = Load(name);
    // A failed load is kept as a null pixmap too, so the name is not tried again.
    return Keep(name, pixmap);
}

const QPixmap& IconProvider::CompositePixmap(const QString& names, bool horizontal) const
{
    const QString key = names + (horizontal ? QLatin1String("#h") : QLatin1String("#v"));
    const auto kept = Store().pixmaps.find(key);
    if (kept != Store().pixmaps.end() && !kept->second.isNull())
        return kept->second;
    const QStringList parts = names.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return NullPixmap();
    // The first part sets the cell for all: with 16x16, three parts side by side make 48x16 and
    // the third starts at x = 32. Parts are not scaled to the cell.
    const QSize cell = Pixmap(parts.first()).size();
    if (cell.isEmpty())
        return NullPixmap();
    const int count = parts.size();
    QPixmap composite(horizontal ? cell.width() * count : cell.width(),
                      horizontal ? cell.height() : cell.height() * count);
    // A new pixmap has undefined content until it is filled.
    composite.fill(Qt::transparent);
    {
        // The inner block ends the painter before Keep copies the composite.
        QPainter painter(&composite);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (int i = 0; i < count; ++i) {
            const QPixmap& part = Pixmap(parts.at(i));
            // A missing part leaves its cell transparent, and later parts keep their places.
            if (part.isNull())
                continue;
            painter.drawPixmap(horizontal ? i * cell.width() : 0, horizontal ? 0 : i * cell.height(), part);
        }
    }
    return Keep(key, composite);
}

const QIcon& IconProvider::Icon(const QString& name) const
{
    auto& icons = Store().icons;
    const auto found = icons.find(name);
    if (found != icons.end())
        return found->second;
    const QPixmap& pixmap = Pixmap(name);
    return icons.emplace(name, pixmap.isNull() ? QIcon() : QIcon(pixmap)).first->second;
}
