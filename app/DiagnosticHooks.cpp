#include "app/DiagnosticHooks.h"

#include "app/Orbelle.h"
#include "log/DaliItemModel.h"
#include "log/FilteredDaliItemModel.h"
#include "telegram/DaliLogEntry.h"
#include "tools/DaliHistoryGraphDockWidget.h"
#include "tools/DaliTelegramDetailsDockWidget.h"

#include <QTableView>

#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace {

// Time for the view to paint the rows that made the count.
constexpr int ScreenshotSettleMs = 700;

} // namespace

DiagnosticHooks::DiagnosticHooks(Orbelle* window) : QObject(window), window(window)
{
    report = qEnvironmentVariableIntValue("TARVEX_REPORT") != 0;
    screenshotFile = qEnvironmentVariable("TARVEX_SCREENSHOT");
    bool ok = false;
    const int rows = qEnvironmentVariableIntValue("TARVEX_SCREENSHOT_ROWS", &ok);
    if (ok && rows > 0)
        screenshotRows = rows;
    screenshotViews = qEnvironmentVariableIntValue("TARVEX_SCREENSHOT_VIEWS") != 0;
    if (!report && screenshotFile.isEmpty())
        return;
    if (report) {
        connect(window, &Orbelle::Initialized, this, [] {
            std::fprintf(stderr, "Analyzer ready.\n");
            std::fflush(stderr);
        });
    }
    connect(window, &Orbelle::LogModelCreated, this, [this](DaliItemModel* model) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &DiagnosticHooks::OnRowsInserted);
    });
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
        std::fprintf(stderr, "Log rows: %d; last: %s\n", rows, name.toUtf8().constData());
        std::fflush(stderr);
    }
    if (!screenshotFile.isEmpty() && !screenshotTaken && model->rowCount() >= screenshotRows) {
        screenshotTaken = true;
        if (screenshotViews)
            ShowViews();
        QTimer::singleShot(ScreenshotSettleMs, window, [this] {
            const bool saved = window->grab().save(screenshotFile, "PNG");
            std::fprintf(stderr, "%s %s\n", saved ? "Screenshot saved to" : "Could not save the screenshot to",
                         screenshotFile.toUtf8().constData());
            std::fflush(stderr);
            window->close();
        });
    }
}

void DiagnosticHooks::ShowViews()
{
    // Room enough for both docks beside each other below the log.
    window->resize(1260, 780);
    window->HistoryGraphDock()->show();
    window->resizeDocks({window->HistoryGraphDock(), window->TelegramDetailsDock()}, {300, 300}, Qt::Vertical);
    window->resizeDocks({window->HistoryGraphDock(), window->TelegramDetailsDock()}, {420, 840}, Qt::Horizontal);
    QTableView* table = window->TableView();
    const QAbstractItemModel* rows = table->model();
    for (int row = rows ? rows->rowCount() - 1 : -1; row >= 0; --row) {
        const QModelIndex index = rows->index(row, 0);
        const DaliLogEntry* entry = DaliItemModel::EntryFromIndex(window->FilteredModel()->mapToSource(index));
        if (entry && entry->IsCommand()) {
            table->setCurrentIndex(index);
            return;
        }
    }
}
