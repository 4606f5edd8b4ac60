/*
 * Builds a dock around one script page and ties that page to a toolbar, a status label, the
 * settings and script files. Toolbar actions look up the page and pass the request on; the page
 * reports back through signals, and SetState turns its state into icon, text and enabled actions.
 * New, Load and the macro conversion go through MaybeSave before they replace the name, text and
 * dirty flag. RestoreScript and OnShutdown are counterparts that must agree on their settings
 * keys.
 */
#include "scripting/ScriptEditor.h"

#include "scripting/JSEdit.h"
#include "scripting/LmAdminMacro.h"
#include "scripting/ScriptLogging.h"
#include "scripting/ScriptTab.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/IconProvider.h"
#include "telegram/OpenFileDialog.h"
#include "telegram/SaveFileDialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString SettingsGroup = QStringLiteral("Scripting");

// Scripts are read and written as UTF-8, whatever the locale.
QString ReadText(QFile& file)
{
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    return stream.readAll();
}

QFont BoldFont(QFont font)
{
    font.setWeight(75);
    return font;
}

} // namespace

ScriptEditor::ScriptEditor(QWidget* parent) : QDockWidget(parent)
{
    // The order counts: SetUpForm makes the page, splitter and label, CreateToolbar makes the
    // actions and icons that SetState uses, and RestoreScript fills the finished page.
    SetUpForm();
    tab->Setup();
    connect(tab, &ScriptTab::textMessageAdded, this, &ScriptEditor::textMessageAdded);
    connect(tab, &ScriptTab::stateChanged, this, [this] { SetState(tab->State(), tab->StatusText()); });

    CreateToolbar();
    CreateTabMenu();
    // When the dock is resized, the upper pane takes the change in height and the help keeps its
    // own.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    SetState(ScriptIdle, QString());
    textBrowser->setSource(QUrl(QStringLiteral("qrc:/Text/ScriptingHelp")), QTextDocument::HtmlResource);
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &ScriptEditor::OnShutdown);
    RestoreScript();
}

// The pages go with the dock's widgets, after this object has stopped being a ScriptEditor.
ScriptEditor::~ScriptEditor()
{
    // Qt cuts a receiver's connections only in the QObject destructor, after the child widgets are
    // deleted. Without this line a signal from the dying page could still run SetState on members
    // that are already destroyed.
    tab->disconnect(this);
}

void ScriptEditor::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
    // A show event comes each time the dock is shown again; the flag lets the split be set once,
    // so a division the user has dragged later survives hiding.
    if (panesShared)
        return;
    panesShared = true;
    // Once the dock has its first size: the script gets two thirds of the height, the help the rest.
    QTimer::singleShot(0, this, [this] {
        // A height of 500 gives 333 for the script and 167 for the help; taking the remainder
        // keeps the rounding from losing a pixel.
        const int total = splitter->height();
        if (total > 0)
            splitter->setSizes({total * 2 / 3, total - total * 2 / 3});
    });
}

