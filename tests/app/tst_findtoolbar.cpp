// The find toolbar on its own: the conditions its fields make, the requests it sends in each mode, its
// highlight and filter toggles on the find rule, the rules it creates and its value fields' width.

#include "WindowTestSupport.h"

#include "app/FindToolBar.h"
#include "app/FixedLineEdit.h"
#include "bus/SelectMenuButton.h"
#include "log/DaliRule.h"
#include "log/DaliRuleConditions.h"
#include "log/DaliRuleItemModel.h"

#include <QAction>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Every signal of the bar in the order it came, with the arguments of findNextTriggered.
class Recorder : public QObject
{
public:
    // The recorder is the context of the connections, so they end when it is destroyed. It
    // receives through lambdas and has no signals or slots of its own.
    explicit Recorder(FindToolBar* bar)
    {
        connect(bar, &FindToolBar::findNextTriggered, this, [this](bool forward, bool current) {
            heard.append(QStringLiteral("find %1 %2").arg(forward ? "forward" : "backward",
                                                            current ? "current" : "next"));
        });
        connect(bar, &FindToolBar::highlightingUpdated, this, [this] { heard.append(QStringLiteral("highlight")); });
        connect(bar, &FindToolBar::filteringUpdated, this, [this] { heard.append(QStringLiteral("filter")); });
        connect(bar, &FindToolBar::manageRulesTriggered, this, [this] { heard.append(QStringLiteral("manage")); });
    }
    // Tests clear the list just before the step they look at, because building up a state already
    // sends requests.
    QStringList heard;
};

// Looks an action up by the standard's number kept in its data, not by its text or place. Gives
// null when no action carries the number.
QAction* StandardAction(FindToolBar& bar, int value)
{
    for (QAction* action : bar.StandardActions()) {
        if (action->data().toInt() == value)
            return action;
    }
    return nullptr;
}

// Searches depth first, so an entry is found whether it stands in the menu itself or in a submenu.
// The text must match exactly, the first match wins, and null means there is none.
QAction* MenuEntry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
        // A submenu's own title has been compared by now, so only its contents are left to search.
        if (action->menu()) {
            if (QAction* inner = MenuEntry(action->menu(), text))
                return inner;
        }
    }
    return nullptr;
}

// The order of the members matters. The bar takes pointers to the rules and the window, so both
// come before it. On the way out the recorder goes first, then the bar, which leaves its parent's
// list of children before the window is destroyed and so is not deleted by it.
struct Bar
{
    DaliRuleItemModel rules;
    QWidget window;
    FindToolBar bar{&window, &rules, rules.FindRule()};
    Recorder recorder{&bar};
    DaliRule* findRule() const { return rules.FindRule(); }
};

} // namespace

