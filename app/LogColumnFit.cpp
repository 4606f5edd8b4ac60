#include "app/LogColumnFit.h"

#include "log/DaliItemModel.h"
#include "log/DaliItemModelData.h"
#include "telegram/DaliLogEntry.h"
#include "telegram/IconProvider.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

namespace {

// Settling-time classes with a short text: backward frame, 1 to 5, later than 5, the two too-early ones.
constexpr int SettlingClassCount = 9;
// Samples with the most digits the column sees in practice: a gap of 100 s, a settling time of 1 s.
constexpr qint64 WidestDeltaMicroseconds = 99999999;
constexpr qint64 WidestNegativeDeltaMicroseconds = -9999999;
constexpr int WidestSettlingMicroseconds = 999999;

} // namespace

LogColumnFit::LogColumnFit(QTableView* view) : QObject(view), view(view)
{
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
        if (!fitting)
            userSized.insert(column);
    });
}

void LogColumnFit::FollowFirstRows(bool commandOnScreen)
{
    if (settled || !view->model())
        return;
    if (!fittedToRows) {
        if (!commandOnScreen)
            return;
        FitToRows(false);
    } else {
        FitToRows(true);
    }
    // Full once a row reaches the viewport's bottom.
    if (view->rowAt(view->viewport()->height() - 1) >= 0)
        settled = true;
}

void LogColumnFit::FitToRows(bool growOnly)
{
    const QAbstractItemModel* model = view->model();
    if (!model)
        return;
    fittedToRows = true;
    QScopedValueRollback<bool> guard(fitting, true);
    for (int column = 0; column < model->columnCount(); ++column) {
        if (view->isColumnHidden(column) || userSized.contains(column))
            continue;
        // The view measures the rows on screen and the header; a column already wider keeps its width.
        const int before = view->columnWidth(column);
        view->resizeColumnToContents(column);
        if (growOnly && view->columnWidth(column) < before)
            view->setColumnWidth(column, before);
    }
    Widen(DaliEntryColumn::Timestamp, timestampWidth);
}

void LogColumnFit::FitTimestamp(int timeDisplayMode)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.decorationSize = IconProvider::Instance().IconSize();
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    timestampWidth = 0;
    for (const QString& text : WidestTimestampTexts(timeDisplayMode)) {
        option.text = text;
        timestampWidth = qMax(
            timestampWidth, view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).width());
    }
    Widen(DaliEntryColumn::Timestamp, timestampWidth);
}

QStringList LogColumnFit::WidestTimestampTexts(int timeDisplayMode)
{
    QStringList texts{DaliLogEntry::TimeText(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58, 888)))};
    if (timeDisplayMode == DaliItemModel::Timestamp)
        return texts;
    texts << DaliItemModelData::DeltaText(WidestDeltaMicroseconds)
          << DaliItemModelData::DeltaText(WidestNegativeDeltaMicroseconds);
    if (timeDisplayMode == DaliItemModel::SettlingTime) {
        const QString settling = DaliItemModelData::SettlingText(WidestSettlingMicroseconds);
        for (int settlingClass = 0; settlingClass < SettlingClassCount; ++settlingClass)
            texts << QStringLiteral("%1 (%2)").arg(DaliItemModelData::PriorityShortText(settlingClass), settling);
    }
    return texts;
}

void LogColumnFit::Widen(int column, int width)
{
    if (userSized.contains(column) || width <= view->columnWidth(column))
        return;
    // Also when called from FitToRows, which holds the flag already.
    QScopedValueRollback<bool> guard(fitting, true);
    view->setColumnWidth(column, width);
}
