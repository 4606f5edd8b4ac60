/*
 * Builds the main window of a DALI bus analyzer and ties its log views, docks, tool bars and
 * providers together. The constructor creates the widgets and loads the settings; DelayedInit then
 * runs from the event loop, loads the command definitions, creates the log model and connects the
 * providers. Received entries go through ReceivePath into the log, and its flush signals freeze
 * and scroll the view. Dock buttons share one path that finds room for a dock and later gives it
 * back. Closing saves the settings, and the destructor stops everything that sends before the
 * providers go.
 */
#include "app/Orbelle.h"

#include "app/BusActivityIndicator.h"
#include "app/DefinitionsDockLookUp.h"
#include "app/FindToolBar.h"
#include "app/LiveLogIndicator.h"
#include "app/LogColumnFit.h"
#include "app/OrbelleApplication.h"
#include "app/ProductInfo.h"
#include "app/ProgramVersion.h"
#include "app/ProviderConfigurationUi.h"
#include "app/ReceivePath.h"
#include "app/ScriptEditorInsertion.h"
#include "app/TChangeLogDialog.h"
#include "app/TDlgAbout.h"
#include "app/ToolBarButtons.h"
#include "app/WindowLayout.h"
#include "bus/DaliFunction.h"
#include "bus/ProviderConfiguration.h"
#include "bus/SelectMenuButton.h"
#include "log/DaliItemModel.h"
#include "log/DaliRuleItemModel.h"
#include "log/FilteredDaliItemModel.h"
#include "log/LogConfiguration.h"
#include "scripting/BatchMode.h"
#include "scripting/ScriptEditor.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliParser.h"
#include "telegram/DaliTextEntry.h"
#include "telegram/FakeEntry.h"
#include "telegram/IconProvider.h"
#include "tools/DaliCommandDefinitionsDockWidget.h"
#include "tools/DaliHistoryGraphDockWidget.h"
#include "tools/DaliMemoryBanksWindow.h"
#include "tools/DaliHistoryGraphManager.h"
#include "tools/DaliHistoryGraphWidget.h"
#include "tools/DaliRuleWindow.h"
#include "tools/DaliTelegramDetailsDockWidget.h"
#include "tools/ProviderConfigurationDialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QShortcut>
#include <QShowEvent>
#include <QScrollBar>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace {

// All three are milliseconds: a status text stays 5 seconds, the bus indicator is looked at every
// half second, and a live log message stays 30 seconds.
constexpr int StatusTextMs = 5000;
constexpr int BusIndicatorMs = 500;
constexpr int LiveLogMessageMs = 30000;

QString LongName()
{
    // A free function has no tr() of its own; the qualification looks the text up in the window's
    // translation context.
    return Orbelle::tr("DALI bus analyzer");
}

} // namespace

// The two short constructors only fill in defaults and delegate, so the set-up below is written
// once. This one takes the provider kinds from ProviderKinds().
Orbelle::Orbelle(QWidget* parent, Qt::WindowFlags flags) : Orbelle(ProviderKinds(), parent, flags) {}

Orbelle::Orbelle(const QList<ProviderFactory>& kinds, QWidget* parent) : Orbelle(kinds, parent, Qt::WindowFlags()) {}

// Builds what needs no command definitions. The order counts: SetUpForm creates the bars that
// ProviderConfigurationUi takes, the docks must exist before CreateToolbar connects buttons to
// them, CreateStatusBar places the progress bar that CreateToolbar made, and LoadSettings sets the
// state of all these actions and widgets.
Orbelle::Orbelle(const QList<ProviderFactory>& kinds, QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags), providerConfiguration(std::make_unique<ProviderConfiguration>(kinds))
{
    receivePath = new ReceivePath(this);
    busIndicatorTimer.setInterval(BusIndicatorMs);
    ruleModel = new DaliRuleItemModel(this);
    logConfiguration = new LogConfiguration();
    receivePath->SetLogConfiguration(logConfiguration);

    statusClearTimer.setInterval(StatusTextMs);
    statusClearTimer.setSingleShot(true);
    connect(&statusClearTimer, &QTimer::timeout, this, [this] { statusTextLabel->setText(QString()); });

    lastDirectory = ApplicationSettings().value(QStringLiteral("LastDir"), QString()).toString();

    SetUpForm();
    // SetUpForm leaves a placeholder as the title; it is filled in here, where batch mode adds its
    // own suffix.
    setWindowTitle(windowTitle().replace(QStringLiteral("%ApplicationName%"), WindowTitle(IsBatchMode())));

    providerConfigurationUi = new ProviderConfigurationUi(providerToolBar, statusBar(), providerConfiguration.get());
    // The dialog lives on the stack while exec() runs its own event loop, so the runner returns
    // only after the user has closed it. The rule window below works the same way.
    providerConfigurationUi->SetDialogRunner([](QWidget* parent, ProviderConfiguration* configuration) {
        ProviderConfigurationDialog dialog(parent, configuration);
        dialog.exec();
    });
    ruleWindowRunner = [](QWidget* parent, DaliRuleItemModel* rules) {
        DaliRuleWindow window(parent, rules);
        window.exec();
    };
    connect(providerConfiguration.get(), &ProviderConfiguration::initializationFinished, this,
            &Orbelle::OnProviderInitializationFinished);
    connect(providerConfiguration.get(), &ProviderConfiguration::multiModeChanged, this, &Orbelle::UpdateSendAgainMenu);
    connect(providerConfiguration.get(), &ProviderConfiguration::listUpdated, this, &Orbelle::UpdateSendAgainMenu);
    // Emitted on the provider's thread; the find toolbar follows on the GUI thread.
    connect(providerConfiguration.get(), &ProviderConfiguration::ConnectionStatusChanged, this,
            [this](DaliProvider*, DaliProvider::ConnectionStatus status) { OnConnectionStatusChanged(status); },
            Qt::QueuedConnection);
    receivePath->SetEntryQueue(providerConfiguration->EntryQueue());
    connect(receivePath, &ReceivePath::statusTextChanged, this, [this](const QString& html) {
        statusTextLabel->setText(html);
        // Starting a running timer restarts it, so the 5 seconds count from the latest text and an
        // earlier text cannot cut a newer one short.
        statusClearTimer.start();
    });
    // The view stays frozen while a flush adds its rows, so that a batch costs one repaint and not
    // one for each row. Each flushStarting needs its flushFinished, or the view would stay frozen.
    connect(receivePath, &ReceivePath::flushStarting, this, [this] { currentView->setUpdatesEnabled(false); });
    connect(receivePath, &ReceivePath::flushFinished, this, [this] {
        // Scrolled while updates are still off, so the new rows and the new position appear in the
        // same repaint.
        if (autoScroll)
            currentView->scrollToBottom();
        currentView->setUpdatesEnabled(true);
    });
    connect(logConfiguration, &LogConfiguration::LiveLogStatusChanged, this, &Orbelle::OnLiveLogStatusChanged);

    CreateViewDocks();
    CreateScriptEditorDock();
    CreateMemoryBanksWindow();

    CreateToolbar();
    setIconSize(IconProvider::Instance().IconSize());
    CreateStatusBar();

    // The flush handlers above and DelayedInit use currentView without a null check, so it has to
    // be set before the event loop runs. Of the three views the table is the one shown.
    currentView = tableView;
    tableView->show();
    treeView->hide();
    listView->hide();
    connect(tableView->verticalScrollBar(), &QScrollBar::valueChanged, this, &Orbelle::OnScrollView);

    LoadSettings();

    // The change log follows once the window is shown and initialised (ShowChangeLogIfNew), so that a
    // new user sees it over the program and not alone.
    QTimer::singleShot(0, this, &Orbelle::DelayedInit);
}

