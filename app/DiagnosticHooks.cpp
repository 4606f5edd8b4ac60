#include "app/DiagnosticHooks.h"

#include "app/Orbelle.h"
#include "app/ProviderConfigurationUi.h"
#include "log/DaliItemModel.h"
#include "log/FilteredDaliItemModel.h"
#include "scripting/JSEdit.h"
#include "scripting/ScriptEditor.h"
#include "scripting/ScriptTab.h"
#include "telegram/DaliLogEntry.h"
#include "tools/DaliMemoryBanksWindow.h"
#include "tools/DaliTelegramDetailsDockWidget.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QToolButton>

#include <cstdio>
#include <memory>

namespace {

// Time for a window that was just shown to paint before the screen is read.
constexpr int ScreenSettleMs = 500;
constexpr int ModalPollMs = 50;
// Time for the log and the details to repaint a new current row.
constexpr int RowRepaintMs = 150;
constexpr int ModalWaitMs = 10000;
// The bank whose read the memory banks picture shows, of the first control gear of the emulated bus.
constexpr int PicturedGearAddress = 0;
constexpr int PicturedBank = 0;

const char* const ScreenScript =
    "// Asks the first four control gear for their status, one after the other.\n"
    "for (var i = 0; i < 4; i++) {\n"
    "    dali(sa(i), 0x90);\n"
    "    pause(200);\n"
    "}\n";

void PrintLine(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// Shows a dock through its tool bar toggle, as a click does; a dock already shown stays.
void ShowThrough(QAction* toggle)
{
    if (!toggle->isChecked())
        toggle->trigger();
}

void HideThrough(QAction* toggle)
{
    if (toggle->isChecked())
        toggle->trigger();
}

// Runs then once, when the window's next job has ended.
void AfterNextJob(DaliMemoryBanksWindow* banks, QObject* context, std::function<void()> then)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(banks, &DaliMemoryBanksWindow::jobFinished, context, [connection, then] {
        QObject::disconnect(*connection);
        then();
    });
}

} // namespace

DiagnosticHooks::DiagnosticHooks(Orbelle* window) : QObject(window), window(window)
{
    report = qEnvironmentVariableIntValue("TARVEX_REPORT") != 0;
    screensFolder = qEnvironmentVariable("TARVEX_SCREENS");
    bool ok = false;
    const int delay = qEnvironmentVariableIntValue("TARVEX_SCREENS_DELAY", &ok);
    if (ok && delay >= 0)
        screensDelayMs = delay;
    if (!report && screensFolder.isEmpty())
        return;
    if (report) {
        connect(window, &Orbelle::Initialized, this, [] { PrintLine(QStringLiteral("Analyzer ready.")); });
    }
    connect(window, &Orbelle::LogModelCreated, this, [this](DaliItemModel* model) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &DiagnosticHooks::OnRowsInserted);
    });
    modalPoll.setInterval(ModalPollMs);
}

void DiagnosticHooks::OnRowsInserted()
{
    DaliItemModel* model = window->LogModel();
    if (!model)
        return;
    if (report) {
        const int rows = model->rowCount();
        const DaliLogEntry* last = rows > 0 ? DaliItemModel::EntryFromIndex(model->index(rows - 1, 0)) : nullptr;
        const QString name = last ? last->ColumnText(DaliEntryColumn::Name) : QString();
        PrintLine(QStringLiteral("Log rows: %1; last: %2").arg(rows).arg(name));
    }
    if (!screensFolder.isEmpty() && !screensStarted && model->rowCount() > 0) {
        screensStarted = true;
        QTimer::singleShot(screensDelayMs, this, &DiagnosticHooks::StartScreens);
    }
}

void DiagnosticHooks::StartScreens()
{
    if (!QDir().mkpath(screensFolder))
        PrintLine(QStringLiteral("Could not make the folder %1 for the screens.").arg(screensFolder));
    Orbelle* w = window;
    screenSteps = {
        [this] { ShotOf(QStringLiteral("main-window.png"), [] {}, [] {}); },
        [this] { ScriptEditorShot(); },
        [this, w] { ModalShotOf(QStringLiteral("rule-editor.png"), [w] { w->EditRulesAction()->trigger(); }); },
        [this, w] {
            ModalShotOf(QStringLiteral("provider-configuration.png"), [w] {
                // With more than one provider offered, the button opens its menu; the dialog is an entry there.
                if (QAction* configure = w->ProviderUi()->ConfigureProvidersAction())
                    configure->trigger();
                else if (QToolButton* button = w->ProviderUi()->ConfigureButton())
                    button->click();
            });
        },
        [this, w] { ModalShotOf(QStringLiteral("log-configuration.png"), [w] { w->OnLogConfigurationDialog(); }); },
        [this, w] { ModalShotOf(QStringLiteral("export-options.png"), [w] { w->OnExportOptions(); }); },
        [this] { MemoryBanksShot(); },
        [this, w] {
            ShotOf(QStringLiteral("history-graph.png"), [w] { ShowThrough(w->HistoryGraphAction()); },
                   [w] { HideThrough(w->HistoryGraphAction()); });
        },
        [this] { BitTimingShot(); },
        [this, w] {
            ShotOf(QStringLiteral("find-toolbar.png"), [w] { w->FindToggleAction()->setChecked(true); },
                   [w] { w->FindToggleAction()->setChecked(false); });
        },
        [this, w] { ModalShotOf(QStringLiteral("about.png"), [w] { w->OnShowAboutBox(); }); },
    };
    screenStep = 0;
    NextScreen();
}

