#include "app/LogColumnFit.h"

#include "log/DaliItemModel.h"
#include "log/DaliItemModelData.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliCommandEntryText.h"
#include "telegram/DaliLogEntry.h"
#include "telegram/DefinitionTypes.h"
#include "telegram/EDaliClassByte.h"
#include "telegram/IconProvider.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QEvent>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QVector>

#include <algorithm>
#include <utility>

namespace {

// Settling-time classes with a short text: backward frame, 1 to 5, later than 5, the two too-early ones.
constexpr int SettlingClassCount = 9;
// Samples with the most digits the column sees in practice: a gap of 100 s, a settling time of 1 s.
constexpr qint64 WidestDeltaMicroseconds = 99999999;
constexpr qint64 WidestNegativeDeltaMicroseconds = -9999999;
constexpr int WidestSettlingMicroseconds = 999999;
// The row numbers the log keeps room for beside its columns: a session of up to 99,999 rows.
constexpr int RowNumberDigits = 5;

// A raw frame of the value's low bitCount bits, the first received bit most significant.
DaliCommandEntry RawFrame(quint64 value, int bitCount, const QDateTime& time)
{
    const quint64 aligned = value << (64 - bitCount);
    quint8 bytes[5];
    for (int i = 0; i < 5; ++i)
        bytes[i] = quint8(aligned >> (56 - 8 * i));
    return DaliCommandEntry(bytes, quint8(bitCount), time);
}

} // namespace

LogColumnFit::LogColumnFit(QTableView* view) : QObject(view), view(view)
{
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
        if (!fitting)
            userSized.insert(column);
    });
    view->installEventFilter(this);
}

bool LogColumnFit::eventFilter(QObject* watched, QEvent* event)
{
    // A wider or narrower window gives the Name column back what it yielded, or takes it again.
    if (event->type() == QEvent::Resize && watched == view && !fitting)
        KeepTimestampInView();
    return QObject::eventFilter(watched, event);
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
        if (column == DaliEntryColumn::Entry && entryWidth > 0)
            view->setColumnWidth(column, EntryWidth());
        else
            view->resizeColumnToContents(column);
        if (growOnly && view->columnWidth(column) < before)
            view->setColumnWidth(column, before);
    }
    Widen(DaliEntryColumn::Timestamp, timestampWidth);
    Widen(DaliEntryColumn::Address, addressWidth);
    // The fit above gave Name and Additional data their texts' widths again (or kept wider ones).
    nameWidth = view->columnWidth(DaliEntryColumn::Name);
    additionalWidth = view->columnWidth(DaliEntryColumn::AdditionalData);
    // Additional data keeps room for its everyday values whole: an answer with its arrow, a DTR value.
    const int values =
        qMax(CellWidth({QStringLiteral("0xdd (255)")}), CellWidth({QStringLiteral("XXXXXXXX=0xDD")}, false));
    additionalLeast = qMin(additionalWidth, qMax(additionalWidth / 2, values));
    KeepTimestampInView();
}

void LogColumnFit::FitTimestamp(int timeDisplayMode)
{
    timestampWidth = CellWidth(WidestTimestampTexts(timeDisplayMode));
    Widen(DaliEntryColumn::Timestamp, timestampWidth);
    KeepTimestampInView();
}

void LogColumnFit::FitAddress()
{
    addressWidth = CellWidth(WidestAddressTexts());
    Widen(DaliEntryColumn::Address, addressWidth);
    KeepTimestampInView();
}

void LogColumnFit::FitEntry()
{
    const EntryTexts texts = WidestEntryTexts();
    entryWidth = qMax(CellWidth(texts.withIcon), CellWidth(texts.withoutIcon, false));
    Resize(DaliEntryColumn::Entry, EntryWidth());
    KeepTimestampInView();
}

int LogColumnFit::EntryWidth() const
{
    // As the view measures a column's header when it fits the column to its contents.
    const QHeaderView* header = view->horizontalHeader();
    return qMax(entryWidth, header->isHidden() ? 0 : header->sectionSizeHint(DaliEntryColumn::Entry));
}