Orbelle::~Orbelle()
{
    // The docks are hidden as the window's widgets go, when this object is an Orbelle no more.
    disconnect(definitionsDock, &QDockWidget::visibilityChanged, this, nullptr);
    for (QDockWidget* dock : BottomDocks())
        disconnect(dock, &QDockWidget::visibilityChanged, this, nullptr);
    // A running script and an allocation send through the providers; they end before the providers go.
    delete scriptEditor;
    scriptEditor = nullptr;
    StopAddressing();
    // Comes while receivePath still has its log configuration and bus indicator, so that the last
    // entries are handled like the ones before them. Both are taken away only further down.
    FinishReceiving();
    // The control object works with the raw configuration pointer it got in the constructor, so it
    // goes before the configuration is reset.
    delete providerConfigurationUi;
    providerConfigurationUi = nullptr;
    delete busIndicator;
    busIndicator = nullptr;
    receivePath->SetBusIndicator(nullptr);
    // receivePath is still there after this, so its pointer is cleared before the object behind it
    // is deleted.
    receivePath->SetLogConfiguration(nullptr);
    delete logConfiguration;
    logConfiguration = nullptr;
    // The providers go while the window's widgets, which their tool-bar controls live in, still exist.
    providerConfiguration.reset();
}

QString Orbelle::WindowTitle(bool batchMode)
{
    // With the name N the title reads "N - DALI bus analyzer", in batch mode "N - DALI bus
    // analyzer - Batch Mode". Passing both values in one arg() call keeps a percent sign in the
    // first from being taken for a placeholder.
    const QString title = QStringLiteral("%1 - %2").arg(ProductInfo::ApplicationName(), LongName());
    return batchMode ? QStringLiteral("%1 - %2").arg(title, tr("Batch Mode")) : title;
}

bool Orbelle::IsBatchMode() const
{
    const OrbelleApplication* application = OrbelleApplication::Instance();
    // Without an OrbelleApplication instance the window counts as interactive.
    return application && application->IsBatchMode();
}

QMenu* Orbelle::createPopupMenu()
{
    // With no menu, QMainWindow offers no right-click list of docks and tool bars, so that they
    // are not switched behind the back of the window's own actions.
    return nullptr;
}

// Creates the fixed frame of the window. In the splitter the log views come first and the Commands
// pane second; ArrangePanes and OnDockToggled address them by these indexes, 0 and 1, so the order
// must stay.
void Orbelle::SetUpForm()
{
    resize(985, 641);
    setWindowTitle(QStringLiteral("%ApplicationName%"));

    centralWidget = new QWidget(this);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    auto* gridLayout = new QGridLayout(centralWidget);
    gridLayout->setSpacing(4);
    gridLayout->setContentsMargins(11, 11, 11, 11);
    splitter = new QSplitter(Qt::Horizontal, centralWidget);
    splitter->setObjectName(QStringLiteral("splitter"));
    gridLayout->addWidget(splitter, 0, 0);

    logViewContainer = new QWidget(splitter);
    auto* viewLayout = new QHBoxLayout(logViewContainer);
    viewLayout->setSpacing(4);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    tableView = new QTableView(logViewContainer);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setAlternatingRowColors(true);
    // The three views share one row, and the constructor hides all but the table. The stretch of 1
    // gives the table the width if another view is shown without a stretch.
    viewLayout->addWidget(tableView, 1);
    treeView = new QTreeView(logViewContainer);
    treeView->setObjectName(QStringLiteral("treeView"));
    treeView->setAlternatingRowColors(true);
    viewLayout->addWidget(treeView);
    listView = new QListView(logViewContainer);
    listView->setObjectName(QStringLiteral("listView"));
    viewLayout->addWidget(listView);
    splitter->addWidget(logViewContainer);
    CreateDefinitionsDock();
    setCentralWidget(centralWidget);

    setMenuBar(new QMenuBar(this));
    mainToolBar = new QToolBar(this);
    mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
    mainToolBar->setMovable(false);
    mainToolBar->setFloatable(false);
    mainToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    mainToolBar->setIconSize(QSize(16, 16));
    addToolBar(Qt::TopToolBarArea, mainToolBar);
    // The provider controls (port, connect, firmware) do not fit beside the main tool bar's entries on
    // a screen 1366 px wide; they get a row of their own, added below the main row by CreateToolbar.
    providerToolBar = new QToolBar(tr("Provider toolbar"), this);
    providerToolBar->setObjectName(QStringLiteral("providerToolBar"));
    providerToolBar->setMovable(false);
    providerToolBar->setFloatable(false);
    providerToolBar->setIconSize(QSize(16, 16));
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("statusBar"));
    setStatusBar(bar);
}

void Orbelle::CreateDefinitionsDock()
{
    definitionsDock = new DaliCommandDefinitionsDockWidget(splitter);
    definitionsDock->setObjectName(QStringLiteral("definitionListWidget"));
    // This dock widget is a pane of the splitter and not part of a dock area, which is why it is
    // missing from BottomDocks and has its width set through the splitter.
    splitter->addWidget(definitionsDock);
    connect(definitionsDock, &QDockWidget::visibilityChanged, this, &Orbelle::OnDefinitionListVisibilityChanged);
    definitionsDockLookUp = std::make_unique<DefinitionsDockLookUp>(definitionsDock);
    // A plain pointer to the object that the unique_ptr owns; it must not be deleted.
    definitionsLookUp = definitionsDockLookUp.get();
}

void Orbelle::CreateViewDocks()
{
    historyGraphManager = new DaliHistoryGraphManager(providerConfiguration.get());
    historyGraphDock = new DaliHistoryGraphDockWidget(this, historyGraphManager);
    // At least the height of the form, and never below what keeps the drawing's labels apart.
    historyGraphDock->setMinimumHeight(qMax(100, historyGraphDock->minimumSizeHint().height()));
    addDockWidget(Qt::BottomDockWidgetArea, historyGraphDock);
    historyGraphDock->hide();

    telegramDetailsDock = new DaliTelegramDetailsDockWidget(this);
    telegramDetailsDock->SetLeastHeight(128);
    addDockWidget(Qt::BottomDockWidgetArea, telegramDetailsDock);
    // Side by side, each bottom dock would get a strip too narrow for its drawing; as tabs each one
    // has the whole width, and the user can still drag them apart.
    tabifyDockWidget(telegramDetailsDock, historyGraphDock);

    // The docks exist long before the log does. They get the model through this signal, which
    // DelayedInit emits once the model is made, so the connection has to be in place by then.
    connect(this, &Orbelle::LogModelCreated, this, [this](DaliItemModel* model) {
        historyGraphManager->SetModel(model);
        telegramDetailsDock->SetModel(model);
    });
}

void Orbelle::CreateMemoryBanksWindow()
{
    memoryBanksWindow = new DaliMemoryBanksWindow(this);
    // At the right, its table would leave the log a sliver beside the Commands pane; it joins the
    // bottom docks' tabs instead.
    addDockWidget(Qt::BottomDockWidgetArea, memoryBanksWindow);
    // Joining a tab group needs its partner in the window already, so CreateViewDocks has to run
    // before this.
    tabifyDockWidget(telegramDetailsDock, memoryBanksWindow);
    memoryBanksWindow->hide();
}