// Every test builds its own bar and rule model, so no mode, rule or recorded request carries over
// to the next one.
class TestFindToolBar : public QObject
{
    Q_OBJECT

private slots:
    // The value -1 stands for a field that sets no condition, whether it is empty or cannot be
    // read as a number.
    void fieldsBecomeConditions_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("instance");
        QTest::addColumn<int>("addressValue");
        QTest::addColumn<int>("instanceValue");
        QTest::newRow("empty fields") << "" << "" << -1 << -1;
        // The two fields read different bases: 12 in the address field is decimal twelve, while 1F
        // in the instance field is hexadecimal, 16 + 15 = 31.
        QTest::newRow("decimal address, hex instance") << "12" << "1F" << 12 << 31;
        // The same 1F that is valid as an instance is no decimal number, so the address stays
        // unset.
        QTest::newRow("hex in the address field") << "1F" << "" << -1 << -1;
        QTest::newRow("no number") << "x" << "zz" << -1 << -1;
    }
    void fieldsBecomeConditions()
    {
        QFETCH(QString, address);
        QFETCH(QString, instance);
        QFETCH(int, addressValue);
        QFETCH(int, instanceValue);
        Bar b;
        b.bar.AddressValue()->setText(address);
        b.bar.InstanceValue()->setText(instance);
        // Setting a field's text does not have to reach the record by itself; this call moves the
        // fields into it.
        b.bar.UpdateConditions();
        // Compares addresses, not contents: the bar writes straight into the find rule's record,
        // so the rule needs no copying afterwards.
        QCOMPARE(b.bar.Conditions(), &b.findRule()->conditions);
        QCOMPARE(b.bar.Conditions()->address, addressValue);
        QCOMPARE(b.bar.Conditions()->instance, instanceValue);
        QCOMPARE(b.bar.Conditions()->command, -1); // the hidden command field stays empty
    }

    void criteriaButtonsLinesTextAndStandards()
    {
        Bar b;
        QCOMPARE(b.bar.Conditions()->standards, 0);
        // Taken before the edits, to be compared with the number after the request.
        const quint64 generation = b.rules.Generation();
        b.bar.AddressTypeButton()->SelectValue(DaliRuleConditions::AddressType::Group);
        b.bar.CommandTypeButton()->SelectValue(DaliRuleConditions::CommandType::Query);
        b.bar.FeatureTypeButton()->SelectValue(DaliRuleConditions::InstanceFeatureType::Feature);
        b.bar.LinesField()->setText(QStringLiteral("1, 3-4"));
        StandardAction(b.bar, DaliRuleConditions::Standard::Dali)->setChecked(true);
        StandardAction(b.bar, DaliRuleConditions::Standard::Dali105)->setChecked(true);
        // Changing criteria does nothing until the next request.
        QCOMPARE(b.bar.Conditions()->addressType, int(DaliRuleConditions::AddressType::Any));
        QVERIFY(b.recorder.heard.isEmpty());
        // In find mode a change of the find text is itself a request, so it carries over the
        // criteria chosen above, which have been waiting in their widgets.
        b.bar.FindText()->setText(QStringLiteral("Query"));

        const DaliRuleConditions& conditions = *b.bar.Conditions();
        QCOMPARE(conditions.addressType, int(DaliRuleConditions::AddressType::Group));
        QCOMPARE(conditions.commandType, int(DaliRuleConditions::CommandType::Query));
        QCOMPARE(conditions.featureType, int(DaliRuleConditions::InstanceFeatureType::Feature));
        // The range 3-4 is written out as single lines, and the space after the comma does no
        // harm.
        QCOMPARE(conditions.Lines(), (QList<int>{1, 3, 4}));
        QCOMPARE(conditions.text, QStringLiteral("Query"));
        // Both checked standards are joined in this one number, which was 0 while none was
        // checked.
        QCOMPARE(conditions.standards, 17);
        QCOMPARE(b.bar.DescriptionButton()->toolTip(), conditions.Description());
        // The rule model's next snapshot carries the edit of the find rule.
        QVERIFY(b.rules.Generation() > generation);
        QCOMPARE(b.bar.StandardActions().size(), 3);
    }

    // Six steps and six requests, in the same order. Typing searches from the current entry, so a
    // match that still fits is kept; the Return key and the two actions move on to the next one.
    void requestsInFindMode()
    {
        Bar b;
        b.bar.FindText()->setText(QStringLiteral("a"));
        QTest::keyClick(b.bar.LinesField(), Qt::Key_Return);
        // Shift turns the direction round, and the key works from a value field as well as from
        // the lines field above.
        QTest::keyClick(b.bar.AddressValue(), Qt::Key_Return, Qt::ShiftModifier);
        b.bar.FindAction()->trigger();
        b.bar.UpwardsAction()->trigger();
        // The direct call passes both arguments on unchanged: not forward, and starting with the
        // current entry.
        b.bar.FindNext(false, true);
        QCOMPARE(b.recorder.heard,
                 (QStringList{"find forward current", "find forward next", "find backward next", "find forward next",
                              "find backward next", "find backward current"}));
    }

    void highlightThenFilterHandsTheFindRuleOver()
    {
        Bar b;
        b.bar.FindText()->setText(QStringLiteral("Off"));
        // Typing in find mode has sent a find request, which is not part of what follows.
        b.recorder.heard.clear();
        b.bar.HighlightAction()->setChecked(true);
        QCOMPARE(b.bar.GetMode(), int(FindToolBar::HighlightMode));
        QCOMPARE(b.findRule()->action, int(DaliRule::MarkEntry));
        QVERIFY(b.findRule()->active);
        // For marking, the rule applies to the entries that match, so it is not inverted.
        QVERIFY(!b.findRule()->inverted);
        QCOMPARE(b.findRule()->markColor.color, QColor(Qt::lightGray));
        QCOMPARE(b.recorder.heard, QStringList{"highlight"});
        // A request in highlight mode repaints the marks.
        QTest::keyClick(b.bar.FindText(), Qt::Key_Return);
        QCOMPARE(b.recorder.heard.last(), QStringLiteral("highlight"));

        b.recorder.heard.clear();
        b.bar.FilterAction()->setChecked(true);
        QVERIFY(!b.bar.HighlightAction()->isChecked());
        QCOMPARE(b.bar.GetMode(), int(FindToolBar::FilterMode));
        QCOMPARE(b.findRule()->action, int(DaliRule::Filter));
        // A Filter rule hides what it applies to. Inverted, the find rule hides the entries that
        // do not match, so with the text "Off" those with "Off" remain.
        QVERIFY(b.findRule()->inverted);
        QVERIFY(b.findRule()->active);
        // The two modes exclude each other. Checking the filter first ends highlighting, which
        // asks for the marks to be redrawn, and then asks for the filter run.
        QCOMPARE(b.recorder.heard, (QStringList{"highlight", "filter"}));

        b.recorder.heard.clear();
        b.bar.FilterAction()->setChecked(false);
        QCOMPARE(b.bar.GetMode(), int(FindToolBar::FindMode));
        QVERIFY(!b.findRule()->active);
        // Leaving filter mode needs one more run, with the find rule inactive, to bring the hidden
        // entries back.
        QCOMPARE(b.recorder.heard, QStringList{"filter"});
    }

    // While a filter run is reading the find rule's record, the bar must not change it. Edits stay
    // in the fields until the run is reported as finished.
    void filterRequestsWaitForTheRunningFilter()
    {
        Bar b;
        b.bar.FilterAction()->setChecked(true);
        b.recorder.heard.clear();
        b.bar.SetFilterRunning(true);
        // Two edits during one run, to show that they are gathered into a single later request.
        b.bar.FindText()->setText(QStringLiteral("Re"));
        b.bar.FindText()->setText(QStringLiteral("Rec"));
        // The record stays as the run reads it, and nothing asks for another run meanwhile.
        QCOMPARE(b.bar.Conditions()->text, QString());
        QVERIFY(b.recorder.heard.isEmpty());
        b.bar.SetFilterRunning(false);
        // The fields are read when the run ends, so the last text counts and the "Re" in between
        // is never filtered for.
        QCOMPARE(b.bar.Conditions()->text, QStringLiteral("Rec"));
        QCOMPARE(b.recorder.heard, QStringList{"filter"});
        // Find mode is never held back.
        b.bar.FilterAction()->setChecked(false);
        b.bar.SetFilterRunning(true);
        b.recorder.heard.clear();
        b.bar.FindText()->setText(QStringLiteral("Recall"));
        QCOMPARE(b.recorder.heard, QStringList{"find forward current"});
    }

    void createdRules()
    {
        Bar b;
        b.bar.AddressTypeButton()->SelectValue(DaliRuleConditions::AddressType::Broadcast);
        // The button's own action creates a rule that does nothing yet. It takes the bar's
        // criteria along but leaves the log as it is, which is why no signal is heard.
        b.bar.CreateRuleAction()->trigger();
        // The find rule is not among the root's children, so the count covers the created rules
        // alone.
        QCOMPARE(b.rules.RootRule()->children.size(), 1);
        DaliRule* plain = b.rules.RootRule()->children.last();
        QCOMPARE(plain->action, int(DaliRule::DoNothing));
        QCOMPARE(plain->conditions.addressType, int(DaliRuleConditions::AddressType::Broadcast));
        QVERIFY(plain->name.isEmpty());
        QVERIFY(b.recorder.heard.isEmpty());

        MenuEntry(b.bar.RuleMenu(), QStringLiteral("... hiding matching entries"))->trigger();
        DaliRule* hiding = b.rules.RootRule()->children.last();
        QCOMPARE(hiding->action, int(DaliRule::Filter));
        // Not inverted, unlike the find rule in filter mode: this rule hides the very entries that
        // match its conditions.
        QVERIFY(!hiding->inverted);
        QCOMPARE(b.recorder.heard, QStringList{"filter"});

        // While filtering: the colour rule ends filter mode and the find rule is switched off.
        b.bar.FilterAction()->setChecked(true);
        b.recorder.heard.clear();
        // The menu entry is looked up by the preset's name, and the rule must then carry the
        // colour with the same index, 2.
        const EntryColor preset = EntryColor::Presets().at(2);
        MenuEntry(b.bar.RuleMenu(), preset.Name())->trigger();
        DaliRule* marking = b.rules.RootRule()->children.last();
        QCOMPARE(b.rules.RootRule()->children.size(), 3);
        QCOMPARE(marking->action, int(DaliRule::MarkEntry));
        QCOMPARE(marking->markColor, EntryColor(2));
        QVERIFY(!b.bar.FilterAction()->isChecked());
        QVERIFY(!b.findRule()->active);
        QCOMPARE(b.bar.GetMode(), int(FindToolBar::FindMode));
        // One request is enough: the run it asks for takes in both the end of the find rule's
        // filter and the new rule.
        QCOMPARE(b.recorder.heard, QStringList{"filter"});

        MenuEntry(b.bar.RuleMenu(), QStringLiteral("Edit rules..."))->trigger();
        QCOMPARE(b.recorder.heard.last(), QStringLiteral("manage"));
    }

    void descriptionShowsTheFieldsAsTheyAre()
    {
        Bar b;
        b.bar.AddressTypeButton()->SelectValue(DaliRuleConditions::AddressType::ShortAddress);
        b.bar.AddressValue()->setText(QStringLiteral("5"));
        // Has to exist before the call, as the message box is gone again by the time
        // ShowDescription returns.
        ModalWatcher watcher;
        b.bar.ShowDescription();
        QCOMPARE(watcher.titles, QStringList{"Find rule description"});
        // Built from a default record with just the two chosen criteria, so a criterion the bar
        // set on its own would change the text. No request comes before the description, which
        // shows that it reads the fields itself.
        DaliRuleConditions expected;
        expected.addressType = DaliRuleConditions::AddressType::ShortAddress;
        expected.address = 5;
        QCOMPARE(watcher.texts,
                 QStringList{expected.Description() + "\n\nThis description is also shown as the button's tooltip."});
    }

    void eDaliSupportLeavesTheVisibleStandardsEnabled()
    {
        Bar b;
        b.bar.SetEDaliSupported(false);
        QVERIFY(!b.bar.IsEDaliSupported());
        // Goes through every action the bar offers, so a standard that is switched off along with
        // the support would be caught.
        for (QAction* action : b.bar.StandardActions())
            QVERIFY(action->isEnabled());
    }

    void withoutAFindRuleTheBarKeepsItsOwnRecord()
    {
        DaliRuleItemModel rules;
        // Held by a pointer, unlike in the other tests, so that it can be destroyed within the
        // test.
        auto bar = std::make_unique<FindToolBar>(nullptr, &rules, nullptr);
        QVERIFY(bar->Conditions());
        // With no rule handed over, the bar must not reach for the model's find rule on its own.
        QVERIFY(bar->Conditions() != &rules.FindRule()->conditions);
        bar->HighlightAction()->setChecked(true);
        // Highlighting works through the find rule. Without one the checked action changes
        // nothing, and the bar stays in find mode.
        QCOMPARE(bar->GetMode(), int(FindToolBar::FindMode));
        bar.reset(); // deletes its record
    }

    void buttonTextsGoFromTheLeastUsedOn_data()
    {
        QTest::addColumn<int>("barWidth");
        QTest::addColumn<int>("shown");
        // The bar needs 900 px with every labelled button as its icon; the texts take 40, 50, 60 and 70 px.
        QTest::newRow("room for all") << 1120 << 4;
        // The last text goes first: 900 + 40 + 50 + 60 = 1050 fits into 1119.
        QTest::newRow("one pixel short of all") << 1119 << 3;
        // Two texts take 990 px, and the third would need 1050.
        QTest::newRow("room for the first two") << 1000 << 2;
        QTest::newRow("exactly the icons") << 900 << 0;
        // A row narrower than the icons gives 0 as well, not a negative number.
        QTest::newRow("less than the icons") << 700 << 0;
    }
    void buttonTextsGoFromTheLeastUsedOn()
    {
        QFETCH(int, barWidth);
        QFETCH(int, shown);
        // The sum is a static function of plain numbers, so it is tested without fonts or a
        // visible window.
        QCOMPARE(FindToolBar::ButtonTextsThatFit(barWidth, 900, {40, 50, 60, 70}), shown);
    }

    // As its row narrows, the bar gives up the texts of its labelled buttons from the least used on, and
    // keeps its find text 15 characters wide and every entry on the bar while the icons fit; a button
    // shown as its icon names itself in its tooltip. Widened again, every text comes back.
    void narrowBarShowsItsLeastUsedButtonsAsIcons()
    {
        Bar b;
        QToolBar& bar = b.bar;
        // Ordered from the text kept longest to the one given up first, so the texts still shown
        // are the front part of the list.
        const QList<QToolButton*> buttons = b.bar.LabelledButtons();
        QCOMPARE(buttons.size(), 4);
        QCOMPARE(buttons.last(), b.bar.DescriptionButton());
        const QLineEdit* findText = b.bar.FindText();
        QVERIFY(findText->minimumWidth()
                > findText->fontMetrics().horizontalAdvance(QString(FindToolBar::FindTextCharacters, QLatin1Char('X'))));
        // Taken while the texts are shown. As an icon the button gets its name put in front, and
        // the original tooltip must come back at the end.
        const QString filterTip = b.bar.FilterAction()->toolTip();
        const QString createTip = b.bar.CreateRuleAction()->toolTip();

        const int wide = bar.sizeHint().width() + 200;
        b.window.resize(wide, 100);
        // The window has no layout to place the bar, so the test sets its width by hand.
        bar.setGeometry(0, 0, wide, bar.sizeHint().height());
        b.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b.window));
        // The button with which Qt's toolbar offers the entries that no longer fit, found by the
        // object name Qt gives it. While it is hidden, everything is on the bar.
        const auto* extension = bar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        QVERIFY(extension);

        int previous = buttons.size();
        QList<int> counts;
        // Narrows the bar by 10 px at a time until no text is left. The check inside ends the loop
        // if the texts never go.
        for (int width = wide; previous > 0; width -= 10) {
            QVERIFY2(width > 0, "the texts never went");
            bar.setGeometry(0, 0, width, bar.height());
            // Lays the bar out at once; otherwise that would wait for the event loop and the
            // styles read below would belong to the previous width.
            bar.layout()->activate();
            int shown = 0;
            // Counts the texts from the front. The loop after it requires icons for the rest, so a
            // gap in the middle of the list fails.
            while (shown < buttons.size() && buttons.at(shown)->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
                ++shown;
            for (int k = shown; k < buttons.size(); ++k) {
                QToolButton* button = buttons.at(k);
                QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
                // A button made for an action takes its text from there, the others have their
                // own.
                const QString text = button->defaultAction() ? button->defaultAction()->text() : button->text();
                QVERIFY2(button->toolTip().startsWith(text + QLatin1Char('\n')), qPrintable(button->toolTip()));
            }
            // A narrower bar must not bring a text back, or the buttons would flicker while the
            // window is being resized.
            QVERIFY2(shown <= previous, qPrintable(QStringLiteral("%1 texts at %2 px").arg(shown).arg(width)));
            // Once the last text is gone the icons themselves may no longer fit, so overflow is
            // ruled out only before that.
            if (shown > 0) {
                QVERIFY2(extension->isHidden(), qPrintable(QStringLiteral("overflow at %1 px").arg(width)));
                QVERIFY(findText->width() >= findText->minimumWidth());
            }
            // Notes a count when it changes, so 4, 4, 3, 3, 2 is kept as 4, 3, 2.
            if (counts.isEmpty() || counts.last() != shown)
                counts.append(shown);
            previous = shown;
        }
        // One at a time, each width of 10 px being less than a text.
        QCOMPARE(counts, (QList<int>{4, 3, 2, 1, 0}));
        QCOMPARE(b.bar.CreateRuleAction()->toolTip(), QStringLiteral("Create rule\n") + createTip);
        // The description tooltip follows the criteria, still named.
        b.bar.AddressValue()->setText(QStringLiteral("5"));
        b.bar.UpdateConditions();
        QCOMPARE(b.bar.DescriptionButton()->toolTip(),
                 QStringLiteral("Description\n") + b.bar.Conditions()->Description());

        bar.setGeometry(0, 0, wide, bar.height());
        for (QToolButton* button : buttons)
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        // With its text back on the button, the tooltip drops the name and keeps the description
        // of the current criteria.
        QCOMPARE(b.bar.DescriptionButton()->toolTip(), b.bar.Conditions()->Description());
        QCOMPARE(b.bar.FilterAction()->toolTip(), filterTip);
        QCOMPARE(b.bar.CreateRuleAction()->toolTip(), createTip);
    }

    void valueFieldsAreAsWideAsThreeEms()
    {
        FixedLineEdit field;
        field.setMaxLength(3);
        FixedLineEdit wider;
        wider.setMaxLength(6);
        const int em = field.fontMetrics().horizontalAdvance(QLatin1Char('M'));
        QVERIFY(field.sizeHint().width() >= 3 * em);
        // Both fields have the same font, so frame and margins cancel out and the three extra
        // characters remain. With an M of 10 px the difference is 30 px.
        QCOMPARE(wider.sizeHint().width() - field.sizeHint().width(), 3 * em);
    }
};

QTEST_MAIN(TestFindToolBar)
#include "tst_findtoolbar.moc"
