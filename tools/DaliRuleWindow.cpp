/*
 * Lets the user build and edit a tree of rules that mark or filter log entries. The tree shows the
 * model's rules, and selecting a row makes its rule selectedRule, the one the fields below show
 * and change. Each edit goes straight into that rule, then to the model through UpdateRule, and
 * last back into the fields through UpdateControls, so no separate accept step exists. Adding,
 * moving, importing and exporting rules is left to the model. The cached rule pointer has to be
 * read again with SyncSelectedRule whenever rules are removed or replaced.
 */
#include "tools/DaliRuleWindow.h"

#include "bus/SelectMenuButton.h"
#include "log/DaliRule.h"
#include "log/DaliRuleItemModel.h"
#include "log/SelectMenuItems.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/EntryColor.h"
#include "telegram/IconProvider.h"
#include "tools/RuleEditorState.h"
#include "tools/RuleTreeViewStyle.h"

#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const QString LastFolderKey = QStringLiteral("LastRuleImportExportDir");

QToolButton* IconButton(QWidget* parent, const QString& objectName)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    return button;
}

QComboBox* EditableBox(QWidget* parent, const QString& objectName)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setEditable(true);
    // What is typed is a condition, not a choice to remember.
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

} // namespace

// SetUpForm has to run first, because everything after it uses the widgets it creates. Several
// later steps also depend on whether a signal is already connected when a value is set, so keep
// their order when adding new ones.
DaliRuleWindow::DaliRuleWindow(QWidget* parent, DaliRuleItemModel* model) : QDialog(parent), model(model)
{
    SetUpForm();
    const IconProvider& icons = IconProvider::Instance();

    connect(qApp, &QApplication::focusChanged, this, &DaliRuleWindow::OnFocusChanged);

    CreateContextMenu();

    ui.ruleList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui.ruleList, &QWidget::customContextMenuRequested, this, &DaliRuleWindow::OnCustomContextMenuRequested);
    for (QToolButton* button : {ui.clearStandardButton, ui.clearTextButton, ui.clearLineButton})
        button->setIcon(icons.Icon(QStringLiteral(":/Icons/Clear")));
    // The view creates its selection model in setModel, so this has to come before
    // selectionModel() is connected below. It also connects the view's own handling of a model
    // reset ahead of SyncSelectedRule, and Qt calls slots in the order of their connection, so the
    // selection is already emptied when SyncSelectedRule reads it.
    ui.ruleList->setModel(model);
    connect(ui.newRuleButton, &QToolButton::clicked, this, &DaliRuleWindow::OnNewRule);
    connect(ui.moveUpButton, &QToolButton::clicked, this, &DaliRuleWindow::OnMoveUp);
    connect(ui.moveDownButton, &QToolButton::clicked, this, &DaliRuleWindow::OnMoveDown);
    connect(ui.deleteButton, &QToolButton::clicked, this, &DaliRuleWindow::OnDeleteRule);
    connect(ui.ruleList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DaliRuleWindow::OnSelectionChanged);
    connect(ui.ruleList, &QTreeView::doubleClicked, this, &DaliRuleWindow::OnRuleDoubleClicked);
    // A reset (an import) or a removal (a drag moves a rule by removing its source row) drops the
    // selection without always saying so.
    connect(model, &QAbstractItemModel::modelReset, this, &DaliRuleWindow::SyncSelectedRule);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &DaliRuleWindow::SyncSelectedRule);
    ui.newRuleButton->setIcon(icons.Icon(QStringLiteral(":/Rules/Add")));
    ui.moveUpButton->setIcon(icons.Icon(QStringLiteral(":/Rules/MoveUp")));
    ui.moveDownButton->setIcon(icons.Icon(QStringLiteral(":/Rules/MoveDown")));
    ui.deleteButton->setIcon(icons.Icon(QStringLiteral(":/Rules/Delete")));

    connect(ui.clearStandardButton, &QToolButton::clicked, this, &DaliRuleWindow::OnClearStandards);
    standardsGroup = new QButtonGroup(this);
    // A rule can match several standards at once, so the buttons switch independently. The id of
    // each button is its bit in conditions.standards, which lets OnStandardButtonToggled and
    // UpdateControls convert between button and bit without a table.
    standardsGroup->setExclusive(false);
    standardsGroup->addButton(ui.standardDaliCheckButton, DaliRuleConditions::Standard::Dali);
    standardsGroup->addButton(ui.standardeDCheckButton, DaliRuleConditions::Standard::EDali);
    standardsGroup->addButton(ui.standardDali103CheckButton, DaliRuleConditions::Standard::Dali103);
    standardsGroup->addButton(ui.standardDali105CheckButton, DaliRuleConditions::Standard::Dali105);
    connect(standardsGroup, qOverload<QAbstractButton*, bool>(&QButtonGroup::buttonToggled), this,
            &DaliRuleWindow::OnStandardButtonToggled);
    ui.standardDaliCheckButton->setIcon(icons.Icon(QStringLiteral(":/Entries/Dali")));
    ui.standardeDCheckButton->setIcon(icons.Icon(QStringLiteral(":/Entries/eD")));
    ui.standardDali103CheckButton->setIcon(icons.Icon(QStringLiteral(":/Entries/Dali103")));
    ui.standardDali105CheckButton->setIcon(icons.Icon(QStringLiteral(":/Entries/Dali105")));
    connect(ui.clearTextButton, &QToolButton::clicked, this, &DaliRuleWindow::OnClearText);
    connect(ui.textBox, &QComboBox::currentTextChanged, this, &DaliRuleWindow::OnTextChanged);

    // Filled before currentIndexChanged is connected further down, so the index that is set while
    // filling does not run OnActionColorChanged.
    FillColorBox();

    actionGroup = new QButtonGroup(this);
    // Exactly one action applies to a rule, so checking one button releases the others. The
    // buttons get no ids of their own here, as OnActionGroupToggled tells them apart by pointer.
    actionGroup->setExclusive(true);
    actionGroup->addButton(ui.actionDoNothingRadioButton);
    actionGroup->addButton(ui.actionMarkEntryRadioButton);
    actionGroup->addButton(ui.actionFilterRadioButton);
    connect(actionGroup, qOverload<QAbstractButton*, bool>(&QButtonGroup::buttonToggled), this,
            &DaliRuleWindow::OnActionGroupToggled);
    connect(ui.actionMarkEntryColorComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &DaliRuleWindow::OnActionColorChanged);
    connect(ui.invertCheckBox, &QCheckBox::toggled, this, &DaliRuleWindow::OnInvertedChanged);
    connect(ui.ruleActiveCheckBox, &QCheckBox::toggled, this, &DaliRuleWindow::OnActiveChanged);
    // Checked after the group is connected, so that OnActionGroupToggled runs once and disables
    // the color box, which is of use only while marking is chosen.
    ui.actionDoNothingRadioButton->setChecked(true);

    // Its own style over a copy of the current one: the application's style must outlive the window.
    treeStyle = std::make_unique<RuleTreeViewStyle>(ui.ruleList);
    ui.ruleList->setStyle(treeStyle.get());

    connect(ui.addressButton, &SelectMenuButton::switched, this, &DaliRuleWindow::OnAddressTypeChanged);
    ui.addressButton->SetItems(ToSelectMenuItems(DaliRuleConditions::AddressTypeItems()));
    connect(ui.commandButton, &SelectMenuButton::switched, this, &DaliRuleWindow::OnCommandTypeChanged);
    ui.commandButton->SetItems(ToSelectMenuItems(DaliRuleConditions::CommandTypeItems()));
    connect(ui.instanceButton, &SelectMenuButton::switched, this, &DaliRuleWindow::OnInstanceAddressTypeChanged);
    ui.instanceButton->SetItems(ToSelectMenuItems(DaliRuleConditions::InstanceAddressTypeItems()));
    connect(ui.featureButton, &SelectMenuButton::switched, this, &DaliRuleWindow::OnInstanceFeatureTypeChanged);
    ui.featureButton->SetItems(ToSelectMenuItems(DaliRuleConditions::InstanceFeatureTypeItems()));

    connect(ui.clearLineButton, &QToolButton::clicked, this, &DaliRuleWindow::OnClearLine);
    connect(ui.lineBox, &QComboBox::currentTextChanged, this, &DaliRuleWindow::OnLineTextChanged);
    ui.regexButton->setIcon(icons.Icon(QStringLiteral(":/Icons/Regex")));
    connect(ui.regexButton, &QToolButton::toggled, this, &DaliRuleWindow::OnRegexChanged);
    ui.lineResultLabel->setText(tr("1 to %1; separate multiple lines with comma.").arg(DaliRuleConditions::MaxLine));
    connect(ui.addressBox, &QComboBox::editTextChanged, this, &DaliRuleWindow::OnAddressTextChanged);
    connect(ui.commandBox, &QComboBox::editTextChanged, this, &DaliRuleWindow::OnCommandTextChanged);
    connect(ui.instanceBox, &QComboBox::editTextChanged, this, &DaliRuleWindow::OnInstanceTextChanged);

    QHeaderView* header = ui.ruleList->header();
    // The header has sections only once the model is set, so this cannot move above setModel. The
    // first four columns follow their contents and the last one takes the remaining width.
    for (int section = 0; section <= 3; ++section)
        header->setSectionResizeMode(section, QHeaderView::ResizeToContents);
    // Leaves room for an icon and a margin that grows with the scale factor. An icon width of 16
    // and a factor of 1 give 16 + 8 = 24 as the smallest section width.
    header->setMinimumSectionSize(icons.IconSize().width() + 8 * icons.PixmapScaleFactor());
    header->setStretchLastSection(true);
    // Mouse presses in a tree view are delivered to its viewport, not to the view itself, so the
    // filter has to sit there for eventFilter to see them.
    ui.ruleList->viewport()->installEventFilter(this);
    connect(ui.buttonBox, &QDialogButtonBox::clicked, this, &DaliRuleWindow::OnDialogButtonClicked);
    // Set before it is connected: opening the window changes nothing.
    ui.rulesEnabledCheckBox->setChecked(model->RootRule()->active);
    connect(ui.rulesEnabledCheckBox, &QCheckBox::toggled, this, &DaliRuleWindow::OnRulesEnabledChanged);

    // Brings the fields into line with the current selection before the window is first shown. It
    // uses standardsGroup and actionGroup, so both have to exist by now.
    UpdateControls();
    lastFolder = ApplicationSettings().value(LastFolderKey, QString()).toString();
}