// Fills the tool bars and connects their actions. It relies on the rule model, the provider
// controls and all docks, which the constructor has created by now. Actions whose state is stored
// are set later by LoadSettings.
void Orbelle::CreateToolbar()
{
    const IconProvider& icons = IconProvider::Instance();
    findToolBar = new FindToolBar(this, ruleModel, ruleModel->FindRule());
    connect(findToolBar, &FindToolBar::findNextTriggered, this, &Orbelle::FindNext);
    connect(findToolBar, &FindToolBar::highlightingUpdated, this, &Orbelle::OnFindHighlightingUpdated);
    connect(findToolBar, &FindToolBar::filteringUpdated, this, &Orbelle::OnFindFilteringUpdated);
    connect(findToolBar, &FindToolBar::manageRulesTriggered, this, &Orbelle::OnFilterDialog);

    auto* helpBar = addToolBar(tr("Help"));
    helpBar->setFloatable(false);
    helpBar->setMovable(false);
    // The expanding empty widget takes the free width of the bar and so pushes the About button to
    // the right edge.
    auto* spacer = new QWidget(helpBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    helpBar->addWidget(spacer);
    QAction* about = helpBar->addAction(icons.Icon(QStringLiteral(":/Icons/Info")), tr("About"));
    about->setToolTip(tr("About Orbelle"));
    ShowTextBesideIcon(helpBar, about);
    connect(about, &QAction::triggered, this, &Orbelle::OnShowAboutBox);

    // Each break starts a new row. The help bar was added without one and so shares the first row
    // with the main tool bar; the provider bar gets the second row and the find bar the third.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, providerToolBar);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, findToolBar);

    mainToolBar->setWindowTitle(tr("Main toolbar"));
    mainToolBar->setIconSize(icons.IconSize());

    // Adds one plain button to the main tool bar. An empty description falls back to the text, so
    // "Clear log" is its own tool tip and status tip.
    auto addEntry = [this](const QString& icon, const QString& text, const QString& description) {
        QAction* action = mainToolBar->addAction(IconProvider::Instance().Icon(icon), text);
        const QString tip = description.isEmpty() ? text : description;
        action->setToolTip(tip);
        action->setStatusTip(tip);
        return action;
    };

    // AddMenuButton fills this pointer in; the further entries can be added only after that call.
    QMenu* openMenu = nullptr;
    openAction = AddMenuButton(QStringLiteral(":/Icons/Open"), tr("Open log"),
                               tr("Opens a log file, by default with clearing the current log. The sub menu "
                                  "contains additional open/import options."),
                               &openMenu);
    connect(openAction, &QAction::triggered, this, &Orbelle::OnOpenFile);
    connect(openMenu->addAction(icons.Icon(QStringLiteral(":/Icons/OpenAdd")), tr("Open log and add to current log")),
            &QAction::triggered, this, &Orbelle::OnOpenAddFile);
    connect(openMenu->addAction(icons.Icon(QStringLiteral(":/Icons/OpenAdd")), tr("Import LmAdmin log...")),
            &QAction::triggered, this, &Orbelle::OnImportLmAdminLog);

    QMenu* saveMenu = nullptr;
    saveAction = AddMenuButton(QStringLiteral(":/Icons/Save"), tr("Save log"),
                               tr("Saves or exports a log file, by default binary. The sub menu contains "
                                  "additional export options."),
                               &saveMenu);
    // Replaces the long description that AddMenuButton has set as the status tip; the tool tip
    // keeps it.
    saveAction->setStatusTip(tr("Save log"));
    connect(saveAction, &QAction::triggered, this, &Orbelle::OnSaveAsBinary);
    connect(saveMenu->addAction(icons.Icon(QStringLiteral(":/Icons/ExportText")), tr("Export as text")),
            &QAction::triggered, this, &Orbelle::OnSaveAsText);
    connect(saveMenu->addAction(icons.Icon(QStringLiteral(":/Icons/ExportMarkup")),
                                tr("Export as HTML (without images)")),
            &QAction::triggered, this, &Orbelle::OnSaveAsHtml);
    connect(saveMenu->addAction(icons.Icon(QStringLiteral(":/Icons/ExportMarkup")), tr("Export as HTML (with images)")),
            &QAction::triggered, this, &Orbelle::OnSaveAsHtmlWithImages);
    connect(saveMenu->addAction(icons.Icon(QStringLiteral(":/Icons/ExportCsv")), tr("Export as CSV")),
            &QAction::triggered, this, &Orbelle::OnSaveAsCsv);
    saveMenu->addSeparator();
    connect(saveMenu->addAction(icons.Icon(QStringLiteral(":/Icons/ExportOptions")), tr("Export options...")),
            &QAction::triggered, this, &Orbelle::OnExportOptions);

    pauseAction = addEntry(QStringLiteral(":/Icons/Pause"), tr("Pause"), tr("Stop receiving telegrams"));
    pauseAction->setCheckable(true);
    connect(pauseAction, &QAction::toggled, this, &Orbelle::OnPauseActionToggled);
    autoPauseAction = addEntry(QStringLiteral(":/Icons/AutoPause"), tr("Auto Pause"),
                               tr("Automatically insert a pause entry when idling."));
    autoPauseAction->setCheckable(true);
    // Set before the connection below, so this start value does not reach
    // OnAutoPauseActionToggled. LoadSettings brings in the stored choice.
    autoPauseAction->setChecked(true);
    connect(autoPauseAction, &QAction::toggled, this, &Orbelle::OnAutoPauseActionToggled);
    connect(addEntry(QStringLiteral(":/Icons/LogConfiguration"), tr("logging configuration"),
                     tr("Configure view and live logging.")),
            &QAction::triggered, this, &Orbelle::OnLogConfigurationDialog);
    connect(addEntry(QStringLiteral(":/Icons/Clear"), tr("Clear log"), QString()), &QAction::triggered, this,
            &Orbelle::OnClearLogActionTriggered);
    deleteAction = addEntry(QStringLiteral(":/Icons/DeleteEntries"), tr("Delete selected entries"), QString());
    deleteAction->setEnabled(false);
    connect(deleteAction, &QAction::triggered, this, &Orbelle::OnDeleteEntries);
    findAction = addEntry(QStringLiteral(":/Icons/Find"), tr("Toggle find toolbar"), QString());
    findAction->setCheckable(true);
    // One toggle has two receivers: the bar itself, and the handler that notes the state for
    // SaveSettings.
    connect(findAction, &QAction::toggled, findToolBar, &QWidget::setVisible);
    connect(findAction, &QAction::toggled, this, &Orbelle::OnFindToolbarToggled);
    mainToolBar->addSeparator();

    editRulesAction = addEntry(QStringLiteral(":/Rules/Default"), tr("Edit filter and mark rules"), QString());
    connect(editRulesAction, &QAction::triggered, this, &Orbelle::OnFilterDialog);
    rulesAction = addEntry(QStringLiteral(":/Rules/RulesEnabled"), tr("Toggle all filter and mark rules"), QString());
    rulesAction->setCheckable(true);
    // Button and model follow each other in both directions. This does not go round in circles,
    // because setChecked emits toggled only when the state really changes.
    connect(rulesAction, &QAction::toggled, ruleModel, &DaliRuleItemModel::setActive);
    connect(ruleModel, &DaliRuleItemModel::activeChanged, rulesAction, &QAction::setChecked);
    connect(ruleModel, &DaliRuleItemModel::activeChanged, this, &Orbelle::UpdateFilter);
    mainToolBar->addSeparator();

    // Makes a button that shows and hides a dock and stays in step when the dock is opened or
    // closed in another way. The same path serves docks at the bottom, at the side and in the
    // splitter.
    const auto addDockToggle = [this, &addEntry](QDockWidget* dock, const QString& icon, const QString& text,
                                                 const QString& description) {
        QAction* action = addEntry(icon, text, description);
        action->setCheckable(true);
        // isHidden() is asked because isVisible() would be false for every dock as long as the
        // window itself is not shown.
        action->setChecked(!dock->isHidden());
        // For a dock in a tab group the signal also reports false when another tab comes to the
        // front. The button is then unchecked, and the next click asks for the dock to be shown,
        // which raises its tab again.
        connect(dock, &QDockWidget::visibilityChanged, action, &QAction::setChecked);
        // Listens to triggered and not to toggled, so only a click changes the dock. The
        // setChecked calls from the line above and from LoadSettings do not come back here.
        connect(action, &QAction::triggered, this, [this, dock](bool visible) {
            // Showing the dock may already grow the bottom area to its minimum.
            const int bottomHeight = BottomAreaHeight();
            dock->setVisible(visible);
            OnDockToggled(dock, visible, bottomHeight);
        });
        // Closed through its button or its own title bar; after the layout has let go of it.
        if (BottomDocks().contains(dock)) {
            connect(dock, &QDockWidget::visibilityChanged, this, [this, dock](bool visible) {
                // A change of tab also reports false, but leaves the dock open; isHidden() tells a
                // real closing apart. Without a recorded dock there is no height to give back.
                if (!visible && dock->isHidden() && raisedBottomDocks.Count() > 0)
                    QTimer::singleShot(0, this, &Orbelle::GiveBottomAreaBack);
            });
        }
        return action;
    };
    // In this order: commands, history graph, telegram details, script editor, memory banks.
    definitionsAction = addDockToggle(definitionsDock, QStringLiteral(":/Icons/CommandDefinitions"), tr("Commands"),
                                      tr("Toggles command definitions and send window."));
    ShowTextBesideIcon(mainToolBar, definitionsAction);
    historyGraphAction = addDockToggle(historyGraphDock, QStringLiteral(":/Icons/HistoryGraph"), tr("History graph"),
                                       tr("Show the recent DALI history graph"));
    telegramDetailsAction = addDockToggle(telegramDetailsDock, QStringLiteral(":/Icons/TelegramDetails"),
                                          tr("Telegram details"), tr("Show the telegram details view"));
    scriptEditorAction = addDockToggle(scriptEditor, QStringLiteral(":/Icons/ScriptEditor"), tr("Script editor"),
                                       tr("Show the script editor"));
    ShowTextBesideIcon(mainToolBar, scriptEditorAction);
    memoryBanksAction = addDockToggle(memoryBanksWindow, QStringLiteral(":/Icons/MemoryBanks"), tr("Memory banks"),
                                      tr("Show the memory banks view"));
    ShowTextBesideIcon(mainToolBar, memoryBanksAction);
    mainToolBar->addSeparator();

    addressingButton = new QToolButton(mainToolBar);
    addressingButton->setText(tr("Addressing"));
    addressingButton->setToolTip(tr("Commands for random addressing. Click an option to start addressing, click "
                                    "again to cancel."));
    // The button has no action of its own, so a click anywhere on it opens the menu.
    addressingButton->setPopupMode(QToolButton::InstantPopup);
    auto* addressingMenu = new QMenu(addressingButton);
    addressingMenu->setToolTipsVisible(true);
    QAction* daliAddressing =
        addressingMenu->addAction(icons.Icon(QStringLiteral(":/Entries/Dali")), tr("DALI Random Addressing"));
    daliAddressing->setToolTip(QStringLiteral("Performs DALI addressing. If running, stops the process."));
    daliAddressing->setData(int(Definitions::Standard::Dali));
    connect(daliAddressing, &QAction::triggered, this, &Orbelle::StartDaliAddressing);
    QAction* dali103Addressing =
        addressingMenu->addAction(icons.Icon(QStringLiteral(":/Entries/Dali103")), tr("DALI 2 Random Addressing"));
    dali103Addressing->setToolTip(QStringLiteral("Performs DALI 2 addressing. If running, stops the process."));
    dali103Addressing->setData(int(Definitions::Standard::Dali103));
    connect(dali103Addressing, &QAction::triggered, this, &Orbelle::StartDali103Addressing);
    addressingMenu->addSeparator();
    resetAddressesAction = addressingMenu->addAction(icons.Icon(QStringLiteral(":/Entries/AddressSingle")),
                                                     tr("Reset all short addresses before addressing"));
    resetAddressesAction->setCheckable(true);
    // changed() also fires for changes other than the check mark. The lambda copies the present
    // state, so an extra call does no harm.
    connect(resetAddressesAction, &QAction::changed, this,
            [this] { clearAddressesOnStart = resetAddressesAction->isChecked(); });
    resetDevicesAction =
        addressingMenu->addAction(icons.Icon(QStringLiteral(":/Entries/Reset")), tr("Reset all devices before addressing"));
    resetDevicesAction->setCheckable(true);
    connect(resetDevicesAction, &QAction::changed, this, [this] { resetOnStart = resetDevicesAction->isChecked(); });
    // The menu is brought up to date each time just before it opens, so nothing has to refresh it
    // in between.
    connect(addressingMenu, &QMenu::aboutToShow, this, &Orbelle::UpdateAddressingMenu);
    addressingButton->setMenu(addressingMenu);
    mainToolBar->addWidget(addressingButton);
    mainToolBar->addSeparator();

    tooltipsAction = addEntry(QStringLiteral(":/Icons/ExportText"), tr("Show tooltips"), tr("Show tooltips"));
    tooltipsAction->setCheckable(true);
    connect(tooltipsAction, &QAction::toggled, this, &Orbelle::OnToggleDisplayTooltips);
    groupSequencesAction = addEntry(QStringLiteral(":/Icons/GroupSequences"), tr("Group sequences"),
                                    tr("Group sequences (double commands and backward frames). Applies only to new "
                                       "telegrams. To apply this to the current log, save the log and load it "
                                       "again."));
    groupSequencesAction->setCheckable(true);
    connect(groupSequencesAction, &QAction::toggled, this, &Orbelle::OnToggleGroupSequences);
    timestampButton = new SelectMenuButton(mainToolBar);
    const QIcon& timestampIcon = icons.Icon(QStringLiteral(":/Icons/Timestamp"));
    timestampButton->SetItems({{tr("Show timestamp"), timestampIcon, DaliItemModel::Timestamp},
                               {tr("Show delta time (measured on PC)"), timestampIcon, DaliItemModel::DeltaTime},
                               {tr("Show settling time if available"), timestampIcon, DaliItemModel::SettlingTime}});
    timestampButton->setText(tr("Timestamp options"));
    timestampButton->setToolTip(tr("Display options for the timestamp column."));
    // Selected before the connection, because no log model exists yet for OnTimeDisplayModeChanged
    // to work on. DelayedInit gives the new model the same mode.
    timestampButton->SelectValue(DaliItemModel::SettlingTime);
    connect(timestampButton, &SelectMenuButton::switched, this, &Orbelle::OnTimeDisplayModeChanged);
    mainToolBar->addWidget(timestampButton);
    mainToolBar->addSeparator();

    providerConfigurationUi->AddConfigureButton();

    addCommandShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+C")), this);
    // The application context lets the keys work while another window of the program, such as a
    // floating dock, has the focus.
    addCommandShortcut->setContext(Qt::ApplicationShortcut);
    connect(addCommandShortcut, &QShortcut::activated, this, &Orbelle::OnAddCurrentCommandToScript);
    goToLineShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+G")), this);
    goToLineShortcut->setContext(Qt::ApplicationShortcut);
    connect(goToLineShortcut, &QShortcut::activated, this, &Orbelle::OnGoToLine);

    // Only created here; CreateStatusBar gives it its place and DelayedInit shows it.
    progressBar = new QProgressBar(this);
    progressBar->hide();
}

// Adds a button with a default action and a drop-down menu. The action is also the first menu
// entry, in bold to mark it as the default. The action is returned, and the menu comes back
// through the pointer for the caller to extend.
QAction* Orbelle::AddMenuButton(const QString& icon, const QString& text, const QString& description, QMenu** menu)
{
    QAction* action = mainToolBar->addAction(IconProvider::Instance().Icon(icon), text);
    action->setToolTip(description);
    action->setStatusTip(description);
    QFont bold = action->font();
    bold.setWeight(QFont::Bold);
    action->setFont(bold);
    *menu = new QMenu(this);
    (*menu)->addAction(action);
    // The tool bar creates the button for an action itself, so it has to be looked up. In this
    // mode a click on the button runs the action, and only the arrow beside it opens the menu.
    if (auto* button = qobject_cast<QToolButton*>(mainToolBar->widgetForAction(action))) {
        button->setPopupMode(QToolButton::MenuButtonPopup);
        button->setMenu(*menu);
    }
    return action;
}

// Permanent widgets sit at the right end, where a message from showMessage() does not cover them.
// They appear in the order of these calls, which is why the provider labels are made in the middle
// of the list.
void Orbelle::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    statusTextLabel = new QLabel(bar);
    statusTextLabel->setTextFormat(Qt::RichText);
    bar->addPermanentWidget(statusTextLabel, 0);
    selectionLabel = new QLabel(bar);
    bar->addPermanentWidget(selectionLabel, 0);
    scrollToEndButton = new QToolButton(bar);
    scrollToEndButton->setIcon(IconProvider::Instance().Icon(QStringLiteral(":/Icons/AutoScroll")));
    scrollToEndButton->setText(tr("Scroll to end"));
    scrollToEndButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(scrollToEndButton, &QToolButton::clicked, this, &Orbelle::OnScrollToEnd);
    bar->addPermanentWidget(scrollToEndButton, 1);
    bar->addPermanentWidget(progressBar, 0);
    filterLabel = new QLabel(bar);
    filterLabel->hide();
    bar->addPermanentWidget(filterLabel, 0);
    providerConfigurationUi->CreateStatusBarLabels();
    busIndicatorLabel = new QLabel(bar);
    bar->addPermanentWidget(busIndicatorLabel, 0);
    liveLogIndicator = new LiveLogIndicator(bar);
    bar->addPermanentWidget(liveLogIndicator, 0);
    liveLogIndicator->SetHidden(true);
}

