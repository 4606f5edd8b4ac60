// The main window's commands on the whole log and its view: log files, the export and log configuration
// dialogs, clearing and deleting, selection feedback, going to a line, the search and the rule filter,
// and the display options.

#include "app/Orbelle.h"

#include "app/FindToolBar.h"
#include "app/LogColumnFit.h"
#include "app/LogCommands.h"
#include "app/LogFileLoad.h"
#include "bus/ProviderConfiguration.h"
#include "log/DaliItemModel.h"
#include "log/DaliLogFile.h"
#include "log/DaliRuleConditions.h"
#include "log/DaliRuleItemModel.h"
#include "log/FilteredDaliItemModel.h"
#include "log/LogConfiguration.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/OpenFileDialog.h"
#include "telegram/SaveFileDialog.h"
#include "tools/DaliHistoryGraphDockWidget.h"
#include "tools/DaliHistoryGraphManager.h"
#include "tools/DaliHistoryGraphWidget.h"
#include "tools/DaliTelegramDetailsDockWidget.h"

#include <QAction>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>

namespace {

constexpr int NotFoundMessageMs = 5000;
// The load's progress is read by a timer, about 20 times a second, rather than pushed for each
// record.
constexpr int ProgressPollMs = 50;

} // namespace

// ---- log files

QString Orbelle::AskOpenFileName(const QString& caption, const QString& filter)
{
    // A cancelled dialog returns an empty name. RememberDirectory ignores that, so the last
    // directory survives, and callers take the empty name as "do nothing".
    const QString file = OpenFileDialog::GetOpenFileName(this, caption, lastDirectory, filter);
    RememberDirectory(file);
    return file;
}

QString Orbelle::AskSaveFileName(const QString& caption, const QString& filter)
{
    const QString file = SaveFileDialog::GetSaveFileName(this, caption, lastDirectory, filter);
    RememberDirectory(file);
    return file;
}

QString Orbelle::BinaryLogFilter()
{
    return tr("Binary DALI log file (*.dali)");
}

void Orbelle::RememberDirectory(const QString& file)
{
    if (file.isEmpty())
        return;
    // Only the folder is kept: "/logs/a.dali" is stored as "/logs". The member serves the next
    // dialog of this session, the setting outlives it.
    lastDirectory = QFileInfo(file).absolutePath();
    ApplicationSettings().setValue(QStringLiteral("LastDir"), lastDirectory);
}

// Pairs with EndFileOperation, which must run on every way out, or the progress bar and the
// message stay in the status bar.
void Orbelle::BeginFileOperation(const QString& text)
{
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->show();
    statusBar()->showMessage(text);
}

void Orbelle::EndFileOperation()
{
    progressBar->hide();
    statusBar()->clearMessage();
}

void Orbelle::OpenLogFile(bool add, const QString& file)
{
    // activeLoad is set while RunLoad spins its own event loop. A command that arrives through
    // that loop must not start a second load into the same log.
    if (!logModel || activeLoad)
        return;
    // A path given by the caller skips the dialog and leaves the remembered directory alone.
    const QString path = file.isEmpty() ? AskOpenFileName(tr("Open binary log"), BinaryLogFilter()) : file;
    if (path.isEmpty())
        return;
    LoadIntoLog(LogFileLoad::DaliLog, add, path, tr("Loading log file '%1'...").arg(path));
}

void Orbelle::OnOpenFile()
{
    OpenLogFile(false, QString());
}

void Orbelle::OnOpenAddFile()
{
    OpenLogFile(true, QString());
}

void Orbelle::OnImportLmAdminLog()
{
    if (!logModel || activeLoad)
        return;
    // Qt's file dialogs separate the patterns of a filter by spaces; with semicolons they show no file.
    const QString path =
        AskOpenFileName(tr("Open LmAdmin log"), tr("Supported CSV LmAdmin logs (*.txt *.log *.csv *.xls)"));
    // Cancelled: nothing to import and nothing to report.
    if (path.isEmpty())
        return;
    LoadIntoLog(LogFileLoad::LmAdminLog, true, path, tr("Importing LmAdmin file '%1'...").arg(path));
}

