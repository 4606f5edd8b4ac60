// The main window's tool bar, menus and log commands, offscreen: opening, adding, importing, saving and
// exporting logs through the commands and their file dialogs, loads that are cancelled or fail, clearing,
// deleting, the selection label, going to a line, the search, the find toolbar's highlight and filter
// modes and the display options.

#include "CommandTestSupport.h"

#include "app/FindToolBar.h"
#include "app/FixedLineEdit.h"
#include "app/ReceivePath.h"
#include "bus/SelectMenuButton.h"
#include "log/DaliItemModel.h"
#include "log/DaliRuleConditions.h"
#include "log/DaliRuleItemModel.h"
#include "log/FilteredDaliItemModel.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliCommandEntry.h"
#include "tests/AnalyzerIdentity.h"
#include "tools/DaliHistoryGraphDockWidget.h"
#include "tools/DaliTelegramDetailsDockWidget.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

const QDateTime Start(QDate(2024, 5, 6), QTime(9, 30));

// A command to a short address at Start plus ms.
DaliCommandEntry* Command(int shortAddress, qint64 ms, quint8 opcode = 0x05)
{
    auto* entry = new DaliCommandEntry(quint8(shortAddress * 2 + 1), opcode, Start.addMSecs(ms));
    entry->lineTag = quint16(0xC001);
    return entry;
}

QStringList ActionTexts(QToolBar* bar, int count)
{
    QStringList texts;
    for (QAction* action : bar->actions()) {
        if (texts.size() == count)
            break;
        if (action->isSeparator())
            texts.append(QStringLiteral("|"));
        else if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)); button && action->text().isEmpty())
            texts.append(QStringLiteral("[%1]").arg(button->text()));
        else
            texts.append(action->text());
    }
    return texts;
}

QMenu* ButtonMenu(QToolBar* bar, QAction* action)
{
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
    return button ? button->menu() : nullptr;
}

