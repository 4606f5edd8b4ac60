#include "app/LiveLogIndicator.h"

#include "telegram/IconProvider.h"

LiveLogIndicator::LiveLogIndicator(QWidget* parent) : QLabel(parent)
{
    setPixmap(IconProvider::Instance().Pixmap(QStringLiteral(":/Icons/LiveLogOn")));
    setToolTip(tr("Live log enabled"));
    setHidden(true);
}

void LiveLogIndicator::SetHidden(bool on)
{
    hidden = on;
    setVisible(!on);
    repaint();
}
