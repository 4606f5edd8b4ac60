/*
 * Checks what a tree of rules does to a log entry: which mark colour it gets and whether the
 * filter hides it. A small helper owns the model, adds rules with text, kind, action and colour,
 * and turns a string into an entry to evaluate. The tests write rule fields straight into the
 * nodes; where a rule changes after an evaluation they call UpdateRule before the next one, so
 * that the model answers from the new state. The last tests run the filter on worker threads and
 * count how often column texts are built.
 */
#include "RuleTestEntries.h"

#include "log/DaliRuleItemModel.h"
#include "telegram/EntryColor.h"
#include "telegram/TextCharacters.h"

#include <QtConcurrent>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

const EntryColor Red(0);
const EntryColor Yellow(1);
const EntryColor Green(2);

// Rules match by text; each entry carries the words it should be found by.
class Tree
{
public:
    // Appends a rule below the parent, or at the top level for null. The fields are set after
    // AddRule and without UpdateRule, which is enough as long as no evaluation comes in between.
    DaliRule* Add(DaliRule* parent, const QString& text, int action = DaliRule::DoNothing,
                  const EntryColor& color = EntryColor(), int kind = DaliRule::Default)
    {
        DaliRule* rule = model.AddRule(parent);
        rule->kind = kind;
        rule->conditions.SetText(text);
        rule->action = action;
        rule->markColor = color;
        return rule;
    }
    DaliRule* Container(DaliRule* parent, const QString& text, int action = DaliRule::DoNothing,
                        const EntryColor& color = EntryColor())
    {
        return Add(parent, text, action, color, DaliRule::Container);
    }
    DaliRule* All(DaliRule* parent, const QString& text, int action = DaliRule::DoNothing,
                  const EntryColor& color = EntryColor())
    {
        return Add(parent, text, action, color, DaliRule::And);
    }
    DaliRule* Any(DaliRule* parent, const QString& text, int action = DaliRule::DoNothing,
                  const EntryColor& color = EntryColor())
    {
        return Add(parent, text, action, color, DaliRule::Or);
    }

    // The mark colour of an entry with these words, or an invalid colour for none.
    QColor Mark(const QString& words) const
    {
        // The entry is passed twice, as the command and as the log entry; entries that are no
        // command are passed with null in the first place.
        const TextCommandEntry entry(0x0B10, 0, {words});
        EntryColor out{QColor(Qt::black)};
        if (!model.MarkColor(&entry, &entry, &out))
            return QColor();
        return out.color;
    }
    // True means the entry stays in the log, false means some rule hides it.
    bool Visible(const QString& words) const
    {
        const TextCommandEntry entry(0x0B10, 0, {words});
        return model.PassesFilter(&entry, &entry);
    }

    DaliRuleItemModel model;
};

} // namespace

// Qt Test runs each private slot as a test of its own. Each one builds its own Tree, so no test
// depends on rules left behind by another.
class TestRuleEvaluation : public QObject
{
    Q_OBJECT

private slots:
    void emptyTreeMarksAndHidesNothing()
    {
        Tree t;
        QVERIFY(!t.Mark("a").isValid());
        QVERIFY(t.Visible("a"));
        // When no rule marks, MarkColor returns false and must leave the caller's colour as it
        // was.
        EntryColor untouched{QColor(Qt::blue)};
        const TextLogEntry status;
        QVERIFY(!t.model.MarkColor(nullptr, &status, &untouched));
        QCOMPARE(untouched.color, QColor(Qt::blue));
    }

    void firstMarkingRuleWins()
    {
        Tree t;
        t.Add(nullptr, "a", DaliRule::MarkEntry, Red);
        t.Add(nullptr, "b", DaliRule::MarkEntry, Green);
        // "a b" matches both rules, and the one added first gives the colour; "b" misses the first
        // rule and falls through to the second.
        QCOMPARE(t.Mark("a b"), Red.color);
        QCOMPARE(t.Mark("b"), Green.color);
        QVERIFY(!t.Mark("c").isValid());
    }