// Common path of opening and importing. The file is read into a log of its own, and the shown log
// changes only once the outcome is Loaded or Damaged, so a failed or cancelled load leaves it as
// it was. A damaged file still contributes the entries read before the fault.
void Orbelle::LoadIntoLog(LogFileLoad::Kind kind, bool add, const QString& path, const QString& text)
{
    BeginFileOperation(text);
    LogFileLoad load(*logModel, kind, path, providerConfiguration->GetOfferedProviders());
    const LogFileLoad::Outcome outcome = RunLoad(load, text);
    if (outcome == LogFileLoad::Loaded || outcome == LogFileLoad::Damaged) {
        // Events went on during the load, so a filter run may be reading the log now; the entries
        // must not change under it.
        WaitForFilterRun();
        const std::unique_ptr<DaliItemModel> loaded = load.TakeLog();
        currentView->setUpdatesEnabled(false);
        // The dock lets go of the entries it shows before they are destroyed.
        if (!add)
            telegramDetailsDock->SetEntry(static_cast<DaliCommandEntry*>(nullptr));
        DaliHistoryGraphWidget* graph = historyGraphDock->GraphWidget();
        // The view and the graph stay quiet while the rows are exchanged, and both are switched on
        // again below. A return added between these points would leave them frozen.
        graph->SetUpdatesActive(false);
        logModel->AdoptLog(*loaded, add);
        // The graphs count what the log holds now.
        historyGraphManager->SetModel(logModel);
        graph->SetUpdatesActive(true);
        if (autoScroll)
            currentView->scrollToBottom();
        currentView->setUpdatesEnabled(true);
        // A reset clears the selection without a word.
        UpdateDeleteEntriesButton();
    }
    // Reached for each outcome, and before the report, so no message box stands over a progress
    // bar that is still showing.
    EndFileOperation();
    ReportLoad(kind, path, outcome, load.EntriesRead(), load.Errors());
}

void Orbelle::ReportLoad(LogFileLoad::Kind kind, const QString& path, LogFileLoad::Outcome outcome, int entries,
                         const QStringList& reasons)
{
    const QString details = reasons.join(QStringLiteral("\n\n"));
    // Puts the reader's reasons below the main sentence after a blank line, or returns the
    // sentence unchanged when there are none.
    const auto withDetails = [&details](const QString& text) {
        return details.isEmpty() ? text : text + QStringLiteral("\n\n") + details;
    };
    switch (outcome) {
    case LogFileLoad::Loaded:
        // What the reader says about a file it read completely concerns lines it left out.
        if (!details.isEmpty())
            QMessageBox::warning(this, tr("Lines not imported"), details, QMessageBox::Ok);
        break;
    case LogFileLoad::Damaged: {
        const QString text = kind == LogFileLoad::LmAdminLog
            ? (entries == 1 ? tr("The LmAdmin log '%1' could not be read to its end. The entry read before the "
                                 "fault was added to the log.")
                            : tr("The LmAdmin log '%1' could not be read to its end. The %2 entries read before "
                                 "the fault were added to the log."))
            : (entries == 1 ? tr("The file '%1' is damaged after its first record. That record was loaded.")
                            : tr("The file '%1' is damaged after %2 records. The %2 records before the damage "
                                 "were loaded."));
        // Both values go in with one arg() call, which replaces them in a single pass. With
        // chained calls, a path that contains "%2" would have the count written into it.
        QMessageBox::critical(this, tr("Error loading file"),
                              withDetails(text.arg(path, QString::number(entries))), QMessageBox::Ok);
        break;
    }
    case LogFileLoad::Failed:
        QMessageBox::critical(this, tr("Error loading file"), withDetails(tr("The file could not be read.")),
                              QMessageBox::Ok);
        break;
    case LogFileLoad::Running:
    // The user asked for the cancel, so no box confirms it.
    case LogFileLoad::Cancelled:
        break;
    }
}

