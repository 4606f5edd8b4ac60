/*
 * Checks the rule tree as a Qt item model: adding, moving and removing rows, cell data and flags,
 * drag and drop, and the snapshots used for evaluation. Helpers build rules of a given kind, find
 * their indexes and pack them into drag data as a view would. Many tests attach Qt's model tester,
 * which watches the model's signals while the test edits it, and signal spies count what is
 * announced. Rules are nodes that callers hold by pointer, and several tests rely on a removed
 * node staying readable while its model lives.
 */
#include "RuleTestEntries.h"

#include "log/DaliRuleDataStream.h"
#include "log/DaliRuleItemModel.h"
#include "telegram/IconProvider.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The kind has to be set before children are added, as AddRule refuses a simple rule as parent.
// For the same reason the parent must be null or a rule that takes children, since AddRule returns
// null otherwise.
DaliRule* AddKind(DaliRuleItemModel& model, DaliRule* parent, int kind, const QString& name = QString())
{
    DaliRule* rule = model.AddRule(parent);
    rule->kind = kind;
    rule->name = name;
    return rule;
}

// Rebuilds the index from row and parent so that a test can address a chosen column. The rule must
// be a row of the model; the root has no index to start from.
QModelIndex Index(DaliRuleItemModel& model, DaliRule* rule, int column = 0)
{
    const QModelIndex first = model.IndexOfRule(rule);
    return model.index(first.row(), column, first.parent());
}

// Lists direct children only, in row order, so that a test can compare the order after an edit in
// one step.
QStringList Names(const DaliRule* parent)
{
    QStringList names;
    for (const DaliRule* child : parent->children)
        names.append(child->name);
    return names;
}

// Passes one index per column, as a view does when a whole row is dragged; the model has to see
// them as one rule. The caller of mimeData owns the result, which the unique_ptr takes over.
std::unique_ptr<QMimeData> Drag(DaliRuleItemModel& model, DaliRule* rule)
{
    QModelIndexList cells;
    for (int column = 0; column < DaliRuleItemModel::ColumnCount; ++column)
        cells.append(Index(model, rule, column));
    return std::unique_ptr<QMimeData>(model.mimeData(cells));
}

using RuleEdit = std::function<void(DaliRuleItemModel&, DaliRule*)>;

} // namespace

// Lets QVariant hold the function, which the test data table needs. The macro must stand outside
// the unnamed namespace, and it needs the alias because the comma in the full type would split its
// argument.
Q_DECLARE_METATYPE(RuleEdit)

