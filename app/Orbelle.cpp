#include "app/Orbelle.h"

#include "app/BusActivityIndicator.h"
#include "app/LiveLogIndicator.h"
#include "app/OrbelleApplication.h"
#include "app/ProductInfo.h"
#include "app/ProgramVersion.h"
#include "app/ProviderConfigurationUi.h"
#include "app/ReceivePath.h"
#include "app/TChangeLogDialog.h"
#include "app/TDlgAbout.h"
#include "bus/ProviderConfiguration.h"
#include "log/DaliItemModel.h"
#include "log/DaliRuleItemModel.h"
#include "log/FilteredDaliItemModel.h"
#include "log/LogConfiguration.h"
#include "scripting/BatchMode.h"
#include "scripting/CommandEntryToScript.h"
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
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace {

constexpr int StatusTextMs = 5000;
constexpr int BusIndicatorMs = 500;

QString LongName()
{
    return Orbelle::tr("DALI bus analyzer");
}

} // namespace

Orbelle::Orbelle(QWidget* parent, Qt::WindowFlags flags) : Orbelle(ProviderKinds(), parent, flags) {}

Orbelle::Orbelle(const QList<ProviderFactory>& kinds, QWidget* parent) : Orbelle(kinds, parent, Qt::WindowFlags()) {}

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
    setWindowTitle(windowTitle().replace(QStringLiteral("%ApplicationName%"), WindowTitle(IsBatchMode())));

    providerConfigurationUi = new ProviderConfigurationUi(mainToolBar, statusBar(), providerConfiguration.get());
    providerConfigurationUi->SetDialogRunner([](QWidget* parent, ProviderConfiguration* configuration) {
        ProviderConfigurationDialog dialog(parent, configuration);
        dialog.exec();
    });
    connect(ruleModel, &DaliRuleItemModel::activeChanged, this, &Orbelle::UpdateFilter);
    connect(providerConfiguration.get(), &ProviderConfiguration::initializationFinished, this,
            &Orbelle::OnProviderInitializationFinished);
    receivePath->SetEntryQueue(providerConfiguration->EntryQueue());
    connect(receivePath, &ReceivePath::statusTextChanged, this, [this](const QString& html) {
        statusTextLabel->setText(html);
        statusClearTimer.start();
    });
    connect(receivePath, &ReceivePath::flushStarting, this, [this] { currentView->setUpdatesEnabled(false); });
    connect(receivePath, &ReceivePath::flushFinished, this, [this] {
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

    currentView = tableView;
    tableView->show();
    treeView->hide();
    listView->hide();
    connect(tableView->verticalScrollBar(), &QScrollBar::valueChanged, this, &Orbelle::OnScrollView);

    LoadSettings();

    QTimer::singleShot(0, this, &Orbelle::DelayedInit);

    // Never in batch mode: the dialog would wait for a user that an unattended run does not have.
    if (!IsBatchMode()) {
        const ProgramVersion last = ProgramVersion::FromText(
            ApplicationSettings().value(QStringLiteral("LastStartedVersion"), QStringLiteral("0.0.0.0")).toString());
        if (last != ProgramVersion::Current()) {
            TChangeLogDialog dialog(this);
            dialog.exec();
            ApplicationSettings().setValue(
                QStringLiteral("LastStartedVersion"),
                VersionText(ProductInfo::VersionMajor, ProductInfo::VersionMinor, ProductInfo::VersionPatch,
                            ProductInfo::VersionBuild));
        }
    }
}

Orbelle::~Orbelle()
{
    // A running script sends through the providers; it ends before they go.
    delete scriptEditor;
    scriptEditor = nullptr;
    FinishReceiving();
    delete providerConfigurationUi;
    providerConfigurationUi = nullptr;
    delete busIndicator;
    busIndicator = nullptr;
    receivePath->SetBusIndicator(nullptr);
    receivePath->SetLogConfiguration(nullptr);
    delete logConfiguration;
    logConfiguration = nullptr;
    // The providers go while the window's widgets, which their tool-bar controls live in, still exist.
    providerConfiguration.reset();
}

QString Orbelle::WindowTitle(bool batchMode)
{
    const QString title = QStringLiteral("%1 - %2").arg(ProductInfo::ApplicationName(), LongName());
    return batchMode ? QStringLiteral("%1 - %2").arg(title, tr("Batch Mode")) : title;
}

bool Orbelle::IsBatchMode() const
{
    const OrbelleApplication* application = OrbelleApplication::Instance();
    return application && application->IsBatchMode();
}

QMenu* Orbelle::createPopupMenu()
{
    return nullptr;
}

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
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("statusBar"));
    setStatusBar(bar);
}