// Brings the members, the widgets and the actions to the stored state. Each is set directly,
// because setChecked reports nothing when the state stays the same, so the handlers cannot be
// relied on to pass the value on. The log model does not exist yet; DelayedInit hands it the
// values it needs.
void Orbelle::LoadSettings()
{
    QSettings& settings = ApplicationSettings();
    // restoreGeometry() fails on an empty array, so a first start, with nothing stored, takes a
    // size worked out from the screen.
    if (!restoreGeometry(settings.value(QStringLiteral("MainWindowGeometry"), QByteArray()).toByteArray())) {
        if (const QScreen* start = screen())
            setGeometry(WindowLayout::FirstStartGeometry(start->availableGeometry()));
    }
    exportOptions.Load(&settings);
    logConfiguration->Load(&settings);

    autoScroll = settings.value(QStringLiteral("AutoScroll"), false).toBool();
    // The button is of use only while the view does not follow the end, so it is enabled exactly
    // when auto-scroll is off.
    scrollToEndButton->setEnabled(!autoScroll);
    const bool autoPause = settings.value(QStringLiteral("AutoPause"), true).toBool();
    autoPauseAction->setChecked(autoPause);
    // Needed besides the line above: the action already starts checked, so a stored true emits no
    // toggled and would never reach the receive path.
    receivePath->SetAutoPause(autoPause);
    findToolbarVisible = settings.value(QStringLiteral("FindToolbarVisible"), false).toBool();
    findAction->setChecked(findToolbarVisible);
    findToolBar->setVisible(findToolbarVisible);
    displayTooltips = settings.value(QStringLiteral("DisplayTooltips"), true).toBool();
    tooltipsAction->setChecked(displayTooltips);
    groupSequences = settings.value(QStringLiteral("GroupSequences"), true).toBool();
    groupSequencesAction->setChecked(groupSequences);
    definitionListVisible = settings.value(QStringLiteral("DefinitionListVisible"), true).toBool();
    definitionsDock->setVisible(definitionListVisible);
    definitionsAction->setChecked(definitionListVisible);
    // The member's own start value is the default, so a missing key changes nothing. The reset
    // option below does the same.
    clearAddressesOnStart =
        settings.value(QStringLiteral("AddressingClearAddressesOnStart"), clearAddressesOnStart).toBool();
    resetAddressesAction->setChecked(clearAddressesOnStart);
    resetOnStart = settings.value(QStringLiteral("AddressingResetOnStart"), resetOnStart).toBool();
    resetDevicesAction->setChecked(resetOnStart);
}