// The order of destruction is what matters here. Members such as treeStyle are destroyed right
// after this body, but the child widgets, ruleList among them, are deleted later by the base
// class, so the tree would still refer to a style that is gone.
DaliRuleWindow::~DaliRuleWindow()
{
    // The focus leaves the window's boxes while they are deleted, when this object is no rule window.
    disconnect(qApp, &QApplication::focusChanged, this, &DaliRuleWindow::OnFocusChanged);
    // The tree lets go of its style before the style goes.
    ui.ruleList->setStyle(nullptr);
}

// Creates the widgets and their layouts but connects no signal, so the initial values set here run
// no slot of this window. The icons, the menu items of the select buttons and the connections
// follow in the constructor.
void DaliRuleWindow::SetUpForm()
{
    setObjectName(QStringLiteral("DaliRuleWindow"));
    setWindowTitle(tr("Edit filter and mark rules"));
    resize(831, 665);
    auto* layout = new QVBoxLayout(this);

    ui.rulesEnabledCheckBox = new QCheckBox(tr("Enable rules (includes marking entries and filtering)."), this);
    ui.rulesEnabledCheckBox->setObjectName(QStringLiteral("rulesEnabledCheckBox"));
    layout->addWidget(ui.rulesEnabledCheckBox);

    auto* treeRow = new QHBoxLayout;
    ui.ruleList = new QTreeView(this);
    ui.ruleList->setObjectName(QStringLiteral("ruleList"));
    ui.ruleList->setAcceptDrops(true);
    ui.ruleList->setDragEnabled(true);
    ui.ruleList->setDragDropMode(QAbstractItemView::InternalMove);
    ui.ruleList->setDefaultDropAction(Qt::MoveAction);
    ui.ruleList->setAlternatingRowColors(true);
    // SelectedRule looks only at the first selected index, so the window depends on there being at
    // most one selected row.
    ui.ruleList->setSelectionMode(QAbstractItemView::SingleSelection);
    ui.ruleList->setSelectionBehavior(QAbstractItemView::SelectRows);
    treeRow->addWidget(ui.ruleList, 1);
    auto* treeButtons = new QVBoxLayout;
    ui.newRuleButton = IconButton(this, QStringLiteral("newRuleButton"));
    ui.moveUpButton = IconButton(this, QStringLiteral("moveUpButton"));
    ui.moveDownButton = IconButton(this, QStringLiteral("moveDownButton"));
    ui.deleteButton = IconButton(this, QStringLiteral("deleteButton"));
    ui.newRuleButton->setToolTip(tr("Create new rule"));
    ui.moveUpButton->setToolTip(tr("Move up"));
    ui.moveDownButton->setToolTip(tr("Move down"));
    ui.deleteButton->setToolTip(tr("Delete"));
    for (QToolButton* button : {ui.newRuleButton, ui.moveUpButton, ui.moveDownButton, ui.deleteButton})
        treeButtons->addWidget(button);
    treeButtons->addStretch(1);
    treeRow->addLayout(treeButtons);
    layout->addLayout(treeRow, 1);

    ui.typeLabel = new QLabel(this);
    ui.typeLabel->setObjectName(QStringLiteral("typeLabel"));
    ui.typeLabel->setWordWrap(true);
    // The text comes as HTML from KindDescriptionHtml, so the format is fixed instead of being
    // guessed from the text.
    ui.typeLabel->setTextFormat(Qt::RichText);
    layout->addWidget(ui.typeLabel);
    ui.matchLabel = new QLabel(this);
    ui.matchLabel->setObjectName(QStringLiteral("matchLabel"));
    ui.matchLabel->setWordWrap(true);
    layout->addWidget(ui.matchLabel);
    ui.ruleActiveCheckBox = new QCheckBox(tr("Rule is active"), this);
    ui.ruleActiveCheckBox->setObjectName(QStringLiteral("ruleActiveCheckBox"));
    layout->addWidget(ui.ruleActiveCheckBox);
    ui.warningLabel = new QLabel(this);
    ui.warningLabel->setObjectName(QStringLiteral("warningLabel"));
    layout->addWidget(ui.warningLabel);

    ui.ruleGroupBox = new QGroupBox(tr("Rule"), this);
    ui.ruleGroupBox->setObjectName(QStringLiteral("ruleGroupBox"));
    auto* grid = new QGridLayout(ui.ruleGroupBox);
    // Puts the label into column 0 and an empty horizontal layout into column 1 of the given grid
    // row, and returns that layout for the caller to fill. Rows 0 to 4 are made this way. The
    // label needs no parent, since the grid hands it to the group box when it is added.
    auto rowLayout = [grid](int row, const QString& label) {
        grid->addWidget(new QLabel(label), row, 0);
        auto* line = new QHBoxLayout;
        grid->addLayout(line, row, 1);
        return line;
    };

    QHBoxLayout* standards = rowLayout(0, tr("Match standard(s):"));
    ui.clearStandardButton = IconButton(ui.ruleGroupBox, QStringLiteral("clearStandardButton"));
    standards->addWidget(ui.clearStandardButton);
    // Adds the button to the standards row as well as creating it, so the order of the calls below
    // is the order on screen.
    auto standardButton = [this, standards](const QString& objectName, const QString& text) {
        auto* button = new QPushButton(text, ui.ruleGroupBox);
        button->setObjectName(objectName);
        button->setCheckable(true);
        standards->addWidget(button);
        return button;
    };
    ui.standardDaliCheckButton = standardButton(QStringLiteral("standardDaliCheckButton"), tr("DALI"));
    ui.standardeDCheckButton = standardButton(QStringLiteral("standardeDCheckButton"), tr("eD"));
    ui.standardDali103CheckButton = standardButton(QStringLiteral("standardDali103CheckButton"), tr("DALI-2"));
    ui.standardDali105CheckButton = standardButton(QStringLiteral("standardDali105CheckButton"), tr("DALI FW"));
    standards->addStretch(1);

    QHBoxLayout* text = rowLayout(1, tr("Text filter:"));
    ui.clearTextButton = IconButton(ui.ruleGroupBox, QStringLiteral("clearTextButton"));
    ui.textBox = EditableBox(ui.ruleGroupBox, QStringLiteral("textBox"));
    ui.regexButton = IconButton(ui.ruleGroupBox, QStringLiteral("regexButton"));
    ui.regexButton->setCheckable(true);
    ui.regexButton->setToolTip(tr("Regular expression"));
    text->addWidget(ui.clearTextButton);
    text->addWidget(ui.textBox, 1);
    text->addWidget(ui.regexButton);

    QHBoxLayout* address = rowLayout(2, tr("Address:"));
    ui.addressButton = new SelectMenuButton(ui.ruleGroupBox);
    ui.addressButton->setObjectName(QStringLiteral("addressButton"));
    ui.addressBox = EditableBox(ui.ruleGroupBox, QStringLiteral("addressBox"));
    ui.commandButton = new SelectMenuButton(ui.ruleGroupBox);
    ui.commandButton->setObjectName(QStringLiteral("commandButton"));
    ui.commandBox = EditableBox(ui.ruleGroupBox, QStringLiteral("commandBox"));
    ui.commandBox->setEnabled(false);
    address->addWidget(ui.addressButton);
    address->addWidget(ui.addressBox, 1);
    address->addWidget(new QLabel(tr("Command:")));
    address->addWidget(ui.commandButton);
    address->addWidget(ui.commandBox, 1);

    QHBoxLayout* instance = rowLayout(3, tr("Instance:"));
    ui.instanceButton = new SelectMenuButton(ui.ruleGroupBox);
    ui.instanceButton->setObjectName(QStringLiteral("instanceButton"));
    ui.instanceBox = EditableBox(ui.ruleGroupBox, QStringLiteral("instanceBox"));
    ui.featureButton = new SelectMenuButton(ui.ruleGroupBox);
    ui.featureButton->setObjectName(QStringLiteral("featureButton"));
    instance->addWidget(ui.instanceButton);
    instance->addWidget(ui.instanceBox, 1);
    instance->addWidget(new QLabel(tr("Feature:")));
    instance->addWidget(ui.featureButton);
    instance->addStretch(1);

    QHBoxLayout* lines = rowLayout(4, tr("Line(s):"));
    ui.clearLineButton = IconButton(ui.ruleGroupBox, QStringLiteral("clearLineButton"));
    ui.lineBox = EditableBox(ui.ruleGroupBox, QStringLiteral("lineBox"));
    ui.lineResultLabel = new QLabel(ui.ruleGroupBox);
    ui.lineResultLabel->setObjectName(QStringLiteral("lineResultLabel"));
    lines->addWidget(ui.clearLineButton);
    lines->addWidget(ui.lineBox, 1);
    lines->addWidget(ui.lineResultLabel);

    ui.invertCheckBox =
        new QCheckBox(tr("Invert rule (the rule matches if the conditions are not met)."), ui.ruleGroupBox);
    ui.invertCheckBox->setObjectName(QStringLiteral("invertCheckBox"));
    // Starts in row 5, column 0, and spans one row and two columns, so the long text runs under
    // both the labels and the fields. A new condition row would have to move this one down.
    grid->addWidget(ui.invertCheckBox, 5, 0, 1, 2);
    layout->addWidget(ui.ruleGroupBox);

    ui.actionGroupBox = new QGroupBox(tr("Action"), this);
    ui.actionGroupBox->setObjectName(QStringLiteral("actionGroupBox"));
    auto* actions = new QVBoxLayout(ui.actionGroupBox);
    ui.actionDoNothingRadioButton = new QRadioButton(tr("Do nothing"), ui.actionGroupBox);
    ui.actionDoNothingRadioButton->setObjectName(QStringLiteral("actionDoNothingRadioButton"));
    ui.actionMarkEntryRadioButton = new QRadioButton(tr("Mark entry:"), ui.actionGroupBox);
    ui.actionMarkEntryRadioButton->setObjectName(QStringLiteral("actionMarkEntryRadioButton"));
    ui.actionMarkEntryColorComboBox = new QComboBox(ui.actionGroupBox);
    ui.actionMarkEntryColorComboBox->setObjectName(QStringLiteral("actionMarkEntryColorComboBox"));
    ui.actionFilterRadioButton = new QRadioButton(tr("Filter entry"), ui.actionGroupBox);
    ui.actionFilterRadioButton->setObjectName(QStringLiteral("actionFilterRadioButton"));
    actions->addWidget(ui.actionDoNothingRadioButton);
    auto* mark = new QHBoxLayout;
    mark->addWidget(ui.actionMarkEntryRadioButton);
    mark->addWidget(ui.actionMarkEntryColorComboBox);
    mark->addStretch(1);
    actions->addLayout(mark);
    actions->addWidget(ui.actionFilterRadioButton);
    layout->addWidget(ui.actionGroupBox);

    ui.buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, this);
    ui.buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(ui.buttonBox);
}