void Orbelle::CreateDefinitionsDock()
{
    definitionsDock = new DaliCommandDefinitionsDockWidget(splitter);
    definitionsDock->setObjectName(QStringLiteral("definitionListWidget"));
    splitter->addWidget(definitionsDock);
    connect(definitionsDock, &QDockWidget::visibilityChanged, this, &Orbelle::OnDefinitionListVisibilityChanged);
}

void Orbelle::CreateViewDocks()
{
    historyGraphManager = new DaliHistoryGraphManager(providerConfiguration.get());
    historyGraphDock = new DaliHistoryGraphDockWidget(this, historyGraphManager);
    historyGraphDock->setMinimumHeight(100);
    addDockWidget(Qt::BottomDockWidgetArea, historyGraphDock);
    historyGraphDock->hide();

    telegramDetailsDock = new DaliTelegramDetailsDockWidget(this);
    telegramDetailsDock->setMinimumHeight(128);
    addDockWidget(Qt::BottomDockWidgetArea, telegramDetailsDock);

    connect(this, &Orbelle::LogModelCreated, this, [this](DaliItemModel* model) {
        historyGraphManager->SetModel(model);
        telegramDetailsDock->SetModel(model);
    });
    // The table has its final selection model once the start-up has given it the filtered log.
    connect(this, &Orbelle::Initialized, this, [this] {
        connect(tableView->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &Orbelle::ShowCurrentTelegram);
    });
}

void Orbelle::CreateMemoryBanksWindow()
{
    memoryBanksWindow = new DaliMemoryBanksWindow(this);
    addDockWidget(Qt::RightDockWidgetArea, memoryBanksWindow);
    memoryBanksWindow->hide();
}

void Orbelle::ShowCurrentTelegram(const QModelIndex& current)
{
    const QModelIndex source = filteredModel ? filteredModel->mapToSource(current) : QModelIndex();
    // A row of no entry at all leaves the dock as it is; one of another entry kind empties it.
    if (DaliItemModel::EntryFromIndex(source))
        telegramDetailsDock->SetEntry(source);
}

