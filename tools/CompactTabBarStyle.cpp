/*
 * Halves the horizontal space of a tab in whole pixels, 25 becoming 12, and passes the other
 * metrics through unchanged.
 */
#include "tools/CompactTabBarStyle.h"

#include "tools/StyleKind.h"

CompactTabBarStyle::CompactTabBarStyle(const QWidget* widget) : QProxyStyle(NewStyleLike(widget)) {}

int CompactTabBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    const int value = QProxyStyle::pixelMetric(metric, option, widget);
    return metric == PM_TabBarTabHSpace ? value / 2 : value;
}