class TestRuleModel : public QObject
{
    Q_OBJECT

private slots:
    void roots()
    {
        DaliRuleItemModel model;
        // In this mode the tester fails the running test as soon as the model's signals and its
        // rows disagree. It is declared after the model, so it is destroyed first.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.RootRule()->kind, int(DaliRule::Container));
        QCOMPARE(model.RootRule()->name, QStringLiteral("Root"));
        QCOMPARE(model.FindRule()->kind, int(DaliRule::Default));
        QCOMPARE(model.FindRule()->name, QStringLiteral("Find highlighting rule"));
        QVERIFY(model.FindRule()->active);
        // The mapping is one-way for the root: an invalid index gives the root rule, while the
        // root rule itself gives an invalid index.
        QCOMPARE(model.RuleFromIndex(QModelIndex()), model.RootRule());
        QVERIFY(!model.IndexOfRule(model.RootRule()).isValid());
        QVERIFY(!model.IndexOfRule(nullptr).isValid());
        // The find rule exists from the start but is not a row, so a new model counts none.
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 10);
    }

    void addRule()
    {
        DaliRuleItemModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        DaliRule* simple = model.AddRule();
        QVERIFY(simple);
        QCOMPARE(simple->parent, model.RootRule());
        QCOMPARE(inserted.count(), 1);

        // A simple rule takes no children: the call returns null and must not announce a row, so
        // the spy stays at one.
        QVERIFY(!model.AddRule(simple));
        QCOMPARE(inserted.count(), 1);

        DaliRule* all = AddKind(model, nullptr, DaliRule::And);
        DaliRule* child = model.AddRule(all);
        QVERIFY(child);
        QCOMPARE(child->parent, all);
        // The first argument of rowsInserted is the parent index, which must be the ALL rule and
        // not the top level.
        QCOMPARE(inserted.last().at(0).value<QModelIndex>(), Index(model, all));
        QCOMPARE(model.RuleFromIndex(model.index(0, 0, Index(model, all))), child);
        QCOMPARE(model.parent(Index(model, child)), Index(model, all));
        QCOMPARE(model.IndexOfRule(child).row(), 0);
    }

    void moveAndRemove()
    {
        DaliRuleItemModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        DaliRule* a = AddKind(model, nullptr, DaliRule::Default, "a");
        DaliRule* b = AddKind(model, nullptr, DaliRule::Default, "b");
        DaliRule* c = AddKind(model, nullptr, DaliRule::Default, "c");
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);

        QVERIFY(!model.CanMoveUp(a));
        QVERIFY(!model.CanMoveDown(c));
        QVERIFY(model.CanMoveUp(b) && model.CanMoveDown(b));
        // Moves past either end are ignored without a signal. Announcing a move that does not
        // happen would break attached views.
        model.MoveUp(a);
        model.MoveDown(c);
        QCOMPARE(moved.count(), 0);
        QCOMPARE(Names(model.RootRule()), (QStringList{"a", "b", "c"}));

        // From a, b, c, moving c up gives a, c, b, and moving a down then gives c, a, b. Each step
        // swaps two neighbours and sends one rowsMoved.
        model.MoveUp(c);
        QCOMPARE(Names(model.RootRule()), (QStringList{"a", "c", "b"}));
        model.MoveDown(a);
        QCOMPARE(Names(model.RootRule()), (QStringList{"c", "a", "b"}));
        QCOMPARE(moved.count(), 2);

        // Neither a rule that was not added to the model nor the root can be removed; both calls
        // leave the three rows as they are.
        DaliRule loose;
        model.RemoveRule(&loose);
        model.RemoveRule(model.RootRule());
        QCOMPARE(model.rowCount(), 3);

        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.RemoveRule(a);
        QCOMPARE(Names(model.RootRule()), (QStringList{"c", "b"}));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(a->name, QStringLiteral("a")); // still alive for whoever holds it
        QVERIFY(!model.CanMoveUp(a));

        // A removed rule is no row: changing it below announces nothing.
        a->kind = DaliRule::Container;
        // Watches the signal sent before an insertion, so even a begun insertion below the removed
        // rule would be counted.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsAboutToBeInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        DaliRule* belowRemoved = model.AddRule(a);
        QVERIFY(belowRemoved);
        model.UpdateRule(belowRemoved);
        model.AddRule(a);
        // Moves whichever child is not first. New rules are appended, so the second one moves up
        // and belowRemoved ends last: the nodes do change order, though no signal goes out.
        model.MoveUp(belowRemoved == a->children.first() ? a->children.last() : belowRemoved);
        QCOMPARE(a->children.last(), belowRemoved);
        QVERIFY(!model.IndexOfRule(belowRemoved).isValid());
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(changed.count(), 0);
        // Still the two moves made earlier among the real rows.
        QCOMPARE(moved.count(), 2);
    }

    void removeRowsKeepsNodes()
    {
        DaliRuleItemModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        DaliRule* box = AddKind(model, nullptr, DaliRule::Container);
        DaliRule* a = AddKind(model, box, DaliRule::Default, "a");
        DaliRule* b = AddKind(model, box, DaliRule::Default, "b");
        DaliRule* c = AddKind(model, box, DaliRule::Default, "c");
        // The container has three rows, so two rows from row 2 would run past the end. Such a
        // range is refused as a whole, not shortened to what fits.
        QVERIFY(!model.removeRows(2, 2, Index(model, box)));
        QVERIFY(!model.removeRows(-1, 1, Index(model, box)));
        QVERIFY(model.removeRows(1, 2, Index(model, box)));
        QCOMPARE(box->children, (QList<DaliRule*>{a}));
        // Reads the names through the old pointers: removed rows leave the tree, but their nodes
        // are not freed yet.
        QCOMPARE(b->name + c->name, QStringLiteral("bc"));

        // Only "a" is left, so 0 and 1 are the valid insert positions and 2 is refused. Two rows
        // inserted at 0 push "a" to the end.
        QVERIFY(!model.insertRows(2, 1, Index(model, box)));
        QVERIFY(model.insertRows(0, 2, Index(model, box)));
        QCOMPARE(box->children.size(), 3);
        QCOMPARE(box->children.last(), a);
        QCOMPARE(box->children.first()->parent, box);
        // As with AddRule, a simple rule accepts no rows.
        QVERIFY(!model.insertRows(0, 1, Index(model, a)));
    }

    void updateRuleAndActive()
    {
        DaliRuleItemModel model;
        DaliRule* rule = model.AddRule();
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.UpdateRule(rule);
        model.UpdateRule(nullptr);
        // One signal covers the whole row, from column 0 to column 9, and the call with null adds
        // none.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).value<QModelIndex>(), Index(model, rule, 0));
        QCOMPARE(changed.first().at(1).value<QModelIndex>(), Index(model, rule, 9));

        QSignalSpy active(&model, &DaliRuleItemModel::activeChanged);
        // The second call changes nothing but is announced as well, so a listener must cope with
        // repeated values.
        model.setActive(false);
        model.setActive(false);
        QCOMPARE(active.count(), 2);
        QCOMPARE(active.last().at(0).toBool(), false);
        // The switch is kept as the active flag of the root rule.
        QVERIFY(!model.RootRule()->active);
        // With the tree off, a rule that is itself active shows the disabled icon. Equal cache
        // keys mean that both pixmaps share the same image data, so no pixels need comparing.
        QCOMPARE(model.data(Index(model, rule, 1), Qt::DecorationRole).value<QPixmap>().cacheKey(),
                 IconProvider::Instance().Pixmap(":/Rules/ActiveDisabled").cacheKey());
    }

    void dataAndFlags()
    {
        DaliRuleItemModel model;
        DaliRule* any = AddKind(model, nullptr, DaliRule::Or);
        DaliRule* child = model.AddRule(any);
        child->action = DaliRule::Filter;
        any->action = DaliRule::Filter;

        QCOMPARE(model.data(Index(model, child, 9)).toString(), QStringLiteral("Filter entry"));
        // Below a filtering ANY rule the child's action is shown but cannot be edited, while its
        // other cells and the parent's own action stay enabled.
        QVERIFY(!(model.flags(Index(model, child, 9)) & Qt::ItemIsEnabled));
        QVERIFY(model.flags(Index(model, child, 8)) & Qt::ItemIsEnabled);
        QVERIFY(model.flags(Index(model, any, 9)) & Qt::ItemIsEnabled);
        QVERIFY(model.flags(Index(model, child)) & Qt::ItemIsDragEnabled);
        // The invalid index stands for the empty space of the view, which must accept drops so
        // that a rule can be dragged to the top level.
        QVERIFY(model.flags(QModelIndex()) & Qt::ItemIsDropEnabled);
        QCOMPARE(model.supportedDropActions(), Qt::DropActions(Qt::MoveAction));

        QVERIFY(!model.data(Index(model, child, 4), Qt::ToolTipRole).isValid());
        // An active rule returns no brush and leaves the colour to the view; an inactive one gets
        // the palette's disabled text colour.
        QVERIFY(!model.data(Index(model, child), Qt::ForegroundRole).isValid());
        child->active = false;
        QCOMPARE(model.data(Index(model, child), Qt::ForegroundRole).value<QBrush>(),
                 QGuiApplication::palette().brush(QPalette::Disabled, QPalette::WindowText));

        QCOMPARE(model.headerData(3, Qt::Vertical).toInt(), 3);
        QVERIFY(!model.headerData(10, Qt::Horizontal).isValid());
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString());
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("  "));
        QCOMPARE(model.headerData(8, Qt::Horizontal).toString(), QStringLiteral("Line(s)"));
        QVERIFY(!model.headerData(4, Qt::Horizontal, Qt::ToolTipRole).isValid());
        QCOMPARE(model.mimeTypes(), QStringList{"zelvik.Tarvex.DaliRule"});
    }

    void dragPayloads()
    {
        DaliRuleItemModel model;
        DaliRule* all = AddKind(model, nullptr, DaliRule::And, "all");
        AddKind(model, all, DaliRule::Default, "one");
        AddKind(model, all, DaliRule::Or, "two");
        DaliRule* other = AddKind(model, nullptr, DaliRule::Default, "other");

        // A drag carries exactly one rule with its subtree. No cells, or cells of two rules, give
        // null.
        QVERIFY(!model.mimeData({}));
        QVERIFY(!model.mimeData({Index(model, all), Index(model, other)}));

        const auto data = Drag(model, all);
        QVERIFY(data);
        // The kind travels a second time as a single byte, so a drop target can judge the rule
        // without reading the record.
        QCOMPARE(data->data("zelvik.Tarvex.DaliRuleType"), QByteArray(1, char(DaliRule::And)));

        // Three records, no header: read them one by one.
        const QByteArray payload = data->data("zelvik.Tarvex.DaliRule");
        DaliRuleDataStream stream(payload);
        DaliRule read;
        // Reads the node and then its children recursively, so one call uses up the payload, and
        // sets the parent pointers on the way.
        stream >> &read;
        QCOMPARE(stream.status(), QDataStream::Ok);
        QVERIFY(stream.atEnd());
        QCOMPARE(read.name, QStringLiteral("all"));
        QCOMPARE(read.children.size(), 2);
        QCOMPARE(read.children.at(1)->name, QStringLiteral("two"));
        QCOMPARE(read.children.at(1)->parent, &read);
        // The children were allocated by the stream and belong to no model, so they are destroyed
        // here. The top node is a local variable and must not be passed to DestroyTree.
        for (DaliRule* child : read.children)
            DaliRule::DestroyTree(child);
    }

    void canDrop()
    {
        DaliRuleItemModel model;
        DaliRule* all = AddKind(model, nullptr, DaliRule::And);
        DaliRule* any = AddKind(model, nullptr, DaliRule::Or);
        DaliRule* box = AddKind(model, nullptr, DaliRule::Container);
        DaliRule* simple = AddKind(model, nullptr, DaliRule::Default);

        const auto allData = Drag(model, all);
        const auto boxData = Drag(model, box);
        // ALL and ANY rules take each other as children but no container; a container may go to
        // the top level. A simple rule takes nothing, and only the move action is accepted.
        QVERIFY(model.canDropMimeData(allData.get(), Qt::MoveAction, -1, -1, Index(model, any)));
        QVERIFY(!model.canDropMimeData(boxData.get(), Qt::MoveAction, -1, -1, Index(model, all)));
        QVERIFY(model.canDropMimeData(boxData.get(), Qt::MoveAction, -1, -1, QModelIndex()));
        QVERIFY(!model.canDropMimeData(allData.get(), Qt::MoveAction, -1, -1, Index(model, simple)));
        QVERIFY(!model.canDropMimeData(allData.get(), Qt::CopyAction, -1, -1, Index(model, box)));
        QVERIFY(!model.canDropMimeData(nullptr, Qt::MoveAction, -1, -1, QModelIndex()));

        // Both formats are required. The record alone is refused, and so is a kind entry that is
        // present but empty, since there is no byte to read from it.
        QMimeData onlyRecord;
        onlyRecord.setData("zelvik.Tarvex.DaliRule", allData->data("zelvik.Tarvex.DaliRule"));
        QVERIFY(!model.canDropMimeData(&onlyRecord, Qt::MoveAction, -1, -1, QModelIndex()));
        QMimeData emptyType;
        emptyType.setData("zelvik.Tarvex.DaliRule", allData->data("zelvik.Tarvex.DaliRule"));
        emptyType.setData("zelvik.Tarvex.DaliRuleType", QByteArray());
        QVERIFY(!model.canDropMimeData(&emptyType, Qt::MoveAction, -1, -1, QModelIndex()));
        // A drop can arrive without a preceding canDropMimeData call, so dropMimeData has to
        // refuse the same data itself.
        QVERIFY(!model.dropMimeData(&emptyType, Qt::MoveAction, -1, -1, QModelIndex()));
    }

    void dropMovesASubtree()
    {
        DaliRuleItemModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        DaliRule* box = AddKind(model, nullptr, DaliRule::Container, "box");
        DaliRule* all = AddKind(model, nullptr, DaliRule::And, "all");
        DaliRule* leaf = AddKind(model, all, DaliRule::Default, "leaf");
        // The range is expanded to 1, 2, 3. Together with the colour it shows below that the
        // fields of a nested rule survive the trip through the payload.
        leaf->conditions.SetLines("1-3");
        leaf->markColor = EntryColor(QColor(10, 20, 30));
        AddKind(model, box, DaliRule::Default, "first");

        // Dragging the ALL rule into the container, before its first child, as the view does it.
        const auto data = Drag(model, all);
        QVERIFY(model.dropMimeData(data.get(), Qt::MoveAction, 0, 0, Index(model, box)));
        // A move in Qt is an insertion followed by the removal of the source row. The drop went in
        // below the container, so the top level has not shifted and the dragged rule is still row
        // 1.
        QVERIFY(model.removeRows(1, 1, QModelIndex()));
        QCOMPARE(Names(model.RootRule()), QStringList{"box"});
        QCOMPARE(Names(box), (QStringList{"all", "first"}));
        // The dropped rule is a new node read from the payload, so it is fetched from the tree;
        // the earlier pointers still name the nodes that were dragged.
        DaliRule* moved = box->children.first();
        QCOMPARE(moved->parent, box);
        QCOMPARE(moved->kind, int(DaliRule::And));
        QCOMPARE(moved->children.first()->conditions.lines, (QList<int>{1, 2, 3}));
        QCOMPARE(moved->children.first()->markColor, EntryColor(QColor(10, 20, 30)));

        // Dropped on empty space, a rule goes to the end of the top level.
        const auto again = Drag(model, moved->children.first());
        // No removal follows here, so the source stays below the moved rule; only the top level is
        // compared.
        QVERIFY(model.dropMimeData(again.get(), Qt::MoveAction, -1, -1, QModelIndex()));
        QCOMPARE(Names(model.RootRule()), (QStringList{"box", "leaf"}));
    }

    // Each edit gives the next evaluation a new snapshot; one taken before goes on answering as the rules
    // stood, also once its nodes have left the tree.
    void everyEditMakesANewSnapshot_data()
    {
        using Edit = RuleEdit;
        // The column name and type must match the QFETCH in the test, which looks the value up by
        // its variable name. Each row's function gets the model and its one hiding rule.
        QTest::addColumn<Edit>("edit");
        QTest::newRow("UpdateRule") << Edit([](DaliRuleItemModel& m, DaliRule* r) {
            r->conditions.SetText(QStringLiteral("other"));
            m.UpdateRule(r);
        });
        QTest::newRow("find rule") << Edit([](DaliRuleItemModel& m, DaliRule*) {
            m.FindRule()->conditions.SetText(QStringLiteral("word"));
            m.UpdateRule(m.FindRule());
        });
        QTest::newRow("setActive") << Edit([](DaliRuleItemModel& m, DaliRule*) { m.setActive(false); });
        QTest::newRow("AddRule") << Edit([](DaliRuleItemModel& m, DaliRule*) { m.AddRule(); });
        QTest::newRow("RemoveRule") << Edit([](DaliRuleItemModel& m, DaliRule* r) { m.RemoveRule(r); });
        // The model starts with a single rule, so a second one is added to have something that can
        // move up.
        QTest::newRow("MoveUp") << Edit([](DaliRuleItemModel& m, DaliRule*) { m.MoveUp(m.AddRule()); });
        QTest::newRow("insertRows") << Edit([](DaliRuleItemModel& m, DaliRule*) { m.insertRows(0, 2); });
        QTest::newRow("removeRows") << Edit([](DaliRuleItemModel& m, DaliRule*) { m.removeRows(0, 1); });
        QTest::newRow("drop") << Edit([](DaliRuleItemModel& m, DaliRule* r) {
            const auto data = Drag(m, r);
            m.dropMimeData(data.get(), Qt::MoveAction, -1, -1, QModelIndex());
        });
        QTest::newRow("ImportRules") << Edit([](DaliRuleItemModel& m, DaliRule*) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("empty.rules"));
            // A second, empty model supplies the file, so the import replaces the hiding rule with
            // nothing. The temporary directory deletes itself and the file when the lambda ends.
            DaliRuleItemModel empty;
            QVERIFY(empty.ExportRules(path));
            QVERIFY(m.ImportRules(path, nullptr));
        });
    }

    void everyEditMakesANewSnapshot()
    {
        QFETCH(RuleEdit, edit);
        const TextLogEntry secret({QStringLiteral("secret word")});
        std::shared_ptr<const DaliRuleSnapshot> before;
        {
            DaliRuleItemModel model;
            DaliRule* hiding = model.AddRule();
            hiding->action = DaliRule::Filter;
            hiding->conditions.SetText(QStringLiteral("secret"));
            // The rule's fields were written after AddRule without UpdateRule; they count because
            // this first snapshot is taken afterwards.
            before = model.Snapshot();
            QCOMPARE(model.Snapshot(), before); // no edit, no new snapshot
            QVERIFY(!before->PassesFilter(nullptr, &secret));

            edit(model, hiding);
            const std::shared_ptr<const DaliRuleSnapshot> after = model.Snapshot();
            // Comparing pointers is meaningful because the test still holds the earlier snapshot,
            // so its address cannot be used again. The generation has to grow as well, and the
            // model reports that of its newest snapshot.
            QVERIFY(after != before);
            QVERIFY(after->Generation() > before->Generation());
            QCOMPARE(model.Generation(), after->Generation());
        }
        // The model was destroyed at the end of the block above, whatever the edit did to the
        // rule. The snapshot must still hide the entry, so it may not depend on the model's
        // lifetime.
        QVERIFY(!before->PassesFilter(nullptr, &secret));
    }

    void dropOfForeignPayloads()
    {
        DaliRuleItemModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        DaliRule* all = AddKind(model, nullptr, DaliRule::And, "all");
        DaliRule* box = AddKind(model, nullptr, DaliRule::Container, "box");
        AddKind(model, box, DaliRule::Default, "one");
        AddKind(model, box, DaliRule::Default, "two");

        // A payload that announces a simple rule but carries a container is refused below an ALL rule.
        auto lying = Drag(model, box);
        // A simple rule would be welcome below an ALL rule, so the announced byte gives no ground
        // for refusal. It has to come from the kind found in the record itself, and nothing may be
        // left behind below the ALL rule.
        lying->setData("zelvik.Tarvex.DaliRuleType", QByteArray(1, char(DaliRule::Default)));
        QVERIFY(!model.dropMimeData(lying.get(), Qt::MoveAction, -1, -1, Index(model, all)));
        QVERIFY(all->children.isEmpty());

        // A payload cut short inside the second child gives what was read before the cut.
        auto cut = Drag(model, box);
        const QByteArray full = cut->data("zelvik.Tarvex.DaliRule");
        // Ten bytes off the end fall into the record of "two", the last one written. The container
        // and "one" are complete by then and are kept, while the half-read child is dropped.
        cut->setData("zelvik.Tarvex.DaliRule", full.left(full.size() - 10));
        // The top level has two rows, so row 99 lies past the end and the rule is appended as the
        // third.
        QVERIFY(model.dropMimeData(cut.get(), Qt::MoveAction, 99, -1, QModelIndex()));
        DaliRule* dropped = model.RootRule()->children.last();
        QCOMPARE(dropped->name, QStringLiteral("box"));
        QCOMPARE(Names(dropped), QStringList{"one"});
    }
};

// Starts the application object that the pixmap, brush and palette checks need before any test
// runs.
QTEST_MAIN(TestRuleModel)
#include "tst_rulemodel.moc"
