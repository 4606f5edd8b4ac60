// The main window's commands on single telegrams and on the bus: the log context menu, the look-up of a
// telegram's definition, sending telegrams again, the random address allocation and the insertion of
// telegrams into the script editor.

#include "app/Orbelle.h"

#include "app/FindToolBar.h"
#include "app/ICommandDefinitionsLookUp.h"
#include "app/IScriptInsertion.h"
#include "app/LogCommands.h"
#include "bus/Dali103Addressing.h"
#include "bus/DaliAddressing.h"
#include "bus/EDAddressing.h"
#include "bus/ProviderConfiguration.h"
#include "log/DaliItemModel.h"
#include "log/FilteredDaliItemModel.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliParser.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QToolButton>

// The table shows filteredModel, so an index from currentView has to be mapped to the source model
// before DaliItemModel can read it. Without a filter model the result is null, and callers test
// for null before they use the entry.
DaliLogEntry* Orbelle::EntryOfViewIndex(const QModelIndex& index) const
{
    return filteredModel ? DaliItemModel::EntryFromIndex(filteredModel->mapToSource(index)) : nullptr;
}

void Orbelle::CreateLogContextMenu()
{
    // The menu is built once; a second call would add another menu and connect its actions again.
    if (logContextMenu)
        return;
    logContextMenu = new QMenu(this);
    lookUpAction = logContextMenu->addAction(tr("Look up definition"));
    lookUpAction->setShortcut(QKeySequence());
    connect(lookUpAction, &QAction::triggered, this, &Orbelle::OnLookUpDefinition);
    QAction* addToScript = logContextMenu->addAction(tr("Add to script"));
    addToScript->setShortcut(QKeySequence());
    connect(addToScript, &QAction::triggered, this, &Orbelle::OnAddSelectedCommandsToScript);
    QAction* sendAgain = logContextMenu->addAction(tr("Send again"));
    sendAgain->setShortcut(QKeySequence());
    connect(sendAgain, &QAction::triggered, this, [this] { OnSendAgain(0); });
    auto* lines = new QMenu(this);
    sendAgainOnAction = logContextMenu->addAction(tr("Send again on..."));
    sendAgainOnAction->setShortcut(QKeySequence());
    sendAgainOnAction->setMenu(lines);
    connect(lines, &QMenu::aboutToShow, this, &Orbelle::UpdateSendAgainMenu);
    // aboutToShow fires when the submenu opens, and a hidden entry can't be opened, so the
    // visibility of "Send again on..." has to be worked out here first.
    UpdateSendAgainMenu();
}

void Orbelle::OnConnectionStatusChanged(DaliProvider::ConnectionStatus)
{
    // The status passed in isn't used; the configuration is asked afresh whether extended frames
    // can be sent at this moment.
    findToolBar->SetEDaliSupported(providerConfiguration->IsFrameTypeSupported(EDaliForward));
}

void Orbelle::OnLogContextMenuRequested(const QPoint& position)
{
    if (!logModel || !logContextMenu)
        return;
    // Look-up concerns the current row, while sending again and adding to the script work on the
    // whole selection.
    const DaliLogEntry* entry = EntryOfViewIndex(currentView->currentIndex());
    // The order of the tests matters: the cast holds only for an entry that is a command, and
    // IsCommand may be called only on a non-null entry.
    lookUpAction->setEnabled(entry && entry->IsCommand() && static_cast<const DaliCommandEntry*>(entry)->definition);
    logContextMenu->popup(currentView->viewport()->mapToGlobal(position));
}

void Orbelle::OnLookUpDefinition()
{
    if (logModel)
        OnEntryDoubleClicked(currentView->currentIndex());
}

// Shared by the double click and the menu entry. Here a command without a definition is passed on
// too, whereas the menu disables its entry for one.
void Orbelle::OnEntryDoubleClicked(const QModelIndex& index)
{
    if (!logModel || !definitionsLookUp)
        return;
    const DaliLogEntry* entry = EntryOfViewIndex(index);
    if (entry && entry->IsCommand())
        definitionsLookUp->LookUpDefinition(static_cast<const DaliCommandEntry*>(entry), false);
}

void Orbelle::UpdateSendAgainMenu()
{
    if (!logContextMenu)
        return;
    const QList<int> lines = providerConfiguration->GetUsedLines();
    sendAgainOnAction->setVisible(providerConfiguration->IsMultiMode() && lines.size() > 1);
    QMenu* menu = sendAgainOnAction->menu();
    menu->clear();
    for (int line : lines) {
        QAction* action = menu->addAction(tr("Line %1").arg(uint(line)));
        action->setShortcut(QKeySequence());
        // The line is captured by value because the loop variable is gone by the time the action
        // is triggered.
        connect(action, &QAction::triggered, this, [this, line] { OnSendAgain(uint(line)); });
    }
}

