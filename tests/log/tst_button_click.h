#pragma once

#include <QAbstractButton>
#include <QtTest>

// Clicks a check box or radio button on its indicator: a button's centre may lie beyond its text in a
// wide layout, where a click does not reach it.
inline void ClickIndicator(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}