    void findRuleComesFirst()
    {
        Tree t;
        t.Add(nullptr, "a", DaliRule::MarkEntry, Red);
        t.Add(nullptr, "a", DaliRule::Filter);
        DaliRule* find = t.model.FindRule();
        find->conditions.SetText("a");
        find->action = DaliRule::MarkEntry;
        find->markColor = Green;
        // The find rule lies outside the tree and is edited in place, so it is announced with
        // UpdateRule just like a tree rule.
        t.model.UpdateRule(find);
        QCOMPARE(t.Mark("a"), Green.color);
        QVERIFY(!t.Visible("a")); // the find rule marks; the tree still filters

        // Switched off, the tree no longer marks or hides, the find rule still does.
        t.model.setActive(false);
        QCOMPARE(t.Mark("a"), Green.color);
        QVERIFY(t.Visible("a"));
        // The tree is still off here, so hiding "a" can only be the work of the find rule. As its
        // action is now Filter, nothing is left that could mark the entry.
        find->action = DaliRule::Filter;
        t.model.UpdateRule(find);
        QVERIFY(!t.Visible("a"));
        QVERIFY(!t.Mark("a").isValid());
        find->active = false;
        t.model.UpdateRule(find);
        QVERIFY(t.Visible("a"));
    }

    void invertedFindRuleKeepsOnlyMatches()
    {
        Tree t;
        DaliRule* find = t.model.FindRule();
        find->conditions.SetText("dapc");
        find->action = DaliRule::Filter;
        // An inverted filter hides what its conditions do not match. The lower-case "dapc" still
        // finds "DAPC (50.00%)", so that entry stays, while "RECALL MAX LEVEL" is hidden.
        find->inverted = true;
        QVERIFY(t.Visible("DAPC (50.00%)"));
        QVERIFY(!t.Visible("RECALL MAX LEVEL"));
    }

    void containerGivesItsColourToPlainChildren()
    {
        Tree t;
        DaliRule* box = t.Container(nullptr, "a", DaliRule::MarkEntry, Yellow);
        // The child has no action of its own, so a match takes over the container's Yellow. "a b"
        // passes the container by "a" and the child by "b".
        t.Add(box, "b");
        QCOMPARE(t.Mark("a b"), Yellow.color);
        QVERIFY(!t.Mark("a").isValid()); // the container's colour comes only through a matching child
        QVERIFY(!t.Mark("b").isValid()); // and its conditions gate the children
    }

    void ownFilterInsideMarkingContainerGivesNoColour()
    {
        Tree t;
        DaliRule* box = t.Container(nullptr, "", DaliRule::MarkEntry, Yellow);
        // A child's own action replaces the inherited one, so this match hides the entry and gives
        // no Yellow. The search for a colour then goes on to the next child, which gives Green.
        t.Add(box, "a", DaliRule::Filter);
        t.Add(box, "a", DaliRule::MarkEntry, Green);
        QCOMPARE(t.Mark("a"), Green.color);
        QVERIFY(!t.Visible("a"));
    }

    void inheritedActionsComeFromTheNearestAncestor()
    {
        Tree t;
        DaliRule* outer = t.Container(nullptr, "", DaliRule::MarkEntry, Red);
        // The inner container has no action, so the lookup passes through it to the outer one and
        // the leaf ends up with Red.
        DaliRule* inner = t.Container(outer, "");
        t.Add(inner, "a");
        QCOMPARE(t.Mark("a"), Red.color);
        QVERIFY(t.Visible("a"));

        Tree f;
        // The same nesting with a filter on the outside: "a" inherits the hiding through the plain
        // container.
        DaliRule* filtering = f.Container(nullptr, "", DaliRule::Filter);
        DaliRule* plain = f.Container(filtering, "");
        f.Add(plain, "a");
        f.Add(plain, "b", DaliRule::MarkEntry, Green);
        QVERIFY(!f.Visible("a"));
        QVERIFY(f.Visible("b")); // its own mark action overrides the inherited filter
        QCOMPARE(f.Mark("b"), Green.color);
        QVERIFY(!f.Mark("a").isValid());
    }

