/*
 * Answers what the view asks about one cell by role: text, icon, tooltip or background. Data is
 * the way in: it fetches the entry from the store, settles most tooltips and the background first,
 * then chooses by column. The timestamp column goes on to TimestampData, which gets its spacing
 * from DeltaToPrevious and its wording and icons from the static helpers. Those helpers work on
 * plain numbers and mostly go by way of a class, which then selects the text or icon path. A delta
 * is searched for anew on each request that needs it.
 */
#include "log/DaliItemModelData.h"

#include "bus/ProviderSpecificData.h"
#include "log/DaliItemModel.h"
#include "log/DaliLogExport.h"
#include "log/DaliLogFind.h"
#include "log/DaliLogRuleEvaluation.h"
#include "log/DaliLogStore.h"
#include "log/DaliRuleConditions.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliCommandEntryToolTip.h"
#include "telegram/DaliSettlingTimeClass.h"
#include "telegram/IconProvider.h"

#include <algorithm>
#include <iterator>

// Limits are tested from the largest down, so the first one exceeded decides. They are exclusive:
// 50001 gives class 1, 50000 gives 2, and 29000 falls through to 4.
int DaliItemModelData::QualityClass(qint64 delta)
{
    if (delta < 0)
        return 4; // the previous frame is stamped later: no real spacing
    if (delta > 105000)
        return 0;
    if (delta > 50000)
        return 1;
    if (delta > 35000)
        return 2;
    if (delta > 29000)
        return 3;
    return 4;
}

// The numbering has to agree with QualityClass and with the icon order in QualityIconPath. Class 4
// has no case of its own and shares the default with out-of-range numbers.
QString DaliItemModelData::QualityText(int qualityClass)
{
    switch (qualityClass) {
    case 0:
        return tr("Very long");
    case 1:
        return tr("OK");
    case 2:
        return tr("Good");
    case 3:
        return tr("Very good");
    default:
        return tr("Impossible timing (too short)");
    }
}

QString DaliItemModelData::QualityIconPath(int qualityClass)
{
    static const char* const paths[] = {":/Entries/QualityRed", ":/Entries/QualityOrange", ":/Entries/QualityGreen",
                                        ":/Entries/QualityBlue", ":/Entries/QualityPink"};
    // The clamp keeps the index inside the five entries: 7 would take the last icon, -1 the first.
    return QLatin1String(paths[std::clamp(qualityClass, 0, 4)]);
}

namespace {

// The texts are untranslated source strings that pass through tr when asked for. The context in
// QT_TRANSLATE_NOOP must stay the one given to Q_DECLARE_TR_FUNCTIONS, or tr finds no translation.
struct Priority
{
    const char* shortText;
    const char* longText;
    const char* icon;
};

// By settling-time class; class 9 (no measurement) and any other value have none.
const Priority Priorities[] = {
    {QT_TRANSLATE_NOOP("DaliItemModel", "BWF"), QT_TRANSLATE_NOOP("DaliItemModel", "Backward Frame"),
     ":/Priority/Bwf"},
    {"1", "1", ":/Priority/1"},
    {"2", "2", ":/Priority/2"},
    {"3", "3", ":/Priority/3"},
    {"4", "4", ":/Priority/4"},
    {"5", "5", ":/Priority/5"},
    {"5+", "5+", ":/Priority/LaterThan5"},
    {QT_TRANSLATE_NOOP("DaliItemModel", "Too early"),
     QT_TRANSLATE_NOOP("DaliItemModel", "Too early for backward frame"), ":/Priority/TooEarlyForBwf"},
    {QT_TRANSLATE_NOOP("DaliItemModel", "Too early"),
     QT_TRANSLATE_NOOP("DaliItemModel", "Too early for forward frame"), ":/Priority/TooEarlyForFwf"},
};

// The class is the array index, so reordering Priorities changes its meaning: 0 is the backward
// frame, 6 is "5+", 8 the last entry. Null for other values becomes an empty string in the three
// callers.
const Priority* PriorityOf(int settlingClass)
{
    return settlingClass >= 0 && settlingClass < int(std::size(Priorities)) ? &Priorities[settlingClass] : nullptr;
}

} // namespace

QString DaliItemModelData::PriorityShortText(int settlingClass)
{
    const Priority* priority = PriorityOf(settlingClass);
    return priority ? tr(priority->shortText) : QString();
}

QString DaliItemModelData::PriorityLongText(int settlingClass)
{
    const Priority* priority = PriorityOf(settlingClass);
    return priority ? tr(priority->longText) : QString();
}

