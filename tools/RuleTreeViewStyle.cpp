/*
 * Widens the rectangle of an item view's drop indicator before the base style draws it, and passes
 * other elements on unchanged.
 */
#include "tools/RuleTreeViewStyle.h"

#include "tools/StyleKind.h"

#include <QStyleOption>
#include <QWidget>

RuleTreeViewStyle::RuleTreeViewStyle(const QWidget* widget) : QProxyStyle(NewStyleLike(widget)) {}

QRect RuleTreeViewStyle::DropIndicatorRect(const QRect& rect, const QWidget* widget)
{
    QRect wide = rect;
    wide.setLeft(0);
    if (widget)
        wide.setRight(widget->width());
    return wide;
}

void RuleTreeViewStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                      const QWidget* widget) const
{
    // A null rectangle goes through as it is; with its right edge moved to the widget's, it would
    // no longer be null.
    if (element == QStyle::PE_IndicatorItemViewItemDrop && option && !option->rect.isNull()) {
        QStyleOption wide(*option);
        wide.rect = DropIndicatorRect(option->rect, widget);
        QProxyStyle::drawPrimitive(element, &wide, painter, widget);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