// The counterpart of LoadSettings; both must use the same keys and matching types. It needs the
// provider and log configurations, so it runs from closeEvent, before the destructor takes them
// away.
void Orbelle::SaveSettings()
{
    QSettings& settings = ApplicationSettings();
    providerConfiguration->SaveSettings(&settings);
    exportOptions.Save(&settings);
    logConfiguration->Save(&settings);
    settings.setValue(QStringLiteral("AutoScroll"), autoScroll);
    // Asked from the receive path, which holds the current state; the window has no member of its
    // own for it.
    settings.setValue(QStringLiteral("AutoPause"), receivePath->IsAutoPause());
    settings.setValue(QStringLiteral("DefinitionListVisible"), definitionListVisible);
    settings.setValue(QStringLiteral("FindToolbarVisible"), findToolbarVisible);
    settings.remove(QStringLiteral("SelectedProvider"));
    settings.remove(QStringLiteral("SelectedProviderName"));
    settings.setValue(QStringLiteral("DisplayTooltips"), displayTooltips);
    settings.setValue(QStringLiteral("GroupSequences"), groupSequences);
    settings.setValue(QStringLiteral("MainWindowGeometry"), saveGeometry());
    settings.setValue(QStringLiteral("AddressingClearAddressesOnStart"), clearAddressesOnStart);
    settings.setValue(QStringLiteral("AddressingResetOnStart"), resetOnStart);
}

