/*
 * Builds a tool bar whose fields describe log entries, and uses that description to search, filter
 * or highlight the log or to create rules. Typing, Enter and the find buttons end in FindNext,
 * which has UpdateConditions copy the fields into one conditions record and then emits the signal
 * that fits the current mode; the receivers do the actual work on the log. The filter and
 * highlight buttons set the mode and share the one find rule, so they switch each other off. A
 * second task is to fit the button texts to the width of the bar.
 */
#include "app/FindToolBar.h"

#include "app/FixedLineEdit.h"
#include "app/ToolBarButtons.h"
#include "bus/SelectMenuButton.h"
#include "log/DaliRule.h"
#include "log/DaliRuleConditions.h"
#include "log/DaliRuleItemModel.h"
#include "log/SelectMenuItems.h"
#include "telegram/EntryColor.h"
#include "telegram/IconProvider.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>

namespace {

// Three digits reach 999 in the decimal address field and FFF, which is 4095, in the hexadecimal
// ones.
constexpr int ValueFieldLength = 3;

const QIcon& Icon(const char* name)
{
    return IconProvider::Instance().Icon(QString::fromLatin1(name));
}

// The width a line edit needs to show the text whole, with its frame and margins.
int FieldWidth(const QLineEdit* field, const QString& text)
{
    // The option is filled in by hand, as QLineEdit::initStyleOption is protected. The style then
    // adds its frame to the size of the contents.
    QStyleOptionFrame option;
    option.initFrom(field);
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    const QFontMetrics metrics = field->fontMetrics();
    const QMargins margins = field->textMargins();
    // QLineEdit keeps a margin of 2 pixels on either side of its text.
    const QSize contents(metrics.horizontalAdvance(text) + 2 * 2 + margins.left() + margins.right(), metrics.height());
    return field->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, field).width();
}

} // namespace