QString DaliItemModelData::PriorityIconPath(int settlingClass)
{
    const Priority* priority = PriorityOf(settlingClass);
    return priority ? QLatin1String(priority->icon) : QString();
}

QString DaliItemModelData::DeltaText(qint64 delta)
{
    // Built as the exports build it: digits of the whole number, which a double loses for the largest deltas.
    QString text;
    // Zero gets the plus sign too.
    if (delta >= 0)
        text.append(QLatin1Char('+'));
    DaliLogExport::AppendMilliseconds(text, delta);
    text.append(QLatin1String("ms"));
    return text;
}

QString DaliItemModelData::SettlingText(int settling)
{
    // Zero counts as no measurement, so it gives no text rather than +0.000ms.
    if (settling == 0)
        return QString();
    // The cast reads the int as unsigned, so a value with the top bit set shows as a large
    // positive time. 13500 gives +13.500ms.
    return QStringLiteral("+%1ms").arg(double(quint32(settling)) / 1000.0, 0, 'f', 3);
}

QString DaliItemModelData::TimestampToolTip(const QString& timestamp, int settling, qint64 delta, bool withPriority,
                                        bool withQuality)
{
    // Each optional part brings its own line break, so one that is left out leaves no blank line.
    const QString settlingPart = settling != 0 ? tr("<br/>Settling time: %1").arg(SettlingText(settling)) : QString();
    const QString priorityPart = withPriority
        ? tr("<br/>Priority: %1").arg(PriorityLongText(ClassifySettlingTime(quint32(settling))))
        : QString();
    const QString qualityPart = withQuality ? QStringLiteral("<br/>(%1)").arg(QualityText(QualityClass(delta)))
                                            : QString();
    // One arg call with five texts replaces the markers in a single pass. Chained calls could
    // mistake a percent sign and digit inside an inserted text for a marker.
    return tr("Timestamp: %1<br/>Delta time: %2%3%4%5")
        .arg(timestamp, DeltaText(delta), settlingPart, priorityPart, qualityPart);
}

// The pointer is dereferenced untested and must not be null; Data calls this for commands only.
QString DaliItemModelData::AddressToolTip(const DaliCommandEntry* command)
{
    return DaliCommandEntryToolTip::AddressToolTip(*command);
}

QVariant DaliItemModelData::Data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // Leaving here spares the entry look-up and the delta search while tooltips are off.
    if (role == Qt::ToolTipRole && !displayToolTips)
        return QVariant();
    const DaliLogEntry* entry = store.EntryAt(index);
    if (!entry)
        return QVariant();
    // The IsCommand test is what makes the static_cast valid. From here on a null command means an
    // entry of another kind.
    const DaliCommandEntry* command = entry->IsCommand() ? static_cast<const DaliCommandEntry*>(entry) : nullptr;
    const int column = index.column();

    // Of a command's tooltips, only the timestamp's falls through to the switch, because it
    // depends on the display mode.
    if (role == Qt::ToolTipRole && command) {
        if (column == DaliEntryColumn::Address)
            return AddressToolTip(command);
        if (column != DaliEntryColumn::Timestamp)
            return command->ToolTip(index);
    }
    // The Entry column is only as wide as the frame texts, so a longer error text is cut short there.
    if (role == Qt::ToolTipRole && !command && column == DaliEntryColumn::Entry) {
        const QString text = entry->ColumnText(DaliEntryColumn::Entry);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    // Settled before the column is looked at, so a mark applies across the whole row.
    if (role == Qt::BackgroundRole)
        return rules.MarkColor(entry);
    switch (column) {
    case DaliEntryColumn::Entry:
        if (role == Qt::DisplayRole)
            return entry->ColumnText(DaliEntryColumn::Entry);
        if (role == Qt::DecorationRole)
            return entry->ColumnPixmap(DaliEntryColumn::Entry);
        return QVariant();
    case DaliEntryColumn::Timestamp:
        return TimestampData(index, entry, command, role);
    case DaliEntryColumn::Line:
        return role == Qt::DisplayRole ? QVariant(entry->Text(index)) : QVariant();
    default:
        if (role == Qt::DisplayRole)
            return entry->Text(index);
        if (role == Qt::DecorationRole)
            return entry->Pixmap(index);
        return QVariant();
    }
}