void ScriptEditor::SetUpForm()
{
    // QMainWindow::saveState knows docks by their object name, so a stored layout would no longer
    // find this dock under another name.
    setObjectName(QStringLiteral("ScriptEditor"));
    setWindowTitle(tr("Script editor"));

    copyPathAction = new QAction(tr("Copy full path"), this);
    closeAction = new QAction(IconProvider::Instance().Icon(QStringLiteral(":/Icons/Clear")), tr("Close"), this);
    closeOthersAction = new QAction(tr("Close all but this"), this);

    // A main window is a top-level window unless told otherwise; this one lives inside the dock.
    innerWindow = new QMainWindow(this);
    innerWindow->setWindowFlags(Qt::Widget);
    setWidget(innerWindow);
    auto* central = new QWidget(innerWindow);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    splitter = new QSplitter(Qt::Vertical, central);
    splitter->setFrameShape(QFrame::NoFrame);
    splitter->setStyleSheet(QStringLiteral(
        "QSplitter::handle { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 transparent, "
        "stop:0.35 transparent, stop:0.5 white, stop:0.65 transparent, stop:1 transparent); height: 1px; }"));
    centralLayout->addWidget(splitter);

    auto* upper = new QWidget(splitter);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    tabWidget = new QTabWidget(upper);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    // The context menu consists of the actions added to the tab widget, which CreateTabMenu does.
    tabWidget->setContextMenuPolicy(Qt::ActionsContextMenu);
    tabWidget->setDocumentMode(false);
    tabWidget->setTabsClosable(true);
    // Made without a parent; addTab below gives it to the tab widget, which owns it from then on.
    tab = new ScriptTab(nullptr);
    tab->setObjectName(QStringLiteral("tab"));
    auto* tabLayout = new QGridLayout(tab);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    auto* editor = new JSEdit(tab);
    editor->setObjectName(QStringLiteral("scriptContainer"));
    tabLayout->addWidget(editor, 0, 0);
    tabWidget->addTab(tab, tr("File"));
    upperLayout->addWidget(tabWidget);
    errorLabel = new QLabel(upper);
    errorLabel->setObjectName(QStringLiteral("errorLabel"));
    errorLabel->setToolTip(tr("Displays the current status of the scripting engine."));
    // Fixed rather than detected, so that the icon tag from StatusHtml is rendered; any text set
    // here therefore has to be escaped first.
    errorLabel->setTextFormat(Qt::RichText);
    upperLayout->addWidget(errorLabel);
    splitter->addWidget(upper);

    textBrowser = new QTextBrowser(splitter);
    textBrowser->setObjectName(QStringLiteral("textBrowser"));
    splitter->addWidget(textBrowser);
    innerWindow->setCentralWidget(central);

    scriptToolBar = new QToolBar(innerWindow);
    scriptToolBar->setObjectName(QStringLiteral("scriptToolBar"));
    scriptToolBar->setAllowedAreas(Qt::TopToolBarArea);
    scriptToolBar->setMovable(false);
    scriptToolBar->setFloatable(false);
    scriptToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    innerWindow->addToolBar(Qt::TopToolBarArea, scriptToolBar);
}

