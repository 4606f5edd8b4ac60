#pragma once

#include "bus/DaliProvider.h"
#include "log/ExportOptions.h"
#include "scripting/ScriptEngine.h"

#include <QMainWindow>
#include <QTimer>

#include <memory>

#include "bus/ProviderKinds.h"

class BusActivityIndicator;
class DaliCommandDefinitionsDockWidget;
class DaliHistoryGraphDockWidget;
class DaliHistoryGraphManager;
class DaliItemModel;
class DaliLogEntry;
class DaliMemoryBanksWindow;
class DaliParser;
class DaliRuleItemModel;
class DaliTelegramDetailsDockWidget;
class FilteredDaliItemModel;
class LiveLogIndicator;
class LogConfiguration;
class ProviderConfiguration;
class ProviderConfigurationUi;
class QAbstractItemView;
class QAction;
class QHBoxLayout;
class QLabel;
class QListView;
class QModelIndex;
class QProgressBar;
class QSplitter;
class QTableView;
class QToolBar;
class QToolButton;
class QTreeView;
class ReceivePath;
class ScriptEditor;

// The analyzer's main window. The constructor builds the object graph: provider configuration, rule
// model, log configuration, tool bars, status bar and the provider status controls; the delayed
// initialisation, run from the event loop, loads the definitions, creates the log models, loads the
// rules, initialises and connects the providers and then opens a log file named on the command line.
// Every received entry reaches the log through the receive path (ReceivePath). GUI thread only.
//
// Docks and tool windows of their own (history graph, details, definitions, script editor, memory
// banks) join through the splitter and dock areas of this window; LogModelCreated lets them follow the
// log model once it exists.
class Orbelle : public QMainWindow
{
    Q_OBJECT

public:
    explicit Orbelle(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // With other provider kinds than the analyzer's own.
    explicit Orbelle(const QList<ProviderFactory>& kinds, QWidget* parent = nullptr);
    ~Orbelle() override;

    QMenu* createPopupMenu() override;

    ProviderConfiguration* Configuration() const { return providerConfiguration.get(); }
    ProviderConfigurationUi* ProviderUi() const { return providerConfigurationUi; }
    DaliItemModel* LogModel() const { return logModel; }
    FilteredDaliItemModel* FilteredModel() const { return filteredModel; }
    DaliParser* Parser() const { return parser; }
    DaliRuleItemModel* RuleModel() const { return ruleModel; }
    LogConfiguration* GetLogConfiguration() const { return logConfiguration; }
    ReceivePath* Receiver() const { return receivePath; }
    QTableView* TableView() const { return tableView; }
    QToolBar* MainToolBar() const { return mainToolBar; }
    QAction* PauseAction() const { return pauseAction; }
    QAction* AutoPauseAction() const { return autoPauseAction; }
    QToolButton* ScrollToEndButton() const { return scrollToEndButton; }
    QLabel* StatusTextLabel() const { return statusTextLabel; }
    QLabel* BusIndicatorLabel() const { return busIndicatorLabel; }
    LiveLogIndicator* LiveLog() const { return liveLogIndicator; }
    QProgressBar* ProgressBar() const { return progressBar; }
    DaliHistoryGraphManager* HistoryGraphManager() const { return historyGraphManager; }
    DaliHistoryGraphDockWidget* HistoryGraphDock() const { return historyGraphDock; }
    DaliTelegramDetailsDockWidget* TelegramDetailsDock() const { return telegramDetailsDock; }
    QAction* HistoryGraphAction() const { return historyGraphAction; }
    QAction* TelegramDetailsAction() const { return telegramDetailsAction; }
    QAction* EditRulesAction() const { return editRulesAction; }
    DaliCommandDefinitionsDockWidget* DefinitionsDock() const { return definitionsDock; }
    QAction* DefinitionsAction() const { return definitionsAction; }
    ScriptEditor* ScriptEditorDock() const { return scriptEditor; }
    QAction* ScriptEditorAction() const { return scriptEditorAction; }
    DaliMemoryBanksWindow* MemoryBanksWindow() const { return memoryBanksWindow; }
    QAction* MemoryBanksAction() const { return memoryBanksAction; }
    bool IsAutoScroll() const { return autoScroll; }
    bool IsInitialized() const { return logModel != nullptr; }

    // "Tarvex - <long name>", with " - Batch Mode" in batch mode.
    static QString WindowTitle(bool batchMode);

signals:
    // The log model exists; the views that follow it connect here.
    void LogModelCreated(DaliItemModel* model);
    // The delayed initialisation has ended: definitions, models, rules and providers are ready.
    void Initialized();

public slots:
    void DelayedInit();
    void LoadSettings();
    void SaveSettings();
    void OnProviderInitializationFinished();
    void OnLoadProgressChanged(int progress, const QString& text);
    void OnParseError(const QString& file, const QString& details);
    void OnModelErrorOccured(const QString& message);
    void OnDefinitionListVisibilityChanged(bool visible);
    void OnFindToolbarToggled(bool on);
    void OnShowAboutBox();

    // The receive path (ReceivePath) does the work; these follow the window's controls.
    void OnPauseActionToggled(bool paused);
    void OnAutoPauseActionToggled(bool on);
    void OnScrollView(int value);
    void OnScrollToEnd();
    void UpdateBusIndicator();
    void OnLiveLogStatusChanged();

    // Opens a .dali log, replacing the log unless add; asks for the file when it is empty.
    void OpenLogFile(bool add, const QString& file);

    // A script's message becomes a text entry of the log.
    void OnTextMessageAdded(ScriptEngine::TextMessageType type, const QString& text);
    // The selected telegrams of the log as script lines at the script editor's cursor.
    void OnAddSelectedCommandsToScript();
    // The telegram composed in the definitions dock as a script line at the script editor's cursor.
    void OnAddCurrentCommandToScript();

    // The rule editor window, modally; the log is filtered anew afterwards.
    void OnFilterDialog();
    // Recalculates the log's filter states on the thread pool with the rules as they stand now.
    void UpdateFilter(bool on = true);
    void OnFilteringFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Orbelle(const QList<ProviderFactory>& kinds, QWidget* parent, Qt::WindowFlags flags);
    void SetUpForm();
    void CreateToolbar();
    void CreateStatusBar();
    void SizeRowsAndColumns();
    void CreateViewDocks();
    // The command definitions and send dock, the splitter's second pane.
    void CreateDefinitionsDock();
    void CreateScriptEditorDock();
    void CreateMemoryBanksWindow();
    // The log row that became current in the table, shown in the telegram details.
    void ShowCurrentTelegram(const QModelIndex& current);
    // Everything received so far reaches the log and the live log, then the live log file is closed.
    void FinishReceiving();
    bool IsBatchMode() const;

    // Form.
    QWidget* centralWidget = nullptr;
    QSplitter* splitter = nullptr;
    QWidget* logViewContainer = nullptr;
    QTableView* tableView = nullptr;
    QTreeView* treeView = nullptr;
    QListView* listView = nullptr;
    QToolBar* mainToolBar = nullptr;

    QToolButton* scrollToEndButton = nullptr;
    QAction* pauseAction = nullptr;
    QAction* autoPauseAction = nullptr;
    QAction* historyGraphAction = nullptr;
    QAction* telegramDetailsAction = nullptr;
    QAction* editRulesAction = nullptr;
    DaliHistoryGraphManager* historyGraphManager = nullptr; // a child of the provider configuration
    DaliHistoryGraphDockWidget* historyGraphDock = nullptr;
    DaliTelegramDetailsDockWidget* telegramDetailsDock = nullptr;
    DaliCommandDefinitionsDockWidget* definitionsDock = nullptr;
    QAction* definitionsAction = nullptr;
    ScriptEditor* scriptEditor = nullptr;
    QAction* scriptEditorAction = nullptr;
    DaliMemoryBanksWindow* memoryBanksWindow = nullptr;
    QAction* memoryBanksAction = nullptr;

    std::unique_ptr<ProviderConfiguration> providerConfiguration;
    DaliParser* parser = nullptr;
    DaliItemModel* logModel = nullptr;
    FilteredDaliItemModel* filteredModel = nullptr;
    ProviderConfigurationUi* providerConfigurationUi = nullptr;
    ReceivePath* receivePath = nullptr;
    bool autoScroll = false;
    bool definitionListVisible = true;
    bool findToolbarVisible = false;
    bool displayTooltips = true;
    bool groupSequences = true;
    QAbstractItemView* currentView = nullptr;
    BusActivityIndicator* busIndicator = nullptr;
    QLabel* statusTextLabel = nullptr;
    QTimer statusClearTimer;
    QLabel* busIndicatorLabel = nullptr;
    QTimer busIndicatorTimer;
    LiveLogIndicator* liveLogIndicator = nullptr;
    QProgressBar* progressBar = nullptr;
    QString lastDirectory;
    DaliRuleItemModel* ruleModel = nullptr;
    bool clearAddressesOnStart = false;
    bool resetOnStart = false;
    ExportOptions exportOptions;
    LogConfiguration* logConfiguration = nullptr;
    int rowHeight = 0;
    bool receivingFinished = false;
};