QAction* MenuAction(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

class TestLogCommands : public QObject
{
    Q_OBJECT

    std::shared_ptr<SendLog> sends;
    std::unique_ptr<Orbelle> window;
    std::unique_ptr<QTemporaryDir> dir;

    DaliItemModel* Log() const { return window->LogModel(); }
    DaliLogEntry* Row(int row) const { return DaliItemModel::EntryFromIndex(Log()->index(row, 0)); }
    QString File(const char* name) const { return dir->filePath(QString::fromLatin1(name)); }
    void Add(int count, qint64 stepMs = 100)
    {
        for (int i = 0; i < count; ++i)
            Log()->AddEntry(Command(1 + i % 4, stepMs * i));
    }
    void SelectRows(int first, int last) { ::SelectRows(*window, first, last); }
    void AwaitFilter()
    {
        QTRY_VERIFY_WITH_TIMEOUT(FilterIdle(*window), 20000);
    }

private slots:
    void initTestCase()
    {
        UseAnalyzerIdentity();
    }
    void init()
    {
        FreshSettings();
        dir = std::make_unique<QTemporaryDir>();
        sends = std::make_shared<SendLog>();
        window = ShownWindow(sends);
        QVERIFY(window);
    }
    void cleanup() { window.reset(); }

    void toolBarEntriesMenusAndStartStates()
    {
        QToolBar* bar = window->MainToolBar();
        QCOMPARE(ActionTexts(bar, 24),
                 (QStringList{"Open log", "Save log", "Pause", "Auto Pause", "logging configuration", "Clear log",
                              "Delete selected entries", "Toggle find toolbar", "|", "Edit filter and mark rules",
                              "Toggle all filter and mark rules", "|", "Commands", "History graph",
                              "Telegram details", "Script editor", "Memory banks", "|",
                              "[Addressing]", "|", "Show tooltips", "Group sequences",
                              "[Show settling time if available]", "|"}));
        QCOMPARE(MenuTexts(ButtonMenu(bar, window->SaveAction())),
                 (QStringList{"Save log", "Export as text", "Export as HTML (without images)",
                              "Export as HTML (with images)", "Export as CSV", "|", "Export options..."}));
        QVERIFY(window->SaveAction()->font().bold());
        QCOMPARE(MenuTexts(ButtonMenu(bar, window->OpenAction())),
                 (QStringList{"Open log", "Open log and add to current log", "Import LmAdmin log..."}));
        QCOMPARE(window->SaveAction()->statusTip(), QStringLiteral("Save log"));
        QCOMPARE(window->TimestampButton()->CurrentValue(), int(DaliItemModel::SettlingTime));
        QCOMPARE(window->TimestampButton()->toolTip(), QStringLiteral("Show settling time if available"));
        QCOMPARE(MenuTexts(window->AddressingButton()->menu()),
                 (QStringList{"DALI Random Addressing", "DALI 2 Random Addressing", "|",
                              "Reset all short addresses before addressing", "Reset all devices before addressing"}));
        // First start: the find toolbar is hidden, on a row of its own below the others.
        QVERIFY(window->FindBar()->isHidden());
        QVERIFY(!window->FindToggleAction()->isChecked());
        QVERIFY(window->toolBarBreak(window->FindBar()));
        QVERIFY(!window->DeleteAction()->isEnabled());
        QVERIFY(window->TooltipsAction()->isChecked());
        QVERIFY(window->GroupSequencesAction()->isChecked());
        QVERIFY(window->RulesAction()->isChecked());
        QCOMPARE(window->AddCommandShortcut()->key(), QKeySequence(QStringLiteral("Ctrl+Alt+C")));
        QCOMPARE(window->GoToLineShortcut()->context(), Qt::ApplicationShortcut);

        window->FindToggleAction()->trigger();
        QVERIFY(window->FindBar()->isVisible());
        window->close();
        QVERIFY(ApplicationSettings().value(QStringLiteral("FindToolbarVisible")).toBool());
        window = StartedWindow(SendingKinds(sends));
        QVERIFY(!window->FindBar()->isHidden());
        QVERIFY(window->FindToggleAction()->isChecked());
    }

    void openReplacesAndAddAppends()
    {
        QVERIFY(WriteDaliLog(File("a.dali"), 3, Start, 10, 0x05));
        QVERIFY(WriteDaliLog(File("b.dali"), 2, Start.addSecs(60), 10, 0x06));
        Add(1);
        {
            ModalWatcher answers({}, {File("a.dali")});
            window->OpenAction()->trigger();
            QCOMPARE(answers.titles, QStringList{"Open binary log"});
            QCOMPARE(answers.fileFilters, QStringList{"Binary DALI Log file (*.dali)"});
        }
        QCOMPARE(Log()->rowCount(), 3);
        QCOMPARE(Row(0)->timestamp, Start);
        QCOMPARE(ApplicationSettings().value(QStringLiteral("LastDir")).toString(), QDir(dir->path()).absolutePath());
        {
            ModalWatcher answers({}, {File("b.dali")});
            MenuAction(ButtonMenu(window->MainToolBar(), window->OpenAction()), "Open log and add to current log")
                ->trigger();
        }
        QCOMPARE(Log()->rowCount(), 5);
        QCOMPARE(static_cast<DaliCommandEntry*>(Row(4))->frameValue, quint32(0x0306));
        QVERIFY(window->ProgressBar()->isHidden());
        QVERIFY(window->statusBar()->currentMessage().isEmpty());
        // The graphs count what the log now holds.
        QVERIFY(window->HistoryGraphDock());
    }

    void openingWhileTheFilterRunsStillReplacesTheLog()
    {
        QVERIFY(WriteDaliLog(File("a.dali"), 3, Start));
        Add(50000, 1);
        window->UpdateFilter(true);
        QVERIFY(window->FilteredModel()->IsRunning());
        window->OpenLogFile(false, File("a.dali"));
        QCOMPARE(Log()->rowCount(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(FilterIdle(*window), 20000);
    }

    void cancelledFileDialogsChangeNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("title");
        QTest::newRow("open") << "OnOpenFile" << "Open binary log";
        QTest::newRow("open and add") << "OnOpenAddFile" << "Open binary log";
        QTest::newRow("import") << "OnImportLmAdminLog" << "Open LmAdmin log";
        QTest::newRow("save") << "OnSaveAsBinary" << "Save as binary log file";
        QTest::newRow("export CSV") << "OnSaveAsCsv" << "Save as CSV";
    }
    void cancelledFileDialogsChangeNothing()
    {
        QFETCH(QString, command);
        QFETCH(QString, title);
        ApplicationSettings().setValue(QStringLiteral("LastDir"), QStringLiteral("/earlier"));
        window = StartedWindow(SendingKinds(sends));
        Add(2);
        DaliLogEntry* first = Row(0);
        ModalWatcher answers;
        QVERIFY(QMetaObject::invokeMethod(window.get(), command.toLatin1().constData()));
        // No error box follows the cancelled dialog.
        QCOMPARE(answers.titles, QStringList{title});
        QCOMPARE(Log()->rowCount(), 2);
        QCOMPARE(Row(0), first);
        QCOMPARE(ApplicationSettings().value(QStringLiteral("LastDir")).toString(), QStringLiteral("/earlier"));
    }

    void savedLogOpensAgainAndExportsWrite_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("contains");
        QTest::newRow("text") << "OnSaveAsText" << "log.log" << "Text log file (*.log)" << "";
        QTest::newRow("HTML") << "OnSaveAsHtml" << "log.html" << "HTML log file (*.html)" << "<html";
        QTest::newRow("HTML with images") << "OnSaveAsHtmlWithImages" << "images.html" << "HTML log file (*.html)"
                                          << "<img";
        QTest::newRow("CSV") << "OnSaveAsCsv" << "log.csv" << "CSV file (*.csv)" << "Timestamp";
    }
    void savedLogOpensAgainAndExportsWrite()
    {
        QFETCH(QString, command);
        QFETCH(QString, file);
        QFETCH(QString, filter);
        QFETCH(QString, contains);
        Add(4);
        {
            ModalWatcher answers({}, {File("saved.dali"), dir->filePath(file)});
            window->SaveAction()->trigger();
            QVERIFY(QMetaObject::invokeMethod(window.get(), command.toLatin1().constData()));
            QCOMPARE(answers.fileFilters, (QStringList{"Binary DALI log file (*.dali)", filter}));
            QCOMPARE(answers.texts, QStringList());
        }
        QFile exported(dir->filePath(file));
        QVERIFY(exported.open(QIODevice::ReadOnly));
        const QByteArray text = exported.readAll();
        QVERIFY2(text.contains(Row(0)->ColumnText(DaliEntryColumn::Name).toUtf8()), qPrintable(file));
        QVERIFY2(text.contains(contains.toUtf8()), qPrintable(file));

        QList<quint32> frames;
        for (int row = 0; row < 4; ++row)
            frames.append(static_cast<DaliCommandEntry*>(Row(row))->frameValue);
        window->OnClearLogActionTriggered();
        QCOMPARE(Log()->rowCount(), 0);
        window->OpenLogFile(false, File("saved.dali"));
        QCOMPARE(Log()->rowCount(), 4);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(static_cast<DaliCommandEntry*>(Row(row))->frameValue, frames.at(row));
    }

    void failedSaveIsReported()
    {
        Add(1);
        ModalWatcher answers({}, {dir->filePath(QStringLiteral("missing/folder/log.dali"))});
        window->OnSaveAsBinary();
        QVERIFY(answers.titles.contains(QStringLiteral("Error saving file")));
        QVERIFY(answers.texts.contains(QStringLiteral("The file could not be written.")));
    }

    void importAppendsAnLmAdminLog()
    {
        QFile lmAdmin(File("lmadmin.txt"));
        QVERIFY(lmAdmin.open(QIODevice::WriteOnly));
        lmAdmin.write("Index;Date;Time;Cnt;Line;Type;RawData\r\n7;2021:03:03;14:05:09;12;2;DALI;00 FF 05 H\r\n"
                      "8;2021:03:03;14:05:10;12;2;DALI;00 FF 06 H\r\n");
        lmAdmin.close();
        Add(1);
        ModalWatcher answers({}, {lmAdmin.fileName()});
        window->OnImportLmAdminLog();
        QCOMPARE(answers.titles, QStringList{"Open LmAdmin log"});
        QCOMPARE(answers.fileFilters, QStringList{"Supported CSV LmAdmin logs (*.txt *.log *.csv *.xls)"});
        QCOMPARE(Log()->rowCount(), 3);
    }

    void cancelledLoadLeavesTheLogAsItWas_data()
    {
        QTest::addColumn<bool>("add");
        QTest::newRow("open") << false;
        QTest::newRow("open and add") << true;
    }
    void cancelledLoadLeavesTheLogAsItWas()
    {
        QFETCH(bool, add);
        QVERIFY(WriteDaliLog(File("big.dali"), 300000, Start));
        Add(3);
        DaliLogEntry* first = Row(0);
        window->SetProgressDialogDelay(0);
        // The window keeps its events going while the file is read, and the log stays as it is until then.
        int ticks = 0;
        bool logUnchanged = true;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            ++ticks;
            logUnchanged = logUnchanged && Log()->rowCount() == 3;
        });
        ticker.start(5);
        ModalWatcher answers;
        answers.cancelProgress = true;
        window->OpenLogFile(add, File("big.dali"));
        ticker.stop();
        QVERIFY(ticks > 0);
        QVERIFY(logUnchanged);
        QCOMPARE(answers.titles, QStringList{QStringLiteral("Loading log file '%1'...").arg(File("big.dali"))});
        QCOMPARE(Log()->rowCount(), 3);
        QCOMPARE(Row(0), first);
        QVERIFY(!window->IsFileOperationRunning());
        QVERIFY(window->ProgressBar()->isHidden());
    }

    void failedLoadLeavesTheLogAsItWas()
    {
        // A good header and records, then a record of an unknown kind.
        QVERIFY(WriteDaliLog(File("damaged.dali"), 50, Start));
        QFile damaged(File("damaged.dali"));
        QVERIFY(damaged.open(QIODevice::Append));
        damaged.write(QByteArray::fromHex("0000005a00000000"));
        damaged.close();
        Add(2);
        DaliLogEntry* first = Row(0);
        {
            ModalWatcher answers;
            window->OpenLogFile(false, File("damaged.dali"));
            QCOMPARE(answers.titles, (QStringList{"Error in DALI model", "Error loading file"}));
            QCOMPARE(answers.texts.last(), QStringLiteral("The file could not be read."));
        }
        QCOMPARE(Log()->rowCount(), 2);
        QCOMPARE(Row(0), first);
        {
            ModalWatcher answers;
            window->OpenLogFile(true, File("none.dali"));
            QCOMPARE(answers.titles, QStringList{"Error loading file"});
        }
        QCOMPARE(Log()->rowCount(), 2);
    }

    void clearingAndOpeningLetTheDetailsDockGoFirst()
    {
        QVERIFY(WriteDaliLog(File("a.dali"), 3, Start));
        Add(3);
        window->TableView()->setCurrentIndex(window->TableView()->model()->index(1, 2));
        QCOMPARE(window->TelegramDetailsDock()->SelectedEntry(), Row(1));
        SelectRows(1, 1);
        QVERIFY(window->DeleteAction()->isEnabled());
        window->OnClearLogActionTriggered();
        QVERIFY(!window->TelegramDetailsDock()->SelectedEntry());
        QVERIFY(!window->DeleteAction()->isEnabled());

        Add(2);
        window->TableView()->setCurrentIndex(window->TableView()->model()->index(0, 0));
        SelectRows(0, 1);
        QVERIFY(window->TelegramDetailsDock()->SelectedEntry());
        window->OpenLogFile(false, File("a.dali"));
        QVERIFY(!window->TelegramDetailsDock()->SelectedEntry());
        QVERIFY(!window->TelegramDetailsDock()->ShownEntry());
        QVERIFY(!window->DeleteAction()->isEnabled());
    }

    void deletingThreeFullRows()
    {
        Add(5);
        DaliLogEntry* kept[2] = {Row(0), Row(4)};
        SelectRows(1, 3);
        QVERIFY(window->DeleteAction()->isEnabled());
        window->DeleteAction()->trigger();
        QCOMPARE(Log()->rowCount(), 2);
        QCOMPARE(Row(0), kept[0]);
        QCOMPARE(Row(1), kept[1]);
        QVERIFY(window->FilterLabel()->isHidden());
    }

    void selectionLabelShowsTheTimeBetweenRows()
    {
        Add(4, 1500);
        window->SelectionLabel()->setText(QStringLiteral("before"));
        SelectRows(1, 2);
        QCOMPARE(window->SelectionLabel()->text(), QStringLiteral("Selected time range: 1500ms"));
        // Cells of one row: nothing to measure.
        QAbstractItemModel* model = window->TableView()->model();
        window->TableView()->selectionModel()->select(QItemSelection(model->index(3, 0), model->index(3, 4)),
                                                      QItemSelectionModel::ClearAndSelect);
        QCOMPARE(window->SelectionLabel()->text(), QString());
        SelectRows(0, 3);
        QCOMPARE(window->SelectionLabel()->text(), QStringLiteral("Selected time range: 4500ms"));
        // Nothing selected keeps the text.
        window->TableView()->clearSelection();
        QCOMPARE(window->SelectionLabel()->text(), QStringLiteral("Selected time range: 4500ms"));
    }

    void goToLineScrollsWithoutSelecting()
    {
        Add(400);
        QTableView* table = window->TableView();
        const QModelIndex current = table->model()->index(5, 1);
        table->setCurrentIndex(current);
        const auto rowVisible = [table](int row) {
            return table->viewport()->rect().intersects(table->visualRect(table->model()->index(row, 0)));
        };
        {
            ModalWatcher answers({}, {}, {300});
            window->OnGoToLine();
            QCOMPARE(answers.titles, QStringList{QGuiApplication::applicationDisplayName()});
        }
        QVERIFY(rowVisible(300));
        QCOMPARE(table->currentIndex(), current);
        const int position = table->verticalScrollBar()->value();
        {
            ModalWatcher answers({}, {}, {100000});
            window->OnGoToLine();
        }
        QCOMPARE(table->verticalScrollBar()->value(), position);
        window->GoToLine(0);
        QVERIFY(rowVisible(0));

        // The shortcut works while a dock has the keyboard focus.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto* dock = new QDockWidget(window.get());
        auto* inDock = new QLineEdit(dock);
        dock->setWidget(inDock);
        window->addDockWidget(Qt::LeftDockWidgetArea, dock);
        inDock->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), inDock);
        ModalWatcher answers({}, {}, {200});
        QTest::keyClick(inDock, Qt::Key_G, Qt::ControlModifier);
        QTRY_VERIFY(rowVisible(200));
        QCOMPARE(answers.titles.size(), 1);
    }

    void findMovesStaysAndWraps()
    {
        // Short addresses 1, 2, 3, 4, 1, 2, ...: address 2 is in rows 1 and 5.
        Add(8);
        FindToolBar* bar = window->FindBar();
        bar->AddressTypeButton()->SelectValue(DaliRuleConditions::AddressType::ShortAddress);
        bar->AddressValue()->setText(QStringLiteral("2"));
        QTableView* table = window->TableView();
        table->setCurrentIndex(table->model()->index(0, 0));
        bar->FindAction()->trigger();
        QCOMPARE(table->currentIndex().row(), 1);
        QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(table->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectItems);
        // Typing keeps a current row that still matches.
        bar->FindText()->setText(Row(1)->ColumnText(DaliEntryColumn::Name).left(3));
        QCOMPARE(table->currentIndex().row(), 1);
        bar->FindText()->clear();
        bar->FindAction()->trigger();
        QCOMPARE(table->currentIndex().row(), 5);
        bar->FindAction()->trigger();
        QCOMPARE(table->currentIndex().row(), 1); // cyclic
        bar->UpwardsAction()->trigger();
        QCOMPARE(table->currentIndex().row(), 5);

        bar->AddressValue()->setText(QStringLiteral("9"));
        bar->FindAction()->trigger();
        QCOMPARE(table->currentIndex().row(), 5);
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Not found."));
    }

    void filterAndHighlightThroughTheFindToolbar()
    {
        Add(8);
        FindToolBar* bar = window->FindBar();
        bar->AddressTypeButton()->SelectValue(DaliRuleConditions::AddressType::ShortAddress);
        bar->AddressValue()->setText(QStringLiteral("3"));
        bar->FilterAction()->setChecked(true);
        AwaitFilter();
        QCOMPARE(window->FilteredModel()->rowCount(), 2);
        QVERIFY(window->FilterLabel()->isVisible());
        QCOMPARE(window->FilterLabel()->text(), QStringLiteral("Showing 2 of 8 entries"));
        QVERIFY(window->ProgressBar()->isHidden());
        // Enter in a field filters with the edited criteria.
        bar->AddressValue()->setText(QStringLiteral("4"));
        QTest::keyClick(bar->AddressValue(), Qt::Key_Return);
        AwaitFilter();
        QCOMPARE(window->FilteredModel()->rowCount(), 2);
        QCOMPARE(static_cast<DaliCommandEntry*>(
                     DaliItemModel::EntryFromIndex(window->FilteredModel()->mapToSource(window->FilteredModel()->index(0, 0))))
                     ->frameValue,
                 quint32(0x0905));

        bar->HighlightAction()->setChecked(true);
        AwaitFilter();
        QCOMPARE(window->FilteredModel()->rowCount(), 8);
        QVERIFY(window->FilterLabel()->isHidden());
        QCOMPARE(Log()->data(Log()->index(3, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::lightGray));
        QVERIFY(!Log()->data(Log()->index(2, 0), Qt::BackgroundRole).isValid());
        bar->HighlightAction()->setChecked(false);
        QVERIFY(!Log()->data(Log()->index(3, 0), Qt::BackgroundRole).isValid());
    }

    void typingWhileFilteringWaitsForTheRun()
    {
        Add(20000);
        FindToolBar* bar = window->FindBar();
        bar->AddressTypeButton()->SelectValue(DaliRuleConditions::AddressType::ShortAddress);
        bar->AddressValue()->setText(QStringLiteral("3"));
        bar->FilterAction()->setChecked(true);
        QVERIFY(window->FilteredModel()->IsRunning());
        // Typed while the run reads the log: the record the run was started with stays.
        bar->FindText()->setText(QStringLiteral("RECALL"));
        QCOMPARE(bar->Conditions()->text, QString());
        AwaitFilter();
        QCOMPARE(bar->Conditions()->text, QStringLiteral("RECALL"));
    }

    void rulesActionSwitchesAllRules()
    {
        Add(4);
        QSignalSpy finished(window->FilteredModel(), &FilteredDaliItemModel::filteringFinished);
        window->RulesAction()->trigger();
        QVERIFY(!window->RuleModel()->RootRule()->active);
        QVERIFY(finished.wait(20000));
        window->RuleModel()->setActive(true);
        QVERIFY(window->RulesAction()->isChecked());
        AwaitFilter();
    }

    void displayOptions()
    {
        window->TooltipsAction()->trigger();
        QVERIFY(!Log()->DisplayToolTips());
        window->GroupSequencesAction()->trigger();
        QVERIFY(!Log()->GroupSequences());
        window->TimestampButton()->SelectValue(DaliItemModel::DeltaTime);
        QCOMPARE(Log()->GetTimeDisplayMode(), int(DaliItemModel::DeltaTime));
        window->close();
        QVERIFY(!ApplicationSettings().value(QStringLiteral("DisplayTooltips")).toBool());
        QVERIFY(!ApplicationSettings().value(QStringLiteral("GroupSequences")).toBool());
    }
};

QTEST_MAIN(TestLogCommands)
#include "tst_logcommands.moc"