// Stores the type actions in kindActions under their DaliRule kind. Other methods loop from
// DaliRule::Default to DaliRule::Or over that array, so a new kind needs an action here and a
// value within that range.
void DaliRuleWindow::CreateContextMenu()
{
    const IconProvider& icons = IconProvider::Instance();
    ui.contextMenu = new QMenu(ui.ruleList);
    ui.changeTypeMenu = ui.contextMenu->addMenu(tr("Change type"));
    // The kind names are plain.
    ui.kindActions[DaliRule::Default] =
        ui.changeTypeMenu->addAction(icons.Pixmap(QStringLiteral(":/Rules/Default")), QStringLiteral("Simple rule"));
    ui.kindActions[DaliRule::Container] =
        ui.changeTypeMenu->addAction(icons.Pixmap(QStringLiteral(":/Rules/Container")), QStringLiteral("Container"));
    ui.kindActions[DaliRule::And] =
        ui.changeTypeMenu->addAction(icons.Pixmap(QStringLiteral(":/Rules/And")), QStringLiteral("ALL rule"));
    ui.kindActions[DaliRule::Or] =
        ui.changeTypeMenu->addAction(icons.Pixmap(QStringLiteral(":/Rules/Or")), QStringLiteral("ANY rule"));
    ui.createRuleAction = ui.contextMenu->addAction(icons.Pixmap(QStringLiteral(":/Rules/Add")), tr("Create new rule"));
    ui.deleteRuleAction = ui.contextMenu->addAction(icons.Pixmap(QStringLiteral(":/Rules/Delete")), tr("Delete"));
    ui.contextMenu->addSeparator();
    ui.loadAction = ui.contextMenu->addAction(tr("Load (replace all)..."));
    ui.importAction = ui.contextMenu->addAction(tr("Import..."));
    ui.exportAction = ui.contextMenu->addAction(tr("Export..."));
    // The menu reports the actions of its submenu too, so this one connection serves the four type
    // actions. The other entries also arrive there, but they match no kind and are handled by
    // their own connections below.
    connect(ui.contextMenu, &QMenu::triggered, this, &DaliRuleWindow::OnContextMenuActionTriggered);
    connect(ui.createRuleAction, &QAction::triggered, this, &DaliRuleWindow::OnNewRule);
    connect(ui.deleteRuleAction, &QAction::triggered, this, &DaliRuleWindow::OnDeleteRule);
    // Load and import share one slot. The flag decides whether the file replaces the whole tree or
    // is inserted below a rule.
    connect(ui.loadAction, &QAction::triggered, this, [this] { OnImportFromFile(true); });
    connect(ui.importAction, &QAction::triggered, this, [this] { OnImportFromFile(false); });
    connect(ui.exportAction, &QAction::triggered, this, &DaliRuleWindow::OnExportToFile);
}

