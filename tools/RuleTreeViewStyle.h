#pragma once

#include <QProxyStyle>

class QWidget;

// Draws the drop indicator of the rule tree across the whole row, so that a drop between rules shows as
// a line rather than as the outline of one cell. Everything else is drawn by its base.
//
// The base is a style of the proxy's own, made after the style the widget shows now and destroyed with
// the proxy: a proxy built over the application's style would take that style over and destroy it when
// the window goes. Whoever sets the proxy on a widget keeps it until the widget has let go of it.
class RuleTreeViewStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit RuleTreeViewStyle(const QWidget* widget);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    // The rectangle the base draws the indicator in: from the left edge to the widget's right edge.
    static QRect DropIndicatorRect(const QRect& rect, const QWidget* widget);
};
