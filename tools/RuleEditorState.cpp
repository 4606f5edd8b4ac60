/*
 * Turns a rule's kind and its place in the tree into texts and flags, and converts number boxes to
 * and from stored values. The functions keep no state and only read the rule, so a caller has to
 * ask again after the rule changes. ParseNumberText and NumberText are a pair, with -1 standing
 * for an empty box.
 */
#include "tools/RuleEditorState.h"

#include "log/DaliRule.h"

#include <QCoreApplication>

namespace RuleEditorState {

namespace {

const char* const Context = "DaliRuleWindow";

struct KindText
{
    const char* image;
    // Only marked for translation here; KindDescriptionHtml looks it up on each call, so the
    // static table holds for any language.
    const char* title;
    const char* description; // shown untranslated
};

const KindText& KindTextOf(int kind)
{
    static const KindText simple{"Default", QT_TRANSLATE_NOOP("DaliRuleWindow", "Simple rule"),
                                 "This rule matches when its conditions are met."};
    static const KindText container{
        "Container", QT_TRANSLATE_NOOP("DaliRuleWindow", "Container rule"),
        "This rule can be used as a container for other rules. When it is not activated, none of the child rules "
        "will match. Child rules will only be evaluated if conditions in this rule match. Child rules inherit both "
        "actions from this rule."};
    static const KindText all{"And", QT_TRANSLATE_NOOP("DaliRuleWindow", "ALL rule"),
                              "This rule matches when all of its active child rules match. When it is not "
                              "activated or the conditions do not match, the child rules will not be evaluated."};
    static const KindText any{"Or", QT_TRANSLATE_NOOP("DaliRuleWindow", "ANY rule"),
                              "This rule matches when any of its active child rules match. When it is not "
                              "activated or the conditions do not match, the child rules will not be evaluated."};
    switch (kind) {
    case DaliRule::Container:
        return container;
    case DaliRule::And:
        return all;
    case DaliRule::Or:
        return any;
    default:
        return simple;
    }
}

} // namespace

QString KindDescriptionHtml(int kind, const QSize& iconSize)
{
    const KindText& text = KindTextOf(kind);
    // Each single arg call fills the lowest number left: after the three texts, the width takes
    // both %4 and the height %5. The order of the calls therefore matters.
    return QStringLiteral("<table width=\"100%\" valign=\"middle\"><tr><td width=\"%4\"><img width=\"%4\" "
                          "height=\"%5\" src=\":/Rules/%1\"></td><td align=\"left\"><b>%2</b></td></tr><tr><td "
                          "colspan=\"2\">%3</td></tr></table>")
        .arg(QLatin1String(text.image), QCoreApplication::translate(Context, text.title),
             QLatin1String(text.description))
        .arg(iconSize.width())
        .arg(iconSize.height());
}

QString RegexWarningHtml(const QSize& iconSize)
{
    return QStringLiteral("<table valign=\"middle\"><tr><td width=\"%1\"><img width=\"%1\" height=\"%2\" "
                          "src=\":/Icons/Warning\"></td><td align=\"left\">Enabling regular expressions will limit "
                          "the text matching to the name column and may degrade filtering performance "
                          "significantly.</td></tr></table>")
        .arg(iconSize.width())
        .arg(iconSize.height());
}

bool ActionApplies(const DaliRule* rule)
{
    // Only the direct parent is looked at, not the rules further up.
    return rule && rule->parent && rule->parent->kind != DaliRule::And && rule->parent->kind != DaliRule::Or;
}

QString ActionGroupTitle(bool applies)
{
    return applies ? QCoreApplication::translate(Context, "Action")
                   : QCoreApplication::translate(Context,
                                                 "Action (ignored because within ANY/ALL rules, only conditions are "
                                                 "applied)");
}

bool CanCreateBelow(const DaliRule* rule)
{
    return !rule || rule->CanContain(DaliRule::Default);
}

ContextMenu ContextMenuFor(const DaliRule* rule)
{
    ContextMenu menu;
    menu.createRule = CanCreateBelow(rule);
    menu.import = !rule || rule->kind != DaliRule::Default;
    // With no rule under the mouse, the entries that need one stay false from their initializers.
    if (!rule)
        return menu;
    menu.changeType = true;
    menu.deleteRule = true;
    // The kinds serve as indexes into the four places of menu.kinds, so they must stay within 0 to
    // 3. The rule's present kind is not offered.
    for (int kind = DaliRule::Default; kind <= DaliRule::Or; ++kind)
        menu.kinds[kind] = rule->kind != kind && rule->CanChangeKind(kind);
    return menu;
}

bool ParseNumberText(const QString& text, int* value)
{
    if (text.isEmpty()) {
        *value = -1;
        return true;
    }
    bool ok = false;
    // toInt also fails on overflow, so "99999999999" returns false, while "-5" gives -1 and "007"
    // gives 7.
    const int number = text.toInt(&ok, 10);
    if (!ok)
        return false;
    *value = number < 0 ? -1 : number;
    return true;
}

QString NumberText(int value)
{
    // 0 is a real value and shows as "0".
    return value >= 0 ? QString::number(value) : QString();
}

} // namespace RuleEditorState
