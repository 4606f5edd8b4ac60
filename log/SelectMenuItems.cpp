/*
 * Copies text, icon and value of each criteria choice into a select button item, keeping the
 * order.
 */
#include "log/SelectMenuItems.h"

QList<SelectMenuButton::Item> ToSelectMenuItems(const QList<DaliRuleConditions::TypeItem>& items)
{
    QList<SelectMenuButton::Item> result;
    result.reserve(items.size());
    for (const DaliRuleConditions::TypeItem& item : items)
        result.append({item.text, QIcon(item.icon), item.value});
    return result;
}