// The second half of the start-up, run from the event loop so that the constructor can return
// first. Each stage needs the one before: definitions for the log model, the model for the views
// and the receive path, and all of them before the providers start to deliver.
void Orbelle::DelayedInit()
{
    // An existing log model marks the work as done; running it again would create a second parser
    // and a second log.
    if (logModel)
        return;
    QStatusBar* bar = statusBar();
    // A range from 0 to 0 makes the bar show activity without a percentage, as long as no progress
    // is known.
    progressBar->setRange(0, 0);
    progressBar->show();
    bar->showMessage(tr("Loading command definitions..."));
    // The loading below keeps this thread busy, so the message and the bar have to be painted now.
    QCoreApplication::processEvents();

    parser = new DaliParser(this);
    // Connected before LoadDefinitions(), which reports its progress and errors while it runs.
    connect(parser, qOverload<int, const QString&>(&DaliParser::LoadProgressChanged), this,
            &Orbelle::OnLoadProgressChanged);
    // One box per broken file, not per broken element.
    connect(parser, &DaliParser::LoadErrorSummary, this, &Orbelle::OnParseError);
    parser->LoadDefinitions();

    logModel = new DaliItemModel(currentView, parser, ruleModel);
    filteredModel = new FilteredDaliItemModel(currentView, logModel);
    connect(logModel, &DaliItemModel::ErrorOccured, this, &Orbelle::OnModelErrorOccured);
    connect(logModel, &DaliItemModel::LiveLogWriteStatusChanged, this, &Orbelle::OnLiveLogWriteStatusChanged);
    // LoadSettings ran when there was no model, so the two stored choices are applied here.
    logModel->SetDisplayToolTips(displayTooltips);
    logModel->SetGroupSequences(groupSequences);
    // The history graph and the telegram details take the model now. This comes before rows can
    // arrive, so they miss none.
    emit LogModelCreated(logModel);
    connect(logModel, &QAbstractItemModel::modelReset, this, &Orbelle::UpdateFilterLabel);
    connect(logModel, &QAbstractItemModel::rowsInserted, this, &Orbelle::OnRowsInsertedOrRemoved);
    connect(logModel, &QAbstractItemModel::rowsRemoved, this, &Orbelle::OnRowsInsertedOrRemoved);

    bar->showMessage(tr("Generating definition list..."));
    definitionsDock->Initialize(parser);
    treeView->setAnimated(false);
    treeView->setUniformRowHeights(true);

    bar->showMessage(tr("Initializing view..."));
    SizeRowsAndColumns();
    logModel->SetTimeDisplayMode(DaliItemModel::SettlingTime);
    columnFit = new LogColumnFit(tableView);
    // The log is still empty, so these widths are set without any rows; FollowLog and the flush
    // handler below adjust them once there is content.
    columnFit->FitTimestamp(DaliItemModel::SettlingTime);
    columnFit->FitAddress();
    columnFit->FollowLog(logModel);
    // From the first telegrams on screen until the screen is full; later flushes leave the widths alone.
    connect(receivePath, &ReceivePath::flushFinished, this, [this] {
        // Once the columns have been fitted to rows, the first operand is true and the visible
        // rows are not searched again.
        if (!columnFit->IsSettled())
            columnFit->FollowFirstRows(columnFit->IsFittedToRows() || ShowsCommandRow());
    });
    // The pause timer has run since LoadSettings; it does nothing until the log is set.
    receivePath->SetLog(logModel);

    bar->showMessage(tr("Initializing bus indicator..."));
    busIndicator = new BusActivityIndicator();
    receivePath->SetBusIndicator(busIndicator);
    connect(&busIndicatorTimer, &QTimer::timeout, this, &Orbelle::UpdateBusIndicator);
    busIndicatorTimer.start();
    UpdateBusIndicator();

    bar->showMessage(tr("Initializing context menus..."));
    CreateLogContextMenu();
    tableView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tableView, &QWidget::customContextMenuRequested, this, &Orbelle::OnLogContextMenuRequested);
    tableView->verticalHeader()->setMinimumSectionSize(rowHeight);
    tableView->verticalHeader()->setDefaultSectionSize(rowHeight);
    // The table has its final selection model now that it shows the filtered log.
    connect(tableView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            qOverload<const QModelIndex&, const QModelIndex&>(&Orbelle::OnSelectionChanged));
    connect(tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            qOverload<const QItemSelection&, const QItemSelection&>(&Orbelle::OnSelectionChanged));
    connect(tableView, &QAbstractItemView::doubleClicked, this, &Orbelle::OnEntryDoubleClicked);

    bar->showMessage(tr("Loading rules..."));
    if (!ruleModel->LoadRules()) {
        const QString text = tr("The stored rules could not be read. They are kept unchanged until rules are "
                                "saved again.");
        if (IsBatchMode())
            qWarning().noquote() << text;
        else
            QMessageBox::warning(this, tr("Error loading rules"), text);
    }
    // Puts the button in step with the loaded rules, also when loading has not caused an
    // activeChanged.
    rulesAction->setChecked(ruleModel->RootRule()->active);

    bar->showMessage(tr("Ready."));
    progressBar->hide();
    // Ends the activity display from above; later progress is given in percent again.
    progressBar->setMaximum(100);

    bar->showMessage(tr("Initializing Dali provider..."));
    // Comes after the log, the rules and the context menu are ready. The configuration reports the
    // end of this step through initializationFinished, on which a batch run starts.
    providerConfiguration->Initialize(&ApplicationSettings());
    // The forward provider is asked for only after Initialize(), so that both panes get the one
    // that results from the stored configuration.
    definitionsDock->SetCommunication(providerConfiguration->GetForwardProvider());
    memoryBanksWindow->Initialize(parser, providerConfiguration->GetForwardProvider());

    // After the providers exist: the file's records of their own kinds are read by them.
    const OrbelleApplication* application = OrbelleApplication::Instance();
    if (application && !application->IsBatchMode() && !application->FileToOpen().isEmpty()) {
        OpenLogFile(false, application->FileToOpen());
        QCoreApplication::processEvents();
    }

    // Connecting comes last, when the log, the rules and the panes can take the first telegrams,
    // and after a file named at the start has been dealt with.
    providerConfiguration->ConnectAutoConnectProviders();
    bar->clearMessage();
    emit Initialized();
    // If the window is not shown yet, showEvent queues this call later. Should both places queue
    // it, changeLogChecked lets only the first one through.
    if (isVisible())
        QTimer::singleShot(0, this, &Orbelle::ShowChangeLogIfNew);
}

// Tells whether a command entry is among the rows now on screen, for the column fitting after a
// flush. Only the visible part is searched, so the cost does not grow with the log.
bool Orbelle::ShowsCommandRow() const
{
    const QAbstractItemModel* rows = tableView->model();
    if (!rows)
        return false;
    const int first = qMax(0, tableView->rowAt(0));
    const int last = tableView->rowAt(tableView->viewport()->height());
    // rowAt() gives -1 where there is no row. With 3 rows in a view that has room for 20, the
    // lower edge gives -1 and the search ends at row 2. In an empty log the end is -1 and the loop
    // does not run.
    const int end = last < 0 ? rows->rowCount() - 1 : last;
    for (int row = first; row <= end; ++row) {
        const DaliLogEntry* entry = EntryOfViewIndex(rows->index(row, 0));
        if (entry && entry->IsCommand())
            return true;
    }
    return false;
}

void Orbelle::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. They need no new arrangement.
    if (event->spontaneous())
        return;
    if (!panesArranged) {
        // Set before the call is queued, so that hiding and showing the window again does not undo
        // the sizes the user has chosen since.
        panesArranged = true;
        // After the layouts have given the splitter and the dock areas their sizes.
        QTimer::singleShot(0, this, &Orbelle::ArrangePanes);
    }
    if (IsInitialized())
        QTimer::singleShot(0, this, &Orbelle::ShowChangeLogIfNew);
}

void Orbelle::ArrangePanes()
{
    if (!definitionsDock->isHidden())
        splitter->setSizes(WindowLayout::SplitterSizes(splitter->width(), definitionsDock->minimumWidth()));
    // When the window is resized, the log takes the whole change and the Commands pane keeps its
    // width.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    // A window too narrow for the script editor beside the log and the Commands pane gives it a tab of
    // the bottom docks, with the whole width for its lines.
    if (scriptEditor->isHidden() && dockWidgetArea(scriptEditor) == Qt::LeftDockWidgetArea
        && !WindowLayout::SideDockFits(width(), definitionsDock->minimumWidth(), SideFrameWidth(),
                                       ScriptEditorWish())) {
        // Reached only while the editor is closed and still in its first place at the left, so an
        // editor the user has opened is not moved.
        addDockWidget(Qt::BottomDockWidgetArea, scriptEditor);
        tabifyDockWidget(telegramDetailsDock, scriptEditor);
        scriptEditor->hide();
    }
    // With nothing selected the details have nothing to show; the log and the Commands list take the
    // height. A telegram's diagram grows the dock to its texts' height (DaliTelegramDetailsDockWidget).
    resizeDocks({telegramDetailsDock}, {telegramDetailsDock->minimumHeight()}, Qt::Vertical);
}

