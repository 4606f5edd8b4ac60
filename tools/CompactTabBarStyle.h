#pragma once

#include <QProxyStyle>

class QWidget;

// Keeps half the room the style leaves beside each tab's text, so that a row of tabs with long texts
// reads whole on a narrow pane; everything else is drawn by its base, a style of the widget's own kind
// (StyleKind.h). Whoever sets it on a tab bar keeps it until the bar has let go of it.
class CompactTabBarStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit CompactTabBarStyle(const QWidget* widget);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};