    void containerHidesWhatAChildHides()
    {
        Tree t;
        // This container has no action itself, yet the filter still descends into it, provided the
        // entry matches "x".
        DaliRule* box = t.Container(nullptr, "x");
        t.Add(box, "a", DaliRule::Filter);
        QVERIFY(!t.Visible("x a"));
        QVERIFY(t.Visible("a")); // the container's conditions gate it
        QVERIFY(t.Visible("x"));
        // An inactive container takes its whole branch out of the evaluation, so the child that
        // hid "x a" no longer counts.
        box->active = false;
        t.model.UpdateRule(box);
        QVERIFY(t.Visible("x a"));
    }

    void allRuleFilter()
    {
        Tree t;
        // The children carry no action and count as conditions here: "a b" satisfies both and is
        // hidden, "a" or "b" alone satisfies one and stays.
        DaliRule* all = t.All(nullptr, "", DaliRule::Filter);
        t.Add(all, "a");
        t.Add(all, "b");
        QVERIFY(!t.Visible("a b"));
        QVERIFY(t.Visible("a"));
        QVERIFY(t.Visible("b"));

        // An inactive child does not count.
        all->children.at(1)->active = false;
        t.model.UpdateRule(all->children.at(1));
        QVERIFY(!t.Visible("a"));

        // Inverted: lets through only what every active child hides.
        all->children.at(1)->active = true;
        // The child switched back on and the inversion are both announced by the single UpdateRule
        // below. "a b" is then let through, while "a" misses one child and "c" misses both, so
        // they are hidden.
        all->inverted = true;
        t.model.UpdateRule(all);
        QVERIFY(t.Visible("a b"));
        QVERIFY(!t.Visible("a"));
        QVERIFY(!t.Visible("c"));
    }

    void allRuleWithoutActiveChildHidesItsMatches()
    {
        Tree t;
        // With no active child to ask, the rule's own conditions decide alone: "x" is hidden and
        // "y" stays. An inactive child leaves that result unchanged. An ANY rule behaves the other
        // way round in this case.
        DaliRule* all = t.All(nullptr, "x", DaliRule::Filter);
        QVERIFY(!t.Visible("x"));
        QVERIFY(t.Visible("y"));
        t.Add(all, "a")->active = false;
        t.model.UpdateRule(all->children.last());
        QVERIFY(!t.Visible("x"));
    }

    void anyRuleFilter()
    {
        Tree t;
        // An entry must match "x" and at least one child to be hidden. "x" alone matches no child,
        // and "a b" matches both children but fails the rule's own text.
        DaliRule* any = t.Any(nullptr, "x", DaliRule::Filter);
        t.Add(any, "a");
        t.Add(any, "b");
        QVERIFY(!t.Visible("x a"));
        QVERIFY(!t.Visible("x b"));
        QVERIFY(t.Visible("x"));
        QVERIFY(t.Visible("a b")); // its own conditions come first

        // A child with its own mark action hides nothing.
        any->children.at(1)->action = DaliRule::MarkEntry;
        t.model.UpdateRule(any->children.at(1));
        QVERIFY(t.Visible("x b"));

        // Inverted: ignores its own conditions and lets through only what a child hides.
        any->children.at(1)->action = DaliRule::DoNothing;
        // "a" has no "x" but stays because the first child would hide it. "x" matches the rule's
        // own text and is hidden all the same, since no child matches it.
        any->inverted = true;
        t.model.UpdateRule(any);
        QVERIFY(t.Visible("a"));
        QVERIFY(!t.Visible("c"));
        QVERIFY(!t.Visible("x"));
    }

