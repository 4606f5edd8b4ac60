/*
 * Fills a tool button's pop-up menu with exclusive, checkable actions and turns the chosen action
 * into the button's text, tool tip, icon and current value. A click in the menu, the first item in
 * SetItems and a match in SelectValue all go through OnSelectButtonChanged, which emits switched.
 */
#include "bus/SelectMenuButton.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMessageBox>

SelectMenuButton::SelectMenuButton(QWidget* parent) : QToolButton(parent) {}

void SelectMenuButton::SetItems(const QList<Item>& items)
{
    setPopupMode(QToolButton::InstantPopup);
    auto* dropDown = new QMenu(this);
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    for (const Item& item : items) {
        QAction* action = group->addAction(item.icon, item.text);
        dropDown->addAction(action);
        // The handler finds its button through the action's parent, so the button takes the action
        // over from the group; it stays a member of the group and the menu.
        action->setParent(this);
        action->setCheckable(true);
        action->setData(item.value);
    }
    connect(group, &QActionGroup::triggered, this, &SelectMenuButton::OnSelectButtonChanged);
    const QList<QAction*> actions = group->actions();
    if (!actions.isEmpty()) {
        OnSelectButtonChanged(actions.first());
        actions.first()->setChecked(true);
    }
    setMenu(dropDown);
}

void SelectMenuButton::SelectValue(int value)
{
    if (value == currentValue || !menu())
        return;
    const QList<QAction*> actions = menu()->actions();
    for (QAction* action : actions) {
        if (action->data().toInt() == value) {
            // setChecked does not emit the group's triggered signal, so the handler is called by
            // hand.
            action->setChecked(true);
            OnSelectButtonChanged(action);
            return;
        }
    }
}

void SelectMenuButton::OnSelectButtonChanged(QAction* action)
{
    auto* button = qobject_cast<SelectMenuButton*>(action->parentWidget());
    if (!button) {
        QObject* owner = action->parent();
        QMessageBox::critical(this, tr("Internal error"),
                              tr("Cannot get select button for action: Got '%1'.")
                                  .arg(owner ? owner->objectName() : QString()));
        return;
    }
    button->setText(action->text());
    button->setToolTip(action->text());
    button->setIcon(action->icon());
    // Set before the signal, so a slot that reads CurrentValue already sees the new value.
    button->currentValue = action->data().toInt();
    emit button->switched(button->currentValue);
}
