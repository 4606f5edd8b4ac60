/*
 * Paints a row that has a definition in two steps: the base delegate draws the cell narrowed by
 * the icon's width, then the icon goes into the strip left free. Rows without a definition are
 * left to the base alone. The size hint widens each row, with or without an icon.
 */
#include "tools/DaliItemDelegate.h"

#include "telegram/DaliCommand.h"
#include "telegram/IconProvider.h"
#include "tools/DaliDefinitionFilterModel.h"
#include "tools/DefinitionListRows.h"

#include <QPainter>

DaliItemDelegate::DaliItemDelegate(QObject* parent, DaliDefinitionFilterModel* filterModel)
    : QStyledItemDelegate(parent), filterModel(filterModel)
{
}

DaliItemDelegate::~DaliItemDelegate() = default;

void DaliItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Definitions::DaliCommand* definition = filterModel ? filterModel->DefinitionAt(index) : nullptr;
    if (!definition) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QString iconName = StandardIconName(definition->standard);
    const QPixmap& pixmap = iconName.isEmpty() ? IconProvider::NullPixmap() : IconProvider::Instance().Pixmap(iconName);
    // The pixmap's width counts device pixels, the cell's logical ones: 32 pixels at a ratio of 2
    // take 16.
    const int iconWidth = pixmap.isNull() ? 0 : int(pixmap.width() / pixmap.devicePixelRatio());

    painter->save();
    // The base fills in the rest of the option from the index itself.
    QStyleOptionViewItem narrowed(option);
    narrowed.rect.setRight(narrowed.rect.right() - iconWidth);
    QStyledItemDelegate::paint(painter, narrowed, index);
    // Drawn after the base, whose narrowed cell ends where the icon begins.
    if (!pixmap.isNull())
        painter->drawPixmap(option.rect.x() + option.rect.width() - iconWidth, option.rect.top(), pixmap);
    painter->restore();
}

QSize DaliItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    return QSize(size.width() + 16 * IconProvider::Instance().PixmapScaleFactor(), size.height());
}