    void anyRuleWithoutActiveChild()
    {
        Tree t;
        // An ANY rule needs a child that matches, so without an active one it neither hides nor
        // marks, even though its empty text would let each entry in.
        DaliRule* any = t.Any(nullptr, "", DaliRule::Filter);
        QVERIFY(t.Visible("a"));
        t.Add(any, "a")->active = false;
        t.model.UpdateRule(any->children.last());
        QVERIFY(t.Visible("a"));

        Tree m;
        m.Any(nullptr, "", DaliRule::MarkEntry, Red);
        QVERIFY(!m.Mark("a").isValid()); // never matches
    }

    void allAndAnyMarkAsOneNode()
    {
        Tree t;
        DaliRule* all = t.All(nullptr, "", DaliRule::MarkEntry, Red);
        // The group gives its own colour, not the child's: "a b" is Red, not Green. For "a" alone
        // the group does not match, and the child's Green is not used in its place.
        t.Add(all, "a", DaliRule::MarkEntry, Green);
        t.Add(all, "b");
        QCOMPARE(t.Mark("a b"), Red.color);
        QVERIFY(!t.Mark("a").isValid());

        Tree u;
        DaliRule* any = u.Any(nullptr, "", DaliRule::MarkEntry, Yellow);
        u.Add(any, "a");
        u.Add(any, "b");
        QCOMPARE(u.Mark("b"), Yellow.color);
        QVERIFY(!u.Mark("c").isValid());
        // Marking ALL and ANY rules hide nothing, whatever their children.
        any->children.at(0)->action = DaliRule::Filter;
        u.model.UpdateRule(any->children.at(0));
        QVERIFY(u.Visible("a"));
    }

    void invertedRules()
    {
        Tree t;
        DaliRule* rule = t.Add(nullptr, "", DaliRule::Filter);
        rule->inverted = true;
        // Conditions left at their defaults match each entry, so inverting them leaves nothing to
        // hide.
        QVERIFY(t.Visible("a")); // default conditions inverted match nothing
        rule->conditions.SetText("a");
        t.model.UpdateRule(rule);
        QVERIFY(!t.Visible("b"));
        QVERIFY(t.Visible("a"));
    }

    void otherEntriesMatchByTextAndLine()
    {
        Tree t;
        DaliRule* lineRule = t.Add(nullptr, "", DaliRule::Filter);
        // The condition lists 3 and the entry is built with BusLine(5), and the test expects the
        // two to match, so change them only as a pair.
        lineRule->conditions.lines = {3};
        const TextLogEntry status({"", "", "", "Bus down"}, BusLine(5));
        QVERIFY(!t.model.PassesFilter(nullptr, &status));

        // An entry without a command does not meet an address condition, so the rule stops
        // matching and the entry stays.
        lineRule->conditions.addressType = DaliRuleConditions::AddressType::Broadcast;
        t.model.UpdateRule(lineRule);
        QVERIFY(t.model.PassesFilter(nullptr, &status));
    }

