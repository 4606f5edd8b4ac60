/*
 * Builds small trees of DaliRule nodes by hand and checks the node itself: its default values, its
 * inverted test, which kinds of rule may hold which children, the effect of a switched-off
 * ancestor, and the texts and icons it gives for its columns. Trees made through Nodes are freed
 * after the test, while the last test hands raw nodes to DestroyTree instead. Column texts run
 * from a table whose row number selects a setup in a switch. Icons are compared by identity,
 * through Resource and SamePixmap, and not by their pixels.
 */
#include "RuleTestEntries.h"

#include "log/DaliRule.h"
#include "telegram/EntryColor.h"
#include "telegram/IconProvider.h"

#include <QtTest>

#include <memory>

using C = DaliRuleConditions;

namespace {

// Nodes do not own their children; the test keeps every node it makes.
class Nodes
{
public:
    // Sets the kind before the node is appended, because AppendChild decides by kind whether it
    // takes a child. The two links are made apart: the constructor gets the parent, and
    // AppendChild enters the node in the parent's list.
    DaliRule* Make(int kind, DaliRule* parent = nullptr)
    {
        m_nodes.emplace_back(new DaliRule(parent));
        DaliRule* node = m_nodes.back().get();
        node->kind = kind;
        if (parent)
            parent->AppendChild(node);
        return node;
    }

private:
    // Owns the nodes through pointers, so the addresses that Make hands out stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<DaliRule>> m_nodes;
};

// Copies of a QPixmap share one cache key until one of them is changed, so equal keys mean the
// same image and not merely equal pixels. Two null pixmaps also count as the same, since both have
// key 0.
bool SamePixmap(const QPixmap& a, const QPixmap& b)
{
    return a.cacheKey() == b.cacheKey();
}

const QPixmap& Resource(const char* name)
{
    return IconProvider::Instance().Pixmap(QLatin1String(name));
}

} // namespace