// Adds one item per preset in the order of EntryColor::Presets(), with the color itself as the
// item's data. UpdateControls picks the item by markColor.preset, so that number has to equal the
// row here. Sorting the items or leaving one out would show, and then store, a different color.
void DaliRuleWindow::FillColorBox()
{
    const QSize size = IconProvider::Instance().IconSize();
    for (const EntryColor& preset : EntryColor::Presets()) {
        QPixmap pixmap(size);
        pixmap.fill(preset.color);
        {
            QPainter painter(&pixmap);
            painter.setPen(preset.darkColor);
            // A one pixel pen draws the right and bottom edges at x + width and y + height, hence
            // the minus one. For a size of 16 by 16 the call gets 15 and 15, and the frame covers
            // pixels 0 to 15. The full size would push those two edges off the pixmap.
            painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
            painter.drawPixmap(0, 0, preset.IconPixmap());
        }
        // The inner block above has ended the painter by now, as a pixmap should not be copied
        // into an icon while it is still being painted on.
        ui.actionMarkEntryColorComboBox->addItem(QIcon(pixmap), preset.Name(), QVariant::fromValue(preset));
    }
    ui.actionMarkEntryColorComboBox->setCurrentIndex(0);
    // The popup is only as wide as the box, which leaves out the room the list's style keeps beside a
    // name (the mark of the current item), so the longest names were cut short. The list asks for the
    // width its items need in the font they are drawn with.
    QAbstractItemView* list = ui.actionMarkEntryColorComboBox->view();
    list->setMinimumWidth(list->sizeHintForColumn(0));
}

