#include "app/LogColumnFit.h"

#include "log/DaliItemModel.h"
#include "log/DaliItemModelData.h"
#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliCommandEntryText.h"
#include "telegram/DaliLogEntry.h"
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

namespace {

// Settling-time classes with a short text: backward frame, 1 to 5, later than 5, the two too-early ones.
constexpr int SettlingClassCount = 9;
// Samples with the most digits the column sees in practice: a gap of 100 s, a settling time of 1 s.
constexpr qint64 WidestDeltaMicroseconds = 99999999;
constexpr qint64 WidestNegativeDeltaMicroseconds = -9999999;
constexpr int WidestSettlingMicroseconds = 999999;
// The row numbers the log keeps room for beside its columns: a session of up to 99,999 rows.
constexpr int RowNumberDigits = 5;
// The form every log holds room for: a 24-bit frame (eDALI, DALI-2), with its icon.
const char* const EverydayEntryText = "0xAAAAAA";

bool IsHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

} // namespace

LogColumnFit::LogColumnFit(QTableView* view) : QObject(view), view(view)
{
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
        if (!fitting)
            userSized.insert(column);
    });
    view->installEventFilter(this);
    // The widths the window gave the columns beforehand are where the fits start.
    nameWidth = view->columnWidth(DaliEntryColumn::Name);
    additionalWidth = view->columnWidth(DaliEntryColumn::AdditionalData);
    // Its everyday values whole: an answer with its arrow, a DTR value.
    additionalValues =
        qMax(CellWidth({QStringLiteral("0xdd (255)")}), CellWidth({QStringLiteral("XXXXXXXX=0xDD")}, false));
}

bool LogColumnFit::eventFilter(QObject* watched, QEvent* event)
{
    // A wider or narrower window gives Additional data and Name back what they yielded, or takes it again.
    if (event->type() == QEvent::Resize && watched == view && !fitting)
        KeepTimestampInView();
    return QObject::eventFilter(watched, event);
}

void LogColumnFit::FollowLog(const DaliItemModel* model)
{
    if (log)
        disconnect(log, nullptr, this, nullptr);
    log = model;
    RestartEntries();
    if (!log)
        return;
    connect(log, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        // Children (repeats and answers) do not show as rows of the table.
        if (!parent.isValid())
            MeasureRows(first, last);
    });
    connect(log, &QAbstractItemModel::modelReset, this, [this] {
        RestartEntries();
        MeasureRows(0, log->rowCount() - 1);
    });
    MeasureRows(0, log->rowCount() - 1);
}

void LogColumnFit::RestartEntries()
{
    entryKinds.clear();
    const QHeaderView* header = view->horizontalHeader();
    entryLeast = qMax(FormWidth(QLatin1String(EverydayEntryText), true),
                      header->isHidden() ? 0 : header->sectionSizeHint(DaliEntryColumn::Entry));
    entryWidth = entryLeast;
    Resize(DaliEntryColumn::Entry, entryWidth);
    KeepTimestampInView();
}

void LogColumnFit::MeasureRows(int first, int last)
{
    const int entryBefore = entryWidth;
    const int nameBefore = nameLeast;
    for (int row = first; row <= last; ++row) {
        const DaliLogEntry* entry = DaliItemModel::EntryFromIndex(log->index(row, DaliEntryColumn::Entry));
        // Only frames: an error text is cut short and kept whole in its tooltip.
        if (!entry || !entry->IsCommand())
            continue;
        // The text's form follows from the frame's kind and length alone: a kind seen before with the
        // same icon needs no text, which keeps opening a file of millions of entries quick.
        const auto* command = static_cast<const DaliCommandEntry*>(entry);
        const bool withIcon = !entry->ColumnPixmap(DaliEntryColumn::Entry).isNull();
        const bool raw = command->frameType == RawBits;
        const quint32 kind = quint32(quint8(command->frameType)) | (raw ? quint32(command->RawBitCount()) << 8 : 0)
            | (raw && command->customCommand ? 1u << 16 : 0) | (withIcon ? 1u << 17 : 0);
        if (!entryKinds.contains(kind)) {
            entryKinds.insert(kind);
            entryWidth = qMax(entryWidth, FormWidth(entry->ColumnText(DaliEntryColumn::Entry), withIcon));
        }
        // A name follows from the command's definition, a DAPC's from its level too; without a
        // definition from the frame's kind (its digits in their widest).
        const Definitions::DaliCommand* definition = command->definition;
        const quint64 name = definition ? quint64(quintptr(definition))
                | (definition->ResolvedType() == Definitions::Dapc ? quint64(quint8(command->frameValue)) << 56 : 0)
                                        : quint64(kind);
        if (!nameKinds.contains(name)) {
            nameKinds.insert(name);
            const bool nameIcon = !entry->ColumnPixmap(DaliEntryColumn::Name).isNull();
            nameLeast = qMax(nameLeast, FormWidth(entry->ColumnText(DaliEntryColumn::Name), nameIcon));
        }
    }
    if (nameLeast > nameBefore) {
        // Wider than what the column had: it widens, pushing the Timestamp column if it must.
        nameWidth = qMax(nameWidth, nameLeast);
        KeepTimestampInView();
    }
    if (entryWidth > entryBefore) {
        Widen(DaliEntryColumn::Entry, entryWidth);
        KeepTimestampInView();
    }
}

