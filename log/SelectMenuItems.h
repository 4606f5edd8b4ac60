#pragma once

#include "bus/SelectMenuButton.h"
#include "log/DaliRuleConditions.h"

#include <QList>

// The criteria choices of the rule conditions as the items of a select button, one to one and in order.
QList<SelectMenuButton::Item> ToSelectMenuItems(const QList<DaliRuleConditions::TypeItem>& items);