// With a find rule, conditions points into that rule, so each update of the record changes the
// rule itself. Without one, the bar allocates a record of its own, which the destructor deletes;
// the toggle handlers then do nothing and the bar can only search and create rules.
FindToolBar::FindToolBar(QWidget* parent, DaliRuleItemModel* model, DaliRule* findRule)
    : QToolBar(tr("Find Toolbar"), parent), ruleModel(model), findRule(findRule),
      conditions(findRule ? &findRule->conditions : new DaliRuleConditions())
{
    setObjectName(QStringLiteral("findToolBar"));
    setFloatable(false);
    setMovable(false);
    setIconSize(IconProvider::Instance().IconSize());

    AddLabel(tr("Find:"));
    addSeparator();
    findText = new QLineEdit(this);
    findText->setMinimumWidth(FieldWidth(findText, QString(FindTextCharacters, QLatin1Char('X'))));
    addWidget(findText);
    connect(findText, &QLineEdit::textChanged, this, &FindToolBar::OnFindSmartTextChanged);
    addSeparator();

    AddLabel(tr("Address:"));
    addressType = new SelectMenuButton(this);
    addressType->SetItems(ToSelectMenuItems(DaliRuleConditions::AddressTypeItems()));
    addWidget(addressType);
    addressValue = AddValueField(true);
    addSeparator();

    AddLabel(tr("Command type:"));
    commandType = new SelectMenuButton(this);
    commandType->SetItems(ToSelectMenuItems(DaliRuleConditions::CommandTypeItems()));
    addWidget(commandType);
    // Never shown: the command type alone narrows the search.
    commandValue = AddValueField(false);
    addSeparator();

    AddLabel(tr("Instance:"));
    instanceType = new SelectMenuButton(this);
    instanceType->SetItems(ToSelectMenuItems(DaliRuleConditions::InstanceAddressTypeItems()));
    addWidget(instanceType);
    instanceValue = AddValueField(true);
    addSeparator();

    AddLabel(tr("Feature:"), tr("New thing"));
    featureType = new SelectMenuButton(this);
    featureType->SetItems(ToSelectMenuItems(DaliRuleConditions::InstanceFeatureTypeItems()));
    addWidget(featureType);
    addSeparator();

    for (const DaliRuleConditions::TypeItem& item : DaliRuleConditions::StandardItems()) {
        // UpdateConditions ORs the values of the checked actions together, so an item of value 0
        // could not add anything.
        if (item.value == 0)
            continue;
        QAction* action = addAction(QIcon(item.icon), item.text);
        action->setCheckable(true);
        action->setToolTip(item.text);
        // The value is read back from here by SetEDaliSupported and UpdateConditions; the order of
        // the actions carries no meaning there.
        action->setData(item.value);
        standardActions.append(action);
    }
    addSeparator();

    AddLabel(tr("Line(s):"));
    lines = new QLineEdit(this);
    addWidget(lines);
    addSeparator();

    findAction = addAction(Icon(":/Icons/FindDownwards"), tr("Find"));
    findAction->setToolTip(
        tr("Search for the next match in the current view. You can press Enter in any field instead."));
    connect(findAction, &QAction::triggered, this, &FindToolBar::OnFindDownwards);
    upwardsAction = addAction(Icon(":/Icons/FindUpwards"), tr("Upwards"));
    upwardsAction->setToolTip(tr("Search for the previous match in the current view. You can press Shift + Enter "
                                 "in any field instead."));
    connect(upwardsAction, &QAction::triggered, this, &FindToolBar::OnFindUpwards);
    addSeparator();

    filterAction = addAction(Icon(":/Icons/Filter"), tr("Filter"));
    filterAction->setCheckable(true);
    filterAction->setToolTip(tr("Filter the current view, so that only matching entries are visible"));
    // Comes after setToolTip, because AddLabelledButton records the tooltip that the action has at
    // that moment.
    AddLabelledButton(filterAction);
    connect(filterAction, &QAction::toggled, this, &FindToolBar::OnFilteringToggled);

    highlightAction = addAction(Icon(":/Tags/Gray"), tr("Highlight"));
    highlightAction->setCheckable(true);
    highlightAction->setToolTip(tr("Toggle highlighting according to the search criteria"));
    AddLabelledButton(highlightAction);
    connect(highlightAction, &QAction::toggled, this, &FindToolBar::OnHighlightingToggled);

    ruleMenu = new QMenu(this);
    QMenu* colorMenu = ruleMenu->addMenu(tr("Create highlight rule"));
    for (const EntryColor& color : EntryColor::Presets())
        colorMenu->addAction(QIcon(color.IconPixmap()), color.Name())->setData(color.preset);
    connect(colorMenu, &QMenu::triggered, this, &FindToolBar::OnCreateColorRule);
    QMenu* filterMenu = ruleMenu->addMenu(tr("Create filter rule..."));
    filterMenu->addAction(tr("... showing matching entries"))->setData(true);
    filterMenu->addAction(tr("... hiding matching entries"))->setData(false);
    connect(filterMenu, &QMenu::triggered, this, &FindToolBar::OnCreateFilterRule);
    ruleMenu->addSeparator();
    QAction* manage = ruleMenu->addAction(Icon(":/Rules/RulesEnabled"), tr("Edit rules..."));
    manage->setShortcut(QKeySequence());
    connect(manage, &QAction::triggered, this, &FindToolBar::OnManageRules);

    createRuleAction = addAction(Icon(":/Rules/RulesEnabled"), tr("Create rule"));
    createRuleAction->setToolTip(tr("Create a rule according to the search criteria"));
    connect(createRuleAction, &QAction::triggered, this, &FindToolBar::OnCreateEmptyRule);
    AddLabelledButton(createRuleAction);
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(createRuleAction))) {
        button->setMenu(ruleMenu);
        // A click on the button itself creates an empty rule through the action; only its arrow
        // opens the menu.
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }

    descriptionButton = new QToolButton(this);
    descriptionButton->setIcon(Icon(":/Icons/Info"));
    descriptionButton->setText(tr("Description"));
    descriptionButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    descriptionButton->setToolTip(conditions->Description());
    addWidget(descriptionButton);
    // Has to stay the last entry: UpdateConditions finds the description button with
    // labelledButtons.last(). The order of the list also decides which buttons keep their text
    // longest when the bar gets narrow.
    labelledButtons.append({descriptionButton, descriptionButton->toolTip()});
    connect(descriptionButton, &QToolButton::clicked, this, &FindToolBar::ShowDescription);

    for (QLineEdit* field : {findText, static_cast<QLineEdit*>(addressValue), static_cast<QLineEdit*>(commandValue),
                             static_cast<QLineEdit*>(instanceValue), lines})
        connect(field, &QLineEdit::returnPressed, this, &FindToolBar::OnFindEnterPressed);
}

