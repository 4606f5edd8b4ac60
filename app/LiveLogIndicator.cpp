/*
 * Keeps the icon and tooltip for the writing state independent of whether the label is shown.
 */
#include "app/LiveLogIndicator.h"

#include "telegram/IconProvider.h"

LiveLogIndicator::LiveLogIndicator(QWidget* parent) : QLabel(parent)
{
    SetWriting(true);
    // This is QWidget's setHidden, which leaves the hidden member alone; that already starts as
    // true.
    setHidden(true);
}

void LiveLogIndicator::SetHidden(bool on)
{
    hidden = on;
    setVisible(!on);
    repaint();
}

void LiveLogIndicator::SetWriting(bool on, const QString& reason)
{
    writing = on;
    setPixmap(IconProvider::Instance().Pixmap(on ? QStringLiteral(":/Icons/LiveLogOn") : QStringLiteral(":/Icons/Warning")));
    setToolTip(on ? tr("Live log enabled") : tr("The live log is not written: %1").arg(reason));
}