void ScriptEditor::CreateToolbar()
{
    const IconProvider& icons = IconProvider::Instance();
    scriptToolBar->setIconSize(icons.IconSize());
    runIcon = icons.Icon(QStringLiteral(":/Icons/ScriptRun"));
    pauseIcon = icons.Icon(QStringLiteral(":/Icons/ScriptPause"));

    // One action serves as Run, Pause and Resume: SetState swaps its icon and text, so F5 follows
    // the state as well.
    runAction = scriptToolBar->addAction(runIcon, tr("Run"));
    runAction->setShortcut(QKeySequence(Qt::Key_F5));
    // Only this button shows its text, since the wording changes with the state while the other
    // buttons are icons alone.
    if (auto* button = qobject_cast<QToolButton*>(scriptToolBar->widgetForAction(runAction)))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(runAction, &QAction::triggered, this, &ScriptEditor::OnRunClicked);
    stopAction = scriptToolBar->addAction(icons.Icon(QStringLiteral(":/Icons/ScriptStop")), QStringLiteral("Stop"));
    stopAction->setEnabled(false);
    connect(stopAction, &QAction::triggered, this, &ScriptEditor::OnStopClicked);
    scriptToolBar->addSeparator();

    newAction = scriptToolBar->addAction(icons.Icon(QStringLiteral(":/Icons/New")), tr("New script"));
    connect(newAction, &QAction::triggered, this, &ScriptEditor::OnNewScript);
    loadAction = scriptToolBar->addAction(icons.Icon(QStringLiteral(":/Icons/Open")), tr("Load"));
    connect(loadAction, &QAction::triggered, this, &ScriptEditor::OnLoad);
    // The macro conversion replaces the page as Load does, so it is offered on Load's button.
    convertMacroAction = new QAction(icons.Icon(QStringLiteral(":/Icons/Open")), tr("Convert LmAdmin DALI macro..."), this);
    connect(convertMacroAction, &QAction::triggered, this, &ScriptEditor::OnLoadLmAdminMacro);
    auto* loadMenu = new QMenu(this);
    loadMenu->addAction(loadAction);
    loadMenu->setDefaultAction(loadAction);
    loadMenu->addAction(convertMacroAction);
    if (auto* button = qobject_cast<QToolButton*>(scriptToolBar->widgetForAction(loadAction))) {
        button->setMenu(loadMenu);
        // A click on the button itself triggers Load at once; only the arrow beside it opens the
        // menu. Save is set up the same way below.
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    saveAction = scriptToolBar->addAction(icons.Icon(QStringLiteral(":/Icons/Save")), tr("Save"));
    saveAction->setFont(BoldFont(saveAction->font()));
    connect(saveAction, &QAction::triggered, this, &ScriptEditor::OnSave);
    saveAsAction = new QAction(icons.Icon(QStringLiteral(":/Icons/Save")), tr("Save as"), this);
    connect(saveAsAction, &QAction::triggered, this, &ScriptEditor::OnSaveAs);
    auto* saveMenu = new QMenu(this);
    saveMenu->addAction(saveAction);
    saveMenu->setDefaultAction(saveAction);
    saveMenu->addAction(saveAsAction);
    if (auto* button = qobject_cast<QToolButton*>(scriptToolBar->widgetForAction(saveAction))) {
        button->setMenu(saveMenu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    scriptToolBar->addSeparator();

    insertCommandAction = scriptToolBar->addAction(icons.Icon(QStringLiteral(":/Icons/ScriptInsertCommand")),
                                                   tr("Insert current command from definition list"));
    connect(insertCommandAction, &QAction::triggered, this, &ScriptEditor::OnInsertCurrentCommand);
}

// The entries "Close" and "Close all but this" are shown but do nothing: the window keeps its one page.
void ScriptEditor::CreateTabMenu()
{
    // This is a public slot and may run again: the unique connection keeps one click from copying
    // twice, and adding an action the widget already has does not duplicate it.
    connect(copyPathAction, &QAction::triggered, this, &ScriptEditor::OnCopyFullPath, Qt::UniqueConnection);
    tabWidget->addAction(copyPathAction);
    tabWidget->addAction(closeAction);
    tabWidget->addAction(closeOthersAction);
}

void ScriptEditor::OnCopyFullPath()
{
    if (ScriptTab* page = GetTab())
        QApplication::clipboard()->setText(page->FileName(), QClipboard::Clipboard);
}

void ScriptEditor::RestoreScript()
{
    QSettings& settings = ApplicationSettings();
    // The settings object is not this function's own, so the group must be closed at the end; left
    // open, it would prefix the next keys used on it.
    settings.beginGroup(SettingsGroup);
    tab->SetFileName(settings.value(QStringLiteral("FileName"), QString()).toString());
    const bool absolute = QDir::isAbsolutePath(tab->FileName());
    const QString text = settings.value(QStringLiteral("FileContents"), QString()).toString();
    tab->SetText(text);
    // Set after the text, so that the stored flag has the last word.
    tab->SetDirty(settings.value(QStringLiteral("FileDirty"), false).toBool());
    // An empty page without a file holds nothing to lose, so it starts clean and MaybeSave does
    // not ask about it.
    if (!absolute && text.isEmpty())
        tab->SetDirty(false);
    // The page shows the stored text, not the file's. If the file is gone, unreadable or was
    // changed elsewhere since, the two differ, and the dirty flag makes sure the user is asked
    // before this text is replaced.
    if (absolute && !tab->IsDirty()) {
        QFile file(tab->FileName());
        if (!file.open(QIODevice::ReadOnly) || ReadText(file) != text)
            tab->SetDirty(true);
    }
    lastDirectory = settings.value(QStringLiteral("LastDir"), QString()).toString();
    settings.endGroup();
}

void ScriptEditor::InsertText(const QString& text)
{
    if (ScriptTab* page = GetTab())
        page->InsertText(text);
}

void ScriptEditor::SetProviderConfiguration(ProviderConfiguration* configuration)
{
    // The pointer starts as null, so passing null before any configuration was set does nothing
    // either.
    if (configuration == providerConfiguration)
        return;
    providerConfiguration = configuration;
    for (int index = 0; index < tabWidget->count(); ++index)
        GetTab(index)->SetProviderConfiguration(configuration);
}

ScriptTab* ScriptEditor::GetTab(int index) const
{
    // Without pages currentIndex is -1; widget() returns null for that and for an index past the
    // end, and the cast passes null on.
    if (index < 0)
        index = tabWidget->currentIndex();
    return qobject_cast<ScriptTab*>(tabWidget->widget(index));
}

QString ScriptEditor::DefaultStatusText(ScriptState state)
{
    switch (state) {
    case ScriptIdle:
        return tr("Status: Idle.");
    case ScriptRunning:
        return tr("Status: Running.");
    case ScriptPaused:
        return tr("Status: Paused.");
    case ScriptFinished:
        return tr("Status: Script finished.");
    // An error has no standard text, so without a message the label shows the icon alone.
    default:
        return QString();
    }
}

QString ScriptEditor::StatusHtml(ScriptState state, const QString& text)
{
    QString icon;
    switch (state) {
    case ScriptRunning:
        icon = QStringLiteral("ScriptRun");
        break;
    case ScriptPaused:
        icon = QStringLiteral("ScriptPause");
        break;
    case ScriptFinished:
        icon = QStringLiteral("ScriptStop");
        break;
    case ScriptError:
        icon = QStringLiteral("ScriptError");
        break;
    // The idle state has no icon and shows its text only.
    default:
        break;
    }
    // The label shows rich text; an error message is shown as it reads.
    if (icon.isEmpty())
        return text.toHtmlEscaped();
    // Both places are filled in one pass, so a message that itself contains %1 or %2 is shown
    // unchanged.
    return QStringLiteral("<img src=\":/Icons/%1\" />%2").arg(icon, text.toHtmlEscaped());
}

void ScriptEditor::SetState(ScriptState state, const QString& text)
{
    qCDebug(lcScripting) << "SetState: " << int(state) << "; " << text;
    const QString shown = text.isEmpty() ? DefaultStatusText(state) : text;
    errorLabel->setText(StatusHtml(state, shown));
    if (state == ScriptRunning) {
        runAction->setIcon(pauseIcon);
        runAction->setText(tr("Pause"));
    } else {
        // Finished and failed scripts fall in here with the idle state and offer Run again; only a
        // paused one offers Resume.
        runAction->setIcon(runIcon);
        runAction->setText(state == ScriptPaused ? tr("Resume") : tr("Run"));
    }
    stopAction->setEnabled(state == ScriptRunning || state == ScriptPaused);
    // Sent after the label and actions are up to date, with the text as shown: an empty argument
    // arrives as the state's default text.
    emit stateChanged(state, shown);
}

void ScriptEditor::OnRunClicked()
{
    // No state is checked here: the same call serves Run, Pause and Resume, and the page decides
    // what it means.
    if (ScriptTab* page = GetTab())
        page->RunOrPause();
}

void ScriptEditor::OnStopClicked()
{
    if (ScriptTab* page = GetTab())
        page->Stop();
}

void ScriptEditor::OnInsertCurrentCommand()
{
    // The signal carries no command; a receiver chooses the text and can hand it back through
    // InsertText.
    emit insertCurrentCommandRequested();
}

bool ScriptEditor::MaybeSave()
{
    ScriptTab* page = GetTab();
    // Nothing unsaved means no question, and the caller may go on.
    if (!page || !page->IsDirty())
        return true;
    const QMessageBox::StandardButton answer =
        QMessageBox::question(this, tr("Save changes?"), tr("Do you want to save the changes in the current script?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton);
    if (answer == QMessageBox::Cancel)
        return false;
    // A failed write or a cancelled file dialog returns false too, so the caller does not replace
    // a text that was never saved.
    if (answer == QMessageBox::Yes)
        return OnSave();
    return true;
}

void ScriptEditor::OnNewScript()
{
    if (!MaybeSave())
        return;
    ScriptTab* page = GetTab();
    page->SetText(QString());
    page->SetDirty(false);
    // With the name gone, the next Save asks for a path instead of overwriting the file of the
    // previous script.
    page->SetFileName(QString());
}

void ScriptEditor::OnLoad()
{
    if (!MaybeSave())
        return;
    const QString path =
        OpenFileDialog::GetOpenFileName(this, tr("Open script file"), lastDirectory, tr("JavaScript file (*.js)"));
    if (path.isEmpty())
        return;
    // Remembered before loading, so the next dialog opens here even when this file fails.
    lastDirectory = QFileInfo(path).absolutePath();
    if (!LoadScript(path))
        QMessageBox::critical(this, tr("Error loading file"), tr("The file could not be read."), QMessageBox::Ok);
}

// Does not ask about unsaved changes; OnLoad has done so through MaybeSave, and other callers have
// to see to it themselves.
bool ScriptEditor::LoadScript(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = ReadText(file);
    // readAll returns whatever it got when reading breaks off, so only the file's error tells a
    // partial text from a whole one. The page is not touched until this is settled.
    if (file.error() != QFileDevice::NoError)
        return false;
    ScriptTab* page = GetTab();
    page->SetFileName(path);
    page->SetText(text);
    page->SetDirty(false);
    return true;
}

void ScriptEditor::OnLoadLmAdminMacro()
{
    if (!MaybeSave())
        return;
    const QString path = OpenFileDialog::GetOpenFileName(this, tr("Open LmAdmin DALI macro file"), lastDirectory,
                                                         tr("LmAdmin DALI macro file (*.dal)"));
    if (path.isEmpty())
        return;
    lastDirectory = QFileInfo(path).absolutePath();
    ConvertLmAdminMacro(path);
}

bool ScriptEditor::ConvertLmAdminMacro(const QString& path)
{
    const LmAdminMacro::ReadResult macro = LmAdminMacro::Read(path);
    if (!macro.ok) {
        QMessageBox::critical(this, tr("Error loading file"), macro.error, QMessageBox::Ok);
        return false;
    }
    ScriptTab* page = GetTab();
    // A macro "hall.dal" becomes "hall.dal.js" in the same folder, so Save writes beside the macro
    // and not over it.
    page->SetFileName(path + QStringLiteral(".js"));
    // The script exists only in the page until it is saved, so MaybeSave has to ask before it is
    // replaced.
    page->SetDirty(true);
    page->SetText(LmAdminMacroToScript(macro.text));
    return true;
}

QString ScriptEditor::LmAdminMacroToScript(const QString& text)
{
    return LmAdminMacro::ToScript(text);
}

bool ScriptEditor::OnSave()
{
    ScriptTab* page = GetTab();
    // OnSaveAs calls back into this method once it has set a path; an empty path ends there, so
    // the two cannot go round in circles.
    if (page->FileName().isEmpty())
        return OnSaveAs();
    // Through a file beside the target, so a failed write leaves the old file whole.
    QSaveFile file(page->FileName());
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        QTextStream stream(&file);
        stream.setCodec("UTF-8");
        stream << page->Text();
        // The stream buffers its output, which must reach the file before commit puts it in the
        // target's place. Without a successful commit, QSaveFile discards what was written.
        stream.flush();
        written = stream.status() == QTextStream::Ok && file.commit();
    }
    if (!written) {
        QMessageBox::critical(this, tr("Error saving file"), tr("The file could not be written."), QMessageBox::Ok);
        return false;
    }
    page->SetDirty(false);
    return true;
}

bool ScriptEditor::OnSaveAs()
{
    const QString path =
        SaveFileDialog::GetSaveFileName(this, tr("Save script file"), lastDirectory, tr("JavaScript file (*.js)"));
    if (path.isEmpty())
        return false;
    lastDirectory = QFileInfo(path).absolutePath();
    // OnSave writes to the page's own name, so the name has to be set first.
    GetTab()->SetFileName(path);
    return OnSave();
}

void ScriptEditor::OnShutdown()
{
    // Leaves all stored values as they were, the last directory included.
    if (!storeScriptOnShutdown)
        return;
    ScriptTab* page = GetTab();
    QSettings& settings = ApplicationSettings();
    settings.beginGroup(SettingsGroup);
    // A relative path would depend on the working directory of the next start, so it is stored as
    // empty, which RestoreScript takes as a script without a file.
    settings.setValue(QStringLiteral("FileName"),
                      QDir::isAbsolutePath(page->FileName()) ? page->FileName() : QString());
    settings.setValue(QStringLiteral("FileDirty"), page->IsDirty());
    // The whole text is stored together with its dirty flag, so unsaved changes come back at the
    // next start without a question on quitting.
    settings.setValue(QStringLiteral("FileContents"), page->Text());
    settings.setValue(QStringLiteral("LastDir"), lastDirectory);
    settings.endGroup();
}