FindToolBar::~FindToolBar()
{
    if (!findRule)
        delete conditions;
}

void FindToolBar::AddLabel(const QString& text, const QString& toolTip)
{
    auto* label = new QLabel(text, this);
    if (!toolTip.isEmpty())
        label->setToolTip(toolTip);
    addWidget(label);
}

// The action must already be on the bar, since widgetForAction finds no button for it otherwise
// and nothing is recorded.
void FindToolBar::AddLabelledButton(QAction* action)
{
    ShowTextBesideIcon(this, action);
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action)))
        labelledButtons.append({button, action->toolTip()});
}

QList<QToolButton*> FindToolBar::LabelledButtons() const
{
    QList<QToolButton*> buttons;
    for (const LabelledButton& labelled : labelledButtons)
        buttons.append(labelled.button);
    return buttons;
}

// Counts how many buttons, from the first on, can show their text. With a bar of 500, a compact
// width of 400 and texts of 40, 50 and 30, the width grows to 440 and 490; the third would make
// 520, so the result is 2. It stops at the first text that does not fit, even if a later one is
// narrower.
int FindToolBar::ButtonTextsThatFit(int barWidth, int compactWidth, const QVector<int>& textWidths)
{
    int width = compactWidth;
    int shown = 0;
    while (shown < textWidths.size() && width + textWidths.at(shown) <= barWidth)
        width += textWidths.at(shown++);
    return shown;
}

QString FindToolBar::IconOnlyToolTip(const QString& text, const QString& toolTip)
{
    return toolTip.isEmpty() ? text : text + QLatin1Char('\n') + toolTip;
}

void FindToolBar::resizeEvent(QResizeEvent* event)
{
    QToolBar::resizeEvent(event);
    FitButtonTexts();
}

void FindToolBar::FitButtonTexts()
{
    // Switching a button's style relayouts the bar, but its width stays: the window gives it its row.
    if (fittingTexts || labelledButtons.isEmpty())
        return;
    // A relayout caused by the style changes below can lead back here through resizeEvent; the
    // guard keeps such a nested call from measuring buttons that are half switched.
    const QScopedValueRollback<bool> guard(fittingTexts, true);
    QVector<int> textWidths;
    for (const LabelledButton& labelled : qAsConst(labelledButtons)) {
        // The difference between the two size hints is what the text costs. Each button is left
        // showing its icon only, which LeastWidth needs to measure the compact bar afterwards.
        labelled.button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        const int withText = labelled.button->sizeHint().width();
        labelled.button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        textWidths.append(withText - labelled.button->sizeHint().width());
    }
    const int shown = ButtonTextsThatFit(width(), LeastWidth(), textWidths);
    for (int k = 0; k < labelledButtons.size(); ++k) {
        LabelledButton& labelled = labelledButtons[k];
        labelled.button->setToolButtonStyle(k < shown ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        // The tooltip depends on the style just set, so it is renewed from the stored plain one.
        SetButtonToolTip(labelled, labelled.toolTip);
    }
}

int FindToolBar::LeastWidth() const
{
    // As the tool bar's layout counts before it hides entries behind its overflow button: the least
    // width of every visible entry, the spacing between them and the margins.
    QLayout* entries = layout();
    const QMargins margins = entries->contentsMargins();
    int width = margins.left() + margins.right();
    int count = 0;
    for (int k = 0; k < entries->count(); ++k) {
        QLayoutItem* item = entries->itemAt(k);
        if (!item || item->isEmpty())
            continue;
        // Spacing is added before each entry but the first. Margins of 2 and 2, a spacing of 4 and
        // entries of 20, 30 and 40 give 4 + 20 + 34 + 44 = 102.
        width += item->minimumSize().width() + (count++ > 0 ? entries->spacing() : 0);
    }
    return width;
}

void FindToolBar::SetButtonToolTip(LabelledButton& labelled, const QString& toolTip)
{
    // Keeps the plain tooltip without the button text. If the shown one were stored instead, the
    // text would be put in front again at every resize.
    labelled.toolTip = toolTip;
    QToolButton* button = labelled.button;
    const QString shown = button->toolButtonStyle() == Qt::ToolButtonIconOnly
        ? IconOnlyToolTip(button->defaultAction() ? button->defaultAction()->text() : button->text(), toolTip)
        : toolTip;
    // A button of an action shows the action's tooltip.
    if (QAction* action = button->defaultAction())
        action->setToolTip(shown);
    else
        button->setToolTip(shown);
}

FixedLineEdit* FindToolBar::AddValueField(bool visible)
{
    auto* field = new FixedLineEdit(this);
    field->setMaxLength(ValueFieldLength);
    field->setSizePolicy(QSizePolicy::Fixed, field->sizePolicy().verticalPolicy());
    // A widget on a tool bar is shown and hidden through its action.
    addWidget(field)->setVisible(visible);
    return field;
}

// Gives -1 for whatever is not a number of 0 or more in the base: "1F" is 31 in base 16 but -1 in
// base 10, and an empty field is -1 as well.
int FindToolBar::FieldValue(const QString& text, int base)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, base);
    return ok && value >= 0 ? value : -1;
}

