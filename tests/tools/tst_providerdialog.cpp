/*
 * Drives the provider configuration dialog against a real ProviderConfiguration filled with test
 * kinds, then compares the dialog's rows with the configuration's list. The test kinds write what
 * is done to them into one shared log, which a test clears right before the step it examines, so
 * the log then shows that step's calls in order. Before each test a fresh, empty configuration in
 * multi mode is made; the test adds its providers first and opens the dialog afterwards. The
 * dialog works on a plain pointer to the configuration, so it has to go first whenever the
 * configuration is replaced or destroyed. Drags are played by sending Qt's drag events straight to
 * a widget, and file choices come from a function given to the dialog instead of a file dialog.
 */
#include "tests/AnalyzerIdentity.h"
#include "tests/OpenFilterLists.h"
#include "tests/app/TestProviderKind.h"
#include "tests/tools/ChosenFile.h"

#include "bus/DaliBusAccessDaliProvider.h"
#include "bus/ProviderConfiguration.h"
#include "platform/RegistryStore.h"
#include "telegram/ApplicationSettings.h"
#include "tools/ProviderConfigurationDialog.h"
#include "tools/ProviderRowOrder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

using Dialog = ProviderConfigurationDialog;
using Row = ProviderConfigurationDialog::ProviderRow;
using DragMimeData = ProviderConfigurationDialog::DragGrip::DragMimeData;

// Sends a drag of the row into a widget of the dialog, over it and its drop, at a point of that widget.
// Qt hands moves and drops to the widget that took the drag's entry.
void Enter(QWidget* onto, const QPoint& at, const QMimeData* data)
{
    QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(onto, &enter);
}

void DragAndDrop(Row* dragged, QWidget* onto, const QPoint& at)
{
    // Lives on the stack: the events keep just a pointer to it, and sendEvent returns after the
    // delivery, so it has to outlast the three sends.
    DragMimeData data(dragged);
    Enter(onto, at, &data);
    // Uses the same point as the entry and the drop, so the one position passed in decides where
    // the row goes.
    QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(onto, &move);
    QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(onto, &drop);
}

} // namespace

class TestProviderDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    // The test kinds write here through the address given to TestKinds. Declared before the
    // configuration and the dialog, so it is destroyed after both and can still take the calls
    // they cause on the way out.
    QStringList calls;
    std::unique_ptr<ProviderConfiguration> configuration;
    // Declared after the configuration it points to, so it is destroyed before it.
    std::unique_ptr<Dialog> dialog;

    // Replaces the configuration by an empty one with the given kinds. Multi mode is not switched
    // on here; a test that needs it after calling this sets it again, and the export test relies
    // on it being off.
    void Configure(const QStringList& kinds = {QStringLiteral("A"), QStringLiteral("B")})
    {
        // The old dialog still points to the configuration that the next line destroys.
        dialog.reset();
        configuration = std::make_unique<ProviderConfiguration>(TestKinds(kinds, &calls));
        QSettings store(folder.filePath(QStringLiteral("store.ini")), QSettings::IniFormat);
        // The same file serves each call, so whatever an earlier configuration stored there is
        // wiped before Initialize reads it.
        store.clear();
        configuration->Initialize(&store);
    }

    // A configured provider of the kind on the line, as a stored set-up brings it.
    DaliProvider* Configured(const QString& kind, int line)
    {
        DaliProvider* provider = configuration->CreateProvider(kind);
        provider->SetLine(line);
        configuration->AppendConfiguredProvider(provider);
        return provider;
    }

    // Called after the providers are configured, so the dialog finds them when it is built. The
    // assignment would build the new dialog before destroying an old one, so tests that open a
    // second one drop the first beforehand, directly or through Configure.
    void Open()
    {
        dialog = std::make_unique<Dialog>(nullptr, configuration.get());
        dialog->show();
        // The rows have their places and sizes once the window is exposed; the drag tests compute
        // their points from them.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    }

    // Asked for anew each time: after a successful add the row that was last holds a provider and
    // another, empty row follows it.
    Row* LastRow() const { return dialog->Rows().last(); }

    // "Add..." of the empty row, with the entry of the kind.
    void Add(const QString& kind)
    {
        // Finds the entry by its text, not its position. Triggering the action does not go through
        // the button, so this reaches the dialog even while "Add..." is disabled; the test of the
        // full list depends on that.
        for (QAction* action : LastRow()->AddButton()->menu()->actions()) {
            if (action->text() == kind) {
                action->trigger();
                return;
            }
        }
        QFAIL("no such kind");
    }

    // The lines in the order of the configuration's list, read from the providers themselves, so a
    // box that shows a change it did not pass on is noticed.
    QList<int> Lines() const
    {
        QList<int> lines;
        for (DaliProvider* provider : configuration->GetConfiguredProviders())
            lines << provider->Line();
        return lines;
    }

    QStringList Names() const
    {
        QStringList names;
        // The cast is unchecked, so this may be used only where the configured providers are all
        // test kinds.
        for (DaliProvider* provider : configuration->GetConfiguredProviders())
            names << static_cast<TestProviderKind*>(provider)->displayName;
        return names;
    }

    // The rows hold the configured providers in order, then one empty row.
    void VerifyRowsFollowTheConfiguration()
    {
        // A failed check in here leaves just this helper; the test that called it is marked as
        // failed but runs on.
        const QList<DaliProvider*> configured = configuration->GetConfiguredProviders();
        QCOMPARE(dialog->Rows().size(), configured.size() + 1);
        for (int i = 0; i < configured.size(); ++i) {
            QCOMPARE(dialog->Rows().at(i)->Provider(), configured.at(i));
            QCOMPARE(dialog->Rows().at(i)->LineBox()->currentIndex(), configured.at(i)->Line());
        }
        QVERIFY(!LastRow()->Provider());
        QVERIFY(LastRow()->AddButton());
    }

private slots:
    void initTestCase()
    {
        UseAnalyzerIdentity();
        // The stores and exported files of the tests are made in this folder, so nothing here
        // works without it.
        QVERIFY(folder.isValid());
    }

    // Clearing the settings drops the folder that closing the dialog stores there. Multi mode
    // makes the dialog open with its box checked and its rows enabled.
    void init()
    {
        calls.clear();
        ApplicationSettings().clear();
        Configure();
        configuration->SetMultiMode(true);
    }

    void cleanup()
    {
        // The rows take the providers' controls away when the dialog goes, so the providers, which
        // the configuration destroys, must still exist then.
        dialog.reset();
        configuration.reset();
    }

    // The result is the lowest number from 1 to 16 that is not in the list, or -1. A 0 in the list
    // takes up nothing: with {1, 3, 0} the answer is 2.
    void firstFreeLine_data()
    {
        QTest::addColumn<QList<int>>("used");
        QTest::addColumn<int>("free");
        QTest::newRow("none used") << QList<int>{} << 1;
        QTest::newRow("gap") << QList<int>{1, 3, 0} << 2;
        QList<int> all;
        for (int line = 1; line <= 16; ++line)
            all << line;
        QTest::newRow("all taken") << all << -1;
        // Frees the top line alone, which shows that 16 still counts as a line.
        all.removeOne(16);
        QTest::newRow("only the last free") << all << 16;
    }
    void firstFreeLine()
    {
        QFETCH(QList<int>, used);
        QFETCH(int, free);
        QCOMPARE(ProviderRowOrder::FirstFreeLine(used), free);
    }

    void newRowsTakeTheFreeLinesAndARowWithoutOneIsRefused()
    {
        Open();
        QCOMPARE(dialog->Rows().size(), 1);
        // One entry for each of the two kinds the configuration was made with.
        QCOMPARE(LastRow()->AddButton()->menu()->actions().size(), 2);
        QSignalSpy updated(configuration.get(), &ProviderConfiguration::listUpdated);
        Add(QStringLiteral("A"));
        Add(QStringLiteral("B"));
        QCOMPARE(Lines(), QList<int>({1, 2}));
        // One notice for each provider added, not one for each field set on it.
        QCOMPARE(updated.count(), 2);
        dialog->Rows().at(0)->LineBox()->setCurrentIndex(0);
        Add(QStringLiteral("A"));
        QCOMPARE(Lines(), QList<int>({0, 2, 1}));
        for (int line = 3; line <= 16; ++line)
            Add(QStringLiteral("B"));
        QCOMPARE(configuration->GetUsedLines().size(), 16);
        VerifyRowsFollowTheConfiguration();

        // No line left: the empty row adds nothing, and no provider ever gets line -1.
        QCOMPARE(dialog->FirstFreeLine(), -1);
        QVERIFY(!LastRow()->AddButton()->isEnabled());
        // The tooltip has to name the limit, as the disabled button alone gives no reason.
        QVERIFY(LastRow()->AddButton()->toolTip().contains(QStringLiteral("16")));
        Add(QStringLiteral("A"));
        QCOMPARE(configuration->GetConfiguredProviders().size(), 17);
        QVERIFY(!Lines().contains(-1));
        VerifyRowsFollowTheConfiguration();

        // A line freed makes room again.
        QTest::mouseClick(dialog->Rows().at(5)->DeleteButton(), Qt::LeftButton);
        QVERIFY(LastRow()->AddButton()->isEnabled());
        Add(QStringLiteral("A"));
        QCOMPARE(configuration->GetConfiguredProviders().last()->Line(), 5);
    }

    // The bus-server kind without its library: the row says why and what to set, wrapped within the row.
    void addThatCannotStartSaysWhyInTheRow()
    {
        QTemporaryDir empty;
        // Both values are pointed at the empty folder, so the search fails there and the paths in
        // its message can be predicted.
        for (const auto& [key, value] :
             {std::pair<const char*, const char*>{"Software\\Corvane\\DALIBusServer", "DALIBusAccessDLLPath"},
              {"Software\\CorvaneTools\\DALIBusServer", "DALIBusAccessDLLPath25"}})
            QVERIFY(RegistryStore(RegistryStore::CurrentUser, QLatin1String(key))
                        .WriteString(QLatin1String(value), empty.path()));
        // Does the work of Configure by hand, because the kind list needs a factory that does not
        // come from TestKinds. The order is the same: dialog first, then the configuration.
        dialog.reset();
        QList<ProviderFactory> kinds{
            [](QObject* parent) -> DaliProvider* { return new DaliBusAccessDaliProvider(parent); }};
        kinds += TestKinds({QStringLiteral("A")}, &calls);
        configuration = std::make_unique<ProviderConfiguration>(kinds);
        QSettings store(folder.filePath(QStringLiteral("store.ini")), QSettings::IniFormat);
        store.clear();
        configuration->Initialize(&store);
        configuration->SetMultiMode(true);
        Open();

        // Taken before the message appears, to show later that the long text did not widen the
        // dialog.
        const int width = dialog->width();
        Add(QStringLiteral("DALI Access BusServer"));
        // A kind that fails to start leaves neither a provider in the configuration nor a second
        // row.
        QVERIFY(configuration->GetConfiguredProviders().isEmpty());
        QCOMPARE(dialog->Rows().size(), 1);
        const QString text = LastRow()->AddFailure();
        QVERIFY2(text.startsWith(QStringLiteral("DALI Access BusServer could not be started. No bus-server access "
                                                "library could be loaded.\nLooked for ")
                                 + empty.filePath(QStringLiteral("libDaliBusAccess.so")) + QStringLiteral(" (no such file)")),
                 qPrintable(text));
        QVERIFY(text.contains(empty.filePath(QStringLiteral("libDaliBusAccess25.so"))));
        QVERIFY(text.contains(QStringLiteral("\nSet the folder of libDaliBusAccess.so as the registry value "
                                             "\"DALIBusAccessDLLPath\" of HKEY_CURRENT_USER\\Software\\Corvane\\"
                                             "DALIBusServer")));
        QLabel* label = LastRow()->AddFailureLabel();
        QCOMPARE(label->toolTip(), text);

        // Wrapped in the row beside "Add...", which stays usable; the dialog keeps its width.
        dialog->layout()->activate();
        // The label gets its wrapped size only when the layout has run and its events are handled;
        // measured earlier, the checks below would see the old geometry.
        QApplication::processEvents();
        QCOMPARE(dialog->width(), width);
        QVERIFY(label->isVisible());
        QVERIFY(label->geometry().left() >= LastRow()->AddButton()->geometry().right());
        QVERIFY(label->geometry().right() < LastRow()->contentsRect().right() + 1);
        // The message has two line breaks of its own, so it needs at least three lines even before
        // any wrapping.
        QVERIFY2(label->height() >= 3 * label->fontMetrics().lineSpacing(), qPrintable(QString::number(label->height())));
        // heightForWidth gives the height the wrapped text needs at this width; a lower label
        // would cut off its end.
        QVERIFY(label->height() >= label->heightForWidth(label->width()));
        auto* scrollArea = dialog->findChild<QScrollArea*>(QStringLiteral("providerListScrollArea"));
        // A bar here would mean that the text pushed the row wider than the view instead of
        // wrapping.
        QVERIFY(!scrollArea->horizontalScrollBar()->isVisible());

        // Another kind from the same row: the reason goes with the row's old look.
        Add(QStringLiteral("A"));
        QCOMPARE(configuration->GetConfiguredProviders().size(), 1);
        // The row that showed the failure now holds the new provider, and the empty row after it
        // must start without the old text as well.
        QVERIFY(dialog->Rows().first()->AddFailure().isEmpty());
        QVERIFY(LastRow()->AddFailure().isEmpty());
    }

    void providerWithoutALineGetsTheFirstFreeOne()
    {
        Configured(QStringLiteral("A"), 0);
        Configured(QStringLiteral("B"), 2);
        Open();
        QCOMPARE(Lines(), QList<int>({1, 2}));
        VerifyRowsFollowTheConfiguration();
        QCOMPARE(dialog->Rows().at(0)->LineBox()->currentText(), QStringLiteral("1"));
    }

    void takenLinesSwap_data()
    {
        // Before the choice the three rows hold firstLine, 3 and 5; "lines" is what they hold
        // after the first row chose "chosen".
        QTest::addColumn<int>("firstLine");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QList<int>>("lines");
        // The first row goes from 1 to 3, and the second row, which held 3, takes over the 1.
        QTest::newRow("3 taken by the second: they swap") << 1 << 3 << QList<int>{3, 1, 5};
        QTest::newRow("from none: the other gets none") << 0 << 3 << QList<int>{3, 0, 5};
        QTest::newRow("none moves nobody") << 1 << 0 << QList<int>{0, 3, 5};
        QTest::newRow("a free line moves nobody") << 1 << 7 << QList<int>{7, 3, 5};
    }
    void takenLinesSwap()
    {
        QFETCH(int, firstLine);
        QFETCH(int, chosen);
        QFETCH(QList<int>, lines);
        // The 9 is a placeholder that clashes with nothing. A 0 given here would be replaced as
        // soon as the dialog opens, so the case that starts without a line sets it afterwards.
        Configured(QStringLiteral("A"), 9);
        Configured(QStringLiteral("B"), 3);
        Configured(QStringLiteral("A"), 5);
        Open();
        // Set without the dialog's notice, as a stored set-up brings it.
        dialog->Rows().at(0)->SetLine(firstLine);
        // Changes the box as a user's choice does, so the dialog is told and can swap the lines.
        dialog->Rows().at(0)->LineBox()->setCurrentIndex(chosen);
        QCOMPARE(Lines(), lines);
        VerifyRowsFollowTheConfiguration();
    }

    void rowsAreReorderedByDragAndDrop_data()
    {
        QTest::addColumn<int>("dragged");
        QTest::addColumn<QString>("onto"); // row number, "below" or "above"
        QTest::addColumn<bool>("upperHalf");
        QTest::addColumn<QStringList>("order");
        // Rows 0 to 2 hold a, b and c, and row 3 is the empty one. Dragging a onto the upper half
        // of c puts it before c, which gives b, a, c.
        QTest::newRow("upper half: before") << 0 << "2" << true << QStringList{"b", "a", "c"};
        QTest::newRow("lower half: after") << 0 << "2" << false << QStringList{"b", "c", "a"};
        QTest::newRow("onto the empty row: last") << 0 << "3" << true << QStringList{"b", "c", "a"};
        QTest::newRow("below all rows: last") << 0 << "below" << false << QStringList{"b", "c", "a"};
        QTest::newRow("above all rows: first") << 2 << "above" << false << QStringList{"c", "a", "b"};
        QTest::newRow("onto itself") << 1 << "1" << true << QStringList{"a", "b", "c"};
        // The place before c is where b already stands, so this drop changes nothing.
        QTest::newRow("right after itself") << 1 << "2" << true << QStringList{"a", "b", "c"};
    }
    void rowsAreReorderedByDragAndDrop()
    {
        QFETCH(int, dragged);
        QFETCH(QString, onto);
        QFETCH(bool, upperHalf);
        QFETCH(QStringList, order);
        // The three are of the same kind, so only the names tell them apart. They have no line
        // here; the dialog gives them 1, 2 and 3 on opening.
        for (const char* name : {"a", "b", "c"})
            static_cast<TestProviderKind*>(Configured(QStringLiteral("A"), 0))->displayName = QLatin1String(name);
        Open();
        Row* row = dialog->Rows().at(dragged);
        QWidget* target = nullptr;
        QPoint at;
        if (onto == QLatin1String("below") || onto == QLatin1String("above")) {
            target = dialog->List();
            // These points belong to the list, not to a row: one just above its lower edge and one
            // on its upper edge.
            at = onto == QLatin1String("below") ? QPoint(5, dialog->List()->height() - 2) : QPoint(5, 0);
        } else {
            target = dialog->Rows().at(onto.toInt());
            // Two pixels inside the upper or the lower edge, so the point is clearly in the half
            // that is meant.
            at = QPoint(5, upperHalf ? 2 : target->height() - 2);
        }
        QSignalSpy updated(configuration.get(), &ProviderConfiguration::listUpdated);
        DragAndDrop(row, target, at);
        QCOMPARE(Names(), order);
        VerifyRowsFollowTheConfiguration();
        // isHidden tells whether the indicator itself was hidden, whatever its parents' state is.
        QVERIFY(dialog->Indicator()->isHidden());
        // A drop that changes the order is announced once; one that leaves it as it was is not
        // announced at all.
        QCOMPARE(updated.count(), order == QStringList({"a", "b", "c"}) ? 0 : 1);
    }

    void indicatorShowsWhereTheRowWouldGo()
    {
        for (int k = 0; k < 3; ++k)
            Configured(QStringLiteral("A"), 0);
        Open();
        Row* first = dialog->Rows().at(0);
        Row* third = dialog->Rows().at(2);
        DragMimeData data(first);
        Enter(third, QPoint(5, 2), &data);
        // The lower half of row 2 means the place after it. The title counts places with the
        // dragged row still in the list, so this is 3 and not 2.
        QDragMoveEvent over(QPoint(5, third->height() - 2), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(third, &over);
        QVERIFY(!dialog->Indicator()->isHidden());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("0 => 3"));
        // Where it already is: no indicator.
        Enter(dialog->Rows().at(1), QPoint(5, 2), &data);
        QDragMoveEvent self(QPoint(5, 2), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dialog->Rows().at(1), &self);
        QVERIFY(dialog->Indicator()->isHidden());
        // Place 1 is right behind row 0 itself, so dropping there would not move it, although the
        // title still names the place.
        QCOMPARE(dialog->windowTitle(), QStringLiteral("0 => 1"));
        Enter(third, QPoint(5, 2), &data);
        QApplication::sendEvent(third, &over);
        QVERIFY(!dialog->Indicator()->isHidden());
        // A drag that leaves without a drop must take the indicator with it, or it would stay on
        // screen.
        QDragLeaveEvent leave;
        QApplication::sendEvent(third, &leave);
        QVERIFY(dialog->Indicator()->isHidden());
        // Only rows are taken.
        QDragEnterEvent rowEnter(QPoint(5, 2), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(third, &rowEnter);
        QVERIFY(rowEnter.isAccepted());
        // Plain text is not the grip's own mime data type, so the same row that accepted the drag
        // above has to refuse this one.
        QMimeData text;
        text.setText(QStringLiteral("x"));
        QDragEnterEvent enter(QPoint(5, 2), Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(third, &enter);
        QVERIFY(!enter.isAccepted());
    }

    void dropBetweenRowsAfterAReorderGoesAfterTheRowAbove()
    {
        for (const char* name : {"a", "b", "c"})
            static_cast<TestProviderKind*>(Configured(QStringLiteral("A"), 0))->displayName = QLatin1String(name);
        Open();
        // c to the top: the rows are no longer in the order in which they were made.
        DragAndDrop(dialog->Rows().at(2), dialog->Rows().at(0), QPoint(5, 2));
        QCOMPARE(Names(), QStringList({"c", "a", "b"}));
        // Puts the rows at their new places now; the gap below is worked out from their geometry.
        dialog->List()->layout()->activate();
        // c into the gap between a and b: after a, the row right above the gap.
        const int gap = (dialog->Rows().at(1)->geometry().bottom() + dialog->Rows().at(2)->geometry().top()) / 2;
        // Makes sure the point lies between the two rows. On a row, the drop would be decided by
        // that row's halves and not by the list.
        QVERIFY(gap > dialog->Rows().at(1)->geometry().bottom());
        // Sent to the list, as that is the widget under a pointer between two rows.
        DragAndDrop(dialog->Rows().at(0), dialog->List(), QPoint(5, gap));
        // A search that took the rows in the order they were made would find another row above the
        // gap.
        QCOMPARE(Names(), QStringList({"a", "c", "b"}));
    }

    void deletedRowHandsItsProviderBackDisconnectedAndAlive()
    {
        Configured(QStringLiteral("A"), 1);
        DaliProvider* b = Configured(QStringLiteral("B"), 2);
        // Becomes null when the provider is destroyed, which is how the checks below tell whether
        // it is still alive.
        QPointer<DaliProvider> watched = b;
        Open();
        b->Connect();
        QCOMPARE(b->GetConnectionStatus(), int(DaliProvider::Connected));
        // Makes b the current provider, so the deletion also has to replace it there.
        configuration->SetActiveLine(2);
        QCOMPARE(configuration->CurrentProvider(), b);
        calls.clear();
        QSignalSpy updated(configuration.get(), &ProviderConfiguration::listUpdated);
        QTest::mouseClick(dialog->Rows().at(1)->DeleteButton(), Qt::LeftButton);
        // Carries out pending deleteLater calls at once; otherwise a provider marked for deletion
        // would still look alive in the check below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Its controls first, then its connection; and it is not destroyed: a script may be sending.
        QCOMPARE(calls, QStringList({"B remove controls", "B disconnect"}));
        QVERIFY(watched);
        QCOMPARE(b->GetConnectionStatus(), int(DaliProvider::NotConnected));
        QCOMPARE(configuration->GetConfiguredProviders().size(), 1);
        QVERIFY(configuration->CurrentProvider() != b);
        QCOMPARE(updated.count(), 1);
        VerifyRowsFollowTheConfiguration();
        dialog.reset();
        // The dialog does not own the provider, so it survives the dialog too and goes with the
        // configuration.
        QVERIFY(watched);
        configuration.reset();
        QVERIFY(!watched);
    }

    void importLetsGoOfTheControlsBeforeTheProvidersGo()
    {
        // The file: one B on line 4, connected when it was written, multi mode.
        Configured(QStringLiteral("B"), 4)->Connect();
        const QString file = folder.filePath(QStringLiteral("one.prc"));
        QVERIFY(configuration->ExportFile(file));
        // Starts over with an empty configuration, so a B seen later can have come only from the
        // file.
        Configure();
        configuration->SetMultiMode(true);
        DaliProvider* a = Configured(QStringLiteral("A"), 1);
        Open();
        a->Connect();
        calls.clear();
        dialog->SetFileChooser(ChosenFile(file));
        dialog->OnLoadConfiguration();
        // indexOf gives -1 for an entry that is missing, which would pass the comparison on the
        // next line, so its presence is checked first.
        QVERIFY(calls.indexOf(QStringLiteral("A remove controls")) >= 0);
        QVERIFY(calls.indexOf(QStringLiteral("A remove controls")) < calls.indexOf(QStringLiteral("A disconnect")));
        // Once and no more: the row must not take the controls away again when it is destroyed
        // itself.
        QCOMPARE(calls.count(QStringLiteral("A remove controls")), 1);
        // The file's providers in their rows, connected as the file says.
        QCOMPARE(configuration->GetConfiguredProviders().size(), 1);
        QCOMPARE(configuration->GetConfiguredProviders().first()->TypeName(), QStringLiteral("B"));
        QCOMPARE(Lines(), QList<int>({4}));
        QVERIFY(calls.contains(QStringLiteral("B connect")));
        QVERIFY(calls.indexOf(QStringLiteral("B add controls")) < calls.indexOf(QStringLiteral("B connect")));
        VerifyRowsFollowTheConfiguration();
        QVERIFY(dialog->EnableCheckBox()->isChecked());
    }

    void exportedSetUpImportsAsItWas()
    {
        Open();
        Add(QStringLiteral("A"));
        Add(QStringLiteral("B"));
        Add(QStringLiteral("A"));
        dialog->Rows().at(1)->LineBox()->setCurrentIndex(9);
        const QString file = folder.filePath(QStringLiteral("set-up.prc"));
        calls.clear();
        dialog->SetFileChooser(ChosenFile(file));
        dialog->OnSaveConfiguration();
        // Saving first has each provider take over the choices made in its controls: two of kind
        // A, one of kind B.
        QCOMPARE(calls.count(QStringLiteral("A apply")), 2);
        QCOMPARE(calls.count(QStringLiteral("B apply")), 1);

        // The new configuration is not in multi mode, so the box checked after the import shows
        // that the file carries the mode.
        Configure();
        Open();
        QVERIFY(!dialog->EnableCheckBox()->isChecked());
        // Cancelled: nothing changes.
        dialog->SetFileChooser(ChosenFile(QString()));
        // An empty file name is what the chooser gives back when it is cancelled.
        dialog->OnLoadConfiguration();
        QVERIFY(configuration->GetConfiguredProviders().isEmpty());
        dialog->SetFileChooser(ChosenFile(file));
        dialog->OnLoadConfiguration();
        QVERIFY(dialog->EnableCheckBox()->isChecked());
        QVERIFY(configuration->IsMultiMode());
        // Both the order and the lines come from the file; lines handed out anew would be 1, 2 and
        // 3.
        QCOMPARE(Lines(), QList<int>({1, 9, 3}));
        QStringList kinds;
        for (DaliProvider* provider : configuration->GetConfiguredProviders())
            kinds << provider->TypeName();
        QCOMPARE(kinds, QStringList({"A", "B", "A"}));
        VerifyRowsFollowTheConfiguration();
    }

    // A bare name is written as a .prc file that the import lists and reads under either name; a name with
    // the suffix keeps it alone.
    void exportedFileIsFoundByTheImport()
    {
        Open();
        Add(QStringLiteral("A"));
        const QString written = folder.filePath(QStringLiteral("bare.prc"));
        for (const QString& typed : {folder.filePath(QStringLiteral("bare")), written}) {
            // Removes the file of the previous round, so the check below speaks of this export
            // alone.
            QFile::remove(written);
            dialog->SetFileChooser(ChosenFile(typed));
            dialog->OnSaveConfiguration();
            QVERIFY(QFile::exists(written));
            QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("bare"))));
            // A name that already ends in the suffix must not get it twice.
            QVERIFY(!QFile::exists(written + QStringLiteral(".prc")));
        }
        Configure();
        Open();
        QString filter;
        // Also notes the filter the dialog hands to the chooser, to check that the exported file
        // would be listed under it.
        dialog->SetFileChooser(ChosenFile(written, &filter));
        dialog->OnLoadConfiguration();
        QVERIFY(OpenFilterLists(filter, written));
        QCOMPARE(Lines(), QList<int>({1}));
        // The bare name imports the file as well.
        Configure();
        Open();
        dialog->SetFileChooser(ChosenFile(folder.filePath(QStringLiteral("bare"))));
        dialog->OnLoadConfiguration();
        QCOMPARE(Lines(), QList<int>({1}));
    }

    void refusedImportSaysWhyAndKeepsTheSetUp()
    {
        Configured(QStringLiteral("A"), 1);
        const QString file = folder.filePath(QStringLiteral("bad.prc"));
        {
            // In a block of its own: QSettings writes the file when it is destroyed, and the
            // dialog must not read it earlier.
            QSettings bad(file, QSettings::IniFormat);
            bad.setValue(QStringLiteral("ProviderConfiguration/Provider1/Type"), QStringLiteral("A"));
            // One above the highest line, 16, so the import has to refuse the file.
            bad.setValue(QStringLiteral("ProviderConfiguration/Provider1/Line"), 17);
        }
        Open();
        dialog->SetFileChooser(ChosenFile(file));
        QString title;
        // The message box blocks OnLoadConfiguration in its own event loop, and the timer fires
        // inside that loop. Until the box is up the cast gives null and the next tick tries again.
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&title] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                box->accept();
            }
        });
        closer.start(10);
        dialog->OnLoadConfiguration();
        // The title stays empty if no box came up, so this also proves that the refusal was shown.
        QCOMPARE(title, QStringLiteral("Error importing provider configuration"));
        QCOMPARE(Lines(), QList<int>({1}));
        VerifyRowsFollowTheConfiguration();
    }

    void modeSwitchAndClose()
    {
        Configured(QStringLiteral("A"), 1);
        Configured(QStringLiteral("B"), 2);
        Open();
        QVERIFY(dialog->EnableCheckBox()->isChecked());
        // The widget inside the scroll area holds the rows; switching multi mode off disables it
        // as a whole.
        QWidget* contents = dialog->findChild<QScrollArea*>(QStringLiteral("providerListScrollArea"))->widget();
        QVERIFY(contents->isEnabled());
        dialog->EnableCheckBox()->setChecked(false);
        QVERIFY(!configuration->IsMultiMode());
        QVERIFY(!contents->isEnabled());
        dialog->EnableCheckBox()->setChecked(true);
        calls.clear();
        dialog->SetFileChooser(ChosenFile(folder.filePath(QStringLiteral("kept.prc"))));
        dialog->OnSaveConfiguration();
        // Changed behind the dialog's back while its box stays checked, so multi mode can be on
        // after Close only if Close took it from the box.
        configuration->SetMultiMode(false);
        // Saving has logged the same "apply" entries that Close is about to cause.
        calls.clear();
        QTest::mouseClick(dialog->ButtonBox()->button(QDialogButtonBox::Close), Qt::LeftButton);
        QVERIFY(dialog->isHidden());
        // Close takes the mode from the box and the providers' choices into their settings.
        QVERIFY(configuration->IsMultiMode());
        QCOMPARE(calls, QStringList({"A apply", "B apply"}));
        // The folder of the file saved above; closing is what brings it into the settings.
        QCOMPARE(ApplicationSettings().value(QStringLiteral("LastProviderConfigurationDir")).toString(), folder.path());
        // The rows let go of the providers' controls with the dialog.
        calls.clear();
        dialog.reset();
        QCOMPARE(calls, QStringList({"A remove controls", "B remove controls"}));

        // Escape closes the same way.
        Open();
        // Opening logs calls of its own, which would otherwise stand before the two checked below.
        calls.clear();
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QVERIFY(dialog->isHidden());
        QCOMPARE(calls, QStringList({"A apply", "B apply"}));
    }
};

// The test class is declared in this source file, so the moc output has to be included at its end
// for Q_OBJECT to link.
QTEST_MAIN(TestProviderDialog)
#include "tst_providerdialog.moc"