// Runs the load to its end behind a modal progress dialog and returns its outcome. It looks
// synchronous to the caller, but other events are handled meanwhile, so state checked before the
// call may have changed after it.
LogFileLoad::Outcome Orbelle::RunLoad(LogFileLoad& load, const QString& text)
{
    QProgressDialog dialog(text, tr("Cancel"), 0, 100, this);
    dialog.setWindowTitle(QGuiApplication::applicationDisplayName());
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(progressDialogDelayMs);
    // Without auto close and auto reset the dialog does not hide or reset itself on reaching its
    // maximum; it goes away when this function returns.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    // Cancelling only tells the load to stop. The loop below is left by the load's finished
    // signal, not by the button, so the load object is not abandoned while it still works.
    connect(&dialog, &QProgressDialog::canceled, &load, &LogFileLoad::Cancel);

    QEventLoop loop;
    connect(&load, &LogFileLoad::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    poll.setInterval(ProgressPollMs);
    connect(&poll, &QTimer::timeout, this, [this, &load, &dialog] {
        progressBar->setValue(load.Progress());
        // Its own value stays below the maximum until the end: reaching it would count as done.
        dialog.setValue(std::min(load.Progress(), 99));
    });

    // Points to the caller's local object, so it must be cleared before this function returns;
    // until then it blocks opening, importing, saving, clearing and deleting.
    activeLoad = &load;
    load.Start();
    dialog.setValue(0);
    poll.start();
    // The window's events go on while the worker reads; the dialog keeps the user's input away from it.
    loop.exec();
    poll.stop();
    activeLoad = nullptr;
    // A cancel that came after the last record still discards the file.
    if (dialog.wasCanceled())
        load.Cancel();
    // Read after the late Cancel above, so that a discarded file is not reported as loaded.
    return load.GetOutcome();
}

// Returns at once when no run is going; otherwise it spins a local event loop until the filter
// reports its end. Other events are handled during the wait.
void Orbelle::WaitForFilterRun()
{
    if (!filteredModel->IsRunning())
        return;
    QEventLoop loop;
    connect(filteredModel, &FilteredDaliItemModel::filteringFinished, &loop, &QEventLoop::quit);
    // Asked again after connecting: a run that ended between the first test and the connect sends
    // no further signal, and the loop would then never quit.
    if (filteredModel->IsRunning())
        loop.exec();
}

// Common path of the save commands, which differ in caption, file filter and format. Unlike a
// load, the write is a direct call that returns when it is done.
void Orbelle::SaveLog(const QString& caption, const QString& filter, int format)
{
    if (!logModel || activeLoad)
        return;
    const QString path = AskSaveFileName(caption, filter);
    if (path.isEmpty())
        return;
    BeginFileOperation(tr("Saving log to '%1'...").arg(path));
    const QMetaObject::Connection progress =
        connect(logModel, &DaliItemModel::LoadProgressChanged, progressBar, &QProgressBar::setValue);
    // The reason goes into the one box of the failure.
    QStringList reasons;
    // Points to the local list above, so it must be null again before this function returns.
    collectedErrors = &reasons;
    const bool saved = logModel->SaveLogFile(path, &exportOptions, format);
    collectedErrors = nullptr;
    // The connection serves this one save. Left in place, each further save would add another one
    // to the same progress bar.
    disconnect(progress);
    EndFileOperation();
    if (!saved) {
        QString text = tr("The file could not be written.");
        if (!reasons.isEmpty())
            text += QStringLiteral("\n\n") + reasons.join(QStringLiteral("\n\n"));
        QMessageBox::critical(this, tr("Error saving file"), text, QMessageBox::Ok);
    }
}

void Orbelle::OnSaveAsBinary()
{
    SaveLog(tr("Save as binary log file"), BinaryLogFilter(), DaliLogFile::Binary);
}

void Orbelle::OnSaveAsText()
{
    SaveLog(tr("Save as text"), tr("Text log file (*.log)"), DaliLogFile::Text);
}

void Orbelle::OnSaveAsHtml()
{
    SaveLog(tr("Save as HTML"), tr("HTML log file (*.html)"), DaliLogFile::Html);
}

void Orbelle::OnSaveAsHtmlWithImages()
{
    // Same caption and file filter as the plain HTML export; only the format value tells the two
    // apart.
    SaveLog(tr("Save as HTML"), tr("HTML log file (*.html)"), DaliLogFile::HtmlWithImages);
}

void Orbelle::OnSaveAsCsv()
{
    SaveLog(tr("Save as CSV"), tr("CSV file (*.csv)"), DaliLogFile::Csv);
}

void Orbelle::OnExportOptions()
{
    exportOptions.ShowDialog(this);
}

void Orbelle::OnLogConfigurationDialog()
{
    logConfiguration->ShowDialog(this);
}

// ---- clearing, deleting and the selection

void Orbelle::OnClearLogActionTriggered()
{
    if (!logModel || activeLoad)
        return;
    // The dock lets go of its entry before the log destroys it; a busy log clears nothing.
    if (!logModel->IsBusy())
        telegramDetailsDock->SetEntry(static_cast<DaliCommandEntry*>(nullptr));
    logModel->Clear();
    UpdateDeleteEntriesButton();
}

void Orbelle::OnDeleteEntries()
{
    if (!logModel || activeLoad)
        return;
    // The selection is turned into entries before anything is removed. Removing shifts the rows,
    // so view indexes collected up front would soon point at other entries, while the entry
    // pointers still name the right ones.
    const QList<DaliLogEntry*> rows =
        LogCommands::SelectedRows(currentView->selectionModel()->selectedIndexes(),
                                  [this](const QModelIndex& index) { return EntryOfViewIndex(index); });
    for (DaliLogEntry* row : rows)
        logModel->RemoveEntry(row);
    // The filtered view is refreshed once after the loop instead of once per entry.
    filteredModel->invalidate();
    UpdateFilterLabel();
    UpdateDeleteEntriesButton();
}

// Follows changes of the selected set; the overload below follows the current index, which decides
// what the details dock shows.
void Orbelle::OnSelectionChanged(const QItemSelection&, const QItemSelection&)
{
    UpdateSelectionDistance();
    UpdateDeleteEntriesButton();
}

void Orbelle::OnSelectionChanged(const QModelIndex& current, const QModelIndex&)
{
    if (!logModel)
        return;
    // The view shows the filtered model, so its index has to be mapped back to the log before an
    // entry can be looked up.
    const QModelIndex source = filteredModel->mapToSource(current);
    // A row of no entry at all leaves the dock as it is; one of another entry kind empties it.
    if (DaliItemModel::EntryFromIndex(source))
        telegramDetailsDock->SetEntry(source);
    UpdateSelectionDistance();
}

void Orbelle::UpdateSelectionDistance()
{
    if (!logModel)
        return;
    const QAbstractItemModel* viewModel = currentView->model();
    const std::optional<QString> text =
        LogCommands::SelectionDistanceText(currentView->selectionModel()->selection(), [this, viewModel](int row) {
            // The selection counts rows of the view, not of the log; EntryOfViewIndex finds the
            // entry behind such a row.
            return static_cast<const DaliLogEntry*>(EntryOfViewIndex(viewModel->index(row, 0)));
        });
    // No value means there is no distance to show, and the label keeps its previous text.
    if (text)
        selectionLabel->setText(*text);
}

void Orbelle::UpdateDeleteEntriesButton()
{
    // A view has no selection model until it has a model, hence the null test.
    const QItemSelectionModel* selection = currentView->selectionModel();
    deleteAction->setEnabled(logModel && selection && selection->hasSelection());
}

void Orbelle::OnGoToLine()
{
    if (!logModel)
        return;
    bool accepted = false;
    // Rows count from 0 here, as in the model, so entering 0 goes to the first entry. The upper
    // limit is the largest int, not the length of the log.
    const int row = QInputDialog::getInt(this, QGuiApplication::applicationDisplayName(), tr("Go to line:"), 0, 0,
                                         2147483647, 1, &accepted);
    if (accepted)
        GoToLine(row);
}

void Orbelle::GoToLine(int row)
{
    if (!logModel)
        return;
    // The row counts entries of the whole log, including those the filter hides. A hidden entry
    // has no row in the view, its mapped index is invalid, and the view stays where it is.
    const QModelIndex shown = filteredModel->mapFromSource(logModel->index(row, 0));
    if (shown.isValid())
        currentView->scrollTo(shown);
}

// ---- the search and the rule filter

void Orbelle::FindNext(bool forward, bool keepCurrent)
{
    if (!logModel || logModel->rowCount() == 0)
        return;
    // The search works on log rows, not on view rows, and begins at the current entry, or at the
    // first row when there is none.
    QModelIndex start = filteredModel->mapToSource(currentView->currentIndex());
    if (!start.isValid())
        start = logModel->index(0, 0);
    const DaliRuleConditions& conditions = *findToolBar->Conditions();
    // With keepCurrent the search stays on the current entry as long as it still matches. Only a
    // command entry that the filter does not hide qualifies; otherwise the search moves on.
    if (keepCurrent) {
        const DaliLogEntry* entry = DaliItemModel::EntryFromIndex(start);
        if (entry && entry->IsCommand() && entry->filterState != DaliFilterState::Hidden
            && conditions.Matches(static_cast<const DaliCommandEntry*>(entry)))
            return;
    }
    const QModelIndex found = logModel->Find(start, conditions, forward, true);
    const QModelIndex shown = filteredModel->mapFromSource(found);
    // Invalid both when nothing matched and when the match has no row in the filtered view; the
    // user gets the same message for either.
    if (!shown.isValid()) {
        statusBar()->showMessage(tr("Not found."), NotFoundMessageMs);
        return;
    }
    // Selects exactly one whole row, then restores the usual mode of free cell selection. The
    // behaviour must be SelectRows before selectRow is called, because QTableView ignores that
    // call under single selection of items. selectRow also moves the table's current index to the
    // hit.
    tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->clearSelection();
    tableView->selectRow(shown.row());
    tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableView->setSelectionBehavior(QAbstractItemView::SelectItems);
}

void Orbelle::OnFindHighlightingUpdated()
{
    // Highlighting does not change which rows are shown, so the rows are updated without a new
    // filter run.
    if (logModel)
        logModel->UpdateAllRows();
}

void Orbelle::OnFindFilteringUpdated()
{
    UpdateFilter(true);
}

void Orbelle::OnFilterDialog()
{
    if (!logModel)
        return;
    if (ruleWindowRunner)
        ruleWindowRunner(this, ruleModel);
    // Runs whether or not a rule window was opened, and without asking how it was closed.
    UpdateFilter(true);
}

void Orbelle::UpdateFilter(bool)
{
    if (!logModel)
        return;
    // Only the first of several overlapping runs sets this up. Repeating it would connect
    // filteringFinished twice and lose the handle of the earlier progress connection.
    if (!filterRecalculating) {
        filterRecalculating = true;
        filterProgressConnection = connect(filteredModel, &FilteredDaliItemModel::filterProgressChanged, progressBar,
                                           &QProgressBar::setValue, Qt::QueuedConnection);
        // Queued, so the handler runs later from the event loop; by then another run may have
        // started, which is why it asks IsRunning() first.
        connect(filteredModel, &FilteredDaliItemModel::filteringFinished, this, &Orbelle::OnFilteringFinished,
                Qt::QueuedConnection);
        progressBar->setRange(0, 100);
        progressBar->show();
        statusBar()->showMessage(tr("Applying filter rules..."));
        currentView->setUpdatesEnabled(false);
        // The user cannot select or scroll in the view until OnFilteringFinished enables it again.
        currentView->setEnabled(false);
    }
    findToolBar->SetFilterRunning(true);
    // A run still going is cancelled and awaited by the new one, which covers all its rows.
    filteredModel->Recalculate();
}

// Undoes what UpdateFilter set up, once per series of runs. If run B replaces run A, A's queued
// signal arrives while B is going and is dropped, and B's signal does the cleanup.
void Orbelle::OnFilteringFinished()
{
    // A later run has taken over; its own end finishes.
    if (filteredModel->IsRunning())
        return;
    disconnect(filterProgressConnection);
    progressBar->hide();
    UpdateFilterLabel();
    statusBar()->showMessage(QString());
    disconnect(filteredModel, &FilteredDaliItemModel::filteringFinished, this, &Orbelle::OnFilteringFinished);
    currentView->setEnabled(true);
    currentView->setUpdatesEnabled(true);
    // Must be false before the tool bar is told. Applying waiting criteria can call UpdateFilter
    // again, and that call has to find the flag cleared to disable the view and connect the
    // signals anew.
    filterRecalculating = false;
    // Criteria typed in filter mode while the run read the log are applied now.
    findToolBar->SetFilterRunning(false);
}

void Orbelle::UpdateFilterLabel()
{
    if (!logModel)
        return;
    const int shown = filteredModel->rowCount();
    const int total = logModel->rowCount();
    // The label appears only while the filter hides something: with 250 of 1000 rows shown it
    // reads "Showing 250 of 1000 entries", and with all 1000 shown it disappears.
    filterLabel->setVisible(shown != total);
    if (shown != total)
        filterLabel->setText(tr("Showing %1 of %2 entries").arg(shown).arg(total));
}

void Orbelle::OnRowsInsertedOrRemoved(const QModelIndex&, int, int)
{
    UpdateFilterLabel();
}

// ---- display options

void Orbelle::OnToggleDisplayTooltips(bool on)
{
    // Kept in the member even when there is no log to apply it to.
    displayTooltips = on;
    if (logModel)
        logModel->SetDisplayToolTips(on);
}

void Orbelle::OnToggleGroupSequences(bool on)
{
    groupSequences = on;
    if (logModel)
        logModel->SetGroupSequences(on);
}

void Orbelle::OnTimeDisplayModeChanged(int mode)
{
    if (logModel)
        logModel->SetTimeDisplayMode(mode);
    // The column is fitted after the model has switched, with the same mode.
    if (columnFit)
        columnFit->FitTimestamp(mode);
}
