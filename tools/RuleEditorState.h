#pragma once

#include <QSize>
#include <QString>

class DaliRule;

// What the rule editor window shows and allows for a rule, apart from the widgets that show it.
namespace RuleEditorState {

// The kind's picture, translated title and plain description as the window's rich-text label shows them;
// an unknown kind is described as a simple rule.
QString KindDescriptionHtml(int kind, const QSize& iconSize);
// The notice shown while a rule matches its text as a regular expression.
QString RegexWarningHtml(const QSize& iconSize);

// Whether the rule's own action counts: not for the root, nor inside an ALL or ANY rule, which only
// apply their children's conditions.
bool ActionApplies(const DaliRule* rule);
QString ActionGroupTitle(bool applies);

// The entries of the tree's context menu that can be chosen for the rule under the mouse (null: none).
struct ContextMenu
{
    bool changeType = false;
    bool kinds[4] = {}; // by DaliRule::Kind
    bool createRule = false;
    bool deleteRule = false;
    bool import = false;
};
ContextMenu ContextMenuFor(const DaliRule* rule);

// Whether a new simple rule can go below the rule (null: at the top level).
bool CanCreateBelow(const DaliRule* rule);

// The value of an address, command or instance box: -1 (any) for an empty text or a negative number, else
// the decimal number. False, and value untouched, for any other text.
bool ParseNumberText(const QString& text, int* value);
// The box text of a value: empty for any (negative).
QString NumberText(int value);

} // namespace RuleEditorState