void FindToolBar::SetEDaliSupported(bool supported)
{
    eDaliSupported = supported;
    for (QAction* action : qAsConst(standardActions)) {
        if (action->data().toInt() != DaliRuleConditions::Standard::EDali)
            continue;
        const bool wasChecked = action->isChecked();
        action->setEnabled(supported);
        if (!supported && wasChecked && !standardActions.isEmpty())
            standardActions.first()->setChecked(true);
    }
}

// Brings the record up to date with the whole bar. The menus, standard buttons and value fields do
// not write to it when they change, so whoever uses the record calls this first. With a find rule
// the record is part of that rule, and the model is told at the end.
void FindToolBar::UpdateConditions()
{
    conditions->addressType = addressType->CurrentValue();
    conditions->address = FieldValue(addressValue->text(), 10);
    conditions->commandType = commandType->CurrentValue();
    conditions->command = FieldValue(commandValue->text(), 16);
    conditions->instanceType = instanceType->CurrentValue();
    conditions->instance = FieldValue(instanceValue->text(), 16);
    conditions->featureType = featureType->CurrentValue();
    conditions->SetLines(lines->text());
    conditions->SetText(findText->text());
    // The log's search folds the text once for all the rows it tries.
    conditions->Prepare();
    int standards = 0;
    for (const QAction* action : qAsConst(standardActions)) {
        if (action->isChecked())
            standards |= action->data().toInt();
    }
    conditions->standards = standards;
    SetButtonToolTip(labelledButtons.last(), conditions->Description());
    if (findRule && ruleModel)
        ruleModel->UpdateRule(findRule);
}

// The log's filter reports its start and end here. However many changes FindNext put off during a
// run, a single new pass with the latest fields follows.
void FindToolBar::SetFilterRunning(bool running)
{
    filterRunning = running;
    if (running || !filterUpdatePending)
        return;
    // Cleared before FindNext, whose signal may start another run in which the flag is set again.
    filterUpdatePending = false;
    // Switching to highlighting leaves the flag set, because the filter handler skips its clean-up
    // then, so the mode has to be checked as well.
    if (mode == FilterMode)
        FindNext(true, false);
}

void FindToolBar::OnFindSmartTextChanged(const QString&)
{
    // The current entry is included, so that typing another letter stays on it while it still
    // matches.
    FindNext(true, true);
}

void FindToolBar::OnFindEnterPressed()
{
    // returnPressed carries no modifiers, so the state of the Shift key is asked for here.
    const bool shift = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
    FindNext(!shift, false);
}

void FindToolBar::OnFindDownwards()
{
    FindNext(true, false);
}

void FindToolBar::OnFindUpwards()
{
    FindNext(false, false);
}

// Both arguments matter only in find mode. While filtering or highlighting, Enter and the find
// buttons apply the changed fields to the whole log instead.
void FindToolBar::FindNext(bool forward, bool includeCurrent)
{
    // The record stays as the running filter reads it; the newest fields are taken once it has ended.
    if (mode == FilterMode && filterRunning) {
        filterUpdatePending = true;
        return;
    }
    UpdateConditions();
    switch (mode) {
    case HighlightMode:
        emit highlightingUpdated();
        break;
    case FilterMode:
        emit filteringUpdated();
        break;
    default:
        emit findNextTriggered(forward, includeCurrent);
        break;
    }
}

void FindToolBar::ShowDescription()
{
    UpdateConditions();
    QMessageBox::information(this, tr("Find rule description"),
                             conditions->Description() + QStringLiteral("\n\n")
                                 + tr("This description is also shown as the button's tooltip."),
                             QMessageBox::Ok);
}