void Orbelle::CreateToolbar()
{
    auto* helpBar = addToolBar(tr("Help"));
    helpBar->setFloatable(false);
    helpBar->setMovable(false);
    auto* spacer = new QWidget(helpBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    helpBar->addWidget(spacer);
    QAction* about = helpBar->addAction(IconProvider::Instance().Icon(QStringLiteral(":/Icons/Info")), tr("About"));
    about->setToolTip(tr("About Orbelle"));
    if (auto* button = qobject_cast<QToolButton*>(helpBar->widgetForAction(about)))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(about, &QAction::triggered, this, &Orbelle::OnShowAboutBox);

    mainToolBar->setWindowTitle(tr("Main toolbar"));
    mainToolBar->setIconSize(IconProvider::Instance().IconSize());

    auto addEntry = [this](const QString& icon, const QString& text, const QString& description) {
        QAction* action = mainToolBar->addAction(IconProvider::Instance().Icon(icon), text);
        const QString tip = description.isEmpty() ? text : description;
        action->setToolTip(tip);
        action->setStatusTip(tip);
        return action;
    };
    pauseAction = addEntry(QStringLiteral(":/Icons/Pause"), tr("Pause"), tr("Stop receiving telegrams"));
    pauseAction->setCheckable(true);
    connect(pauseAction, &QAction::toggled, this, &Orbelle::OnPauseActionToggled);
    autoPauseAction = addEntry(QStringLiteral(":/Icons/AutoPause"), tr("Auto Pause"),
                               tr("Automatically insert a pause entry when idling."));
    autoPauseAction->setCheckable(true);
    autoPauseAction->setChecked(true);
    connect(autoPauseAction, &QAction::toggled, this, &Orbelle::OnAutoPauseActionToggled);
    mainToolBar->addSeparator();
    editRulesAction = addEntry(QStringLiteral(":/Rules/Default"), tr("Edit filter and mark rules"), QString());
    connect(editRulesAction, &QAction::triggered, this, &Orbelle::OnFilterDialog);
    mainToolBar->addSeparator();

    const auto addDockToggle = [&addEntry](QDockWidget* dock, const QString& icon, const QString& text,
                                           const QString& description) {
        QAction* action = addEntry(icon, text, description);
        action->setCheckable(true);
        action->setChecked(!dock->isHidden());
        connect(dock, &QDockWidget::visibilityChanged, action, &QAction::setChecked);
        connect(action, &QAction::triggered, dock, &QWidget::setVisible);
        return action;
    };
    historyGraphAction = addDockToggle(historyGraphDock, QStringLiteral(":/Icons/HistoryGraph"), tr("History graph"),
                                       tr("Show the recent DALI history graph"));
    telegramDetailsAction = addDockToggle(telegramDetailsDock, QStringLiteral(":/Icons/TelegramDetails"),
                                          tr("Telegram details"), tr("Show the telegram details view"));
    definitionsAction = addDockToggle(definitionsDock, QStringLiteral(":/Icons/CommandDefinitions"), tr("Commands"),
                                      tr("Toggles command definitions and send window."));
    if (auto* button = qobject_cast<QToolButton*>(mainToolBar->widgetForAction(definitionsAction)))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    scriptEditorAction = addDockToggle(scriptEditor, QStringLiteral(":/Icons/ScriptEditor"), tr("Script editor"),
                                       tr("Show the script editor"));
    if (auto* button = qobject_cast<QToolButton*>(mainToolBar->widgetForAction(scriptEditorAction)))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    memoryBanksAction = addDockToggle(memoryBanksWindow, QStringLiteral(":/Icons/MemoryBanks"), tr("Memory banks"),
                                      tr("Show the memory banks view"));
    if (auto* button = qobject_cast<QToolButton*>(mainToolBar->widgetForAction(memoryBanksAction)))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    mainToolBar->addSeparator();

    providerConfigurationUi->AddConfigureButton();

    progressBar = new QProgressBar(this);
    progressBar->hide();
}

void Orbelle::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    statusTextLabel = new QLabel(bar);
    statusTextLabel->setTextFormat(Qt::RichText);
    bar->addPermanentWidget(statusTextLabel, 0);
    scrollToEndButton = new QToolButton(bar);
    scrollToEndButton->setIcon(IconProvider::Instance().Icon(QStringLiteral(":/Icons/AutoScroll")));
    scrollToEndButton->setText(tr("Scroll to end"));
    scrollToEndButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(scrollToEndButton, &QToolButton::clicked, this, &Orbelle::OnScrollToEnd);
    bar->addPermanentWidget(scrollToEndButton, 1);
    bar->addPermanentWidget(progressBar, 0);
    providerConfigurationUi->CreateStatusBarLabels();
    busIndicatorLabel = new QLabel(bar);
    bar->addPermanentWidget(busIndicatorLabel, 0);
    liveLogIndicator = new LiveLogIndicator(bar);
    bar->addPermanentWidget(liveLogIndicator, 0);
    liveLogIndicator->SetHidden(true);
}