// Reads the rule from the view's selection, not from the cached selectedRule, and returns null
// when nothing is selected. Whole rows are selected, so the list holds an index per column, and
// the first is enough. The cast relies on the model storing the DaliRule as the internal pointer
// of its indexes.
DaliRule* DaliRuleWindow::SelectedRule() const
{
    const QModelIndexList selected = ui.ruleList->selectionModel()->selectedIndexes();
    if (selected.isEmpty() || !selected.first().isValid())
        return nullptr;
    return static_cast<DaliRule*>(selected.first().internalPointer());
}

// Refreshes the cached pointer and then the fields. It has to follow every step that may remove or
// replace rules, because the slots use selectedRule directly and would otherwise work on a rule
// that is no longer in the tree.
void DaliRuleWindow::SyncSelectedRule()
{
    selectedRule = SelectedRule();
    UpdateControls();
}

// Counts the box itself and the widgets inside it, such as its edit line, as the line box. Null,
// which Qt reports when no widget has the focus, counts as outside.
bool DaliRuleWindow::IsInLineBox(const QWidget* widget) const
{
    return widget && (widget == ui.lineBox || ui.lineBox->isAncestorOf(widget));
}

// The common path of the field slots: change the selected rule, tell the model, refresh the
// fields. Without a selection it does nothing, so a signal that fires while no rule is selected is
// harmless to the tree. Slots whose change can be refused, or that have to stop early, follow the
// same three steps by hand.
template <typename Change>
void DaliRuleWindow::Apply(Change change)
{
    if (!selectedRule)
        return;
    change(selectedRule);
    model->UpdateRule(selectedRule);
    UpdateControls();
}

void DaliRuleWindow::SetEditText(QComboBox* box, const QString& text)
{
    // Only a real change, so that typing is not disturbed.
    if (box->currentText() != text)
        box->setEditText(text);
}

// ---- Tree -----------------------------------------------------------------------------------------------

void DaliRuleWindow::OnNewRule()
{
    // The selected rule is handed over even when it is null, and the model decides where the new
    // rule goes. The button is enabled through CanCreateBelow for the same rule.
    model->AddRule(selectedRule);
    UpdateControls();
}

void DaliRuleWindow::OnMoveUp()
{
    if (!selectedRule)
        return;
    model->MoveUp(selectedRule);
    // The index is asked for after the move, because an index taken before it would name the old
    // row. Making it current keeps the moved rule selected, so that repeated clicks carry the same
    // rule further.
    ui.ruleList->setCurrentIndex(model->IndexOfRule(selectedRule));
    UpdateControls();
}

