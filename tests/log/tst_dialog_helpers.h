#pragma once

// Small helpers for the dialog tests.

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QtTest>

#include <functional>

// Clicks a check box or radio button on its indicator: a button's centre may lie beyond its text in a
// wide layout, where a click does not reach it.
inline void ClickIndicator(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Runs `act` on the modal dialog once the event loop of its exec() is running. A dialog that `act` leaves
// open is hidden after 30 s, so that a failing test ends instead of waiting for ever.
inline void OnModalDialog(const std::function<void(QWidget* dialog)>& act)
{
    QTimer::singleShot(0, [act] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            act(dialog);
    });
    QTimer::singleShot(30000, [] {
        if (QWidget* stuck = QApplication::activeModalWidget())
            stuck->hide();
    });
}
