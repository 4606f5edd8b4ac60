#pragma once

#include "bus/SelectMenuButton.h"

#include <QAction>
#include <QMenu>

// Picks the menu entry of a value, as the user would; false when the menu has none.
inline bool Choose(SelectMenuButton* button, int value)
{
    for (QAction* action : button->menu()->actions()) {
        if (action->data().toInt() == value) {
            action->trigger();
            return true;
        }
    }
    return false;
}
