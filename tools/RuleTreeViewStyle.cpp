#include "tools/RuleTreeViewStyle.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace {

// A new style of the kind the widget shows; null lets the proxy make one of the application's kind.
QStyle* OwnStyleLike(const QWidget* widget)
{
    const QStyle* current = widget ? widget->style() : QApplication::style();
    // A proxy's own name is no style kind; its base tells the kind.
    while (auto* proxy = qobject_cast<const QProxyStyle*>(current))
        current = proxy->baseStyle();
    return current ? QStyleFactory::create(current->objectName()) : nullptr;
}

} // namespace

RuleTreeViewStyle::RuleTreeViewStyle(const QWidget* widget) : QProxyStyle(OwnStyleLike(widget)) {}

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
    if (element == QStyle::PE_IndicatorItemViewItemDrop && option && !option->rect.isNull()) {
        QStyleOption wide(*option);
        wide.rect = DropIndicatorRect(option->rect, widget);
        QProxyStyle::drawPrimitive(element, &wide, painter, widget);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