// The width that neither the log nor a pane can use: the margins, the splitter handle and the
// separator of a side dock. With margins of 11 on each side, a handle of 5 and a separator of 6
// this gives 33 pixels.
int Orbelle::SideFrameWidth() const
{
    const QMargins margins = centralWidget->layout()->contentsMargins();
    return margins.left() + margins.right() + splitter->handleWidth()
        + style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
}

int Orbelle::ScriptEditorWish() const
{
    // Its tool bar whole and about 50 characters of script beside the line numbers.
    const int text = scriptEditor->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 56;
    // The largest of three widths wins. With an "x" 7 pixels wide the text asks for 392; a size
    // hint of 450 then decides, a hint of 300 does not.
    return qMax(scriptEditor->minimumSizeHint().width(), qMax(scriptEditor->sizeHint().width(), text));
}

// The docks that take up height below the log at this moment. Floating docks and docks moved to a
// side are left out, since resizing the bottom area would not concern them.
QList<QDockWidget*> Orbelle::DocksShownBelowLog() const
{
    QList<QDockWidget*> shown;
    for (QDockWidget* dock : BottomDocks()) {
        if (dock->isVisible() && !dock->isFloating() && dockWidgetArea(dock) == Qt::BottomDockWidgetArea)
            shown.append(dock);
    }
    return shown;
}

// The tallest dock stands for the whole area, whether the docks are tabs or lie side by side. With
// none shown the result is 0.
int Orbelle::BottomAreaHeight() const
{
    int height = 0;
    for (const QDockWidget* dock : DocksShownBelowLog())
        height = qMax(height, dock->height());
    return height;
}

// The docks that may lie at the bottom, wherever they are now. The script editor belongs to them
// because ArrangePanes may move it there. All four must exist before the first call, as callers
// use the pointers unchecked.
QList<QDockWidget*> Orbelle::BottomDocks() const
{
    return {telegramDetailsDock, historyGraphDock, memoryBanksWindow, scriptEditor};
}

// Runs after a click on a dock's button, raises the dock and finds room for it. A dock at the
// bottom may enlarge the bottom area, one at a side gets its width from the log and the Commands
// pane, and a floating one keeps its own size. Closing is not handled here but through
// visibilityChanged and GiveBottomAreaBack.
void Orbelle::OnDockToggled(QDockWidget* dock, bool visible, int bottomHeightBefore)
{
    if (!visible)
        return;
    dock->raise();
    const Qt::DockWidgetArea area = dockWidgetArea(dock);
    if (dock->isFloating())
        return;
    if (area == Qt::BottomDockWidgetArea) {
        // Notes the height from before the dock was shown, so that GiveBottomAreaBack can return
        // to it.
        raisedBottomDocks.Raised(dock, bottomHeightBefore);
        // The script editor asks for a share of the window's height, since a script can use
        // whatever room there is; the other docks ask for their size hint.
        const int wish = dock == scriptEditor ? int(height() * WindowLayout::BottomDockMostShare)
                                              : dock->sizeHint().height();
        // resizeDocks does not reach a dock that has just joined a tab group; a minimum height for one
        // layout pass moves the area's separator instead, and the user can drag it back afterwards.
        if (const int grown = WindowLayout::BottomDockGrowth(height(), bottomHeightBefore, wish)) {
            // Kept so that the raised minimum can be taken back; otherwise the user could not drag
            // the area smaller.
            const int minimum = dock->minimumHeight();
            dock->setMinimumHeight(grown);
            // The dock is the timer's context object, so the call is dropped if the dock is
            // destroyed first.
            QTimer::singleShot(0, dock, [dock, minimum] { dock->setMinimumHeight(minimum); });
        }
        return;
    }
    if (area != Qt::LeftDockWidgetArea && area != Qt::RightDockWidgetArea)
        return;
    // The dock takes what the log can spare beyond its share; the Commands pane gives way down to its
    // minimum first, and keeps that width once the splitter has shrunk.
    const int wish = dock == scriptEditor ? ScriptEditorWish() : dock->sizeHint().width();
    // A hidden Commands pane counts as 0, which also skips the narrowing and the splitter step
    // below.
    int pane = definitionsDock->isHidden() ? 0 : splitter->sizes().value(1);
    int dockWidth = WindowLayout::SideDockWidth(width(), pane, SideFrameWidth(), wish);
    if (dockWidth < wish && pane > definitionsDock->minimumWidth()) {
        // The pane gives up only what is missing. With a wish of 400, a possible 300 and a pane of
        // 350 it would shrink to 250, but a minimum of 280 stops it there. The dock's width is
        // then worked out again from the new pane.
        pane = qMax(definitionsDock->minimumWidth(), pane - (wish - dockWidth));
        dockWidth = WindowLayout::SideDockWidth(width(), pane, SideFrameWidth(), wish);
    }
    // A result of 0 or less leaves the width to the main window's layout.
    if (dockWidth > 0)
        resizeDocks({dock}, {dockWidth}, Qt::Horizontal);
    if (pane > 0) {
        // Waits for the layout, because the splitter has its new total only after the dock has
        // taken its width. With a total of 900 and a pane of 280 the log then gets 620.
        QTimer::singleShot(0, this, [this, pane] {
            const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
            splitter->setSizes({total - pane, pane});
        });
    }
}

// Lowers the bottom area again after docks opened by button have been closed. It is queued by the
// visibilityChanged handler in CreateToolbar and can run more than once without harm, since it
// acts only on a positive height.
void Orbelle::GiveBottomAreaBack()
{
    // The function tells which of the recorded docks are still open. The cast holds because
    // OnDockToggled records nothing but dock widgets.
    const int height = raisedBottomDocks.Closed(
        [](const QObject* dock) { return !static_cast<const QWidget*>(dock)->isHidden(); });
    if (height <= 0)
        return;
    // Any dock of the bottom group sets the group's height.
    const QList<QDockWidget*> shown = DocksShownBelowLog();
    // Only ever shrinks the area. With a height of 180 to return to, an area of 320 goes back to
    // 180, while one the user has dragged down to 150 stays.
    if (!shown.isEmpty() && shown.first()->height() > height)
        resizeDocks({shown.first()}, {height}, Qt::Vertical);
}

void Orbelle::ShowChangeLogIfNew()
{
    // Never in batch mode: the dialog would wait for a user that an unattended run does not have.
    if (changeLogChecked || IsBatchMode())
        return;
    // Set before exec(), whose event loop could otherwise run a second queued call and open the
    // dialog twice.
    changeLogChecked = true;
    const ProgramVersion last = ProgramVersion::FromText(
        ApplicationSettings().value(QStringLiteral("LastStartedVersion"), QStringLiteral("0.0.0.0")).toString());
    if (last == ProgramVersion::Current())
        return;
    TChangeLogDialog dialog(this);
    dialog.exec();
    // Stored only after the dialog has been closed; if the program ends before that, the change
    // log appears again at the next start.
    ApplicationSettings().setValue(QStringLiteral("LastStartedVersion"), ProgramVersion::Current().Text());
}