void Orbelle::OnSendAgain(uint line)
{
    if (!logModel)
        return;
    const QList<DaliCommandEntry*> telegrams =
        LogCommands::SelectedTelegrams(currentView->selectionModel()->selectedIndexes(),
                                       [this](const QModelIndex& index) { return EntryOfViewIndex(index); });
    IDaliCommunication* provider =
        line == 0 ? providerConfiguration->GetForwardProvider() : providerConfiguration->GetProviderOfLine(int(line));
    const LogCommands::SendCount count = LogCommands::SendTelegrams(telegrams, provider);
    if (count.sent != count.total) {
        QMessageBox::critical(this, tr("Error sending telegrams"),
                              tr("%1 of %2 telegrams could not be sent correctly.")
                                  .arg(count.total - count.sent)
                                  .arg(count.total),
                              QMessageBox::Ok);
    }
}

// A running function is stopped before it is destroyed; an idle one is just released. With no
// function the call does nothing.
void Orbelle::StopAddressing()
{
    if (!addressingFunction)
        return;
    if (addressingFunction->GetStatus() != Function::Idle)
        addressingFunction->Stop();
    addressingFunction.reset();
}

void Orbelle::StartAddressing(Definitions::Standard::Type standard)
{
    if (!logModel)
        return;
    // An allocation that has ended leaves its idle object behind. It is dropped first, so that the
    // next test finds only a running one.
    if (addressingFunction && addressingFunction->GetStatus() == Function::Idle)
        addressingFunction.reset();
    // A click while an allocation runs cancels it.
    if (addressingFunction) {
        // The standard isn't compared, so choosing a different kind of addressing also cancels the
        // running one and starts nothing.
        StopAddressing();
        return;
    }
    IDaliCommunication* forward = providerConfiguration->GetForwardProvider();
    if (!forward->IsConnected()) {
        QMessageBox::critical(this, tr("Failed to start addressing"), tr("The current interface is not connected."),
                              QMessageBox::Ok);
        return;
    }
    // The new function stays local until it has been started, so an unknown standard returns
    // without leaving anything in addressingFunction.
    std::unique_ptr<DaliAddressing> function;
    switch (standard) {
    case Definitions::Standard::Dali:
        function = std::make_unique<DaliAddressing>(forward);
        break;
    case Definitions::Standard::EDali:
        function = std::make_unique<EDAddressing>(forward);
        break;
    case Definitions::Standard::Dali103:
        function = std::make_unique<Dali103Addressing>(forward);
        break;
    default:
        return;
    }
    // Options and queue are set before Start, so the function has them from its first step.
    function->SetClearAddressesOnStart(clearAddressesOnStart);
    function->SetResetOnStart(resetOnStart);
    // Its texts and telegrams reach the log through the providers' queue.
    function->SetEntryQueue(providerConfiguration->EntryQueue());
    function->Start();
    addressingFunction = std::move(function);
}

void Orbelle::StartDaliAddressing()
{
    StartAddressing(Definitions::Standard::Dali);
}

void Orbelle::StartDali103Addressing()
{
    StartAddressing(Definitions::Standard::Dali103);
}

void Orbelle::StartEDAddressing()
{
    StartAddressing(Definitions::Standard::EDali);
}

// Without a connection all entries are disabled, the two options included. With one, an entry
// follows the support for its own standard.
void Orbelle::UpdateAddressingMenu()
{
    IDaliCommunication* forward = providerConfiguration->GetForwardProvider();
    const bool connected = forward->IsConnected();
    const QList<QAction*> entries = addressingButton->menu()->actions();
    for (QAction* entry : entries) {
        // The two options carry no standard and count as DALI.
        const auto standard = Definitions::Standard::Type(entry->data().isValid() ? entry->data().toInt() : 0);
        entry->setEnabled(connected && forward->IsStandardSupported(standard));
    }
}

void Orbelle::OnAddSelectedCommandsToScript()
{
    if (!logModel || !scriptInsertion)
        return;
    const QList<DaliCommandEntry*> telegrams =
        LogCommands::SelectedTelegrams(currentView->selectionModel()->selectedIndexes(),
                                       [this](const QModelIndex& index) { return EntryOfViewIndex(index); });
    for (const DaliCommandEntry* telegram : telegrams) {
        const QString line = scriptInsertion->CommandEntryToScript(telegram, telegram->IsReceivedTwice());
        // A telegram with no script form yields an empty text and is skipped, so it leaves no
        // blank line. The line break puts successive telegrams on separate lines.
        if (!line.isEmpty())
            scriptInsertion->InsertText(line + QLatin1Char('\n'));
    }
}

void Orbelle::OnAddCurrentCommandToScript()
{
    if (!logModel || !definitionsLookUp || !scriptInsertion)
        return;
    bool twice = false;
    DaliCommandEntry entry = definitionsLookUp->GetSendEntry(&twice);
    // An entry that already has a definition is used as it is; otherwise the parser, if there is
    // one, gets to decode this local entry before it is turned into script text.
    if (!entry.definition && parser)
        parser->Decode(&entry);
    const QString line = scriptInsertion->CommandEntryToScript(&entry, twice);
    if (!line.isEmpty())
        scriptInsertion->InsertText(line);
}
