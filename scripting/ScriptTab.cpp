/*
 * A script page that joins an editor, a script engine and a tab title. RunOrPause checks the
 * syntax and hands the text to the engine, whose signals come back as slots that set the page's
 * state, status text and marked line. Once the engine runs on its own thread those signals are
 * queued, so the slots run on the GUI thread and may lag behind the engine. Setup has to be called
 * when the page is in its tab widget and has its editor; until then the text functions do nothing.
 */
#include "scripting/ScriptTab.h"

#include "app/ProductInfo.h"
#include "scripting/JSEdit.h"
#include "scripting/ScriptErrorText.h"
#include "scripting/ScriptLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMessageBox>
#include <QScriptSyntaxCheckResult>
#include <QTabWidget>
#include <QTextBlock>

#include <stdexcept>

// The parent is used just to find the tab widget and is not passed to QWidget, so the page has no
// parent until it is put into a tab.
ScriptTab::ScriptTab(QWidget* parent) : QWidget(nullptr), engine(std::make_unique<ScriptEngine>())
{
    if (parent) {
        tabWidget = qobject_cast<QTabWidget*>(parent);
        if (!tabWidget)
            throw std::runtime_error("ScriptTab must be created on a tab widget.");
    }
    connect(engine.get(), &ScriptEngine::evaluationFinished, this, &ScriptTab::OnEvaluationFinished);
    connect(engine.get(), &ScriptEngine::stateChanged, this, &ScriptTab::OnStateChanged);
    connect(engine.get(), &ScriptEngine::currentLineChanged, this, &ScriptTab::OnLineChanged);
    connect(engine.get(), &ScriptEngine::messageBoxRequiredYesNo, this, &ScriptTab::OnMessageBoxRequiredYesNo);
    connect(engine.get(), &ScriptEngine::textMessageAdded, this, &ScriptTab::textMessageAdded);
}

// The engine's thread ends before the page goes: a script may still be sending.
ScriptTab::~ScriptTab()
{
    // The stop's last state is for no one: the page and the editor around it are going.
    engine->disconnect(this);
    engine->Shutdown();
}

void ScriptTab::Setup()
{
    // The page sits in the tab widget's stack.
    if (QWidget* stack = parentWidget())
        tabWidget = qobject_cast<QTabWidget*>(stack->parentWidget());
    editor = findChild<JSEdit*>();
    if (!editor)
        return;
    // The unique connection lets Setup be called again without handling an edit twice.
    connect(editor, &QPlainTextEdit::textChanged, this, &ScriptTab::OnTextChanged, Qt::UniqueConnection);
    QFont font(QStringLiteral("Consolas"), 9);
    editor->setFont(font);
    editor->setTabStopDistance(4 * QFontMetricsF(font).horizontalAdvance(QStringLiteral("M")));
}

// One command for three actions: a paused script goes on, a running one is suspended, and in any
// other state the text is checked and started.
void ScriptTab::RunOrPause()
{
    switch (engine->State()) {
    case ScriptEngine::EnginePaused:
        engine->resume();
        if (editor)
            editor->setCurrentLine(-1);
        return;
    case ScriptEngine::EngineRunning:
        engine->suspend();
        return;
    default:
        break;
    }
    const QString text = Text();
    const QScriptSyntaxCheckResult check = QScriptEngine::checkSyntax(text);
    switch (check.state()) {
    case QScriptSyntaxCheckResult::Error:
        ShowError(ScriptErrorText::SyntaxErrorMessage(check), check.errorLineNumber(), check.errorColumnNumber());
        return;
    case QScriptSyntaxCheckResult::Intermediate:
        QMessageBox::information(this, tr("Script"), tr("Intermediate, huh?"), QMessageBox::Ok);
        return;
    case QScriptSyntaxCheckResult::Valid:
        break;
    }
    if (!engine->canEvaluate(text))
        QMessageBox::critical(this, tr("Script"), tr("Cannot evaluate script."), QMessageBox::Ok);
    else if (!engine->run(text))
        QMessageBox::critical(this, tr("Script"), tr("Cannot run script."), QMessageBox::Ok);
}

void ScriptTab::Stop()
{
    engine->stop();
}

QString ScriptTab::Text() const
{
    return editor ? editor->toPlainText() : QString();
}

void ScriptTab::SetText(const QString& text)
{
    if (editor)
        editor->setPlainText(text);
}