    // Filters the same entries on the thread pool and again on this thread, and expects equal
    // answers. The rules cover a regular expression, a nested ANY rule and inherited actions, so
    // that the workers go through several kinds of matching at once.
    void workersAgreeWithTheGuiThread()
    {
        Tree t;
        DaliRule* box = t.Container(nullptr, "", DaliRule::MarkEntry, Red);
        DaliRule* regex = t.Add(box, "^a.*[0-9]$", DaliRule::Filter);
        regex->conditions.SetUseRegularExpression(true);
        DaliRule* any = t.Any(box, "", DaliRule::Filter);
        t.Add(any, "b");
        t.Add(any, "3");

        std::vector<std::unique_ptr<TextCommandEntry>> entries;
        for (int i = 0; i < 20000; ++i) {
            // The letter cycles through a to e and the digit through 0 to 9. i = 0 gives "a 0" for
            // the regular expression, i = 1 gives "b 1" and i = 3 gives "d 3" for the ANY rule,
            // and i = 2 gives "c 2", which no rule hides.
            const QString words = QStringLiteral("%1 %2").arg(QChar('a' + i % 5)).arg(i % 10);
            entries.push_back(std::make_unique<TextCommandEntry>(0x0B10, 0, QStringList{"", "", "", words}));
        }
        QVector<const TextCommandEntry*> all;
        for (const auto& entry : entries)
            all.append(entry.get());
        // Captures the tree by reference, which holds because blockingMapped returns only when the
        // workers are done.
        const auto visible = [&t](const TextCommandEntry* entry) { return t.model.PassesFilter(entry, entry); };
        // std::function gives the functor a declared result type for QtConcurrent, which a bare
        // lambda lacks. Results come back in input order, so index i below compares the same
        // entry.
        const QVector<bool> parallel = QtConcurrent::blockingMapped<QVector<bool>>(all, std::function<bool(const TextCommandEntry*)>(visible));
        for (int i = 0; i < all.size(); ++i)
            QCOMPARE(parallel.at(i), visible(all.at(i)));
    }

    void columnsThatCannotHoldTheTextAreNotBuilt()
    {
        // Columns 0 to 2 of this entry can only hold digits, as the frame columns of a command.
        class DigitColumns : public TextCommandEntry
        {
        public:
            using TextCommandEntry::TextCommandEntry;
            QString ColumnText(int column) const override
            {
                // ColumnText is const, hence the mutable counters. The array has room for columns
                // 0 to 7.
                ++perColumn[column];
                return TextCommandEntry::ColumnText(column);
            }
            quint64 ColumnCharacters(int column) const override
            {
                // The set must cover each character the column can hold: a column whose set lacks
                // a character of the searched text is skipped unread, so too narrow a set would
                // lose matches.
                return column < 3 ? TextCharacters::OfLatin1("0123456789") : TextCharacters::Any;
            }
            mutable int perColumn[8] = {};
        };
        const DigitColumns entry(0x0B10, 0, {"12", "3", "", "DAPC (50.00%)", ""});
        Tree t;
        DaliRule* rule = t.Add(nullptr, "dapc", DaliRule::Filter);
        QVERIFY(!t.model.PassesFilter(&entry, &entry));
        // "dapc" has letters that the digit columns rule out, so they are not read at all and only
        // column 3 is built for the match.
        QCOMPARE(entry.perColumn[0] + entry.perColumn[1] + entry.perColumn[2], 0);
        QCOMPARE(entry.perColumn[3], 1);

        rule->conditions.SetText(QStringLiteral("12"));
        t.model.UpdateRule(rule);
        QVERIFY(!t.model.PassesFilter(&entry, &entry));
        // "12" fits the digit set, so column 0 is now read. Its counter was still 0 after the
        // first evaluation, so 1 means a single read.
        QCOMPARE(entry.perColumn[0], 1);
    }

    void textsAreBuiltOncePerEvaluation()
    {
        Tree t;
        // None of word0 to word4 occurs in the entry, so no early match cuts the work short. Five
        // rules over five columns would read 25 texts if each rule built its own; the expected 5
        // shows that the rules share them.
        for (int i = 0; i < 5; ++i)
            t.Add(nullptr, QStringLiteral("word%1").arg(i), DaliRule::Filter);
        const TextCommandEntry entry(0x0B10, 0, {"a", "b", "c", "d", "e"});
        QVERIFY(t.model.PassesFilter(&entry, &entry));
        QCOMPARE(entry.asked.load(), 5);
    }
};

// The class is declared in this source file, so the moc include has to follow it here.
QTEST_MAIN(TestRuleEvaluation)
#include "tst_ruleevaluation.moc"
