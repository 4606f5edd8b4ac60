#pragma once

#include "app/LogFileLoad.h"
#include "app/WindowLayout.h"
#include "bus/DaliProvider.h"
#include "log/ExportOptions.h"
#include "scripting/ScriptEngine.h"
#include "telegram/DefinitionTypes.h"

#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <memory>

#include "bus/ProviderKinds.h"

class BusActivityIndicator;
class DaliCommandDefinitionsDockWidget;
class DaliFunction;
class DefinitionsDockLookUp;
class FindToolBar;
class ICommandDefinitionsLookUp;
class IScriptInsertion;
class QItemSelection;
class QMenu;
class QShortcut;
class ScriptEditorInsertion;
class SelectMenuButton;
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
class LogColumnFit;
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
class QDockWidget;
class QShowEvent;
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
    // Runs the rule editor window modally over the rule model.
    using RuleWindowRunner = std::function<void(QWidget* parent, DaliRuleItemModel* rules)>;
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
    // The provider controls' own tool bar, on the row below the main tool bar.
    QToolBar* ProviderToolBar() const { return providerToolBar; }
    QSplitter* Splitter() const { return splitter; }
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

    // The tool windows that the log commands reach: the definitions dock (look-up, the composed
    // telegram) and the script editor (script insertion), the window's own unless others are given,
    // and the rule editor window. Without them those commands do nothing; the rule command still
    // filters again.
    void SetDefinitionsLookUp(ICommandDefinitionsLookUp* lookUp) { definitionsLookUp = lookUp; }
    void SetScriptInsertion(IScriptInsertion* insertion) { scriptInsertion = insertion; }
    void SetRuleWindowRunner(RuleWindowRunner runner) { ruleWindowRunner = std::move(runner); }
    // How long a file load runs before its progress dialog shows.
    void SetProgressDialogDelay(int milliseconds) { progressDialogDelayMs = milliseconds; }

    FindToolBar* FindBar() const { return findToolBar; }
    QAction* OpenAction() const { return openAction; }
    QAction* SaveAction() const { return saveAction; }
    QAction* DeleteAction() const { return deleteAction; }
    QAction* FindToggleAction() const { return findAction; }
    QAction* RulesAction() const { return rulesAction; }
    QAction* TooltipsAction() const { return tooltipsAction; }
    QAction* GroupSequencesAction() const { return groupSequencesAction; }
    SelectMenuButton* TimestampButton() const { return timestampButton; }
    QToolButton* AddressingButton() const { return addressingButton; }
    QAction* ResetAddressesAction() const { return resetAddressesAction; }
    QAction* ResetDevicesAction() const { return resetDevicesAction; }
    QShortcut* AddCommandShortcut() const { return addCommandShortcut; }
    QShortcut* GoToLineShortcut() const { return goToLineShortcut; }
    QMenu* LogContextMenu() const { return logContextMenu; }
    QAction* LookUpAction() const { return lookUpAction; }
    QAction* SendAgainOnAction() const { return sendAgainOnAction; }
    QLabel* SelectionLabel() const { return selectionLabel; }
    QLabel* FilterLabel() const { return filterLabel; }
    DaliFunction* AddressingFunction() const { return addressingFunction.get(); }
    bool IsFileOperationRunning() const { return activeLoad != nullptr; }
    bool IsClearAddressesOnStart() const { return clearAddressesOnStart; }
    bool IsResetOnStart() const { return resetOnStart; }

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
    void OnLiveLogWriteStatusChanged(bool writing, const QString& message);

    void OnConnectionStatusChanged(DaliProvider::ConnectionStatus status);

    // Log context menu, send again, addressing and script insertion.
    void OnLogContextMenuRequested(const QPoint& position);
    void OnLookUpDefinition();
    void OnEntryDoubleClicked(const QModelIndex& index);
    void UpdateSendAgainMenu();
    void OnSendAgain(uint line);
    void StartAddressing(Definitions::Standard::Type standard);
    void StartDaliAddressing();
    void StartDali103Addressing();
    void StartEDAddressing();
    void UpdateAddressingMenu();
    void OnAddSelectedCommandsToScript();
    void OnAddCurrentCommandToScript();

    // Log files. A file is read on a worker thread into a log of its own, with its progress in a dialog
    // that can cancel it, and taken over only when it was read completely: a cancel or a failed read
    // leaves the log as it was. Asks for the file when it is empty.
    void OpenLogFile(bool add, const QString& file);
    void OnOpenFile();
    void OnOpenAddFile();
    void OnImportLmAdminLog();
    void SaveLog(const QString& caption, const QString& filter, int format);
    void OnSaveAsBinary();
    void OnSaveAsText();
    void OnSaveAsHtml();
    void OnSaveAsHtmlWithImages();
    void OnSaveAsCsv();
    void OnExportOptions();
    void OnLogConfigurationDialog();

    // The view and the search.
    void OnClearLogActionTriggered();
    void OnDeleteEntries();
    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void OnSelectionChanged(const QModelIndex& current, const QModelIndex& previous);
    void UpdateSelectionDistance();
    void UpdateDeleteEntriesButton();
    void OnGoToLine();
    // Scrolls the view to the log's top-level row; a row that is hidden or does not exist moves nothing.
    void GoToLine(int row);
    void FindNext(bool forward, bool keepCurrent);
    void OnFindHighlightingUpdated();
    void OnFindFilteringUpdated();
    // The rule editor window, modally; the log is filtered anew afterwards.
    void OnFilterDialog();
    // Recalculates the log's filter states on the thread pool with the rules as they stand now.
    void UpdateFilter(bool on = true);
    void OnFilteringFinished();
    void UpdateFilterLabel();
    void OnRowsInsertedOrRemoved(const QModelIndex& parent, int first, int last);
    void OnToggleDisplayTooltips(bool on);
    void OnToggleGroupSequences(bool on);
    void OnTimeDisplayModeChanged(int mode);

    // A script's message becomes a text entry of the log.
    void OnTextMessageAdded(ScriptEngine::TextMessageType type, const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Orbelle(const QList<ProviderFactory>& kinds, QWidget* parent, Qt::WindowFlags flags);
    void SetUpForm();
    void CreateToolbar();
    void CreateStatusBar();
    void SizeRowsAndColumns();
    // The panes' first layout once the window has its size: the log's share of the splitter, the
    // bottom docks at their least height.
    void ArrangePanes();
    // A dock shown through its action comes to the front of its tab group, at a size that leaves the log
    // its share of the window; bottomHeightBefore is the bottom area's height before it was shown.
    void OnDockToggled(QDockWidget* dock, bool visible, int bottomHeightBefore);
    // The docks that may lie below the log, those of them shown there, and their height (0: none).
    QList<QDockWidget*> BottomDocks() const;
    QList<QDockWidget*> DocksShownBelowLog() const;
    int BottomAreaHeight() const;
    // After a bottom dock has closed: the bottom area goes back to the height it had before the docks
    // brought up since came up.
    void GiveBottomAreaBack();
    // What a dock beside the log costs besides its own width: the central margins and the separators.
    int SideFrameWidth() const;
    // The width at which the script editor is usable beside the log.
    int ScriptEditorWish() const;
    // Whether a telegram is among the rows on screen.
    bool ShowsCommandRow() const;
    // Once per version, over the visible and initialised window.
    void ShowChangeLogIfNew();
    void CreateViewDocks();
    // The command definitions and send dock, the splitter's second pane.
    void CreateDefinitionsDock();
    void CreateScriptEditorDock();
    void CreateMemoryBanksWindow();
    void CreateLogContextMenu();
    QAction* AddMenuButton(const QString& icon, const QString& text, const QString& description, QMenu** menu);
    // The log entry behind an index of the current view.
    DaliLogEntry* EntryOfViewIndex(const QModelIndex& index) const;
    QString AskOpenFileName(const QString& caption, const QString& filter);
    // Adds the filter's suffix to a bare name, so that a saved log is listed again by "Open log".
    QString AskSaveFileName(const QString& caption, const QString& filter);
    // Opening and saving a binary log filter on the same text.
    static QString BinaryLogFilter();
    void RememberDirectory(const QString& file);
    void BeginFileOperation(const QString& text);
    void EndFileOperation();
    void LoadIntoLog(LogFileLoad::Kind kind, bool add, const QString& path, const QString& text);
    LogFileLoad::Outcome RunLoad(LogFileLoad& load, const QString& text);
    // One box for what a load came to, with the reader's reasons in it; nothing for a cancel.
    void ReportLoad(LogFileLoad::Kind kind, const QString& path, LogFileLoad::Outcome outcome, int entries,
                    const QStringList& reasons);
    // Rows change hands only while no filter run reads them.
    void WaitForFilterRun();
    void StopAddressing();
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
    QToolBar* providerToolBar = nullptr;

    QLabel* filterLabel = nullptr;
    QToolButton* scrollToEndButton = nullptr;
    QAction* pauseAction = nullptr;
    QAction* autoPauseAction = nullptr;
    QAction* groupSequencesAction = nullptr;
    QAction* findAction = nullptr;
    QAction* rulesAction = nullptr;
    FindToolBar* findToolBar = nullptr;
    QAction* deleteAction = nullptr;
    QToolButton* addressingButton = nullptr;
    QAction* tooltipsAction = nullptr;
    QAction* openAction = nullptr;
    QAction* saveAction = nullptr;
    SelectMenuButton* timestampButton = nullptr;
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
    QMenu* logContextMenu = nullptr;
    QAction* lookUpAction = nullptr;
    QAction* sendAgainOnAction = nullptr;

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
    QLabel* selectionLabel = nullptr;
    QLabel* statusTextLabel = nullptr;
    QTimer statusClearTimer;
    QLabel* busIndicatorLabel = nullptr;
    QTimer busIndicatorTimer;
    LiveLogIndicator* liveLogIndicator = nullptr;
    QProgressBar* progressBar = nullptr;
    QString lastDirectory;
    DaliRuleItemModel* ruleModel = nullptr;
    std::unique_ptr<DaliFunction> addressingFunction;
    QShortcut* addCommandShortcut = nullptr;
    QShortcut* goToLineShortcut = nullptr;
    QAction* resetAddressesAction = nullptr;
    QAction* resetDevicesAction = nullptr;
    bool clearAddressesOnStart = false;
    bool resetOnStart = false;
    ExportOptions exportOptions;
    LogConfiguration* logConfiguration = nullptr;
    int rowHeight = 0;
    LogColumnFit* columnFit = nullptr;
    bool panesArranged = false;
    WindowLayout::RaisedBottomDocks raisedBottomDocks;
    bool changeLogChecked = false;

    std::unique_ptr<DefinitionsDockLookUp> definitionsDockLookUp;
    ICommandDefinitionsLookUp* definitionsLookUp = nullptr; // the dock's, unless a test gives another
    std::unique_ptr<ScriptEditorInsertion> scriptEditorInsertion;
    IScriptInsertion* scriptInsertion = nullptr; // the editor's, unless a test gives another
    RuleWindowRunner ruleWindowRunner;
    LogFileLoad* activeLoad = nullptr; // while a file is read; on the stack of the command
    // While a file is written: where the log model's error messages go instead of a box of their own.
    QStringList* collectedErrors = nullptr;
    int progressDialogDelayMs = 300;
    bool filterRecalculating = false;
    QMetaObject::Connection filterProgressConnection;
};
