#pragma once

#include <QAction>
#include <QToolBar>
#include <QToolButton>

// The tool bars' buttons show their icon only; a few carry their text beside it.
inline void ShowTextBesideIcon(QToolBar* bar, QAction* action)
{
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}