// Finds the row height and the column widths by laying out one sample entry, because the real log
// is still empty. It also gives the table its lasting model, so DelayedInit connects to the
// selection model only afterwards.
void Orbelle::SizeRowsAndColumns()
{
    // The sample row lives in a log of its own, so nothing that follows the real log counts it.
    DaliItemModel sizing(nullptr, parser, nullptr);
    sizing.AddEntry(new FakeEntry(), false);
    tableView->setModel(&sizing);
    tableView->resizeColumnsToContents();
    tableView->resizeRowToContents(0);
    // Rows are 4 pixels tighter than the table's own fit, but at least 1 high: 24 becomes 20, and
    // 3 becomes 1.
    rowHeight = qMax(1, tableView->rowHeight(0) - 4);
    // The widths are copied because the header sets its sections up anew when the model changes.
    QVector<int> widths;
    for (int column = 0; column < sizing.columnCount(); ++column)
        widths.append(tableView->columnWidth(column));
    // Must come before the end of this function, where the sample model is destroyed while the
    // table would still be showing it.
    tableView->setModel(filteredModel);
    for (int column = 0; column < widths.size(); ++column)
        tableView->setColumnWidth(column, widths.at(column));
}

void Orbelle::OnProviderInitializationFinished()
{
    const OrbelleApplication* application = OrbelleApplication::Instance();
    // The batch run waits for this signal because its script sends through the providers. In a
    // normal start GetBatchMode() gives null and nothing happens.
    if (application && application->GetBatchMode())
        application->GetBatchMode()->Start(providerConfiguration.get(), scriptEditor);
}

void Orbelle::OnLoadProgressChanged(int progress, const QString& text)
{
    statusBar()->showMessage(text);
    // Only 1 to 99 is shown as a percentage. At 0 and at 100 the bar changes to plain activity,
    // since the maximum of 0 below leaves it without a range.
    if (progress >= 1 && progress <= 99) {
        progressBar->setMaximum(100);
        progressBar->setValue(progress);
    } else {
        progressBar->setValue(0);
        progressBar->setMaximum(0);
    }
}

void Orbelle::OnParseError(const QString& file, const QString& details)
{
    QMessageBox::critical(this, tr("XML Parse error"),
                          tr("An error was encountered parsing the file '%1'. Details:\n%2").arg(file, details),
                          QMessageBox::Ok);
}

void Orbelle::OnModelErrorOccured(const QString& message)
{
    // While a caller has set a list, messages are gathered there, so that an operation with many
    // errors does not open a box for each one.
    if (collectedErrors) {
        collectedErrors->append(message);
        return;
    }
    QMessageBox::critical(this, tr("Error in DALI model"), message, QMessageBox::Ok);
}

void Orbelle::OnDefinitionListVisibilityChanged(bool visible)
{
    // Kept in a member for SaveSettings. The destructor cuts this connection first, so the hiding
    // of the docks at the end does not arrive here.
    definitionListVisible = visible;
}

void Orbelle::OnFindToolbarToggled(bool on)
{
    findToolbarVisible = on;
}

void Orbelle::OnShowAboutBox()
{
    TDlgAbout dialog(this);
    dialog.exec();
}

void Orbelle::OnPauseActionToggled(bool paused)
{
    receivePath->SetPaused(paused);
}

void Orbelle::OnAutoPauseActionToggled(bool on)
{
    receivePath->SetAutoPause(on);
}

void Orbelle::OnScrollView(int value)
{
    // The view follows new rows only while it stands at the end: with a maximum of 200, value 200
    // turns it on and 199 turns it off. New rows raise the maximum without moving the value, so
    // they do not turn it off.
    autoScroll = value >= currentView->verticalScrollBar()->maximum();
    scrollToEndButton->setEnabled(!autoScroll);
}

void Orbelle::OnScrollToEnd()
{
    // Sets no flag itself; the scroll bar's movement leads to OnScrollView, which turns the
    // following on and disables the button.
    currentView->scrollToBottom();
}

void Orbelle::UpdateBusIndicator()
{
    // An unchanged picture is not handed to the label again: that would relayout the status bar twice a
    // second for nothing.
    if (!busIndicator || !busIndicator->Update())
        return;
    busIndicatorLabel->setPixmap(busIndicator->Pixmap());
    busIndicatorLabel->setToolTip(busIndicator->ToolTip());
}

void Orbelle::OnLiveLogStatusChanged()
{
    const bool on = logConfiguration->LiveLoggingIsEnabled();
    // Clears a failure shown earlier, so that logging switched on again does not start out with an
    // old error.
    liveLogIndicator->SetWriting(true);
    liveLogIndicator->SetHidden(!on);
    // The configuration is loaded in LoadSettings, before the log model exists, so the signal may
    // arrive with nothing to stop.
    if (!on && logModel)
        logModel->StopLiveLogging();
}

void Orbelle::OnLiveLogWriteStatusChanged(bool writing, const QString& message)
{
    // Said once per change, never in a box: the capture goes on meanwhile.
    liveLogIndicator->SetWriting(writing, message);
    statusBar()->showMessage(writing ? message : tr("The live log is not written: %1").arg(message),
                             LiveLogMessageMs);
}

void Orbelle::CreateScriptEditorDock()
{
    scriptEditor = new ScriptEditor(this);
    scriptEditor->setMinimumWidth(80);
    // Starts at the left and hidden. ArrangePanes tests for just this state when it decides
    // whether the editor has to join the bottom tabs.
    addDockWidget(Qt::LeftDockWidgetArea, scriptEditor);
    scriptEditor->hide();
    scriptEditor->SetProviderConfiguration(providerConfiguration.get());
    connect(scriptEditor, &ScriptEditor::textMessageAdded, this, &Orbelle::OnTextMessageAdded);
    connect(scriptEditor, &ScriptEditor::insertCurrentCommandRequested, this, &Orbelle::OnAddCurrentCommandToScript);
    scriptEditorInsertion = std::make_unique<ScriptEditorInsertion>(scriptEditor);
    // Does not own the object; the unique_ptr above does.
    scriptInsertion = scriptEditorInsertion.get();
}

void Orbelle::OnTextMessageAdded(ScriptEngine::TextMessageType type, const QString& text)
{
    // The default covers every message type that is neither a warning nor an error.
    int severity = DaliTextSeverity::Information;
    if (type == ScriptEngine::TextWarning)
        severity = DaliTextSeverity::Warning;
    else if (type == ScriptEngine::TextError)
        severity = DaliTextSeverity::Error;
    // Script messages take the same way as received entries and are not put into the log directly,
    // so they are collected and flushed together with the telegrams. They carry the PC's time at
    // this moment.
    receivePath->Receive(std::make_unique<DaliTextEntry>(QDateTime::currentDateTime(), severity, text));
}

void Orbelle::closeEvent(QCloseEvent* event)
{
    // Only asks the load to stop and does not wait, so that closing is not held up here.
    if (activeLoad)
        activeLoad->Cancel();
    // Comes before SaveSettings, so that what the provider takes over in apply() can still be part
    // of what is stored.
    if (DaliProvider* single = providerConfiguration->SingleProvider())
        single->apply();
    SaveSettings();
    ruleModel->SaveRules();
    event->accept();
}

// Ends all reception while the log and the providers still exist. The destructor calls it after
// the script editor and the addressing are gone, so nothing sends during the disconnecting.
void Orbelle::FinishReceiving()
{
    // Reader threads end with their connections; what they handed over until then still counts.
    QList<DaliProvider*> providers = providerConfiguration->GetConfiguredProviders();
    if (DaliProvider* single = providerConfiguration->SingleProvider())
        providers.append(single);
    for (DaliProvider* provider : qAsConst(providers)) {
        if (provider->GetConnectionStatus() != DaliProvider::NotConnected)
            provider->Disconnect();
    }
    // The order keeps the last telegrams: the queue is emptied into the receive path, the flush
    // moves the entries into the log, and only then does live logging stop.
    receivePath->DrainEntryQueue();
    receivePath->Flush();
    if (logModel)
        logModel->StopLiveLogging();
}