int LogColumnFit::EntryWidth() const
{
    return entryWidth;
}

int LogColumnFit::FormWidth(const QString& text, bool withIcon) const
{
    // Every digit in every place: hexadecimal digits need not be equally wide in the view's font.
    static const QString digits = QStringLiteral("0123456789ABCDEF");
    QStringList texts;
    for (QChar digit : digits)
        texts << WithHexDigits(text, digit);
    texts.removeDuplicates();
    return CellWidth(texts, withIcon);
}

QString LogColumnFit::WithHexDigits(const QString& text, QChar digit)
{
    QString result = text;
    for (int i = result.indexOf(QLatin1String("0x")); i >= 0; i = result.indexOf(QLatin1String("0x"), i)) {
        i += 2;
        for (; i < result.size() && IsHexDigit(result.at(i)); ++i)
            result[i] = digit;
    }
    return result;
}

void LogColumnFit::FollowFirstRows(bool commandOnScreen)
{
    if (settled || !view->model())
        return;
    if (!fittedToRows && !commandOnScreen)
        return;
    FitToRows();
    // Full once a row reaches the viewport's bottom.
    if (view->rowAt(view->viewport()->height() - 1) >= 0)
        settled = true;
}

void LogColumnFit::FitToRows()
{
    const QAbstractItemModel* model = view->model();
    if (!model)
        return;
    fittedToRows = true;
    QScopedValueRollback<bool> guard(fitting, true);
    for (int column = 0; column < model->columnCount(); ++column) {
        if (column == DaliEntryColumn::Entry || view->isColumnHidden(column) || userSized.contains(column))
            continue;
        // The view measures the rows on screen and the header; a column already wider keeps its width,
        // Name and Additional data the width they had before they made room.
        const int before = column == DaliEntryColumn::Name ? nameWidth
            : column == DaliEntryColumn::AdditionalData    ? additionalWidth
                                                           : view->columnWidth(column);
        view->resizeColumnToContents(column);
        // The names on screen are among those the Name column keeps room for.
        if (column == DaliEntryColumn::Name)
            nameLeast = qMax(nameLeast, view->columnWidth(column));
        if (view->columnWidth(column) < before)
            view->setColumnWidth(column, before);
    }
    Widen(DaliEntryColumn::Timestamp, timestampWidth);
    Widen(DaliEntryColumn::Address, addressWidth);
    nameWidth = view->columnWidth(DaliEntryColumn::Name);
    additionalWidth = view->columnWidth(DaliEntryColumn::AdditionalData);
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

void LogColumnFit::KeepTimestampInView()
{
    if (!view->model())
        return;
    // The columns that give way, in their order, each with the width its texts need and the least it
    // keeps; one the user sized, or a hidden one, keeps what it has.
    const auto yields = [this](int column) { return !userSized.contains(column) && !view->isColumnHidden(column); };
    struct Yielding
    {
        int column;
        int need;
        int least;
    };
    const Yielding order[] = {{DaliEntryColumn::AdditionalData, additionalWidth, qMin(additionalWidth, additionalValues)},
                              {DaliEntryColumn::Name, nameWidth, nameLeast > 0 ? qMin(nameWidth, nameLeast) : nameWidth}};
    // The columns through Timestamp, those that give way at the widths their texts need.
    int needed = 0;
    for (int column = 0; column <= DaliEntryColumn::Timestamp; ++column) {
        if (!view->isColumnHidden(column))
            needed += view->columnWidth(column);
    }
    for (const Yielding& y : order) {
        if (yields(y.column) && y.need > 0)
            needed += y.need - view->columnWidth(y.column);
    }
    // The room beside the header of row numbers and the vertical scroll bar as they will be once the log
    // is full, not as they are now: the scroll bar comes soon after the widths are set, and the header
    // widens as the rows grow.
    const QScrollBar* bar = view->verticalScrollBar();
    const int barWidth = view->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? 0 : bar->sizeHint().width();
    const int room = view->width() - 2 * view->frameWidth() - RowNumbersWidth() - barWidth;
    int excess = needed - room;
    for (const Yielding& y : order) {
        if (!yields(y.column) || y.need <= 0)
            continue;
        // Each gives what it can of what is still missing.
        const int given = qBound(0, excess, y.need - y.least);
        excess -= given;
        Resize(y.column, y.need - given);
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