void Orbelle::LoadSettings()
{
    QSettings& settings = ApplicationSettings();
    restoreGeometry(settings.value(QStringLiteral("MainWindowGeometry"), QByteArray()).toByteArray());
    exportOptions.Load(&settings);
    logConfiguration->Load(&settings);

    autoScroll = settings.value(QStringLiteral("AutoScroll"), false).toBool();
    scrollToEndButton->setEnabled(!autoScroll);
    const bool autoPause = settings.value(QStringLiteral("AutoPause"), true).toBool();
    autoPauseAction->setChecked(autoPause);
    receivePath->SetAutoPause(autoPause);
    findToolbarVisible = settings.value(QStringLiteral("FindToolbarVisible"), false).toBool();
    displayTooltips = settings.value(QStringLiteral("DisplayTooltips"), true).toBool();
    groupSequences = settings.value(QStringLiteral("GroupSequences"), true).toBool();
    definitionListVisible = settings.value(QStringLiteral("DefinitionListVisible"), true).toBool();
    definitionsDock->setVisible(definitionListVisible);
    definitionsAction->setChecked(definitionListVisible);
    clearAddressesOnStart =
        settings.value(QStringLiteral("AddressingClearAddressesOnStart"), clearAddressesOnStart).toBool();
    resetOnStart = settings.value(QStringLiteral("AddressingResetOnStart"), resetOnStart).toBool();
}

