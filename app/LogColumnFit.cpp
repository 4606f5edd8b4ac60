#include "app/LogColumnFit.h"

#include "log/DaliItemModel.h"
#include "log/DaliItemModelData.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliCommandEntryText.h"
#include "telegram/DaliLogEntry.h"
#include "telegram/EDaliClassByte.h"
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
    Widen(DaliEntryColumn::Address, addressWidth);
}

void LogColumnFit::FitTimestamp(int timeDisplayMode)
{
    timestampWidth = CellWidth(WidestTimestampTexts(timeDisplayMode));
    Widen(DaliEntryColumn::Timestamp, timestampWidth);
}

void LogColumnFit::FitAddress()
{
    addressWidth = CellWidth(WidestAddressTexts());
    Widen(DaliEntryColumn::Address, addressWidth);
}

int LogColumnFit::CellWidth(const QStringList& texts) const
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.decorationSize = IconProvider::Instance().IconSize();
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    // As the view measures its cells: a wrapping text is laid out, which can round a pixel up.
    if (view->wordWrap())
        option.features |= QStyleOptionViewItem::WrapText;
    int width = 0;
    for (const QString& text : texts) {
        option.text = text;
        width = qMax(width, view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).width());
    }
    // The grid line takes a pixel of the cell.
    return view->showGrid() ? width + 1 : width;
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

QStringList LogColumnFit::WidestAddressTexts()
{
    // The texts come from entries, so that they are the forms the log writes. Numbers of every length
    // are kept: digits need not be equally wide in the view's font.
    const QDateTime time(QDate(2026, 12, 28), QTime(0, 0));
    QSet<QString> texts;
    const auto add = [&texts, &time](quint32 frame, int kind) {
        const DaliCommandEntry entry(frame, kind, time);
        // "Reserved", the address of a frame no device sends, would cost the log the room of its
        // Timestamp column on a small screen; such a row keeps the width the rows give it. The eDALI
        // class forms other than the plain one show the address byte in forms of their own.
        const bool classForm = kind == EDaliForward && EDaliClassByte::ClassKind(quint8(frame >> 16)) != 0;
        if (!classForm && DaliCommandEntryText::AddressOf(entry).kind == DaliCommandEntryText::FrameAddress::Reserved)
            return;
        const QString text = entry.ColumnText(DaliEntryColumn::Address);
        if (!text.isEmpty())
            texts.insert(text);
    };
    for (quint32 address = 0; address < 256; ++address) {
        add(address << 8, DaliForward);
        // Instance byte 0xFF: the DALI-2 special form shows it as its number.
        add(address << 16 | 0xFF00, Dali2Forward);
        // The class kinds 0 to 3 and a reserved one; the opcodes give kind 3 its F and SC numbers.
        for (quint32 classByte : {0x0F, 0x1F, 0x2F, 0x3F, 0x4F}) {
            for (quint32 opcode : {0x0F, 0x1F})
                add(classByte << 16 | address << 8 | opcode, EDaliForward);
        }
    }
    QStringList sorted = texts.values();
    sorted.sort();
    return sorted;
}

void LogColumnFit::Widen(int column, int width)
{
    if (userSized.contains(column) || width <= view->columnWidth(column))
        return;
    // Also when called from FitToRows, which holds the flag already.
    QScopedValueRollback<bool> guard(fitting, true);
    view->setColumnWidth(column, width);
}
