#pragma once

#include "scripting/ScriptEngine.h"
#include "scripting/ScriptState.h"

#include <QDockWidget>
#include <QIcon>
#include <QString>

class ProviderConfiguration;
class QAction;
class QLabel;
class QMainWindow;
class QSplitter;
class QTabWidget;
class QTextBrowser;
class QToolBar;
class ScriptTab;

// The dock in which the user writes, loads, saves, runs, pauses and stops a script, reads the help on
// the script API and inserts commands. It holds exactly one script page; New and Load replace its
// content. The script of the page is stored in the settings group "Scripting" when the program ends
// and restored when the window is built. GUI thread.
class ScriptEditor : public QDockWidget
{
    Q_OBJECT

public:
    explicit ScriptEditor(QWidget* parent = nullptr);
    ~ScriptEditor() override;

    void InsertText(const QString& text);
    void SetProviderConfiguration(ProviderConfiguration* configuration);
    // False, with the page as it was, when the file cannot be read.
    bool LoadScript(const QString& path);
    // Puts the script converted from an LmAdmin macro file into the page, unsaved, named after the
    // macro with ".js" appended; a file that is no readable macro is reported and changes nothing.
    bool ConvertLmAdminMacro(const QString& path);
    // A negative index is the current page; null beyond the last page.
    ScriptTab* GetTab(int index = -1) const;
    // Asks whether to save a dirty script; false means that the caller stops.
    bool MaybeSave();
    void SetState(ScriptState state, const QString& text);
    // Off for a run of batch mode, so that its script does not replace the one the user keeps.
    void SetStoreScriptOnShutdown(bool on) { storeScriptOnShutdown = on; }

    QAction* RunAction() const { return runAction; }
    QAction* StopAction() const { return stopAction; }
    QAction* NewAction() const { return newAction; }
    QAction* LoadAction() const { return loadAction; }
    QAction* ConvertMacroAction() const { return convertMacroAction; }
    QAction* SaveAction() const { return saveAction; }
    QAction* SaveAsAction() const { return saveAsAction; }
    QAction* InsertCommandAction() const { return insertCommandAction; }
    QLabel* StatusLabel() const { return errorLabel; }
    QTextBrowser* HelpBrowser() const { return textBrowser; }
    QString LastDirectory() const { return lastDirectory; }

    // The status label's text of a state: the state's own text when none is given, after the icon.
    static QString StatusHtml(ScriptState state, const QString& text);
    static QString DefaultStatusText(ScriptState state);

signals:
    void insertCurrentCommandRequested();
    void textMessageAdded(ScriptEngine::TextMessageType type, const QString& text);
    void stateChanged(ScriptState state, const QString& text);

public slots:
    void CreateTabMenu();
    void OnRunClicked();
    void OnStopClicked();
    void OnNewScript();
    void OnLoad();
    void OnLoadLmAdminMacro();
    bool OnSave();
    bool OnSaveAs();
    void OnShutdown();
    void OnInsertCurrentCommand();
    QString LmAdminMacroToScript(const QString& text);

private slots:
    void OnCopyFullPath();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetUpForm();
    void CreateToolbar();
    void RestoreScript();

    QAction* copyPathAction = nullptr;
    QAction* closeAction = nullptr;
    QAction* closeOthersAction = nullptr;
    QMainWindow* innerWindow = nullptr;
    QSplitter* splitter = nullptr;
    QTabWidget* tabWidget = nullptr;
    ScriptTab* tab = nullptr;
    QLabel* errorLabel = nullptr;
    QTextBrowser* textBrowser = nullptr;
    QToolBar* scriptToolBar = nullptr;

    QAction* runAction = nullptr;
    QAction* stopAction = nullptr;
    QAction* newAction = nullptr;
    QAction* loadAction = nullptr;
    QAction* convertMacroAction = nullptr;
    QAction* saveAction = nullptr;
    QAction* saveAsAction = nullptr;
    QAction* insertCommandAction = nullptr;
    QIcon runIcon;
    QIcon pauseIcon;
    QString lastDirectory;
    ProviderConfiguration* providerConfiguration = nullptr; // not owned
    bool storeScriptOnShutdown = true;
    bool panesShared = false;
};
