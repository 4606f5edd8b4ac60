#pragma once

#include "tools/FileChooser.h"

#include <QDialog>
#include <QItemSelection>

#include <memory>

class DaliRule;
class DaliRuleConditions;
class DaliRuleItemModel;
class QAbstractButton;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeView;
class RuleTreeViewStyle;
class SelectMenuButton;

// The modal dialog "Edit filter and mark rules": edits the rule model's tree in place. Every change is
// written into the model's DaliRule nodes at once and announced with UpdateRule (or made through the
// model's own edits), so the log's marks follow at once and every later filter run compiles the new
// rules; a run that is already going keeps the snapshot it took when it started. The window holds no
// copy of the rules.
//
// The selected rule is always the rule of the tree's selected row, or none. Refreshing the controls from
// the rule does not block their signals: their slots write the same values back, and the recursion ends
// because nothing changes a second time. GUI thread only.
class DaliRuleWindow : public QDialog
{
    Q_OBJECT

public:
    DaliRuleWindow(QWidget* parent, DaliRuleItemModel* model);
    ~DaliRuleWindow() override;

    DaliRule* CurrentRule() const { return selectedRule; }
    // Where the import, load and export dialogs come from.
    void SetFileChooser(FileChooser::Function chooser) { fileChooser = std::move(chooser); }

    // The widgets, named as in the window's form.
    struct Form
    {
        QCheckBox* rulesEnabledCheckBox = nullptr;
        QTreeView* ruleList = nullptr;
        QToolButton* newRuleButton = nullptr;
        QToolButton* moveUpButton = nullptr;
        QToolButton* moveDownButton = nullptr;
        QToolButton* deleteButton = nullptr;
        QLabel* typeLabel = nullptr;
        QLabel* matchLabel = nullptr;
        QCheckBox* ruleActiveCheckBox = nullptr;
        QLabel* warningLabel = nullptr;
        QGroupBox* ruleGroupBox = nullptr;
        QToolButton* clearStandardButton = nullptr;
        QPushButton* standardDaliCheckButton = nullptr;
        QPushButton* standardeDCheckButton = nullptr;
        QPushButton* standardDali103CheckButton = nullptr;
        QPushButton* standardDali105CheckButton = nullptr;
        QToolButton* clearTextButton = nullptr;
        QComboBox* textBox = nullptr;
        QToolButton* regexButton = nullptr;
        SelectMenuButton* addressButton = nullptr;
        QComboBox* addressBox = nullptr;
        SelectMenuButton* commandButton = nullptr;
        QComboBox* commandBox = nullptr;
        SelectMenuButton* instanceButton = nullptr;
        QComboBox* instanceBox = nullptr;
        SelectMenuButton* featureButton = nullptr;
        QToolButton* clearLineButton = nullptr;
        QComboBox* lineBox = nullptr;
        QLabel* lineResultLabel = nullptr;
        QCheckBox* invertCheckBox = nullptr;
        QGroupBox* actionGroupBox = nullptr;
        QRadioButton* actionDoNothingRadioButton = nullptr;
        QRadioButton* actionMarkEntryRadioButton = nullptr;
        QComboBox* actionMarkEntryColorComboBox = nullptr;
        QRadioButton* actionFilterRadioButton = nullptr;
        QDialogButtonBox* buttonBox = nullptr;

        // The tree's context menu and its entries.
        QMenu* contextMenu = nullptr;
        QMenu* changeTypeMenu = nullptr;
        QAction* kindActions[4] = {}; // by DaliRule::Kind
        QAction* createRuleAction = nullptr;
        QAction* deleteRuleAction = nullptr;
        QAction* loadAction = nullptr;
        QAction* importAction = nullptr;
        QAction* exportAction = nullptr;
    };
    const Form& Ui() const { return ui; }

public slots:
    void OnNewRule();
    void OnMoveUp();
    void OnMoveDown();
    void OnDeleteRule();
    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void OnRuleDoubleClicked(const QModelIndex& index);
    void UpdateControls();
    void OnRulesEnabledChanged(bool on);
    void OnInvertedChanged(bool on);
    void OnActiveChanged(bool on);
    void OnActionGroupToggled(QAbstractButton* button, bool on);
    void OnActionColorChanged(int index);
    void OnClearStandards();
    void OnStandardButtonToggled(QAbstractButton* button, bool on);
    void OnClearText();
    void OnClearLine();
    void OnTextChanged(const QString& text);
    void OnAddressTextChanged(const QString& text);
    void OnCommandTextChanged(const QString& text);
    void OnInstanceTextChanged(const QString& text);
    void OnLineTextChanged(const QString& text);
    void OnFocusChanged(QWidget* old, QWidget* now);
    void OnRegexChanged(bool on);
    void OnAddressTypeChanged(int value);
    void OnCommandTypeChanged(int value);
    void OnInstanceAddressTypeChanged(int value);
    void OnInstanceFeatureTypeChanged(int value);
    void OnCustomContextMenuRequested(const QPoint& pos);
    void OnContextMenuActionTriggered(QAction* action);
    void OnDialogButtonClicked(QAbstractButton* button);
    void OnImportFromFile(bool replace);
    void OnExportToFile();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUpForm();
    void CreateContextMenu();
    void FillColorBox();
    DaliRule* SelectedRule() const;
    // The selected rule taken again from the tree, after anything that may have changed its selection.
    void SyncSelectedRule();
    // The line box or one of its parts, such as its line edit.
    bool IsInLineBox(const QWidget* widget) const;
    // Writes through change into the selected rule, announces it and refreshes; nothing without a rule.
    template <typename Change>
    void Apply(Change change);
    // An address, command or instance box's text into its condition; a text that is no number changes nothing.
    void ApplyNumberText(const QString& text, int DaliRuleConditions::*field);
    // The file of a rule operation, remembered as the last folder; empty when cancelled.
    QString ChooseRuleFile(FileChooser::Mode mode, const QString& caption);
    static void SetEditText(QComboBox* box, const QString& text);

    Form ui;
    DaliRuleItemModel* model; // not owned
    DaliRule* selectedRule = nullptr;
    QString lastFolder;
    QButtonGroup* standardsGroup = nullptr;
    QButtonGroup* actionGroup = nullptr;
    std::unique_ptr<RuleTreeViewStyle> treeStyle;
    FileChooser::Function fileChooser = FileChooser::Default();
};
