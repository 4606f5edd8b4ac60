#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// Icons and pixmaps by Qt resource name, with double-size variants on high-density screens, and the UI
// scale from which toolbars take their icon size. GUI thread only.
//
// Every pixmap and icon handed out is also kept in a store of its own that lives for the process and is
// shared by every copy, so the references stay valid although Qt's pixmap cache may evict its entries.
class IconProvider
{
public:
    static IconProvider& Instance();

    // 2 when the scale is 1.8 or more, else 1.
    int PixmapScaleFactor() const;
    QSize IconSize() const;

    const QPixmap& Pixmap(const QString& name) const;
    // The resources named in the ";"-separated list drawn side by side (horizontal) or stacked.
    const QPixmap& CompositePixmap(const QString& names, bool horizontal) const;
    const QIcon& Icon(const QString& name) const;

    // One shared null pixmap for cells without an icon.
    static const QPixmap& NullPixmap();

    double scale = 1.0; // set once at start-up, before any window is built

private:
    QPixmap Load(const QString& name) const;
};