// A chain of fallbacks: settling time, then delta, then the entry's own text and icon. In
// SettlingTime mode an entry without a settling time therefore shows its delta if it has one.
QVariant DaliItemModelData::TimestampData(const QModelIndex& index, const DaliLogEntry* entry,
                                      const DaliCommandEntry* command, int role) const
{
    // The role filter keeps other roles from starting a search for the previous row.
    const bool timing = (timeDisplayMode == DaliItemModel::DeltaTime || timeDisplayMode == DaliItemModel::SettlingTime)
        && (role == Qt::DisplayRole || role == Qt::DecorationRole || role == Qt::ToolTipRole);
    if (timing) {
        // Entries that are not commands and commands without provider data both end up with a
        // settling time of 0.
        const ProviderSpecificData* data = command ? command->ProviderData() : nullptr;
        const int settling = data ? data->SettlingTime() : 0;
        if (timeDisplayMode == DaliItemModel::SettlingTime && settling != 0) {
            const int settlingClass = ClassifySettlingTime(quint32(settling));
            if (role == Qt::DisplayRole)
                return QStringLiteral("%1 (%2)").arg(PriorityShortText(settlingClass), SettlingText(settling));
            if (role == Qt::DecorationRole)
                return IconProvider::Instance().Pixmap(PriorityIconPath(settlingClass));
            // In this branch the delta serves the tooltip alone, so text and icon do without the
            // search.
            return TimestampToolTip(entry->ColumnText(DaliEntryColumn::Timestamp), settling,
                                    DeltaToPrevious(index, entry), true, false);
        }
        const qint64 delta = DeltaToPrevious(index, entry);
        // Zero means no previous row or two equal timestamps. Both drop to the ordinary form
        // below, which has no tooltip.
        if (delta != 0) {
            if (role == Qt::DisplayRole)
                return DeltaText(delta);
            if (role == Qt::DecorationRole) {
                // Timing quality is rated for commands alone; other entries keep their own icon,
                // and the tooltip leaves the quality out by the same test.
                if (entry->IsCommand())
                    return IconProvider::Instance().Pixmap(QualityIconPath(QualityClass(delta)));
                return entry->Pixmap(index);
            }
            return TimestampToolTip(entry->ColumnText(DaliEntryColumn::Timestamp), settling, delta, false,
                                    entry->IsCommand());
        }
    }
    if (role == Qt::DisplayRole)
        return entry->Text(index);
    if (role == Qt::DecorationRole)
        return entry->Pixmap(index);
    return QVariant();
}

qint64 DaliItemModelData::DeltaToPrevious(const QModelIndex& index, const DaliLogEntry* entry) const
{
    if (!entry->HasLine())
        return 0;
    const DaliLogEntry* previous = nullptr;
    const bool onBusLine = DaliLineTag::HasLineNumber(entry->lineTag);
    if (index.internalId() == DaliLogStore::TopLevelId) {
        const int row = index.row();
        // The line index is not used here, since from a row without a bus line it stops at command
        // rows only.
        if (!onBusLine) {
            // Unrestricted conditions match every row: the previous row it is.
            previous = row > 0 ? store.Row(row - 1) : nullptr;
        } else {
            // The index works in ordinals, which trimming leaves unchanged, while row numbers
            // shift. Hence the conversion to an ordinal and back.
            const qint64 found = store.LineIndex().Previous(store.OrdinalOfRow(row), entry->lineTag, false);
            if (found != DaliItemModelLineIndex::None)
                previous = store.Row(store.RowOfOrdinal(quint64(found)));
        }
    } else {
        DaliRuleConditions conditions;
        if (onBusLine)
            conditions.lines = {DaliLineTag::LineNumber(entry->lineTag)};
        const QModelIndex found = find.Find(index, conditions, false, false);
        // A hit at or after this row is refused, so the delta reaches back to an earlier row only.
        if (found.isValid() && found.row() < index.row())
            previous = store.EntryAt(found);
    }
    // TimestampData takes this 0 as nothing to show.
    if (!previous)
        return 0;
    return DaliLogStore::DeltaMicroseconds(previous->timestamp, entry->timestamp);
}

QVariant DaliItemModelData::HeaderData(int section, Qt::Orientation orientation, int role)
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Vertical headers show the section number itself, counted from 0.
    if (orientation == Qt::Vertical)
        return section;
    switch (section) {
    case DaliEntryColumn::Entry:
        return tr("Entry");
    case DaliEntryColumn::Address:
        return tr("Address");
    case DaliEntryColumn::Instance:
        return tr("Instance");
    case DaliEntryColumn::Name:
        return tr("Name");
    case DaliEntryColumn::AdditionalData:
        return tr("Additional data");
    case DaliEntryColumn::Timestamp:
        return tr("Timestamp");
    case DaliEntryColumn::Line:
        return tr("Line");
    case DaliEntryColumn::Extended:
        return tr("Extended");
    default:
        return QVariant();
    }
}