void LogColumnFit::KeepTimestampInView()
{
    if (!view->model() || !fittedToRows)
        return;
    // The columns that give way, each with the width its texts need; one the user sized, or a hidden
    // one, keeps what it has.
    struct Yielding
    {
        int column;
        int need;
        int least;
    };
    QVector<Yielding> yielding;
    for (const Yielding& candidate : {Yielding{DaliEntryColumn::Name, nameWidth, nameWidth / 2},
                                      Yielding{DaliEntryColumn::AdditionalData, additionalWidth, additionalLeast}}) {
        if (candidate.need > 0 && !userSized.contains(candidate.column) && !view->isColumnHidden(candidate.column))
            yielding.append(candidate);
    }
    if (yielding.isEmpty())
        return;
    int fixed = 0;
    for (int column = 0; column <= DaliEntryColumn::Timestamp; ++column) {
        const bool yields = std::any_of(yielding.cbegin(), yielding.cend(),
                                        [column](const Yielding& y) { return y.column == column; });
        if (!yields && !view->isColumnHidden(column))
            fixed += view->columnWidth(column);
    }
    // The room beside the header of row numbers and the vertical scroll bar as they will be once the log
    // is full, not as they are now: the scroll bar comes soon after the widths are set, and the header
    // widens as the rows grow.
    const QScrollBar* bar = view->verticalScrollBar();
    const int barWidth = view->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? 0 : bar->sizeHint().width();
    const int room = view->width() - 2 * view->frameWidth() - RowNumbersWidth() - barWidth;
    int needed = fixed;
    int canGive = 0;
    for (const Yielding& y : yielding) {
        needed += y.need;
        canGive += y.need - y.least;
    }
    // Each gives the same share of what it can give, down to its least width.
    const int excess = qBound(0, needed - room, canGive);
    int given = 0;
    for (int i = 0; i < yielding.size(); ++i) {
        const Yielding& y = yielding.at(i);
        const int share = i + 1 == yielding.size()
            ? excess - given
            : int(qint64(excess) * (y.need - y.least) / qMax(1, canGive));
        given += share;
        Resize(y.column, y.need - share);
    }
}

int LogColumnFit::RowNumbersWidth() const
{
    const QHeaderView* rows = view->verticalHeader();
    if (rows->isHidden())
        return 0;
    // As the header measures a section: in bold, which a highlighted section may take.
    QStyleOptionHeader option;
    option.initFrom(rows);
    option.orientation = Qt::Vertical;
    option.text = QString(RowNumberDigits, QLatin1Char('9'));
    QFont font = rows->font();
    font.setBold(true);
    option.fontMetrics = QFontMetrics(font);
    const QSize size = rows->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), rows);
    return qMax(size.width(), rows->width());
}

int LogColumnFit::CellWidth(const QStringList& texts, bool withIcon) const
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay;
    if (withIcon) {
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.decorationSize = IconProvider::Instance().IconSize();
    }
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

LogColumnFit::EntryTexts LogColumnFit::WidestEntryTexts()
{
    // From entries, as the address texts. Every digit in every place: hexadecimal digits need not be
    // equally wide in the view's font either.
    static const Definitions::CustomCommand customCommand; // the text names only the bit count
    const QDateTime time(QDate(2026, 12, 28), QTime(0, 0));
    QSet<QString> withIcon;
    QSet<QString> withoutIcon;
    for (quint32 digit = 0; digit < 16; ++digit) {
        const quint32 digits = digit * 0x11111111u;
        const std::pair<int, quint32> frames[] = {
            {BackwardFrame, digits & 0xFF},    {DsiFrame, digits & 0xFF},         {DaliForward, digits & 0xFFFF},
            {EDaliForward, digits & 0xFFFFFF}, {Dali2Forward, digits & 0xFFFFFF}, {InvalidFrame, digits & 0xFFFFFF},
            {DaliFwForward, digits}};
        // An invalid frame shows an icon where its interface marks it.
        for (const auto& [kind, value] : frames)
            withIcon.insert(DaliCommandEntry(value, kind, time).ColumnText(DaliEntryColumn::Entry));
        for (int bitCount = 1; bitCount <= DaliCommandEntry::MaxRawBits; ++bitCount) {
            // A count that is not a multiple of 4 puts a digit of fewer bits in front, up to all ones.
            const quint64 mask = (quint64(1) << bitCount) - 1;
            const quint64 lowDigits = quint64(digit) * 0x1111111111ull & mask;
            const quint64 fullFront = lowDigits | (mask & ~((quint64(1) << (bitCount / 4 * 4)) - 1));
            for (quint64 value : {lowDigits, fullFront}) {
                DaliCommandEntry raw = RawFrame(value, bitCount, time);
                // Its interface marks "Not DALI" with a warning.
                withIcon.insert(raw.ColumnText(DaliEntryColumn::Entry));
                raw.customCommand = &customCommand;
                withoutIcon.insert(raw.ColumnText(DaliEntryColumn::Entry));
            }
        }
    }
    const auto sorted = [](const QSet<QString>& texts) {
        QStringList list = texts.values();
        list.sort();
        return list;
    };
    return {sorted(withIcon), sorted(withoutIcon)};
}

void LogColumnFit::Widen(int column, int width)
{
    if (width > view->columnWidth(column))
        Resize(column, width);
}

void LogColumnFit::Resize(int column, int width)
{
    if (userSized.contains(column))
        return;
    // Also when called from FitToRows, which holds the flag already.
    QScopedValueRollback<bool> guard(fitting, true);
    view->setColumnWidth(column, width);
}
