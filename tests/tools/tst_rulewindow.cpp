/*
 * Drives the rule window over a real rule model and checks both sides: what the controls show for
 * the selected rule, and what a change does to the rule and to the filter and marking results of
 * the model's snapshot. Tests put rules straight into the model, open the window and select a rule
 * through the tree, as the editor follows the tree's current row. The window works on a plain
 * pointer to the model, which is made anew for each test and destroyed after the window. File
 * choices come from an answering object in place of a file dialog, and message boxes, which block
 * the call that opens them, are closed by a timer that runs inside their event loop.
 */
#include "log/DaliRule.h"
#include "log/DaliRuleItemModel.h"
#include "log/DaliRuleSnapshot.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/EntryColor.h"
#include "tests/AnalyzerIdentity.h"
#include "tests/OpenFilterLists.h"
#include "tests/SelectMenuChoice.h"
#include "tools/DaliRuleWindow.h"
#include "tools/RuleEditorState.h"
#include "tools/RuleTreeViewStyle.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

// A short-address forward frame, as the log holds it.
std::unique_ptr<DaliCommandEntry> Frame(int shortAddress, quint8 opcode = 0x90)
{
    // The short address goes above bit 0 and bit 0 is set: address 5 gives the byte 11.
    return std::make_unique<DaliCommandEntry>(quint8((shortAddress << 1) | 1), opcode, QDateTime());
}

// Closes the next message box and keeps its title and text.
struct MessageBoxCloser : QObject
{
    QString title;
    QString text;
    // Lets a test tell one box from two, and no box from one without a title.
    int count = 0;
    QTimer timer;

    // Has to be made before the call that opens the box, since that call does not return until the
    // box is closed. The timer keeps ticking, so later boxes are closed too, with the title and
    // text of the last one kept.
    MessageBoxCloser()
    {
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [this] {
            // Null while no message box is the active modal widget; the next tick looks again.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                text = box->text();
                ++count;
                box->accept();
            }
        });
        timer.start();
    }
};

// A chooser that answers with the given file and notes what it was asked.
struct Answer
{
    explicit Answer(const QString& file = QString()) : file(file) {}

    // Read when the window asks, so a test changes the next answer by assigning here. Empty stands
    // for a cancelled dialog.
    QString file;
    QString caption;
    QString folder;
    QString filter;
    FileChooser::Mode mode = FileChooser::Open;

    FileChooser::Function Chooser()
    {
        // Captures this object, not a copy, so it must stay in place and alive for as long as the
        // window may ask for a file.
        return [this](QWidget*, FileChooser::Mode asked, const QString& askedCaption, const QString& askedFolder,
                      const QString& askedFilter) {
            mode = asked;
            caption = askedCaption;
            folder = askedFolder;
            filter = askedFilter;
            return file;
        };
    }
};

} // namespace

class TestRuleWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<DaliRuleItemModel> model;
    // Declared after the model it points to, so it is destroyed first.
    std::unique_ptr<DaliRuleWindow> window;
    QTemporaryDir folder;

    // The controls belong to the present window; after another Open they have to be fetched again.
    const DaliRuleWindow::Form& Ui() const { return window->Ui(); }

    // If a window is still there, the new one is built first and the old one destroyed after it.
    void Open()
    {
        window = std::make_unique<DaliRuleWindow>(nullptr, model.get());
        window->show();
        // Widgets get the keyboard focus only in the active window, and the tests of the line box
        // depend on that focus.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // Goes through the tree as a user does, then makes sure that the editor took up the rule. Rows
    // inside a parent are expanded first by the tests that need their position.
    void Select(DaliRule* rule)
    {
        Ui().ruleList->setCurrentIndex(model->IndexOfRule(rule));
        QCOMPARE(window->CurrentRule(), rule);
    }

    // Writes into the rule directly, so the model has to be told with UpdateRule. Without a parent
    // the rule goes under the root. Fields a test sets later are set before the rule is selected,
    // so that the editor finds them.
    DaliRule* Rule(const QString& name, DaliRule* parent = nullptr, int kind = DaliRule::Default)
    {
        DaliRule* rule = model->AddRule(parent ? parent : model->RootRule());
        rule->name = name;
        rule->kind = kind;
        model->UpdateRule(rule);
        return rule;
    }

    // Takes the model's snapshot at each call, so it judges by the rules as they stand at that
    // moment.
    bool Hidden(const std::unique_ptr<DaliCommandEntry>& entry) const
    {
        return !model->Snapshot()->PassesFilter(entry.get(), entry.get());
    }

    void ShowContextMenuAt(DaliRule* rule)
    {
        QTreeView* tree = Ui().ruleList;
        // Without a rule the point is just above the lower edge of the view, below the few rows
        // these tests have, as for a click beside them.
        const QPoint pos = rule ? tree->visualRect(model->IndexOfRule(rule)).center() : QPoint(5, tree->viewport()->height() - 5);
        window->OnCustomContextMenuRequested(pos);
        // The test needs only the state in which the entries were left, so the menu is closed
        // again at once.
        Ui().contextMenu->hide();
    }

private slots:
    void initTestCase()
    {
        UseAnalyzerIdentity();
        QVERIFY(folder.isValid());
    }

    void init()
    {
        // Drops the import and export folder that an earlier test may have stored by closing the
        // window.
        ApplicationSettings().clear();
        model = std::make_unique<DaliRuleItemModel>();
    }

    void cleanup()
    {
        // The window still uses the model while it is being destroyed.
        window.reset();
        model.reset();
    }

    void emptyTreeEditsNothingUntilARuleIsMade()
    {
        QSignalSpy active(model.get(), &DaliRuleItemModel::activeChanged);
        // Compared after opening, to show that filling the controls for the first time does not
        // count as a change of the rules.
        const quint64 generation = model->Generation();
        Open();
        QVERIFY(Ui().rulesEnabledCheckBox->isChecked());
        QVERIFY(!Ui().ruleGroupBox->isEnabled());
        QVERIFY(!Ui().actionGroupBox->isEnabled());
        QVERIFY(!Ui().ruleActiveCheckBox->isEnabled());
        QVERIFY(!Ui().deleteButton->isEnabled());
        QVERIFY(Ui().typeLabel->text().isEmpty());
        QVERIFY(Ui().warningLabel->isHidden());
        // Opening changed nothing.
        QCOMPARE(active.count(), 0);
        QCOMPARE(model->Generation(), generation);

        ShowContextMenuAt(nullptr);
        // Creating and importing work without a selection because the new rules then go under the
        // root.
        QVERIFY(Ui().createRuleAction->isEnabled());
        QVERIFY(!Ui().deleteRuleAction->isEnabled());
        QVERIFY(!Ui().changeTypeMenu->menuAction()->isEnabled());
        QVERIFY(Ui().importAction->isEnabled());

        QTest::mouseClick(Ui().newRuleButton, Qt::LeftButton);
        QCOMPARE(model->RootRule()->children.size(), 1);
        QCOMPARE(model->RootRule()->children.first()->kind, int(DaliRule::Default));
        // The new rule is not selected, so the editor still has nothing to edit.
        QVERIFY(!window->CurrentRule());
    }

    void selectingARuleWritesNothingNew()
    {
        // Values the controls cannot show: a colour that is no preset, a type no menu offers.
        DaliRule* rule = Rule(QStringLiteral("odd"));
        // These are set before the window exists, so a difference found after selecting can come
        // only from the editor writing back.
        rule->action = DaliRule::MarkEntry;
        rule->markColor = EntryColor(QColor(10, 20, 30));
        rule->conditions.commandType = DaliRuleConditions::CommandType::Command;
        rule->conditions.SetLines(QStringLiteral("2,4"));
        rule->conditions.address = 12;
        Open();
        // Gives the button a known choice while no rule is selected, so no rule receives it. It is
        // the "earlier choice" checked below.
        QVERIFY(Choose(Ui().commandButton, DaliRuleConditions::CommandType::Query));
        Select(rule);
        QCOMPARE(rule->markColor, EntryColor(QColor(10, 20, 30)));
        QCOMPARE(rule->action, int(DaliRule::MarkEntry));
        QCOMPARE(rule->conditions.commandType, int(DaliRuleConditions::CommandType::Command));
        QCOMPARE(rule->conditions.Lines(), QList<int>({2, 4}));
        QCOMPARE(rule->conditions.address, 12);
        // What cannot be shown is not shown otherwise: no colour, the earlier command choice.
        QCOMPARE(Ui().actionMarkEntryColorComboBox->currentIndex(), -1);
        QCOMPARE(Ui().commandButton->CurrentValue(), int(DaliRuleConditions::CommandType::Query));
        QCOMPARE(Ui().addressBox->currentText(), QStringLiteral("12"));
        QCOMPARE(Ui().lineBox->currentText(), QStringLiteral("2, 4"));
        QVERIFY(Ui().actionMarkEntryRadioButton->isChecked());
        // The action is what enables the colour box, even though the rule's own colour is not in
        // its list.
        QVERIFY(Ui().actionMarkEntryColorComboBox->isEnabled());
        QVERIFY(Ui().typeLabel->text().contains(QStringLiteral(":/Rules/Default")));
    }

    void contextMenuOffersWhatTheRuleAllows_data()
    {
        QTest::addColumn<QString>("rule");
        // The order is that of the kind numbers 0 to 3, which also index kindActions.
        QTest::addColumn<QList<bool>>("kinds"); // simple, container, ALL, ANY
        QTest::addColumn<bool>("create");
        QTest::addColumn<bool>("import");
        // A rule is not offered the kind it has already, and a simple rule takes no children, so
        // creating and importing are off.
        QTest::newRow("simple rule") << "simple" << QList<bool>{false, true, true, true} << false << false;
        // It has a child, so it cannot become simple, and the child is a container, which neither
        // an ALL nor an ANY rule may hold.
        QTest::newRow("container with a container child")
            << "parent" << QList<bool>{false, false, false, false} << true << true;
        // A simple child fits into a container and into an ANY rule, so these two stay open.
        QTest::newRow("ALL rule with a simple child") << "all" << QList<bool>{false, true, false, true} << true << true;
        // Inside an ALL rule a container is not allowed, but a nested ALL or ANY rule is.
        QTest::newRow("child of an ALL rule") << "inAll" << QList<bool>{false, false, true, true} << false << false;
    }
    void contextMenuOffersWhatTheRuleAllows()
    {
        QFETCH(QString, rule);
        QFETCH(QList<bool>, kinds);
        QFETCH(bool, create);
        QFETCH(bool, import);
        QMap<QString, DaliRule*> rules;
        rules["simple"] = Rule(QStringLiteral("simple"));
        rules["parent"] = Rule(QStringLiteral("parent"), nullptr, DaliRule::Container);
        Rule(QStringLiteral("child"), rules["parent"], DaliRule::Container);
        rules["all"] = Rule(QStringLiteral("all"), nullptr, DaliRule::And);
        rules["inAll"] = Rule(QStringLiteral("inAll"), rules["all"]);
        Open();
        // A row inside a collapsed parent has no rectangle, so the menu could not be placed on it.
        Ui().ruleList->expandAll();
        Select(rules[rule]);
        ShowContextMenuAt(rules[rule]);
        for (int kind = 0; kind < 4; ++kind)
            QCOMPARE(Ui().kindActions[kind]->isEnabled(), kinds[kind]);
        QVERIFY(Ui().changeTypeMenu->menuAction()->isEnabled());
        QVERIFY(Ui().deleteRuleAction->isEnabled());
        QCOMPARE(Ui().createRuleAction->isEnabled(), create);
        QCOMPARE(Ui().newRuleButton->isEnabled(), create);
        QCOMPARE(Ui().importAction->isEnabled(), import);
        QVERIFY(Ui().loadAction->isEnabled());
        QVERIFY(Ui().exportAction->isEnabled());
    }

    void changingTheKindKeepsTheRest()
    {
        DaliRule* rule = Rule(QStringLiteral("r"));
        // Set to something other than the default, so that losing it with the change of kind would
        // show.
        rule->action = DaliRule::Filter;
        Open();
        Select(rule);
        Ui().kindActions[DaliRule::Or]->trigger();
        QCOMPARE(rule->kind, int(DaliRule::Or));
        QCOMPARE(rule->action, int(DaliRule::Filter));
        QVERIFY(Ui().typeLabel->text().contains(QStringLiteral("ANY rule")));
        QVERIFY(Ui().newRuleButton->isEnabled());
        // A rule with children never becomes simple, even when asked directly.
        QTest::mouseClick(Ui().newRuleButton, Qt::LeftButton);
        // Calling the slot skips the disabled menu entry, so this tests the check in the slot
        // itself.
        window->OnContextMenuActionTriggered(Ui().kindActions[DaliRule::Default]);
        QCOMPARE(rule->kind, int(DaliRule::Or));
        // Other entries reach the slot too and change nothing.
        window->OnContextMenuActionTriggered(Ui().exportAction);
        QCOMPARE(rule->kind, int(DaliRule::Or));
    }

    void childOfAnAllRuleIgnoresItsAction()
    {
        DaliRule* all = Rule(QStringLiteral("all"), nullptr, DaliRule::And);
        DaliRule* child = Rule(QStringLiteral("child"), all);
        Open();
        Ui().ruleList->expandAll();
        Select(child);
        QVERIFY(!Ui().actionGroupBox->isEnabled());
        QCOMPARE(Ui().actionGroupBox->title(),
                 QStringLiteral("Action (ignored because within ANY/ALL rules, only conditions are applied)"));
        // Selecting the parent must undo both the disabling and the longer title, since the same
        // group box serves each rule.
        Select(all);
        QVERIFY(Ui().actionGroupBox->isEnabled());
        QCOMPARE(Ui().actionGroupBox->title(), QStringLiteral("Action"));
    }

    void movedRuleStaysSelected()
    {
        DaliRule* first = Rule(QStringLiteral("first"));
        DaliRule* second = Rule(QStringLiteral("second"));
        Open();
        Select(first);
        // The first of two rules can only go down; after the move the two buttons change places.
        QVERIFY(!Ui().moveUpButton->isEnabled());
        QVERIFY(Ui().moveDownButton->isEnabled());
        QTest::mouseClick(Ui().moveDownButton, Qt::LeftButton);
        QCOMPARE(model->RootRule()->children, (QList<DaliRule*>{second, first}));
        // Moving takes the row out of its place, yet the selection has to follow the rule and not
        // stay with the row number.
        QCOMPARE(window->CurrentRule(), first);
        QVERIFY(Ui().moveUpButton->isEnabled());
        QVERIFY(!Ui().moveDownButton->isEnabled());
        QTest::mouseClick(Ui().moveUpButton, Qt::LeftButton);
        QCOMPARE(model->RootRule()->children, (QList<DaliRule*>{first, second}));
        QCOMPARE(window->CurrentRule(), first);
    }

    void deletingOrPressingBesideTheRowsFollowsTheTree()
    {
        DaliRule* first = Rule(QStringLiteral("first"));
        DaliRule* second = Rule(QStringLiteral("second"));
        Open();
        Select(first);
        // The tree selects the next row in place of the deleted one; the editor follows it.
        QTest::mouseClick(Ui().deleteButton, Qt::LeftButton);
        QCOMPARE(model->RootRule()->children, QList<DaliRule*>{second});
        QCOMPARE(window->CurrentRule(), second);
        QVERIFY(Ui().ruleGroupBox->isEnabled());
        // No other rule is left to take its place, so this time the editor ends up empty.
        QTest::mouseClick(Ui().deleteButton, Qt::LeftButton);
        QVERIFY(model->RootRule()->children.isEmpty());
        QVERIFY(!window->CurrentRule());
        QVERIFY(!Ui().ruleGroupBox->isEnabled());

        second = Rule(QStringLiteral("again"));
        Select(second);
        QWidget* viewport = Ui().ruleList->viewport();
        // Below the single row, where the press meets no rule; that has to clear the selection as
        // well.
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(5, viewport->height() - 5));
        QVERIFY(!window->CurrentRule());
        QVERIFY(!Ui().ruleGroupBox->isEnabled());
        QVERIFY(Ui().matchLabel->text().isEmpty());
    }

    void doubleClickSwitchesTheRuleAndAnnouncesIt()
    {
        DaliRule* selected = Rule(QStringLiteral("selected"));
        DaliRule* other = Rule(QStringLiteral("other"));
        other->action = DaliRule::Filter;
        Open();
        Select(selected);
        // A double click is a press followed by the double-click event.
        const QPoint row = Ui().ruleList->visualRect(model->IndexOfRule(selected)).center();
        QTest::mouseClick(Ui().ruleList->viewport(), Qt::LeftButton, Qt::NoModifier, row);
        QTest::mouseDClick(Ui().ruleList->viewport(), Qt::LeftButton, Qt::NoModifier, row);
        // The press and the double-click event together switch the rule once; reacting to both
        // would switch it back.
        QVERIFY(!selected->active);
        QVERIFY(!Ui().ruleActiveCheckBox->isChecked());

        // A row that is not the selected one: its change reaches its row and the rules the log uses.
        Select(selected);
        const auto frame = Frame(3);
        // The other rule filters and has no conditions, so it hides any frame as long as it is
        // active.
        QVERIFY(Hidden(frame));
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        // Called directly, because a real double click would first select the row, and the point
        // is a rule that is not selected.
        window->OnRuleDoubleClicked(model->IndexOfRule(other));
        QVERIFY(!other->active);
        QVERIFY(!Hidden(frame));
        QVERIFY(!changed.isEmpty());
        // Row 1 is the other rule's: the tree must be told of that row and not of the selected
        // one.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(window->CurrentRule(), selected);
    }

    void conditionsReachTheRules()
    {
        DaliRule* rule = Rule(QStringLiteral("r"));
        Open();
        Select(rule);
        // The number box is of use only with an address type that takes a number, so it is off
        // until one is chosen.
        QVERIFY(!Ui().addressBox->isEnabled());
        QVERIFY(Choose(Ui().addressButton, DaliRuleConditions::AddressType::ShortAddress));
        QVERIFY(Ui().addressBox->isEnabled());
        Ui().addressBox->setEditText(QStringLiteral("5"));
        Ui().actionFilterRadioButton->click();
        QCOMPARE(rule->action, int(DaliRule::Filter));
        // The rule now filters frames to address 5, so that frame is hidden and the one to 6 is
        // not.
        QVERIFY(Hidden(Frame(5)));
        QVERIFY(!Hidden(Frame(6)));
        QVERIFY(Ui().matchLabel->text().contains(QStringLiteral("5")));

        Ui().invertCheckBox->click();
        QVERIFY(rule->inverted);
        QVERIFY(!Hidden(Frame(5)));
        // Inverting turns the match around: now 6 is hidden and 5 passes.
        QVERIFY(Hidden(Frame(6)));

        QTest::mouseClick(Ui().standardDali103CheckButton, Qt::LeftButton);
        QTest::mouseClick(Ui().standardDaliCheckButton, Qt::LeftButton);
        // The buttons act as separate flags that add up, so the second does not release the first.
        QCOMPARE(rule->conditions.standards, int(DaliRuleConditions::Standard::Dali | DaliRuleConditions::Standard::Dali103));
        QTest::mouseClick(Ui().clearStandardButton, Qt::LeftButton);
        QCOMPARE(rule->conditions.standards, 0);
        QVERIFY(!Ui().standardDaliCheckButton->isChecked());

        Ui().ruleActiveCheckBox->click();
        QVERIFY(!rule->active);
        // Frame 6 was hidden by the inverted rule a moment ago; switched off, the rule no longer
        // has a say, inverted or not.
        QVERIFY(!Hidden(Frame(6)));

        Ui().textBox->setEditText(QStringLiteral("scene"));
        QCOMPARE(rule->conditions.text, QStringLiteral("scene"));
        QTest::mouseClick(Ui().clearTextButton, Qt::LeftButton);
        QVERIFY(rule->conditions.text.isEmpty());
    }

    // Both boxes start at 9, so a 9 afterwards means that the text was not taken. -1 stands for
    // any number.
    void numberBoxesTakeOnlyNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("shown");
        // Text that is no number stays in the box for further typing while the rule keeps its old
        // value.
        QTest::newRow("not a number") << "12a" << 9 << "12a";
        QTest::newRow("empty: any") << "" << -1 << "";
        // Taken as 7 and written back in its plain form.
        QTest::newRow("leading zeros") << "007" << 7 << "7";
        QTest::newRow("negative: any") << "-3" << -1 << "";
    }
    void numberBoxesTakeOnlyNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(int, value);
        QFETCH(QString, shown);
        DaliRule* rule = Rule(QStringLiteral("r"));
        // Both conditions get a type that goes with a number, so the values in the boxes mean
        // something.
        rule->conditions.addressType = DaliRuleConditions::AddressType::ShortAddress;
        rule->conditions.address = 9;
        rule->conditions.instanceType = DaliRuleConditions::InstanceAddressType::Instance;
        rule->conditions.instance = 9;
        Open();
        Select(rule);
        Ui().addressBox->setEditText(typed);
        Ui().instanceBox->setEditText(typed);
        QCOMPARE(rule->conditions.address, value);
        QCOMPARE(rule->conditions.instance, value);
        QCOMPARE(Ui().addressBox->currentText(), shown);
        QCOMPARE(Ui().instanceBox->currentText(), shown);
    }

    void lineListIsTakenWhenValidAndShownOnLeaving()
    {
        DaliRule* rule = Rule(QStringLiteral("r"));
        rule->conditions.SetLines(QStringLiteral("2"));
        Open();
        Select(rule);
        QComboBox* lineBox = Ui().lineBox;
        lineBox->setFocus();
        // The focus arrives through events, so it is waited for and not expected at once.
        QTRY_VERIFY(lineBox->hasFocus());
        // The typing has to replace the shown "2" and not add to it.
        lineBox->lineEdit()->selectAll();
        QTest::keyClicks(lineBox, QStringLiteral("1,3-5"));
        // The range 3-5 is stored as its single lines, so the rule holds four numbers.
        QCOMPARE(rule->conditions.Lines(), QList<int>({1, 3, 4, 5}));
        // Typing is not disturbed while the box has the focus.
        QCOMPARE(lineBox->currentText(), QStringLiteral("1,3-5"));
        Ui().textBox->setFocus();
        // Leaving the box rewrites the text from the rule's list: the range is gone and each comma
        // has a space.
        QTRY_COMPARE(lineBox->currentText(), QStringLiteral("1, 3, 4, 5"));

        lineBox->setFocus();
        QTRY_VERIFY(lineBox->hasFocus());
        // Entered at once (pasted): typed, its first digit would already be a valid list.
        lineBox->setEditText(QStringLiteral("17"));
        QCOMPARE(rule->conditions.Lines(), QList<int>({1, 3, 4, 5}));
        Ui().textBox->setFocus();
        QTRY_COMPARE(lineBox->currentText(), QStringLiteral("1, 3, 4, 5"));

        QTest::mouseClick(Ui().clearLineButton, Qt::LeftButton);
        QVERIFY(rule->conditions.Lines().isEmpty());
    }

    // Closed while the line box has the focus: the focus leaves it after the window has stopped being a
    // rule window, and the rule is left as it is.
    void closingWithTheFocusInTheLineBoxTouchesNoRule()
    {
        DaliRule* rule = Rule(QStringLiteral("r"));
        Open();
        Select(rule);
        Ui().lineBox->setFocus();
        QTRY_VERIFY(Ui().lineBox->hasFocus());
        // Set up after the selection, so that it counts only what closing causes. The model
        // outlives the window and can still report a change.
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        window.reset();
        QCOMPARE(changed.count(), 0);
    }

    void regularExpressionShowsTheWarning()
    {
        DaliRule* rule = Rule(QStringLiteral("r"));
        Open();
        Select(rule);
        Ui().textBox->setEditText(QStringLiteral("sc.ne"));
        // With regular expressions off the dot is an ordinary character and calls for no warning.
        QVERIFY(Ui().warningLabel->isHidden());
        QTest::mouseClick(Ui().regexButton, Qt::LeftButton);
        QVERIFY(rule->conditions.isRegularExpression);
        // The expression is built from the text that was already there; it need not be typed again
        // after the switch.
        QVERIFY(rule->conditions.regularExpression.isValid());
        QCOMPARE(rule->conditions.regularExpression.pattern(), QStringLiteral("sc.ne"));
        QVERIFY(!Ui().warningLabel->isHidden());
        QVERIFY(Ui().warningLabel->text().contains(QStringLiteral("Enabling regular expressions")));
        QTest::mouseClick(Ui().regexButton, Qt::LeftButton);
        QVERIFY(!rule->conditions.isRegularExpression);
        QVERIFY(Ui().warningLabel->isHidden());
    }

    // Every colour name shows whole in the open list, whatever the font: the list is at least as wide as
    // its items ask to be, the current one (drawn with its mark) included.
    void colourNamesShowWhole_data()
    {
        QTest::addColumn<int>("pointSize");
        // 0 leaves the application's own font in use.
        QTest::newRow("application font") << 0;
        QTest::newRow("small") << 7;
        QTest::newRow("large") << 22;
    }
    void colourNamesShowWhole()
    {
        QFETCH(int, pointSize);
        const QFont applicationFont = QApplication::font();
        // Set before the window is opened, so the box and its list are built with this font.
        if (pointSize > 0) {
            QFont font = applicationFont;
            font.setPointSize(pointSize);
            QApplication::setFont(font);
        }
        DaliRule* rule = Rule(QStringLiteral("orange"));
        rule->action = DaliRule::MarkEntry;
        rule->markColor = EntryColor::Presets().at(4);
        Open();
        // Put back before the first check in this function: a failed check returns at once and
        // would leave the font to the tests after it.
        QApplication::setFont(applicationFont);
        Select(rule);
        QComboBox* box = Ui().actionMarkEntryColorComboBox;
        QCOMPARE(box->currentText(), EntryColor::Presets().at(4).Name());
        QVERIFY(box->width() >= box->sizeHint().width());

        box->showPopup();
        QAbstractItemView* list = box->view();
        // The list may open with a delay, and its widths are worth measuring only once it is
        // visible.
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(box->count(), EntryColor::Presets().size());
        for (int row = 0; row < box->count(); ++row) {
            const QModelIndex item = box->model()->index(row, 0);
            const int text = list->fontMetrics().horizontalAdvance(box->itemText(row));
            // The hint includes the room an item asks for beside its text, so it is a stricter
            // measure than the text width alone.
            QVERIFY2(list->viewport()->width() >= list->sizeHintForIndex(item).width(), qPrintable(box->itemText(row)));
            // Strictly wider than the bare text, since an item also needs some margin.
            QVERIFY2(list->visualRect(item).width() > text, qPrintable(box->itemText(row)));
        }
        box->hidePopup();
    }

    void markColourIsPickedOnceAndKept()
    {
        DaliRule* fresh = Rule(QStringLiteral("fresh"));
        DaliRule* custom = Rule(QStringLiteral("custom"));
        custom->action = DaliRule::MarkEntry;
        custom->markColor = EntryColor(QColor(1, 2, 3));
        Open();
        Select(fresh);
        // A new rule has no colour yet, and none is invented before marking is chosen.
        QCOMPARE(Ui().actionMarkEntryColorComboBox->currentIndex(), -1);
        QVERIFY(!Ui().actionMarkEntryColorComboBox->isEnabled());
        Ui().actionMarkEntryRadioButton->click();
        QCOMPARE(fresh->action, int(DaliRule::MarkEntry));
        // Which preset is picked is left open; the test checks that it is one of the eight and
        // then goes on with that one.
        const int picked = fresh->markColor.preset;
        QVERIFY(picked >= 0 && picked < 8);
        QCOMPARE(fresh->markColor, EntryColor::Presets().at(picked));
        QCOMPARE(Ui().actionMarkEntryColorComboBox->currentIndex(), picked);
        QVERIFY(Ui().actionMarkEntryColorComboBox->isEnabled());

        Ui().actionFilterRadioButton->click();
        QVERIFY(!Ui().actionMarkEntryColorComboBox->isEnabled());
        Ui().actionMarkEntryRadioButton->click();
        // Going to another action and back must keep the colour; a new pick each time would change
        // the rule unasked.
        QCOMPARE(fresh->markColor.preset, picked);

        Select(custom);
        QCOMPARE(Ui().actionMarkEntryColorComboBox->currentIndex(), -1);
        // Showing no entry must not be written back as "no colour".
        QCOMPARE(custom->markColor, EntryColor(QColor(1, 2, 3)));
        Ui().actionMarkEntryColorComboBox->setCurrentIndex(4);
        QCOMPARE(custom->markColor, EntryColor::Presets().at(4));
        EntryColor shown;
        const auto frame = Frame(1);
        // Neither rule has conditions, so both match this frame, and their order in the tree
        // decides.
        QVERIFY(model->Snapshot()->MarkColor(frame.get(), frame.get(), &shown));
        QCOMPARE(shown, EntryColor::Presets().at(picked)); // the first marking rule wins
    }

    void filesExportImportAndLoad()
    {
        DaliRule* container = Rule(QStringLiteral("container"), nullptr, DaliRule::Container);
        Rule(QStringLiteral("inside"), container);
        DaliRule* all = Rule(QStringLiteral("all"), nullptr, DaliRule::And);
        Open();
        Answer answer;
        // Set once for the whole test; from here on the answer is changed through its file.
        window->SetFileChooser(answer.Chooser());

        // Cancelled: nothing is written, the folder stays.
        window->OnExportToFile();
        // The chooser was asked even though it answered with no file.
        QCOMPARE(answer.mode, FileChooser::Save);
        QCOMPARE(answer.caption, QStringLiteral("Export rule"));

        // Nothing selected: all rules.
        const QString allRules = folder.filePath(QStringLiteral("all.rules"));
        answer.file = allRules;
        window->OnExportToFile();
        QVERIFY(QFile::exists(allRules));
        // With a rule selected the export writes that rule with its children, not the whole tree.
        Select(container);
        const QString oneRule = folder.filePath(QStringLiteral("container.rules"));
        answer.file = oneRule;
        window->OnExportToFile();

        // A container cannot go into an ALL rule: the one message, and the tree as it was.
        Select(all);
        {
            // Must exist before the import, which does not return until its message box is closed.
            MessageBoxCloser closer;
            window->OnImportFromFile(false);
            QCOMPARE(answer.caption, QStringLiteral("Import rule"));
            // The folder of the last export is offered for the next question.
            QCOMPARE(answer.folder, folder.path());
            QCOMPARE(closer.title, QStringLiteral("Error importing rules"));
        }
        QVERIFY(all->children.isEmpty());
        QCOMPARE(model->RootRule()->children.size(), 2);
        // The refused import also leaves nothing selected, so the next import needs a new
        // selection.
        QVERIFY(!window->CurrentRule());

        // Into a selected container, as its last child.
        Select(container);
        window->OnImportFromFile(false);
        QCOMPARE(container->children.size(), 2);
        // It had one child, "inside"; the imported copy of the container itself comes after it.
        QCOMPARE(container->children.last()->name, QStringLiteral("container"));
        // Nothing selected: into the root.
        window->OnImportFromFile(false);
        // The import before this one cleared the selection, so the rule joins the two at the top.
        QCOMPARE(model->RootRule()->children.size(), 3);

        // Load of one rule's file: that rule becomes the root.
        window->OnImportFromFile(true);
        // The root keeps its own name although the rule in the file is called "container"; only
        // the children are taken over.
        QCOMPARE(model->RootRule()->name, QStringLiteral("Root"));
        QCOMPARE(model->RootRule()->children.size(), 1);
        QCOMPARE(model->RootRule()->children.first()->name, QStringLiteral("inside"));
        // And the file of all rules brings them back.
        answer.file = allRules;
        window->OnImportFromFile(true);
        // Back to "container" and "all", and the file's state counts: the imports made since the
        // export are gone.
        QCOMPARE(model->RootRule()->children.size(), 2);
    }

    // A file that cannot be read is named with its reason in one box, for import as for load, and the
    // rules stay as they were.
    // A bare name is written as a rule file that the import lists and reads again, under either name; a
    // name that has the suffix keeps it alone.
    void exportedRuleFileIsFoundByTheImport()
    {
        Rule(QStringLiteral("kept"), nullptr, DaliRule::Container);
        Open();
        Answer answer;
        window->SetFileChooser(answer.Chooser());
        const QString written = folder.filePath(QStringLiteral("bare.rules"));
        for (const QString& typed : {folder.filePath(QStringLiteral("bare")), written}) {
            // Removes the result of the round before, so the checks see only what this name
            // produced.
            QFile::remove(written);
            answer.file = typed;
            window->OnExportToFile();
            QVERIFY(QFile::exists(written));
            QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("bare"))));
            QVERIFY(!QFile::exists(written + QStringLiteral(".rules")));
        }
        answer.file = written;
        window->OnImportFromFile(true);
        QCOMPARE(answer.mode, FileChooser::Open);
        // The filter offered on opening has to match the suffix the export adds, or the file could
        // not be picked there.
        QVERIFY(OpenFilterLists(answer.filter, written));
        QCOMPARE(model->RootRule()->children.size(), 1);
        QCOMPARE(model->RootRule()->children.first()->name, QStringLiteral("kept"));
        // The bare name reads the file as well.
        Rule(QStringLiteral("added since"));
        MessageBoxCloser closer;
        answer.file = folder.filePath(QStringLiteral("bare"));
        window->OnImportFromFile(true);
        // The rule added since the export is gone afterwards and no box came up, so the file was
        // really read again under the bare name.
        QCOMPARE(closer.count, 0);
        QCOMPARE(model->RootRule()->children.size(), 1);
        QCOMPARE(model->RootRule()->children.first()->name, QStringLiteral("kept"));
    }

    void unreadableFilesSayWhy_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        // The fixture files have absolute paths; the bare names further down stand for files the
        // test makes itself.
        QTest::newRow("not a rules file") << QStringLiteral(TARVEX_FIXTURES_DIR "/bad-input/rules_not_a_rules_file.rules")
                                          << "is not a rules file";
        QTest::newRow("bad colour") << QStringLiteral(TARVEX_FIXTURES_DIR "/bad-input/rules_qcolor_spec.rules")
                                    << "is damaged";
        QTest::newRow("empty") << QStringLiteral("empty.rules") << "is empty";
        QTest::newRow("cut") << QStringLiteral("cut.rules") << "cut short";
    }

    void unreadableFilesSayWhy()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        const QString path = QFileInfo(file).isAbsolute() ? file : folder.filePath(file);
        // Makes the two damaged files from a real export: "cut" lacks the last two bytes, "empty"
        // gets none. The block also closes the files, so the content is on disk before the import
        // reads it.
        if (file == QStringLiteral("empty.rules") || file == QStringLiteral("cut.rules")) {
            const QString whole = folder.filePath(QStringLiteral("whole.rules"));
            QVERIFY(model->ExportRules(whole, nullptr));
            QFile source(whole);
            QVERIFY(source.open(QIODevice::ReadOnly));
            const QByteArray bytes = source.readAll();
            QFile target(path);
            QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
            target.write(file == QStringLiteral("cut.rules") ? bytes.left(bytes.size() - 2) : QByteArray());
        }
        // Added after the export and not part of any file, so finding it alone under the root
        // proves that nothing was replaced.
        DaliRule* kept = Rule(QStringLiteral("kept"), nullptr, DaliRule::Container);
        Open();
        Answer answer(path);
        window->SetFileChooser(answer.Chooser());
        // First as an import, then as a load. A new closer in each round starts counting at 0.
        for (const bool replace : {false, true}) {
            MessageBoxCloser closer;
            window->OnImportFromFile(replace);
            QTRY_COMPARE(closer.count, 1);
            QCOMPARE(closer.title, replace ? QStringLiteral("Error loading rules") : QStringLiteral("Error importing rules"));
            QVERIFY2(closer.text.contains(reason), qPrintable(closer.text));
            // The message shows the path as the platform writes it, so the test converts its own
            // in the same way.
            QVERIFY2(closer.text.contains(QDir::toNativeSeparators(path)), qPrintable(closer.text));
            QCOMPARE(model->RootRule()->children, QList<DaliRule*>{kept});
        }
    }

    void loadFollowsTheStoredSwitchOfAllRules()
    {
        model->setActive(false);
        const QString path = folder.filePath(QStringLiteral("off.rules"));
        QVERIFY(model->ExportRules(path, nullptr));
        // Switched on again after the export, so that the load has something to change.
        model->setActive(true);
        Open();
        Answer answer(path);
        window->SetFileChooser(answer.Chooser());
        QSignalSpy active(model.get(), &DaliRuleItemModel::activeChanged);
        window->OnImportFromFile(true);
        QVERIFY(!Ui().rulesEnabledCheckBox->isChecked());
        // One notice for the one change, even though both the model and the check box take the new
        // state.
        QCOMPARE(active.count(), 1);
        QCOMPARE(active.first().first().toBool(), false);
    }

    void closeSavesTheRulesAndTheFolder()
    {
        Rule(QStringLiteral("kept"));
        Open();
        Answer answer(folder.filePath(QStringLiteral("x.rules")));
        window->SetFileChooser(answer.Chooser());
        // Gives the window a folder to remember, so its absence from the settings after Escape
        // means something.
        window->OnExportToFile();
        // Escape leaves both to the main window.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QVERIFY(!QFile::exists(DaliRuleItemModel::RulesFilePath()));
        QVERIFY(!ApplicationSettings().contains(QStringLiteral("LastRuleImportExportDir")));

        // Starts again with a new window, as the first was dismissed without saving.
        Open();
        window->SetFileChooser(answer.Chooser());
        window->OnExportToFile();
        QTest::mouseClick(Ui().buttonBox->button(QDialogButtonBox::Close), Qt::LeftButton);
        QVERIFY(window->isHidden());
        QVERIFY(QFile::exists(DaliRuleItemModel::RulesFilePath()));
        QCOMPARE(ApplicationSettings().value(QStringLiteral("LastRuleImportExportDir")).toString(), folder.path());
        // The next window starts where the last one ended.
        Open();
        window->SetFileChooser(answer.Chooser());
        // Clears what the answers before have noted, so the folder checked below comes from the
        // new window's first question.
        answer.folder.clear();
        window->OnExportToFile();
        QCOMPARE(answer.folder, folder.path());
    }

    void treeStyleLeavesTheApplicationStyleAlive()
    {
        // Becomes null if the style is destroyed, which shows whether a window took it along.
        QPointer<QStyle> applicationStyle = QApplication::style();
        // Two rounds, because damage done by the first window might show only when the second is
        // made.
        for (int round = 0; round < 2; ++round) {
            Open();
            auto* style = qobject_cast<RuleTreeViewStyle*>(Ui().ruleList->style());
            QVERIFY(style);
            // A proxy style owns its base style and deletes it. Sharing the application's style
            // would destroy that with the first window, so the tree needs a separate one of the
            // same name.
            QVERIFY(style->baseStyle() != applicationStyle.data());
            QCOMPARE(style->baseStyle()->objectName().toLower(), applicationStyle->objectName().toLower());
            window.reset();
            QVERIFY(applicationStyle);
            QCOMPARE(QApplication::style(), applicationStyle.data());
        }
        // Still usable after the windows are gone.
        QVERIFY(applicationStyle->pixelMetric(QStyle::PM_ButtonMargin) >= 0);

        // The drop line spans the row.
        QWidget wide;
        wide.resize(300, 20);
        // The rectangle starts at 0 instead of 40 and runs one pixel past the widget's 300; its
        // height and vertical place stay.
        QCOMPARE(RuleTreeViewStyle::DropIndicatorRect(QRect(40, 5, 60, 2), &wide), QRect(0, 5, 301, 2));
        // Without a widget the right end is kept: 40 + 60 gives a width of 100 from 0.
        QCOMPARE(RuleTreeViewStyle::DropIndicatorRect(QRect(40, 5, 60, 2), nullptr), QRect(0, 5, 100, 2));
    }

    void kindDescriptions_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("title");
        QTest::newRow("simple") << int(DaliRule::Default) << ":/Rules/Default" << "Simple rule";
        QTest::newRow("container") << int(DaliRule::Container) << ":/Rules/Container" << "Container rule";
        QTest::newRow("ALL") << int(DaliRule::And) << ":/Rules/And" << "ALL rule";
        QTest::newRow("ANY") << int(DaliRule::Or) << ":/Rules/Or" << "ANY rule";
        // A number that is no kind falls back to the simple rule and does not give an empty
        // description.
        QTest::newRow("unknown") << 9 << ":/Rules/Default" << "Simple rule";
    }
    void kindDescriptions()
    {
        QFETCH(int, kind);
        QFETCH(QString, image);
        QFETCH(QString, title);
        const QString html = RuleEditorState::KindDescriptionHtml(kind, QSize(16, 24));
        QVERIFY(html.contains(QStringLiteral("src=\"%1\"").arg(image)));
        QVERIFY(html.contains(QStringLiteral("<b>%1</b>").arg(title)));
        // The width given is used twice, for the cell and for the image, and the height once.
        QVERIFY(html.contains(QStringLiteral("<td width=\"16\"><img width=\"16\" height=\"24\"")));
        // A placeholder such as %1 left in the text would mean that a value was not filled in.
        QVERIFY(!html.contains(QRegularExpression(QStringLiteral("%\\d"))));
    }
};

// Starts the tests in an application with widgets; as the class is declared in this source file,
// its moc output is included after it.
QTEST_MAIN(TestRuleWindow)
#include "tst_rulewindow.moc"
