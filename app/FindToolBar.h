#pragma once

#include <QList>
#include <QToolBar>
#include <QVector>

class DaliRule;
class DaliRuleConditions;
class DaliRuleItemModel;
class FixedLineEdit;
class QAction;
class QLineEdit;
class QMenu;
class QToolButton;
class SelectMenuButton;

// The search bar of the main window. Its fields describe one DaliRuleConditions record: the find rule's
// own, so that the rule model marks (highlight mode) or hides (filter mode) with the very criteria the
// window searches with in find mode. Every search request first writes the fields into the record
// (UpdateConditions) and then, by mode, asks the window to move to the next match, to repaint the marks
// or to filter again. The same criteria also become lasting rules of the rule tree.
//
// While the window's filter run reads the log, a request in filter mode only notes itself: the record is
// rewritten and the filter run asked for again once the run has ended (SetFilterRunning).
//
// GUI thread only.
class FindToolBar : public QToolBar
{
    Q_OBJECT

public:
    enum Mode { FindMode = 0, HighlightMode = 1, FilterMode = 2 };

    // With a null find rule the bar keeps a record of its own; highlight and filter need a find rule.
    FindToolBar(QWidget* parent, DaliRuleItemModel* model, DaliRule* findRule);
    ~FindToolBar() override;

    DaliRuleConditions* Conditions() const { return conditions; }
    void SetEDaliSupported(bool supported);
    // Writes the fields into the conditions record.
    void UpdateConditions();
    // The window's filter run started (true) or ended (false); a request noted meanwhile runs at its end.
    void SetFilterRunning(bool running);

    int GetMode() const { return mode; }
    bool IsEDaliSupported() const { return eDaliSupported; }
    QLineEdit* FindText() const { return findText; }
    FixedLineEdit* AddressValue() const { return addressValue; }
    FixedLineEdit* CommandValue() const { return commandValue; }
    FixedLineEdit* InstanceValue() const { return instanceValue; }
    QLineEdit* LinesField() const { return lines; }
    SelectMenuButton* AddressTypeButton() const { return addressType; }
    SelectMenuButton* CommandTypeButton() const { return commandType; }
    SelectMenuButton* InstanceTypeButton() const { return instanceType; }
    SelectMenuButton* FeatureTypeButton() const { return featureType; }
    const QList<QAction*>& StandardActions() const { return standardActions; }
    QAction* FindAction() const { return findAction; }
    QAction* UpwardsAction() const { return upwardsAction; }
    QAction* HighlightAction() const { return highlightAction; }
    QAction* FilterAction() const { return filterAction; }
    QAction* CreateRuleAction() const { return createRuleAction; }
    QMenu* RuleMenu() const { return ruleMenu; }
    QToolButton* DescriptionButton() const { return descriptionButton; }

    // A field's text as a number: -1 when it is not one (also when empty).
    static int FieldValue(const QString& text, int base);

    // The find text field is never narrower than this many characters of a command name.
    static constexpr int FindTextCharacters = 15;
    // How many of the labelled buttons keep their texts in a bar of barWidth: the bar needs compactWidth
    // with every one of them as an icon, and textWidths[k] more for the text of button k (most used
    // first); they keep their texts in that order while the texts fit.
    static int ButtonTextsThatFit(int barWidth, int compactWidth, const QVector<int>& textWidths);
    // A button shown as its icon alone tells its text first in its tooltip.
    static QString IconOnlyToolTip(const QString& text, const QString& toolTip);
    // The labelled buttons, most used first: "Filter", "Highlight", "Create rule", "Description".
    QList<QToolButton*> LabelledButtons() const;

signals:
    void findNextTriggered(bool forward, bool includeCurrent);
    void highlightingUpdated();
    void filteringUpdated();
    void manageRulesTriggered();

public slots:
    void OnFindSmartTextChanged(const QString& text);
    void OnFindEnterPressed();
    void OnFindDownwards();
    void OnFindUpwards();
    void FindNext(bool forward, bool includeCurrent);
    void ShowDescription();
    void OnHighlightingToggled(bool on);
    void OnFilteringToggled(bool on);
    void OnCreateColorRule(QAction* action);
    void OnCreateFilterRule(QAction* action);
    void OnCreateEmptyRule();
    void OnManageRules();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // A button whose text goes when the bar is short of room, with its tooltip as given.
    struct LabelledButton
    {
        QToolButton* button;
        QString toolTip;
    };

    void AddLabel(const QString& text, const QString& toolTip = QString());
    void AddLabelledButton(QAction* action);
    // Shows as many of the labelled buttons' texts as the bar's width leaves room for.
    void FitButtonTexts();
    // The least width the bar's layout needs to show every entry without its overflow button.
    int LeastWidth() const;
    void SetButtonToolTip(LabelledButton& labelled, const QString& toolTip);
    FixedLineEdit* AddValueField(bool visible);
    // Writes the find rule's fields and announces the change, so the next snapshot carries it.
    void SetFindRule(int action, bool inverted, bool active);
    DaliRule* CreateRule(int action);
    // After a colour or filter rule was made: the bar leaves highlight or filter mode, else the views
    // apply the new rule.
    void AfterRuleCreated(bool filterRule);

    bool eDaliSupported = true;
    QLineEdit* findText = nullptr;
    FixedLineEdit* addressValue = nullptr;
    FixedLineEdit* commandValue = nullptr;
    FixedLineEdit* instanceValue = nullptr;
    QLineEdit* lines = nullptr;
    SelectMenuButton* addressType = nullptr;
    SelectMenuButton* commandType = nullptr;
    SelectMenuButton* instanceType = nullptr;
    SelectMenuButton* featureType = nullptr;
    QList<QAction*> standardActions;
    DaliRuleItemModel* ruleModel; // not owned
    int mode = FindMode;
    QToolButton* descriptionButton = nullptr;
    QAction* highlightAction = nullptr;
    QAction* filterAction = nullptr;
    DaliRule* findRule;              // not owned
    DaliRuleConditions* conditions;  // the find rule's, or owned when there is none

    QAction* findAction = nullptr;
    QAction* upwardsAction = nullptr;
    QAction* createRuleAction = nullptr;
    QMenu* ruleMenu = nullptr;
    bool filterRunning = false;
    bool filterUpdatePending = false;
    QVector<LabelledButton> labelledButtons;
    bool fittingTexts = false;
};