// Needs a find rule; both toggle handlers return early without one.
void FindToolBar::SetFindRule(int action, bool inverted, bool active)
{
    findRule->action = action;
    findRule->inverted = inverted;
    findRule->active = active;
    if (ruleModel)
        ruleModel->UpdateRule(findRule);
}

void FindToolBar::OnHighlightingToggled(bool on)
{
    if (!findRule)
        return;
    // The mode and the rule's action are set before the filter button is unchecked. That runs
    // OnFilteringToggled(false) at once, which must see MarkEntry and leave the new mode alone.
    if (on) {
        UpdateConditions();
        mode = HighlightMode;
        findRule->markColor = EntryColor(Qt::lightGray);
        SetFindRule(DaliRule::MarkEntry, false, true);
        if (filterAction->isChecked()) {
            // Its handler leaves the find rule alone: the rule marks now.
            filterAction->setChecked(false);
            // The handler stayed silent, so the end of the filtering is announced here.
            emit filteringUpdated();
        }
        emit highlightingUpdated();
    } else if (findRule->action != DaliRule::Filter) {
        mode = FindMode;
        // Only the active flag changes; the action and the inversion stay as they were.
        SetFindRule(findRule->action, findRule->inverted, false);
        emit highlightingUpdated();
    }
}

void FindToolBar::OnFilteringToggled(bool on)
{
    if (!findRule)
        return;
    if (on) {
        UpdateConditions();
        mode = FilterMode;
        // An inverted filter rule keeps the matching entries and hides the others, as the menu
        // entry "... showing matching entries" does with its value true.
        SetFindRule(DaliRule::Filter, true, true);
        if (highlightAction->isChecked()) {
            highlightAction->setChecked(false);
            emit highlightingUpdated();
        }
        emit filteringUpdated();
    } else if (findRule->action != DaliRule::MarkEntry) {
        mode = FindMode;
        // An update that was put off during a run is dropped together with the filter.
        filterUpdatePending = false;
        SetFindRule(findRule->action, findRule->inverted, false);
        emit filteringUpdated();
    }
}

// Adds a rule with a copy of the current conditions, so later typing in the bar does not alter it.
// Returns null without a model or when the model adds none. The callers set what is still missing
// and then have to pass the rule to UpdateRule themselves.
DaliRule* FindToolBar::CreateRule(int action)
{
    UpdateConditions();
    DaliRule* rule = ruleModel ? ruleModel->AddRule(nullptr) : nullptr;
    if (!rule)
        return nullptr;
    rule->conditions = *conditions;
    rule->action = action;
    return rule;
}

// Lets the new rule take over from the find rule. In filter or highlight mode, unchecking the
// button runs its handler, which deactivates the find rule and emits the signal; in find mode no
// handler runs, so the signal is emitted here.
void FindToolBar::AfterRuleCreated(bool filterRule)
{
    if (mode == FilterMode)
        filterAction->setChecked(false);
    else if (mode == HighlightMode)
        highlightAction->setChecked(false);
    else if (filterRule)
        emit filteringUpdated();
    else
        emit highlightingUpdated();
}

void FindToolBar::OnCreateColorRule(QAction* action)
{
    DaliRule* rule = CreateRule(DaliRule::MarkEntry);
    // A rule comes back only if there is a model, so ruleModel can be used below without a test.
    if (!rule)
        return;
    // The constructor stored the number of the preset colour in the menu action.
    rule->markColor = EntryColor(action->data().toInt());
    ruleModel->UpdateRule(rule);
    AfterRuleCreated(false);
}

void FindToolBar::OnCreateFilterRule(QAction* action)
{
    DaliRule* rule = CreateRule(DaliRule::Filter);
    if (!rule)
        return;
    rule->inverted = action->data().toBool();
    ruleModel->UpdateRule(rule);
    AfterRuleCreated(true);
}

void FindToolBar::OnCreateEmptyRule()
{
    // The new rule neither marks nor filters yet, so the log is not told and the mode of the bar
    // stays.
    if (DaliRule* rule = CreateRule(DaliRule::DoNothing))
        ruleModel->UpdateRule(rule);
}

void FindToolBar::OnManageRules()
{
    emit manageRulesTriggered();
}
