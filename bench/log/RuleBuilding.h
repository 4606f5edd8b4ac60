/*
 * Fills a rule model with a fixed tree of twenty rules, so that runs using it work on the same
 * load. One helper adds a rule and hands back its pointer, through which the builder then sets
 * conditions and colours. Rules are appended to whatever the model already holds, as nothing here
 * empties it.
 */
#pragma once

#include "log/DaliRule.h"
#include "log/DaliRuleConditions.h"
#include "log/DaliRuleItemModel.h"
#include "telegram/EntryColor.h"

// A new rule below parent (or the root) with its action and kind, for the benchmark rule trees.
inline DaliRule* Rule(DaliRuleItemModel& model, DaliRule* parent, int action, int kind = DaliRule::Default)
{
    // Only kind and action are written here; conditions and mark colour stay as AddRule left them
    // until the caller sets them.
    DaliRule* rule = model.AddRule(parent);
    rule->kind = kind;
    rule->action = action;
    return rule;
}

// Twenty rules in the shapes engineers build: marks by address, filters by text, a DALI-2 container,
// an ALL and an ANY rule and a line filter.
inline void BuildBenchmarkRuleTree(DaliRuleItemModel& model)
{
    // i = 0 to 2 mark short addresses 10 to 12; i = 3 is the broadcast mark, though its address
    // field still becomes 13.
    for (int i = 0; i < 4; ++i) {
        DaliRule* mark = Rule(model, nullptr, DaliRule::MarkEntry);
        mark->conditions.addressType =
            i < 3 ? DaliRuleConditions::AddressType::ShortAddress : DaliRuleConditions::AddressType::Broadcast;
        mark->conditions.address = 10 + i;
        mark->markColor = EntryColor(i);
    }
    const char* hidden[] = {"RECALL", "0xFF", "zzz", "Bus idle"};
    for (const char* text : hidden)
        Rule(model, nullptr, DaliRule::Filter)->conditions.SetText(QLatin1String(text));

    // The trailing numbers are the running count of rules: four marks and four filters come
    // before, so this is the ninth.
    DaliRule* dali2 = Rule(model, nullptr, DaliRule::DoNothing, DaliRule::Container); // 9
    dali2->conditions.standards = DaliRuleConditions::Standard::Dali103;
    DaliRule* instance = Rule(model, dali2, DaliRule::MarkEntry);
    instance->conditions.instanceType = DaliRuleConditions::InstanceAddressType::Instance;
    instance->conditions.instance = 3;
    instance->markColor = EntryColor(5);
    Rule(model, dali2, DaliRule::Filter)->conditions.commandType = DaliRuleConditions::CommandType::Event;
    DaliRule* regex = Rule(model, dali2, DaliRule::MarkEntry);
    // Anchored at both ends: 0x90 fits, 0x190 does not.
    regex->conditions.SetText(QStringLiteral("^0x[0-9A-F]{2}$"));
    regex->conditions.SetUseRegularExpression(true);
    regex->markColor = EntryColor(6); // 12

    // The action sits on the parent; its children do nothing themselves and only supply
    // conditions.
    DaliRule* all = Rule(model, nullptr, DaliRule::Filter, DaliRule::And);
    DaliRule* group = Rule(model, all, DaliRule::DoNothing);
    group->conditions.addressType = DaliRuleConditions::AddressType::Group;
    Rule(model, all, DaliRule::DoNothing)->conditions.SetText(QStringLiteral("0x8")); // 15

    DaliRule* any = Rule(model, nullptr, DaliRule::MarkEntry, DaliRule::Or);
    any->markColor = EntryColor(7);
    Rule(model, any, DaliRule::DoNothing)->conditions.commandType = DaliRuleConditions::CommandType::BackwardFrame;
    Rule(model, any, DaliRule::DoNothing)->conditions.SetText(QStringLiteral("0x1")); // 18

    DaliRule* line = Rule(model, nullptr, DaliRule::Filter);
    // Two conditions on one rule, without child rules.
    line->conditions.lines = {4};
    line->conditions.addressType = DaliRuleConditions::AddressType::Special;
    Rule(model, nullptr, DaliRule::MarkEntry)->conditions.SetText(QStringLiteral("Interface")); // 20
}