void Orbelle::SaveSettings()
{
    QSettings& settings = ApplicationSettings();
    providerConfiguration->SaveSettings(&settings);
    exportOptions.Save(&settings);
    logConfiguration->Save(&settings);
    settings.setValue(QStringLiteral("AutoScroll"), autoScroll);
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

void Orbelle::DelayedInit()
{
    if (logModel)
        return;
    QStatusBar* bar = statusBar();
    progressBar->setRange(0, 0);
    progressBar->show();
    bar->showMessage(tr("Loading command definitions..."));
    QCoreApplication::processEvents();

    parser = new DaliParser(this);
    connect(parser, qOverload<int, const QString&>(&DaliParser::LoadProgressChanged), this,
            &Orbelle::OnLoadProgressChanged);
    connect(parser, &DaliParser::LoadError, this, &Orbelle::OnParseError);
    parser->LoadDefinitions();

    logModel = new DaliItemModel(currentView, parser, ruleModel);
    filteredModel = new FilteredDaliItemModel(currentView, logModel);
    connect(logModel, &DaliItemModel::ErrorOccured, this, &Orbelle::OnModelErrorOccured);
    logModel->SetDisplayToolTips(displayTooltips);
    logModel->SetGroupSequences(groupSequences);
    emit LogModelCreated(logModel);

    bar->showMessage(tr("Generating definition list..."));
    definitionsDock->Initialize(parser);
    treeView->setAnimated(false);
    treeView->setUniformRowHeights(true);

    bar->showMessage(tr("Initializing view..."));
    SizeRowsAndColumns();
    logModel->SetTimeDisplayMode(DaliItemModel::SettlingTime);
    receivePath->SetLog(logModel, filteredModel);

    receivePath->SetAutoPause(receivePath->IsAutoPause());

    bar->showMessage(tr("Initializing bus indicator..."));
    busIndicator = new BusActivityIndicator();
    receivePath->SetBusIndicator(busIndicator);
    connect(&busIndicatorTimer, &QTimer::timeout, this, &Orbelle::UpdateBusIndicator);
    busIndicatorTimer.start();
    UpdateBusIndicator();

    bar->showMessage(tr("Initializing context menus..."));
    tableView->verticalHeader()->setMinimumSectionSize(rowHeight);
    tableView->verticalHeader()->setDefaultSectionSize(rowHeight);

    bar->showMessage(tr("Loading rules..."));
    if (!ruleModel->LoadRules()) {
        const QString text = tr("The stored rules could not be read. They are kept unchanged until rules are "
                                "saved again.");
        if (IsBatchMode())
            qWarning().noquote() << text;
        else
            QMessageBox::warning(this, tr("Error loading rules"), text);
    }

    bar->showMessage(tr("Ready."));
    progressBar->hide();
    progressBar->setMaximum(100);

    bar->showMessage(tr("Initializing Dali provider..."));
    providerConfiguration->Initialize(&ApplicationSettings());
    definitionsDock->SetCommunication(providerConfiguration->GetForwardProvider());
    memoryBanksWindow->Initialize(parser, providerConfiguration->GetForwardProvider());

    // After the providers exist: the file's records of their own kinds are read by them.
    const OrbelleApplication* application = OrbelleApplication::Instance();
    if (application && !application->IsBatchMode() && !application->FileToOpen().isEmpty()) {
        OpenLogFile(false, application->FileToOpen());
        QCoreApplication::processEvents();
    }

    providerConfiguration->ConnectAutoConnectProviders();
    bar->clearMessage();
    emit Initialized();
}

void Orbelle::SizeRowsAndColumns()
{
    // The sample row lives in a log of its own, so nothing that follows the real log counts it.
    DaliItemModel sizing(nullptr, parser, nullptr);
    sizing.AddEntry(new FakeEntry(), false);
    tableView->setModel(&sizing);
    tableView->resizeColumnsToContents();
    tableView->resizeRowToContents(0);
    rowHeight = qMax(1, tableView->rowHeight(0) - 4);
    QVector<int> widths;
    for (int column = 0; column < sizing.columnCount(); ++column)
        widths.append(tableView->columnWidth(column));
    tableView->setModel(filteredModel);
    for (int column = 0; column < widths.size(); ++column)
        tableView->setColumnWidth(column, widths.at(column));
}

void Orbelle::OnProviderInitializationFinished()
{
    const OrbelleApplication* application = OrbelleApplication::Instance();
    if (application && application->GetBatchMode())
        application->GetBatchMode()->Start(providerConfiguration.get(), scriptEditor);
}

void Orbelle::OnLoadProgressChanged(int progress, const QString& text)
{
    statusBar()->showMessage(text);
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
    QMessageBox::critical(this, tr("Error in DALI model"), message, QMessageBox::Ok);
}

void Orbelle::OnDefinitionListVisibilityChanged(bool visible)
{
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
    autoScroll = value >= currentView->verticalScrollBar()->maximum();
    scrollToEndButton->setEnabled(!autoScroll);
}

void Orbelle::OnScrollToEnd()
{
    currentView->scrollToBottom();
}

void Orbelle::UpdateBusIndicator()
{
    if (!busIndicator)
        return;
    busIndicator->Update();
    busIndicatorLabel->setPixmap(busIndicator->Pixmap());
    busIndicatorLabel->setToolTip(busIndicator->ToolTip());
}

void Orbelle::OnLiveLogStatusChanged()
{
    const bool on = logConfiguration->LiveLoggingIsEnabled();
    liveLogIndicator->SetHidden(!on);
    if (!on && logModel)
        logModel->StopLiveLogging();
}

void Orbelle::OpenLogFile(bool add, const QString& file)
{
    if (!logModel)
        return;
    QString path = file;
    if (path.isEmpty()) {
        path = QFileDialog::getOpenFileName(this, tr("Open binary log"), lastDirectory,
                                            tr("Binary DALI Log file (*.dali)"));
        if (path.isEmpty())
            return;
        lastDirectory = QFileInfo(path).absolutePath();
        ApplicationSettings().setValue(QStringLiteral("LastDir"), lastDirectory);
    }
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->show();
    currentView->setUpdatesEnabled(false);
    statusBar()->showMessage(tr("Loading log file '%1'...").arg(path));

    if (!add)
        logModel->Clear();
    // The graph counts the file's entries without drawing each second it fills.
    historyGraphDock->GraphWidget()->SetUpdatesActive(false);
    const QMetaObject::Connection progress =
        connect(logModel, &DaliItemModel::LoadProgressChanged, progressBar, &QProgressBar::setValue);
    const bool loaded = logModel->LoadLogFile(path, providerConfiguration->GetOfferedProviders());
    disconnect(progress);
    historyGraphDock->GraphWidget()->SetUpdatesActive(true);
    if (!loaded)
        QMessageBox::critical(this, tr("Error loading file"), tr("The file could not be read."), QMessageBox::Ok);

    if (autoScroll)
        currentView->scrollToBottom();
    progressBar->hide();
    statusBar()->clearMessage();
    currentView->setUpdatesEnabled(true);
}

void Orbelle::CreateScriptEditorDock()
{
    scriptEditor = new ScriptEditor(this);
    scriptEditor->setMinimumWidth(80);
    addDockWidget(Qt::LeftDockWidgetArea, scriptEditor);
    scriptEditor->hide();
    scriptEditor->SetProviderConfiguration(providerConfiguration.get());
    connect(scriptEditor, &ScriptEditor::textMessageAdded, this, &Orbelle::OnTextMessageAdded);
    connect(scriptEditor, &ScriptEditor::insertCurrentCommandRequested, this, &Orbelle::OnAddCurrentCommandToScript);
    // The log's context menu offers "Add to script" through the table's own actions until it has a menu
    // of its own.
    auto* addToScript = new QAction(tr("Add to script"), tableView);
    connect(addToScript, &QAction::triggered, this, &Orbelle::OnAddSelectedCommandsToScript);
    tableView->addAction(addToScript);
    tableView->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void Orbelle::OnTextMessageAdded(ScriptEngine::TextMessageType type, const QString& text)
{
    int severity = DaliTextSeverity::Information;
    if (type == ScriptEngine::TextWarning)
        severity = DaliTextSeverity::Warning;
    else if (type == ScriptEngine::TextError)
        severity = DaliTextSeverity::Error;
    receivePath->Receive(std::make_unique<DaliTextEntry>(QDateTime::currentDateTime(), severity, text));
}

void Orbelle::OnAddSelectedCommandsToScript()
{
    if (!logModel || !tableView->selectionModel())
        return;
    QList<const DaliLogEntry*> entries;
    for (const QModelIndex& index : tableView->selectionModel()->selectedIndexes())
        entries.append(DaliItemModel::EntryFromIndex(filteredModel->mapToSource(index)));
    for (const QString& line : SelectedCommandsToScript(entries))
        scriptEditor->InsertText(line);
}

void Orbelle::OnAddCurrentCommandToScript()
{
    if (!logModel)
        return;
    bool twice = false;
    DaliCommandEntry entry = definitionsDock->GetSendEntry(&twice);
    if (!entry.definition)
        parser->Decode(&entry);
    const QString line = CommandEntryToScript(&entry, twice);
    if (!line.isEmpty())
        scriptEditor->InsertText(line);
}

void Orbelle::OnFilterDialog()
{
    {
        DaliRuleWindow window(this, ruleModel);
        window.exec();
    }
    UpdateFilter(true);
}

void Orbelle::UpdateFilter(bool)
{
    if (!filteredModel)
        return;
    const auto unique = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
    connect(filteredModel, &FilteredDaliItemModel::filterProgressChanged, progressBar, &QProgressBar::setValue, unique);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->show();
    statusBar()->showMessage(tr("Applying filter rules..."));
    currentView->setUpdatesEnabled(false);
    currentView->setEnabled(false);
    connect(filteredModel, &FilteredDaliItemModel::filteringFinished, this, &Orbelle::OnFilteringFinished, unique);
    filteredModel->Recalculate();
}

void Orbelle::OnFilteringFinished()
{
    // A run that a newer one replaced is followed by that one's end.
    if (filteredModel->IsRunning())
        return;
    disconnect(filteredModel, &FilteredDaliItemModel::filterProgressChanged, progressBar, &QProgressBar::setValue);
    progressBar->hide();
    statusBar()->clearMessage();
    disconnect(filteredModel, &FilteredDaliItemModel::filteringFinished, this, &Orbelle::OnFilteringFinished);
    currentView->setEnabled(true);
    currentView->setUpdatesEnabled(true);
}

void Orbelle::closeEvent(QCloseEvent* event)
{
    if (DaliProvider* single = providerConfiguration->SingleProvider())
        single->apply();
    SaveSettings();
    ruleModel->SaveRules();
    event->accept();
}

void Orbelle::FinishReceiving()
{
    if (receivingFinished)
        return;
    receivingFinished = true;
    // Reader threads end with their connections; what they handed over until then still counts.
    QList<DaliProvider*> providers = providerConfiguration->GetConfiguredProviders();
    if (DaliProvider* single = providerConfiguration->SingleProvider())
        providers.append(single);
    for (DaliProvider* provider : qAsConst(providers)) {
        if (provider->GetConnectionStatus() != DaliProvider::NotConnected)
            provider->Disconnect();
    }
    receivePath->DrainEntryQueue();
    receivePath->Flush();
    if (logModel)
        logModel->StopLiveLogging();
}