void DiagnosticHooks::NextScreen()
{
    if (screenStep < screenSteps.size()) {
        // Each step starts from the event loop, never from inside the one before it.
        QTimer::singleShot(0, this, screenSteps.at(screenStep++));
        return;
    }
    PrintLine(QStringLiteral("Screens done."));
    // As SIGTERM ends the program: every window closes, the main window saves its settings.
    QTimer::singleShot(0, qApp, &QApplication::closeAllWindows);
}

void DiagnosticHooks::SaveScreen(const QString& name)
{
    const QString file = QDir(screensFolder).filePath(name);
    QScreen* screen = QGuiApplication::primaryScreen();
    // The whole display as it is, stray windows included, not the window as it would paint itself.
    const bool saved = screen && screen->grabWindow(0).save(file, "PNG");
    PrintLine(QStringLiteral("%1 %2").arg(saved ? QStringLiteral("Screen saved:") : QStringLiteral("Could not save the screen"),
                                           file));
}

void DiagnosticHooks::ShotOf(const QString& name, const std::function<void()>& prepare,
                             const std::function<void()>& restore)
{
    prepare();
    QTimer::singleShot(ScreenSettleMs, this, [this, name, restore] {
        SaveScreen(name);
        restore();
        NextScreen();
    });
}

void DiagnosticHooks::ModalShotOf(const QString& name, const std::function<void()>& open)
{
    // Armed before open, which returns only when the dialog has been closed.
    bool pictured = false;
    QElapsedTimer waited;
    waited.start();
    const QMetaObject::Connection poll = connect(&modalPoll, &QTimer::timeout, this, [this, name, &pictured, &waited] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            // A command that opened a menu instead of its dialog would keep the tour waiting in it.
            if (QWidget* popup = QApplication::activePopupWidget(); popup && waited.elapsed() > ModalWaitMs)
                popup->close();
            return;
        }
        modalPoll.stop();
        QPointer<QWidget> dialog = modal;
        QTimer::singleShot(ScreenSettleMs, this, [this, name, dialog] {
            SaveScreen(name);
            if (auto* box = qobject_cast<QDialog*>(dialog.data()))
                box->reject();
            else if (dialog)
                dialog->close();
        });
        pictured = true;
    });
    modalPoll.start();
    open();
    modalPoll.stop();
    disconnect(poll);
    if (!pictured)
        PrintLine(QStringLiteral("Could not save the screen %1: no dialog came up.").arg(name));
    NextScreen();
}

void DiagnosticHooks::ScriptEditorShot()
{
    ShotOf(
        QStringLiteral("script-editor.png"),
        [this] {
            ShowThrough(window->ScriptEditorAction());
            if (ScriptTab* page = window->ScriptEditorDock()->GetTab()) {
                page->SetText(QString::fromLatin1(ScreenScript));
                if (JSEdit* editor = page->Editor()) {
                    editor->moveCursor(QTextCursor::End);
                    editor->setFocus(Qt::OtherFocusReason);
                }
            }
        },
        [this] { HideThrough(window->ScriptEditorAction()); });
}

void DiagnosticHooks::MemoryBanksShot()
{
    DaliMemoryBanksWindow* banks = window->MemoryBanksWindow();
    ShowThrough(window->MemoryBanksAction());
    const auto picture = [this] {
        ShotOf(QStringLiteral("memory-banks.png"), [] {}, [this] { HideThrough(window->MemoryBanksAction()); });
    };
    const auto readBank = [banks, picture] {
        const int index = banks->BankNumberBox()->findText(QString::number(PicturedBank));
        if (index >= 0)
            banks->BankNumberBox()->setCurrentIndex(index);
        if (!banks->RefreshContentsButton()->isEnabled()) {
            PrintLine(QStringLiteral("The memory banks window could not read bank %1.").arg(PicturedBank));
            picture();
            return;
        }
        AfterNextJob(banks, banks, picture);
        banks->RefreshContentsButton()->click();
    };
    banks->AddressBox()->setEditText(QString::number(PicturedGearAddress));
    if (!banks->RefreshLayoutButton()->isEnabled()) {
        PrintLine(QStringLiteral("The memory banks window could not reach the gear at %1.").arg(PicturedGearAddress));
        picture();
        return;
    }
    // The banks the gear has come first; the bank's read follows once they are known.
    AfterNextJob(banks, banks, readBank);
    banks->RefreshLayoutButton()->click();
}

void DiagnosticHooks::BitTimingShot()
{
    ShowThrough(window->TelegramDetailsAction());
    SelectNewestCommand();
    QTimer::singleShot(ScreenSettleMs, this, [this] {
        // The log follows its end while the dock paints; the row is made current again, and in view,
        // just before the picture.
        SelectNewestCommand();
        QTimer::singleShot(RowRepaintMs, this, [this] {
            SaveScreen(QStringLiteral("bit-timing.png"));
            NextScreen();
        });
    });
}

void DiagnosticHooks::SelectNewestCommand()
{
    QTableView* table = window->TableView();
    const QAbstractItemModel* rows = table->model();
    for (int row = rows ? rows->rowCount() - 1 : -1; row >= 0; --row) {
        const QModelIndex index = rows->index(row, 0);
        const DaliLogEntry* entry = DaliItemModel::EntryFromIndex(window->FilteredModel()->mapToSource(index));
        if (entry && entry->IsCommand()) {
            table->setCurrentIndex(index);
            // The log may not follow its end; the picture shows the row whose timing the diagram draws.
            table->scrollTo(index, QAbstractItemView::PositionAtCenter);
            return;
        }
    }
}
