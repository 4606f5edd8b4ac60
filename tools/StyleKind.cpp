#include "tools/StyleKind.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QWidget>

QStyle* NewStyleLike(const QWidget* widget)
{
    const QStyle* current = widget ? widget->style() : QApplication::style();
    // A proxy's own name is no style kind; its base tells the kind.
    while (auto* proxy = qobject_cast<const QProxyStyle*>(current))
        current = proxy->baseStyle();
    return current ? QStyleFactory::create(current->objectName()) : nullptr;
}
