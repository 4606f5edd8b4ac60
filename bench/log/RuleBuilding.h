#pragma once

#include "log/DaliRule.h"
#include "log/DaliRuleItemModel.h"

// A new rule below parent (or the root) with its action and kind, for the benchmark rule trees.
inline DaliRule* Rule(DaliRuleItemModel& model, DaliRule* parent, int action, int kind = DaliRule::Default)
{
    DaliRule* rule = model.AddRule(parent);
    rule->kind = kind;
    rule->action = action;
    return rule;
}
