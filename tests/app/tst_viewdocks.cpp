/*
 * Starts a real main window for each test and drives its two bottom docks through their actions
 * and the log table's current row. One test follows hidden, front and behind-tab states and checks
 * that each action's check mark keeps step. The other puts a timed command and a plain text entry
 * into the log, then selects one after the other to see the details dock fill, grow and shrink
 * back. The tests share no window, only the identity and the stored setting, which have to be in
 * place before the first window starts.
 */
#include "TestProviderKind.h"
#include "WindowTestSupport.h"

#include "bus/PebraData.h"
#include "bus/ProviderConfiguration.h"
#include "log/DaliItemModel.h"
#include "log/FilteredDaliItemModel.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliTextEntry.h"
#include "tests/AnalyzerIdentity.h"
#include "tools/DaliHistoryGraph.h"
#include "tools/DaliHistoryGraphDockWidget.h"
#include "tools/DaliHistoryGraphManager.h"
#include "tools/DaliManchesterAnalyseWidget.h"
#include "tools/DaliTelegramDetailsDockWidget.h"

#include <QAction>
#include <QLabel>
#include <QSettings>
#include <QTableView>

namespace {

// Builds a log entry that carries timing data, which the details diagram needs to draw anything.
// The address byte 0x03 is (1 << 1) | 1, a frame to short address 1.
std::unique_ptr<DaliLogEntry> TimedCommand(quint8 opcode, std::vector<quint16> levels)
{
    auto entry = std::make_unique<ProviderSpecificDaliCommandEntry<PebraData>>(quint8(0x03), opcode,
                                                                                 QDateTime::currentDateTime());
    // Count and pointer come from the same vector, so they agree: {417, 417, 417} passes 3 and its
    // first element.
    entry->data = PebraData(12000, int(levels.size()), levels.data(), -1);
    return entry;
}

} // namespace