// Indents the further lines to the column of the insertion: at column 4, the second line of "a\nb"
// gets four spaces before the b. With a selection the lower end counts, because the insertion
// replaces the selected text from there.
void ScriptTab::InsertText(const QString& text)
{
    if (!editor)
        return;
    QTextCursor cursor = editor->textCursor();
    const QTextBlock block = editor->document()->findBlock(qMin(cursor.anchor(), cursor.position()));
    const int column = qMin(cursor.anchor(), cursor.position()) - block.position();
    QString indented = text;
    indented.replace(QLatin1Char('\n'), QLatin1Char('\n') + QString(column, QLatin1Char(' ')));
    editor->insertPlainText(indented);
    editor->ensureCursorVisible();
}

void ScriptTab::SetFileName(const QString& name)
{
    if (name == fileName)
        return;
    fileName = name;
    UpdateTitle();
}

void ScriptTab::SetDirty(bool flag)
{
    if (flag == dirty)
        return;
    dirty = flag;
    UpdateTitle();
}

void ScriptTab::SetProviderConfiguration(ProviderConfiguration* configuration)
{
    engine->SetProviderConfiguration(configuration);
}

// Emits even when the state is the same, since the text may have changed, as it does between two
// paused lines.
void ScriptTab::SetState(ScriptState value, const QString& text)
{
    qCDebug(lcScripting) << "SetState: " << int(value) << "; " << text;
    state = value;
    statusText = text;
    emit stateChanged();
}

// An empty message clears the error and returns the page to idle.
void ScriptTab::ShowError(const QString& message, int line, int column)
{
    if (message.isEmpty())
        SetState(ScriptIdle, QString());
    else
        SetState(ScriptError, ScriptErrorText::At(message, line, column));
}

void ScriptTab::UpdateTitle()
{
    const QString mark = dirty ? QStringLiteral("*") : QString();
    // Only an absolute path counts as a saved file: "/a/b.js" with changes shows "b.js*", while
    // any other name shows "new script*".
    const bool saved = QDir::isAbsolutePath(fileName);
    title = saved ? QStringLiteral("%1%2").arg(QFileInfo(fileName).fileName(), mark) : tr("new script%1").arg(mark);
    // Gives -1 while the page is in no tab; the title is then kept but not shown.
    const int index = tabWidget ? tabWidget->indexOf(this) : -1;
    if (index >= 0) {
        tabWidget->setTabText(index, title);
        tabWidget->setTabToolTip(index, saved ? fileName : QString());
    }
}

// Replacing the whole text through SetText comes here too, so SetDirty(false) has to follow a
// load, not precede it.
void ScriptTab::OnTextChanged()
{
    dirty = true;
    UpdateTitle();
}

void ScriptTab::OnEvaluationFinished(const ScriptEngine::Outcome& outcome)
{
    qCDebug(lcScripting) << "Evaluation finished: " << (outcome.error ? "error" : "no errors");
    // An outcome carries no column, so -1 leaves it out of the text.
    if (outcome.error)
        ShowError(outcome.message, outcome.line, -1);
    else
        SetState(ScriptFinished, QString());
    if (editor)
        editor->setCurrentLine(-1);
}

void ScriptTab::OnStateChanged()
{
    // The state when the signal is taken up, which may be newer than the one it was sent for.
    switch (engine->State()) {
    case ScriptEngine::EnginePaused:
        SetState(ScriptPaused, QString());
        break;
    // The error text comes with evaluationFinished, which sets the page's state.
    case ScriptEngine::EngineFailed:
        break;
    default:
        SetState(ScriptRunning, QString());
        break;
    }
}

void ScriptTab::OnLineChanged(int line)
{
    qCDebug(lcScripting) << "LineChanged: " << line;
    // The engine announces the pause before the line, so this text replaces the empty one set by
    // OnStateChanged.
    SetState(ScriptPaused, tr("Status: Line %1.").arg(line));
    if (editor)
        editor->setCurrentLine(line);
}

void ScriptTab::OnMessageBoxRequiredYesNo(const QString& text)
{
    const QString boxTitle =
        tr("%ApplicationName%: Script question").replace(QStringLiteral("%ApplicationName%"), ProductInfo::ApplicationName());
    // The dialog blocks this slot but not the script thread, which polls until the answer below
    // arrives. Cancel also stops the script.
    const QMessageBox::StandardButton button = QMessageBox::question(
        nullptr, boxTitle, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    engine->answerMessageBox(button);
}