class TestRuleNode : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        const DaliRule rule;
        QCOMPARE(rule.kind, int(DaliRule::Default));
        QVERIFY(rule.active);
        QVERIFY(!rule.inverted);
        QCOMPARE(rule.action, int(DaliRule::DoNothing));
        QCOMPARE(rule.markColor.color, QColor(Qt::white));
        // A preset of -1 marks a colour given as a QColor and not by preset number.
        QCOMPARE(rule.markColor.preset, -1);
        QVERIFY(!rule.parent);
        QVERIFY(rule.children.isEmpty());
    }

    // Empty conditions accept both entries, so inverting turns the matches into refusals. A text
    // that occurs in neither entry then makes the plain answer false and the inverted one true.
    void ownTestIsInverted()
    {
        DaliRule rule;
        const TextCommandEntry entry(0x0B10, 0, {"DAPC"});
        const TextLogEntry status({"", "", "", "Bus down"});
        QVERIFY(rule.Matches(&entry));
        QVERIFY(rule.MatchesText(&status));
        rule.inverted = true;
        QVERIFY(!rule.Matches(&entry));
        QVERIFY(!rule.MatchesText(&status));
        rule.conditions.SetText("nothing like it");
        QVERIFY(rule.Matches(&entry));
        QVERIFY(rule.MatchesText(&status));
    }

    void containment()
    {
        Nodes n;
        DaliRule* all = n.Make(DaliRule::And);
        DaliRule* container = n.Make(DaliRule::Container);
        DaliRule* simple = n.Make(DaliRule::Default);
        DaliRule* any = n.Make(DaliRule::Or);

        // An And rule refuses a container without any error: the list just stays empty.
        all->AppendChild(container);
        QVERIFY(all->children.isEmpty());
        all->AppendChild(any);
        all->AppendChild(simple);
        QCOMPARE(all->children, (QList<DaliRule*>{any, simple}));
        // The same node may be listed twice: the list is now simple, any, simple. The null child
        // that follows adds nothing, so the size stays at 3.
        all->InsertChild(0, simple);
        QCOMPARE(all->children.first(), simple);
        all->AppendChild(nullptr);
        QCOMPARE(all->children.size(), 3);

        // A simple rule takes no children, whereas a container takes both an And rule and another
        // container.
        simple->AppendChild(n.Make(DaliRule::Default));
        QVERIFY(simple->children.isEmpty());
        container->AppendChild(all);
        container->AppendChild(n.Make(DaliRule::Container));
        QCOMPARE(container->children.size(), 2);
        QVERIFY(!all->parent); // the caller sets the parent

        all->MoveChild(0, 2);
        QCOMPARE(all->children.last(), simple);
        // With three children the valid indexes are 0 to 2, so -1 and 3 are ignored and the
        // removal at 0 is the first to shorten the list.
        all->RemoveChildAt(-1);
        all->RemoveChildAt(3);
        QCOMPARE(all->children.size(), 3);
        all->RemoveChildAt(0);
        QCOMPARE(all->children.size(), 2);
    }

    // A change of kind must suit both sides of the node: the children it already has and the
    // parent it sits in.
    void canChangeKind()
    {
        Nodes n;
        DaliRule* root = n.Make(DaliRule::Container);
        DaliRule* box = n.Make(DaliRule::Container, root);
        DaliRule* leaf = n.Make(DaliRule::Default, box);
        QVERIFY(!box->CanChangeKind(DaliRule::Default)); // it has children
        QVERIFY(box->CanChangeKind(DaliRule::And));
        QVERIFY(leaf->CanChangeKind(DaliRule::Container));
        // The box now holds a container, which neither And nor Or may contain, so the change to
        // And that was allowed a moment ago is refused.
        n.Make(DaliRule::Container, box);
        QVERIFY(!box->CanChangeKind(DaliRule::And));
        QVERIFY(!box->CanChangeKind(DaliRule::Or));
        QVERIFY(box->CanChangeKind(DaliRule::Container));

        DaliRule* any = n.Make(DaliRule::Or, root);
        // The parent is an Or rule here, so this child may not become a container, though And and
        // its present kind are accepted.
        DaliRule* below = n.Make(DaliRule::Default, any);
        QVERIFY(!below->CanChangeKind(DaliRule::Container));
        QVERIFY(below->CanChangeKind(DaliRule::And));
        QVERIFY(below->CanChangeKind(DaliRule::Default));

        DaliRule orphan;
        QVERIFY(orphan.CanChangeKind(DaliRule::Container));
    }

    void disabledByAncestor()
    {
        Nodes n;
        DaliRule* root = n.Make(DaliRule::Container);
        DaliRule* box = n.Make(DaliRule::Container, root);
        DaliRule* leaf = n.Make(DaliRule::Default, box);
        QVERIFY(!leaf->IsDisabledByAncestor());
        // Null pixmaps compare as equal, so the icons must first be shown to exist and to differ;
        // otherwise the checks below could pass with missing resources.
        QVERIFY(!Resource(":/Rules/Active").isNull());
        QVERIFY(!SamePixmap(Resource(":/Rules/Active"), Resource(":/Rules/ActiveDisabled")));
        QVERIFY(SamePixmap(leaf->ColumnPixmap(1), Resource(":/Rules/Active")));
        // The leaf sits two levels below the root, so the search has to climb past the direct
        // parent.
        root->active = false;
        QVERIFY(leaf->IsDisabledByAncestor());
        QVERIFY(box->IsDisabledByAncestor());
        QVERIFY(SamePixmap(leaf->ColumnPixmap(1), Resource(":/Rules/ActiveDisabled")));
        // A rule that is off by its own switch does not count as disabled by an ancestor, even
        // while the root is still off, and its column 1 stays empty.
        leaf->active = false;
        QVERIFY(!leaf->IsDisabledByAncestor());
        QVERIFY(leaf->ColumnPixmap(1).isNull());
    }

    // Each row gives the setup number for the switch in columnTexts, the column to ask and the
    // expected text. The numbers here and the cases there must be changed together.
    void columnTexts_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("expected");
        QTest::newRow("any SA") << 0 << 5 << "Any SA";
        QTest::newRow("SA 7") << 1 << 5 << "SA 7";
        QTest::newRow("group 2") << 2 << 5 << "Group 2";
        QTest::newRow("any group") << 3 << 5 << "Any group";
        // The setup leaves address 9 in place, which a broadcast must not show.
        QTest::newRow("broadcast") << 4 << 5 << "Broadcast";
        QTest::newRow("unaddressed") << 5 << 5 << "Unaddressed";
        QTest::newRow("special 3") << 6 << 5 << "Special 3";
        QTest::newRow("command kind") << 7 << 6 << "Command";
        QTest::newRow("backward frame kind") << 8 << 6 << "Backward frame";
        QTest::newRow("instance with feature") << 9 << 7 << "Instance 3 (Feature)";
        QTest::newRow("any instance group") << 10 << 7 << "Any Instance group";
        // The setup also stores instance 4, but for a device the number is left out of the text.
        QTest::newRow("device") << 11 << 7 << "Device";
        QTest::newRow("feature alone") << 12 << 7 << "No feature";
        QTest::newRow("lines") << 13 << 8 << "1, 2, 5";
        QTest::newRow("inverted") << 14 << 2 << "Inverted";
        QTest::newRow("mark preset") << 15 << 9 << "Mark Green";
        QTest::newRow("mark custom") << 16 << 9 << "Mark Custom";
        QTest::newRow("filter") << 17 << 9 << "Filter entry";
        QTest::newRow("text") << 18 << 4 << "dapc";
        // Setup 19 has no case of its own and falls to the default, so the rule keeps its initial
        // values and the text is empty.
        QTest::newRow("nothing set") << 19 << 5 << "";
        QTest::newRow("column outside") << 18 << 10 << "";
    }

    void columnTexts()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, expected);
        DaliRule r;
        C& c = r.conditions;
        switch (row) {
        case 0: c.addressType = C::AddressType::ShortAddress; break;
        case 1: c.addressType = C::AddressType::ShortAddress; c.address = 7; break;
        case 2: c.addressType = C::AddressType::Group; c.address = 2; break;
        case 3: c.addressType = C::AddressType::Group; break;
        case 4: c.addressType = C::AddressType::Broadcast; c.address = 9; break;
        case 5: c.addressType = C::AddressType::BroadcastUnaddressed; break;
        case 6: c.addressType = C::AddressType::Special; c.address = 3; break;
        case 7: c.commandType = C::CommandType::Command; c.command = 16; break;
        case 8: c.commandType = C::CommandType::BackwardFrame; break;
        case 9: c.instanceType = C::InstanceAddressType::Instance; c.instance = 3; c.featureType = C::InstanceFeatureType::Feature; break;
        case 10: c.instanceType = C::InstanceAddressType::InstanceGroup; break;
        case 11: c.instanceType = C::InstanceAddressType::Device; c.instance = 4; break;
        case 12: c.featureType = C::InstanceFeatureType::NoFeature; break;
        case 13: c.lines = {1, 2, 5}; break;
        case 14: r.inverted = true; break;
        case 15: r.action = DaliRule::MarkEntry; r.markColor = EntryColor(2); break;
        case 16: r.action = DaliRule::MarkEntry; r.markColor = EntryColor(QColor(1, 2, 3)); break;
        case 17: r.action = DaliRule::Filter; break;
        case 18: c.SetText("dapc"); break;
        default: break;
        }
        QCOMPARE(r.ColumnText(column), expected);
    }

    void columnIcons()
    {
        DaliRule r;
        // A rule with nothing set has no icon in these columns, and a column past the last one
        // gives a null pixmap too.
        QVERIFY(r.ColumnPixmap(2).isNull());
        QVERIFY(r.ColumnPixmap(3).isNull());
        QVERIFY(r.ColumnPixmap(5).isNull());
        QVERIFY(r.ColumnPixmap(9).isNull());
        QVERIFY(r.ColumnPixmap(11).isNull());
        QVERIFY(SamePixmap(r.ColumnPixmap(0), Resource(":/Rules/Default")));
        r.kind = DaliRule::Or;
        QVERIFY(SamePixmap(r.ColumnPixmap(0), Resource(":/Rules/Or")));

        r.conditions.addressType = C::AddressType::Group;
        QVERIFY(SamePixmap(r.ColumnPixmap(5), C::AddressTypeIcon(C::AddressType::Group)));
        r.conditions.commandType = C::CommandType::Command; // no menu entry: the first entry's icon
        QVERIFY(SamePixmap(r.ColumnPixmap(6), C::FindTypeItem(C::CommandTypeItems(), 0).icon));

        r.action = DaliRule::MarkEntry;
        r.markColor = EntryColor(QColor(Qt::darkRed));
        QVERIFY(r.ColumnPixmap(9).isNull()); // a custom colour has no tag
        r.markColor = EntryColor(0);
        QVERIFY(SamePixmap(r.ColumnPixmap(9), EntryColor(0).IconPixmap()));

        r.conditions.standards = C::Standard::Dali | C::Standard::Dali103;
        // Equal keys require the provider to hand out the same stored composite for the same path
        // list; two freshly painted pixmaps would differ in their keys.
        QVERIFY(SamePixmap(r.ColumnPixmap(3),
                           IconProvider::Instance().CompositePixmap(":/Entries/Dali;:/Entries/Dali103", true)));
        // No text is set, so the icon depends on the flag alone.
        r.conditions.SetUseRegularExpression(true);
        QVERIFY(SamePixmap(r.ColumnPixmap(4), Resource(":/Icons/Regex")));
    }

    // The nodes are plain heap objects because DestroyTree deletes them; kept in Nodes they would
    // be freed a second time.
    void destroyTreeTakesEverySubtreeNodeOnce()
    {
        auto* top = new DaliRule;
        top->kind = DaliRule::Container;
        auto* child = new DaliRule(top);
        child->kind = DaliRule::Container;
        top->AppendChild(child);
        auto* grandChild = new DaliRule(child);
        child->AppendChild(grandChild);
        // Goes past AppendChild straight into the list, so the node can be reached both from top
        // and from child.
        top->children.append(grandChild); // listed twice
        DaliRule::DestroyTree(top);       // must neither leak nor free twice (the sanitizer build checks)
        DaliRule::DestroyTree(nullptr);
    }
};

// Pixmaps need a GUI application object, which this macro sets up before the tests run.
QTEST_MAIN(TestRuleNode)
#include "tst_rulenode.moc"