// The history graph and the telegram details as docks of the main window.
class TestViewDocks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        UseAnalyzerIdentity();
        ApplicationSettings().setValue(QStringLiteral("LastStartedVersion"), QStringLiteral("1.4.0.0"));
    }

    void docksAndTheirActions()
    {
        std::unique_ptr<Orbelle> window = StartedWindow(TestKinds({QStringLiteral("A")}));
        QVERIFY(window);
        DaliHistoryGraphDockWidget* history = window->HistoryGraphDock();
        DaliTelegramDetailsDockWidget* details = window->TelegramDetailsDock();
        QCOMPARE(window->dockWidgetArea(history), Qt::BottomDockWidgetArea);
        QCOMPARE(window->dockWidgetArea(details), Qt::BottomDockWidgetArea);
        // The form's minimum heights; the history graph's raised to what keeps its labels apart. The
        // details show nothing yet: the dock keeps the form's height and hides its empty diagram.
        QVERIFY(history->minimumHeight() >= 100);
        QCOMPARE(details->minimumHeight(), 128);
        QVERIFY(details->minimumSizeHint().height() <= details->minimumHeight());
        // The window is not shown yet, so isVisible() would be false for both docks; isHidden()
        // tells the closed dock from the open one.
        QVERIFY(history->isHidden());
        QVERIFY(!details->isHidden());

        QAction* historyAction = window->HistoryGraphAction();
        QAction* detailsAction = window->TelegramDetailsAction();
        QCOMPARE(historyAction->text(), QStringLiteral("History graph"));
        QCOMPARE(historyAction->toolTip(), QStringLiteral("Show the recent DALI history graph"));
        QCOMPARE(detailsAction->toolTip(), QStringLiteral("Show the telegram details view"));
        QVERIFY(historyAction->isCheckable() && !historyAction->isChecked());
        QVERIFY(detailsAction->isCheckable() && detailsAction->isChecked());

        window->show();
        // The checks on visible regions below mean something only once the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The bottom docks are tabs of one group: the one brought up comes to the front, the other stays
        // open behind its tab with its button unchecked, and its button brings it back to the front.
        QVERIFY(window->tabifiedDockWidgets(details).contains(history));
        historyAction->trigger();
        QTRY_VERIFY(history->isVisible());
        QVERIFY(historyAction->isChecked());
        // A dock behind another tab is not hidden in Qt's sense, so its empty visible region is
        // what shows that it is covered.
        QTRY_VERIFY(details->visibleRegion().isEmpty());
        QVERIFY(!details->isHidden());
        QVERIFY(!detailsAction->isChecked());
        detailsAction->trigger();
        QTRY_VERIFY(!details->visibleRegion().isEmpty());
        QVERIFY(detailsAction->isChecked());
        QTRY_VERIFY(!historyAction->isChecked());
        // The same action now closes the dock, because it is already in front; the trigger before
        // found it behind the other tab and only raised it.
        detailsAction->trigger();
        QTRY_VERIFY(details->isHidden());
        QVERIFY(!detailsAction->isChecked());
    }

    void currentRowReachesTheDetailsAndTheGraphCounts()
    {
        std::unique_ptr<Orbelle> window = StartedWindow(TestKinds({QStringLiteral("A")}));
        QVERIFY(window);
        DaliItemModel* log = window->LogModel();
        // release() gives up the entry so that the temporary pointer does not delete it while the
        // log holds it. The order of the two calls makes the command row 0 and the note row 1.
        log->AddEntry(TimedCommand(0x05, {417, 417, 417}).release());
        log->AddEntry(new DaliTextEntry(QDateTime::currentDateTime(), DaliTextSeverity::Information,
                                        QStringLiteral("note")));
        // Two entries went in but the total is 1: the text entry is not counted.
        QCOMPARE(window->HistoryGraphManager()->ActiveGraph()->Buckets().constLast().total, 1u);

        QTableView* table = window->TableView();
        DaliTelegramDetailsDockWidget* details = window->TelegramDetailsDock();
        QCOMPARE(details->minimumHeight(), 128);
        QVERIFY(details->Diagram()->isHidden());
        // The index comes from the table's own model, while the expected entry is looked up in the
        // log's. Column 3 shows that a current cell outside the first column selects the row's
        // entry too.
        table->setCurrentIndex(table->model()->index(0, 3));
        QCOMPARE(details->SelectedEntry(), DaliItemModel::EntryFromIndex(log->index(0, 0)));
        QCOMPARE(details->Diagram()->Durations(), std::vector<quint32>({417, 417, 417}));
        // A diagram that shows a telegram keeps the height its texts need, and the dock with it.
        QVERIFY(!details->Diagram()->isHidden());
        const int diagramLeast = details->Diagram()->minimumSizeHint().height();
        QVERIFY(details->minimumHeight() >= diagramLeast + details->TelegramLabel()->height());
        QCOMPARE(details->minimumHeight(), details->minimumSizeHint().height());
        // Retried because the layout may give the diagram its new height only after events have
        // run; on failure the message gives actual and needed pixels.
        QTRY_VERIFY2(details->Diagram()->height() >= diagramLeast,
                     qPrintable(QStringLiteral("%1 of %2 px").arg(details->Diagram()->height()).arg(diagramLeast)));

        // The note has no timing, so selecting it must undo everything the command's row set,
        // including the raised minimum height, or the dock would stay tall around a hidden
        // diagram.
        table->setCurrentIndex(table->model()->index(1, 0));
        QVERIFY(!details->SelectedEntry());
        QCOMPARE(details->TelegramLabel()->text(), DaliTelegramDetailsDockWidget::NoTimingText());
        QCOMPARE(details->minimumHeight(), 128);
        QVERIFY(details->minimumSizeHint().height() <= 128);
        QVERIFY(details->Diagram()->isHidden());
    }
};

QTEST_MAIN(TestViewDocks)
#include "tst_viewdocks.moc"