void DaliRuleWindow::OnMoveDown()
{
    if (!selectedRule)
        return;
    model->MoveDown(selectedRule);
    ui.ruleList->setCurrentIndex(model->IndexOfRule(selectedRule));
    UpdateControls();
}

void DaliRuleWindow::OnDeleteRule()
{
    if (!selectedRule)
        return;
    model->RemoveRule(selectedRule);
    // The removed rule must not stay cached, so the selection is read again before any field is
    // refreshed. What the view has selected by then, if anything, becomes the rule being edited.
    SyncSelectedRule();
}

void DaliRuleWindow::OnSelectionChanged(const QItemSelection&, const QItemSelection&)
{
    SyncSelectedRule();
}

void DaliRuleWindow::OnRuleDoubleClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    DaliRule* rule = model->RuleFromIndex(index);
    // Flipped on the rule itself and not through ruleActiveCheckBox, because that box belongs to
    // the selected rule, which may be another one.
    rule->active = !rule->active;
    // Also when the row is not the selected one: its row and the log's rules follow.
    model->UpdateRule(rule);
    if (selectedRule) {
        if (selectedRule != rule)
            model->UpdateRule(selectedRule);
        UpdateControls();
    }
}

// A press on the empty part of the tree drops the selection, which the view would not do by itself
// in this way. Clearing the selection model runs OnSelectionChanged, so the fields are disabled,
// and a following import goes to the root rule. The event is consumed in that case. Presses on a
// row, or with nothing selected, go on to the view.
bool DaliRuleWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui.ruleList->viewport() && event->type() == QEvent::MouseButtonPress && selectedRule) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (!ui.ruleList->indexAt(press->pos()).isValid()) {
            ui.ruleList->selectionModel()->clear();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Refresh ------------------------------------------------------------------------------------------

void DaliRuleWindow::UpdateControls()
{
    DaliRule* rule = selectedRule;
    const QSize iconSize = IconProvider::Instance().IconSize();

    ui.ruleActiveCheckBox->setEnabled(rule);
    ui.ruleGroupBox->setEnabled(rule);
    ui.actionGroupBox->setEnabled(rule);
    ui.newRuleButton->setEnabled(RuleEditorState::CanCreateBelow(rule));
    ui.moveUpButton->setEnabled(rule && model->CanMoveUp(rule));
    ui.moveDownButton->setEnabled(rule && model->CanMoveDown(rule));
    ui.deleteButton->setEnabled(rule);
    ui.warningLabel->setVisible(rule);
    // Without a rule the fields are only disabled and keep their last contents. Emptying them
    // would serve nothing, as the next selection overwrites them.
    if (!rule) {
        ui.typeLabel->clear();
        ui.matchLabel->clear();
        return;
    }

    ui.typeLabel->setText(RuleEditorState::KindDescriptionHtml(rule->kind, iconSize));
    ui.matchLabel->setText(rule->conditions.Description());

    // Each change below runs its slot, which writes the same value back; see the class comment.
    const DaliRuleConditions& conditions = rule->conditions;
    for (QAbstractButton* button : standardsGroup->buttons())
        button->setChecked(conditions.standards & standardsGroup->id(button));
    SetEditText(ui.textBox, conditions.text);
    ui.invertCheckBox->setChecked(rule->inverted);
    ui.ruleActiveCheckBox->setChecked(rule->active);
    ui.addressButton->SelectValue(conditions.addressType);
    ui.commandButton->SelectValue(conditions.commandType);
    ui.instanceButton->SelectValue(conditions.instanceType);
    ui.featureButton->SelectValue(conditions.featureType);
    SetEditText(ui.addressBox, RuleEditorState::NumberText(conditions.address));
    SetEditText(ui.commandBox, RuleEditorState::NumberText(conditions.command));
    SetEditText(ui.instanceBox, RuleEditorState::NumberText(conditions.instance));
    // OnLineTextChanged comes here after each accepted keystroke, and LinesText may write the same
    // lines differently from what was typed. Rewriting the box then would disturb the typing, so
    // it waits until OnFocusChanged sees the focus leave.
    if (!IsInLineBox(QApplication::focusWidget()))
        SetEditText(ui.lineBox, rule->LinesText());
    ui.regexButton->setChecked(conditions.isRegularExpression);

    if (conditions.isRegularExpression)
        ui.warningLabel->setText(RuleEditorState::RegexWarningHtml(iconSize));
    else
        ui.warningLabel->hide();

    switch (rule->action) {
    case DaliRule::DoNothing:
        ui.actionDoNothingRadioButton->setChecked(true);
        break;
    case DaliRule::MarkEntry:
        ui.actionMarkEntryRadioButton->setChecked(true);
        break;
    case DaliRule::Filter:
        ui.actionFilterRadioButton->setChecked(true);
        break;
    default:
        // An exclusive group keeps one button on.
        actionGroup->setExclusive(false);
        // These changes reach OnActionGroupToggled with on being false, where it stops before
        // touching the rule, so an action that has no button here is shown as no choice and stays
        // unchanged.
        for (QAbstractButton* button : actionGroup->buttons())
            button->setChecked(false);
        actionGroup->setExclusive(true);
        break;
    }

    // Narrows the enabling done at the top: a rule may be selected and still be one to which an
    // action does not apply.
    const bool actionApplies = RuleEditorState::ActionApplies(rule);
    ui.actionGroupBox->setEnabled(actionApplies);
    ui.actionGroupBox->setTitle(RuleEditorState::ActionGroupTitle(actionApplies));
    // If the preset matches no item, the box ends up with index -1. OnActionColorChanged ignores
    // that index, so the rule keeps the color it has.
    ui.actionMarkEntryColorComboBox->setCurrentIndex(rule->markColor.preset);
}

// ---- Rule fields --------------------------------------------------------------------------------------

void DaliRuleWindow::OnRulesEnabledChanged(bool on)
{
    model->setActive(on);
}

void DaliRuleWindow::OnInvertedChanged(bool on)
{
    Apply([on](DaliRule* rule) { rule->inverted = on; });
}

void DaliRuleWindow::OnActiveChanged(bool on)
{
    Apply([on](DaliRule* rule) { rule->active = on; });
}

// Runs twice when the choice changes, once for the button going off and once for the one going on.
// Both calls adjust the color box, but only the second one writes to the rule.
void DaliRuleWindow::OnActionGroupToggled(QAbstractButton* button, bool on)
{
    QComboBox* colors = ui.actionMarkEntryColorComboBox;
    colors->setEnabled(ui.actionMarkEntryRadioButton->isChecked());
    if (!on || !selectedRule)
        return;
    if (button == ui.actionDoNothingRadioButton) {
        selectedRule->action = DaliRule::DoNothing;
    } else if (button == ui.actionFilterRadioButton) {
        selectedRule->action = DaliRule::Filter;
    } else if (button == ui.actionMarkEntryRadioButton) {
        // UpdateControls checks this button for a rule that already marks, at a time when the
        // color box may still show the color of the rule selected before. Going on would store
        // that color in the newly selected rule.
        if (selectedRule->action == DaliRule::MarkEntry)
            return;
        // Set before the color index may change below. That change runs OnActionColorChanged and
        // so UpdateControls, which checks the button of the rule's action and would switch back to
        // the old one.
        selectedRule->action = DaliRule::MarkEntry;
        // With no color chosen, a random one is taken. The bound is exclusive, so 8 items give an
        // index of 0 to 7, and the count is checked first because an empty box has no item to
        // pick.
        if (colors->currentIndex() < 0 && colors->count() > 0)
            colors->setCurrentIndex(int(QRandomGenerator::global()->bounded(quint32(colors->count()))));
        selectedRule->markColor = colors->currentData().value<EntryColor>();
    }
    model->UpdateRule(selectedRule);
    UpdateControls();
}

void DaliRuleWindow::OnActionColorChanged(int index)
{
    if (index < 0)
        return;
    const EntryColor color = ui.actionMarkEntryColorComboBox->itemData(index).value<EntryColor>();
    Apply([&color](DaliRule* rule) { rule->markColor = color; });
}

// Works through the buttons: each one that goes off runs OnStandardButtonToggled, which removes
// its bit from the rule. Buttons that are already off emit nothing.
void DaliRuleWindow::OnClearStandards()
{
    for (QAbstractButton* button : standardsGroup->buttons())
        button->setChecked(false);
}

void DaliRuleWindow::OnStandardButtonToggled(QAbstractButton* button, bool on)
{
    // The id is the bit to set or clear, and the other standards stay untouched. With an id of 4,
    // for instance, switching on turns a value of 1 into 5, and switching off turns 5 back into 1.
    const int bit = standardsGroup->id(button);
    Apply([bit, on](DaliRule* rule) {
        if (on)
            rule->conditions.standards |= bit;
        else
            rule->conditions.standards &= ~bit;
    });
}

void DaliRuleWindow::OnClearText()
{
    // Changing the text runs OnTextChanged, which empties the rule's text as if the user had
    // deleted it.
    ui.textBox->setEditText(QString());
}

void DaliRuleWindow::OnClearLine()
{
    ui.lineBox->setEditText(QString());
}

void DaliRuleWindow::OnTextChanged(const QString& text)
{
    // SetText also rebuilds the regular expression.
    Apply([&text](DaliRule* rule) { rule->conditions.SetText(text); });
}

// Serves the address, command and instance boxes, with the member pointer naming the condition to
// write. Text that ParseNumberText does not accept leaves the rule's number as it was, and the
// fields are not refreshed, so half-typed input stays in the box.
void DaliRuleWindow::ApplyNumberText(const QString& text, int DaliRuleConditions::*field)
{
    int value = -1;
    if (selectedRule && RuleEditorState::ParseNumberText(text, &value))
        Apply([value, field](DaliRule* rule) { rule->conditions.*field = value; });
}

void DaliRuleWindow::OnAddressTextChanged(const QString& text)
{
    ApplyNumberText(text, &DaliRuleConditions::address);
}

void DaliRuleWindow::OnCommandTextChanged(const QString& text)
{
    ApplyNumberText(text, &DaliRuleConditions::command);
}

void DaliRuleWindow::OnInstanceTextChanged(const QString& text)
{
    ApplyNumberText(text, &DaliRuleConditions::instance);
}

void DaliRuleWindow::OnLineTextChanged(const QString& text)
{
    // An unfinished or wrong list leaves the rule's lines as they are.
    if (!selectedRule || !selectedRule->conditions.SetLines(text))
        return;
    // Reached only after SetLines has taken the text, which is why this slot does not use Apply:
    // that would update the model for refused input as well.
    model->UpdateRule(selectedRule);
    UpdateControls();
}

void DaliRuleWindow::OnFocusChanged(QWidget* old, QWidget* now)
{
    // Leaving the box shows the lines as the rule took them.
    if (!IsInLineBox(old) || IsInLineBox(now) || !selectedRule)
        return;
    model->UpdateRule(selectedRule);
    UpdateControls();
}

void DaliRuleWindow::OnRegexChanged(bool on)
{
    // When UpdateControls sets the button, the rule already has this value, and the slot ends here
    // without another round of updates.
    if (!selectedRule || selectedRule->conditions.isRegularExpression == on)
        return;
    selectedRule->conditions.SetUseRegularExpression(on);
    model->UpdateRule(selectedRule);
    UpdateControls();
}

void DaliRuleWindow::OnAddressTypeChanged(int value)
{
    Apply([value](DaliRule* rule) { rule->conditions.addressType = value; });
    // Outside Apply, so the box follows the type even when no rule is selected. Type 0 leaves the
    // number without use and disables its box.
    ui.addressBox->setEnabled(value != 0);
}

void DaliRuleWindow::OnCommandTypeChanged(int value)
{
    Apply([value](DaliRule* rule) { rule->conditions.commandType = value; });
}

void DaliRuleWindow::OnInstanceAddressTypeChanged(int value)
{
    Apply([value](DaliRule* rule) { rule->conditions.instanceType = value; });
    ui.instanceBox->setEnabled(value != 0);
}

void DaliRuleWindow::OnInstanceFeatureTypeChanged(int value)
{
    Apply([value](DaliRule* rule) { rule->conditions.featureType = value; });
}

// ---- Menu, files, closing -----------------------------------------------------------------------------

void DaliRuleWindow::OnCustomContextMenuRequested(const QPoint& pos)
{
    // An index on empty space and the root rule are both treated as no rule, because the root has
    // no row of its own to change or delete. ContextMenuFor then decides what is offered, while
    // load and export stay available in either case.
    DaliRule* rule = model->RuleFromIndex(ui.ruleList->indexAt(pos));
    if (rule == model->RootRule())
        rule = nullptr;
    const RuleEditorState::ContextMenu state = RuleEditorState::ContextMenuFor(rule);
    ui.changeTypeMenu->setEnabled(state.changeType);
    ui.changeTypeMenu->menuAction()->setEnabled(state.changeType);
    for (int kind = DaliRule::Default; kind <= DaliRule::Or; ++kind)
        ui.kindActions[kind]->setEnabled(state.kinds[kind]);
    ui.createRuleAction->setEnabled(state.createRule);
    ui.deleteRuleAction->setEnabled(state.deleteRule);
    ui.importAction->setEnabled(state.import);
    ui.loadAction->setEnabled(true);
    ui.exportAction->setEnabled(true);
    // The position arrives in viewport coordinates, so the viewport has to map it. The menu opens
    // without blocking, and its actions arrive later through their connections.
    ui.contextMenu->popup(ui.ruleList->viewport()->mapToGlobal(pos));
}

void DaliRuleWindow::OnContextMenuActionTriggered(QAction* action)
{
    // Stays -1 for the entries that are not type actions, such as delete or export. These also
    // arrive here and must not change the kind of the selected rule.
    int kind = -1;
    for (int k = DaliRule::Default; k <= DaliRule::Or; ++k) {
        if (action == ui.kindActions[k])
            kind = k;
    }
    if (kind < 0 || !selectedRule)
        return;
    // A rule with children stays what it is; the menu does not offer this.
    if (kind != DaliRule::Default || selectedRule->children.isEmpty())
        selectedRule->kind = kind;
    model->UpdateRule(selectedRule);
    UpdateControls();
}

// Returns an empty path when the user cancels, and then lastFolder stays as it was. Otherwise the
// folder of the chosen file becomes the start of the next dialog, for loading and saving alike:
// choosing /data/a.rules leaves /data.
QString DaliRuleWindow::ChooseRuleFile(FileChooser::Mode mode, const QString& caption)
{
    const QString path =
        FileChooser::Ask(fileChooser, this, mode, caption, lastFolder, tr("DALI rule files (*.rules)"));
    if (!path.isEmpty())
        lastFolder = QFileInfo(path).absolutePath();
    return path;
}

void DaliRuleWindow::OnImportFromFile(bool replace)
{
    const QString path = ChooseRuleFile(FileChooser::Open, tr("Import rule"));
    if (path.isEmpty())
        return;
    // Null tells the model to replace everything. An import goes below the selected rule, or below
    // the root when none is selected.
    DaliRule* target = replace ? nullptr : (selectedRule ? selectedRule : model->RootRule());
    DaliRuleItemModel::ImportFailure failure = DaliRuleItemModel::ImportFailure::None;
    const bool imported = model->ImportRules(path, target, &failure);
    // Tested before the general case, because here the file was loaded but does not fit at the
    // chosen place, and the user can solve that by selecting another rule.
    if (failure == DaliRuleItemModel::ImportFailure::NotInsertable)
        QMessageBox::critical(this, tr("Error importing rules"),
                              tr("Could not insert the loaded root rule into the selected rule. This is likely "
                                 "because the loaded rule is a container which cannot be inserted into an ALL or "
                                 "ANY rule."),
                              QMessageBox::Ok);
    else if (!imported)
        QMessageBox::critical(this, replace ? tr("Error loading rules") : tr("Error importing rules"),
                              DaliRuleItemModel::ImportFailureText(failure, path), QMessageBox::Ok);
    // Done after a failure too, since the cached pointer must match whatever the tree holds now.
    SyncSelectedRule();
    // A load brings its own switch for all rules.
    if (replace && imported)
        ui.rulesEnabledCheckBox->setChecked(model->RootRule()->active);
}

void DaliRuleWindow::OnExportToFile()
{
    const QString path = ChooseRuleFile(FileChooser::Save, tr("Export rule"));
    if (path.isEmpty())
        return;
    // The selected rule is passed on even if it is null. Unlike in the import, the root is not put
    // in its place here, so the model has to handle null.
    model->ExportRules(path, selectedRule);
}

// Close is the only button in the box, so which one was clicked does not matter. The edits are
// already in the model, which leaves only storing the rules and the last used folder, from which
// the next window starts.
void DaliRuleWindow::OnDialogButtonClicked(QAbstractButton*)
{
    close();
    model->SaveRules();
    ApplicationSettings().setValue(LastFolderKey, lastFolder);
}
