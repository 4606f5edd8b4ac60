#include "log/DaliItemModel.h"

#include "bus/ProviderSpecificData.h"
#include "log/DaliRuleConditions.h"
#include "log/DaliRuleItemModel.h"
#include "log/DaliRuleSnapshot.h"
#include "log/FilterRun.h"
#include "log/FilterStateAccess.h"
#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliCommandEntryToolTip.h"
#include "telegram/DaliParser.h"
#include "telegram/DaliQuerySequenceEntry.h"
#include "telegram/DaliSettlingTimeClass.h"
#include "telegram/EntryColor.h"
#include "telegram/IconProvider.h"
#include "telegram/PauseEntry.h"

#include <QColor>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

constexpr int EnableDeviceTypeNumber = 272;
constexpr int FirstApplicationExtended = 224;
constexpr int LastApplicationExtended = 255;
constexpr qint64 RepeatWindowMs = 200;
constexpr quint32 RepeatWindowSettlingUs = 100000;

bool IsForwardType(int frameType)
{
    return frameType == DaliForward || frameType == EDaliForward || frameType == Dali2Forward
        || frameType == DaliFwForward;
}

// The data byte of a frame: the low byte, or bits 16..23 of a firmware-transfer frame.
quint8 DataByte(const DaliCommandEntry* command)
{
    return quint8(command->frameType == DaliFwForward ? command->frameValue >> 16 : command->frameValue);
}

// Milliseconds from a to b. Converting a local time to the epoch asks the C library's time-zone rules,
// which re-reads the zone file each time; the wall clocks of two local stamps give the same difference
// unless a daylight-saving change lies between them, which always shifts it by half an hour or more.
qint64 MsecsBetween(const QDateTime& a, const QDateTime& b)
{
    if (a.timeSpec() == b.timeSpec() && (a.timeSpec() == Qt::LocalTime || a.timeSpec() == Qt::UTC)) {
        const qint64 wall = a.date().daysTo(b.date()) * 86400000LL + a.time().msecsTo(b.time());
        if (a.timeSpec() == Qt::UTC || (wall > -600000 && wall < 600000))
            return wall;
    }
    return a.msecsTo(b);
}

int StateFor(bool passes)
{
    return passes ? DaliFilterState::Shown : DaliFilterState::Hidden;
}

} // namespace

DaliItemModel::DaliItemModel(QObject* parent, DaliParser* parser, DaliRuleItemModel* rules)
    : QAbstractItemModel(parent), root(std::make_unique<DaliLogEntry>(QDateTime::currentDateTime())),
      parser(parser), rules(rules)
{
}

DaliItemModel::~DaliItemModel()
{
    // The filtered view may be destroyed after the log; its pool threads must be done with the entries.
    if (filterRun)
        filterRun->CancelAndAwait();
}

DaliLogEntry* DaliItemModel::RootEntry()
{
    return root.get();
}

void DaliItemModel::AddLoadedEntry(DaliLogEntry* entry)
{
    AddEntry(entry, true);
}

void DaliItemModel::BeginLoad()
{
    beginResetModel();
}

void DaliItemModel::EndLoad()
{
    endResetModel();
}

const DaliRuleSnapshot* DaliItemModel::CurrentRules() const
{
    if (!rules)
        return nullptr;
    if (!ruleSnapshot || ruleSnapshot->Generation() != rules->Generation())
        ruleSnapshot = rules->Snapshot();
    return ruleSnapshot.get();
}

bool DaliItemModel::PassesRules(const DaliCommandEntry* command, const DaliLogEntry* entry) const
{
    const DaliRuleSnapshot* current = CurrentRules();
    return !current || current->PassesFilter(command, entry);
}

QVariant DaliItemModel::MarkColorData(const DaliLogEntry* entry, const DaliCommandEntry* command) const
{
    const DaliRuleSnapshot* current = CurrentRules();
    if (!current)
        return QVariant();
    if (markCache.entry != entry || markCache.generation != current->Generation()) {
        EntryColor color{QColor(Qt::white)};
        markCache.entry = entry;
        markCache.generation = current->Generation();
        markCache.color = current->MarkColor(command, entry, &color) ? QVariant(color.color) : QVariant();
    }
    return markCache.color;
}

void DaliItemModel::AddEntry(DaliLogEntry* entry, bool bulk)
{
    markCache = MarkCache();
    DaliCommandEntry* previous =
        lastEntry && lastEntry->IsCommand() ? static_cast<DaliCommandEntry*>(lastEntry) : nullptr;
    DaliCommandEntry* command = entry->IsCommand() ? static_cast<DaliCommandEntry*>(entry) : nullptr;

    if (previous && command && groupSequences && IsForwardType(previous->frameType)
        && command->lineTag == previous->lineTag) {
        if (command->frameType == BackwardFrame) {
            MakeQuerySequence(previous, command, bulk);
            return;
        }
        if (command->frameType == previous->frameType && command->frameValue == previous->frameValue
            && previous->definition) {
            const int type = previous->definition->ResolvedType();
            const DaliLogEntry* first = previous->children.isEmpty() ? nullptr : previous->children.first();
            const bool repeatedAlready = first && first->IsCommand()
                && static_cast<const DaliCommandEntry*>(first)->frameValue == previous->frameValue;
            if ((type == Definitions::Twice || type == Definitions::DoubleQuery) && !repeatedAlready
                && IsCloseInTime(previous, command)) {
                AddRepeatedCommand(previous, command, bulk);
                return;
            }
        }
    }
    if (!(previous && command) && lastEntry) {
        auto* marker = dynamic_cast<PauseEntry*>(entry);
        auto* pause = dynamic_cast<PauseEntry*>(lastEntry);
        if (marker && !marker->paused && pause && pause->lineTag == marker->lineTag) {
            MergeResume(pause, marker, bulk);
            return;
        }
    }
    AppendRow(entry, command, previous, bulk);
}

void DaliItemModel::AddEntries(std::vector<std::unique_ptr<DaliLogEntry>> entries)
{
    if (entries.empty())
        return;
    const int shownRows = root->children.size();
    announcedRows = shownRows;
    for (std::unique_ptr<DaliLogEntry>& entry : entries) {
        // Until the batch has a row of its own, an entry can only join the last shown row.
        const bool joinsShownRow = root->children.size() == shownRows;
        AddEntry(entry.release(), !joinsShownRow);
    }
    const int rows = root->children.size();
    if (rows == shownRows) {
        announcedRows = -1;
        return;
    }
    beginInsertRows(QModelIndex(), shownRows, rows - 1);
    announcedRows = -1;
    endInsertRows();
}

bool DaliItemModel::IsCloseInTime(const DaliCommandEntry* previous, const DaliCommandEntry* command) const
{
    if (const ProviderSpecificData* data = command->ProviderData()) {
        DaliBitTimings timings;
        if (data->GetBitTimings(&timings))
            return timings.settlingTime == 0 || quint32(timings.settlingTime) <= RepeatWindowSettlingUs;
    }
    return MsecsBetween(previous->timestamp, command->timestamp) <= RepeatWindowMs;
}

void DaliItemModel::MakeQuerySequence(DaliCommandEntry* previous, DaliCommandEntry* answer, bool bulk)
{
    const int row = root->children.size() - 1; // previous is lastEntry, always the last row
    if (auto* sequence = dynamic_cast<DaliQuerySequenceEntry*>(previous)) {
        // A further answer: rebuilding the sequence would drop the provider data it carries.
        AddAnswerClone(sequence, answer->Clone(), answer, row, bulk);
        return;
    }
    std::unique_ptr<DaliLogEntry> answerClone(answer->Clone());
    // In place: the details, send-again and script windows keep pointers to the query.
    DaliQuerySequenceEntry* sequence = previous->BecomeQuerySequence();
    if (!sequence) {
        // A kind that cannot become a sequence keeps its row; the answer gets one of its own.
        AppendRow(answer, answer, previous, bulk);
        return;
    }
    lastEntry = sequence;
    AddAnswerClone(sequence, answerClone.release(), answer, row, bulk);
}

void DaliItemModel::AddAnswerClone(DaliQuerySequenceEntry* sequence, DaliLogEntry* answerClone,
                                   DaliCommandEntry* answer, int row, bool bulk)
{
    const int position = sequence->children.size();
    if (!bulk)
        beginInsertRows(createIndex(row, 0, TopLevelId), position, position);
    answerClone->parent = sequence;
    sequence->children.append(answerClone);
    FilterStateAccess::Store(sequence, StateFor(PassesRules(sequence, sequence)));
    if (!bulk) {
        endInsertRows();
        emit dataChanged(createIndex(row, 0, TopLevelId),
                         createIndex(row, DaliEntryColumn::ColumnCount - 1, TopLevelId));
    }
    emit EntryAdded(answer);
    delete answer;
}

void DaliItemModel::AddRepeatedCommand(DaliCommandEntry* previous, DaliCommandEntry* command, bool bulk)
{
    const int row = root->children.size() - 1;
    const int position = previous->children.size();
    if (!bulk)
        beginInsertRows(createIndex(row, 0, TopLevelId), position, position);
    command->parent = previous;
    previous->children.append(command);
    command->navigator = this;
    command->definition = previous->definition;
    // The decoded icon of the first occurrence; it lives with the definitions, not with previous.
    command->iconPixmap = previous->iconPixmap;
    command->iconPath = previous->ColumnIconPath(DaliEntryColumn::Name);
    FilterStateAccess::Store(previous, StateFor(PassesRules(previous, lastEntry)));
    emit EntryAdded(command);
    if (!bulk)
        endInsertRows();
}

void DaliItemModel::MergeResume(PauseEntry* pause, PauseEntry* marker, bool bulk)
{
    // The pause ends when the marker says, which for a marker read from a file is not now.
    if (pause->paused) {
        pause->resumed = true;
        pause->end = marker->EndTime().isValid() ? marker->EndTime() : marker->timestamp;
    }
    // In bulk the views do not know the rows yet; the reset that follows shows the change.
    if (!bulk) {
        const int row = root->children.size() - 1;
        emit dataChanged(createIndex(row, 0, TopLevelId),
                         createIndex(row, DaliEntryColumn::ColumnCount - 1, TopLevelId));
    }
    delete marker;
}

void DaliItemModel::AppendRow(DaliLogEntry* entry, DaliCommandEntry* command, DaliCommandEntry* previous,
                              bool bulk)
{
    const int rows = root->children.size();
    // Rows of a batch are announced together at its end.
    const bool quiet = bulk || announcedRows >= 0;
    if (!quiet)
        beginInsertRows(QModelIndex(), rows, rows);
    if (command) {
        if (parser)
            parser->Decode(command);
        TrackDtr(command);
        DecodeByDeviceType(command, previous);
        // After the device type's decoding, so the row is shown or hidden as a later filter run would.
        command->filterState = StateFor(PassesRules(command, command));
    } else {
        entry->filterState = StateFor(PassesRules(nullptr, entry));
    }
    entry->navigator = this;
    entry->parent = root.get();
    root->children.append(entry);
    IndexRow(entry);
    emit EntryAdded(entry);
    if (!quiet)
        endInsertRows();
    lastEntry = entry;
}

void DaliItemModel::IndexRow(const DaliLogEntry* entry)
{
    const quint64 ordinal = OrdinalOfRow(root->children.size() - 1);
    if (!lineIndex.Append(ordinal, entry->lineTag, entry->IsCommand()))
        lineIndex.Rebuild(root->children, firstOrdinal);
}

void DaliItemModel::DecodeByDeviceType(DaliCommandEntry* command, const DaliCommandEntry* previous)
{
    if (!parser || !previous || !previous->definition || previous->definition->number != EnableDeviceTypeNumber)
        return;
    const Definitions::DaliCommand* definition = command->definition;
    if (command->frameType != DaliForward || !definition || !definition->group
        || definition->number < FirstApplicationExtended || definition->number > LastApplicationExtended)
        return;
    const QMap<quint32, Definitions::DaliCommand>* commands = parser->DeviceTypeCommands(DataByte(previous));
    if (!commands)
        return;
    const auto it = commands->constFind(quint32(definition->number));
    if (it != commands->constEnd())
        parser->Decode(command, &it.value());
}

DaliItemModel::DtrState& DaliItemModel::DtrStateOf(int line)
{
    if (line != lastDtrLine || !lastDtrState) {
        auto it = dtrByLine.find(line);
        if (it == dtrByLine.end())
            it = dtrByLine.insert(line, DtrState{});
        lastDtrLine = line;
        lastDtrState = &it.value();
    }
    return *lastDtrState;
}

void DaliItemModel::TrackDtr(DaliCommandEntry* command)
{
    const Definitions::DaliCommand* definition = command->definition;
    if (!definition || !parser)
        return;
    DtrState& state = DtrStateOf(DaliLineTag::LineNumber(command->lineTag));
    const quint8 data = DataByte(command);
    const quint8 middle = quint8(command->frameValue >> 8);
    if (definition == parser->DtrSetter(DaliParser::Dali2Dtr2Dtr1)) {
        state[5] = middle;
        state[4] = data;
    } else if (definition == parser->DtrSetter(DaliParser::Dali2Dtr1Dtr0)) {
        state[4] = middle;
        state[3] = data;
    }
    const Definitions::BytePattern* uses[3] = {definition->dtrPattern, definition->dtr1Pattern,
                                               definition->dtr2Pattern};
    for (int i = 0; i < 3; ++i) {
        if (definition == parser->DtrSetter(DaliParser::DaliDtr0 + i))
            state[i] = data;
        if (definition == parser->DtrSetter(DaliParser::Dali2Dtr0 + i))
            state[3 + i] = data;
        if (uses[i])
            command->dtrValues[i] = command->frameType == Dali2Forward ? state[3 + i] : state[i];
    }
}

// ---- tree access

DaliLogEntry* DaliItemModel::EntryAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    if (index.internalId() == TopLevelId)
        return root->children.value(index.row());
    const quint64 parentOrdinal = quint64(index.internalId()) - 1;
    if (parentOrdinal < firstOrdinal)
        return nullptr;
    const quint64 parentRow = parentOrdinal - firstOrdinal;
    if (parentRow >= quint64(root->children.size()))
        return nullptr;
    return root->children.at(int(parentRow))->children.value(index.row());
}

DaliLogEntry* DaliItemModel::EntryFromIndex(const QModelIndex& index)
{
    const auto* model = qobject_cast<const DaliItemModel*>(index.model());
    return model ? model->EntryAt(index) : nullptr;
}

int DaliItemModel::RowOfTopLevel(const DaliLogEntry* entry) const
{
    // Rows are looked up from the end, where the live log changes.
    const QList<DaliLogEntry*>& rows = root->children;
    for (int row = rows.size() - 1; row >= 0; --row) {
        if (rows.at(row) == entry)
            return row;
    }
    return -1;
}

QModelIndex DaliItemModel::IndexOfEntry(const DaliLogEntry* entry) const
{
    if (!entry || !entry->parent)
        return QModelIndex();
    if (entry->parent == root.get()) {
        const int row = RowOfTopLevel(entry);
        return row < 0 ? QModelIndex() : createIndex(row, 0, TopLevelId);
    }
    const QModelIndex parentIndex = IndexOfEntry(entry->parent);
    if (!parentIndex.isValid() || parentIndex.internalId() != TopLevelId)
        return QModelIndex();
    const int row = entry->parent->children.indexOf(const_cast<DaliLogEntry*>(entry));
    return row < 0 ? QModelIndex() : createIndex(row, 0, quintptr(OrdinalOfRow(parentIndex.row()) + 1));
}

QModelIndex DaliItemModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= DaliEntryColumn::ColumnCount)
        return QModelIndex();
    if (!parent.isValid())
        return row < root->children.size() ? createIndex(row, column, TopLevelId) : QModelIndex();
    // Only top-level rows have children in this log.
    if (parent.internalId() != TopLevelId || parent.column() != 0)
        return QModelIndex();
    const DaliLogEntry* parentEntry = root->children.value(parent.row());
    if (!parentEntry || row >= parentEntry->children.size())
        return QModelIndex();
    return createIndex(row, column, quintptr(OrdinalOfRow(parent.row()) + 1));
}

QModelIndex DaliItemModel::parent(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == TopLevelId)
        return QModelIndex();
    const quint64 parentOrdinal = quint64(index.internalId()) - 1;
    if (parentOrdinal < firstOrdinal || parentOrdinal - firstOrdinal >= quint64(root->children.size()))
        return QModelIndex();
    return createIndex(int(parentOrdinal - firstOrdinal), 0, TopLevelId);
}

int DaliItemModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return announcedRows >= 0 ? announcedRows : root->children.size();
    if (parent.column() > 0 || parent.internalId() != TopLevelId)
        return 0;
    const DaliLogEntry* entry = root->children.value(parent.row());
    return entry ? entry->children.size() : 0;
}

int DaliItemModel::columnCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent)
    return DaliEntryColumn::ColumnCount;
}

bool DaliItemModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return true;
    return rowCount(parent) > 0;
}

// ---- item data

int DaliItemModel::QualityClass(qint64 delta)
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

QString DaliItemModel::QualityText(int qualityClass)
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

QString DaliItemModel::QualityIconPath(int qualityClass)
{
    static const char* const paths[] = {":/Entries/QualityRed", ":/Entries/QualityOrange", ":/Entries/QualityGreen",
                                        ":/Entries/QualityBlue", ":/Entries/QualityPink"};
    return QLatin1String(paths[std::clamp(qualityClass, 0, 4)]);
}

namespace {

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

const Priority* PriorityOf(int settlingClass)
{
    return settlingClass >= 0 && settlingClass < int(std::size(Priorities)) ? &Priorities[settlingClass] : nullptr;
}

} // namespace

QString DaliItemModel::PriorityShortText(int settlingClass)
{
    const Priority* priority = PriorityOf(settlingClass);
    return priority ? tr(priority->shortText) : QString();
}

QString DaliItemModel::PriorityLongText(int settlingClass)
{
    const Priority* priority = PriorityOf(settlingClass);
    return priority ? tr(priority->longText) : QString();
}

QString DaliItemModel::PriorityIconPath(int settlingClass)
{
    const Priority* priority = PriorityOf(settlingClass);
    return priority ? QLatin1String(priority->icon) : QString();
}

QString DaliItemModel::DeltaText(qint64 delta)
{
    const QString number = QString::number(double(delta) / 1000.0, 'f', 3);
    return delta < 0 ? QStringLiteral("%1ms").arg(number) : QStringLiteral("+%1ms").arg(number);
}

QString DaliItemModel::SettlingText(int settling)
{
    if (settling == 0)
        return QString();
    return QStringLiteral("+%1ms").arg(double(quint32(settling)) / 1000.0, 0, 'f', 3);
}

QString DaliItemModel::TimestampToolTip(const QString& timestamp, int settling, qint64 delta, bool withPriority,
                                        bool withQuality)
{
    const QString settlingPart = settling != 0 ? tr("<br/>Settling time: %1").arg(SettlingText(settling)) : QString();
    const QString priorityPart = withPriority
        ? tr("<br/>Priority: %1").arg(PriorityLongText(ClassifySettlingTime(quint32(settling))))
        : QString();
    const QString qualityPart = withQuality ? QStringLiteral("<br/>(%1)").arg(QualityText(QualityClass(delta)))
                                            : QString();
    return tr("Timestamp: %1<br/>Delta time: %2%3%4%5")
        .arg(timestamp, DeltaText(delta), settlingPart, priorityPart, qualityPart);
}

QString DaliItemModel::AddressToolTip(const DaliCommandEntry* command)
{
    return DaliCommandEntryToolTip::AddressToolTip(*command);
}

QVariant DaliItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::ToolTipRole && !displayToolTips)
        return QVariant();
    const DaliLogEntry* entry = EntryAt(index);
    if (!entry)
        return QVariant();
    const DaliCommandEntry* command = entry->IsCommand() ? static_cast<const DaliCommandEntry*>(entry) : nullptr;
    const int column = index.column();

    if (role == Qt::ToolTipRole && command) {
        if (column == DaliEntryColumn::Address)
            return AddressToolTip(command);
        if (column != DaliEntryColumn::Timestamp)
            return command->ToolTip(index);
    }
    if (role == Qt::BackgroundRole)
        return MarkColorData(entry, command);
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

QVariant DaliItemModel::TimestampData(const QModelIndex& index, const DaliLogEntry* entry,
                                      const DaliCommandEntry* command, int role) const
{
    const bool timing = (timeDisplayMode == DeltaTime || timeDisplayMode == SettlingTime)
        && (role == Qt::DisplayRole || role == Qt::DecorationRole || role == Qt::ToolTipRole);
    if (timing) {
        const ProviderSpecificData* data = command ? command->ProviderData() : nullptr;
        const int settling = data ? data->SettlingTime() : 0;
        if (timeDisplayMode == SettlingTime && settling != 0) {
            const int settlingClass = ClassifySettlingTime(quint32(settling));
            if (role == Qt::DisplayRole)
                return QStringLiteral("%1 (%2)").arg(PriorityShortText(settlingClass), SettlingText(settling));
            if (role == Qt::DecorationRole)
                return IconProvider::Instance().Pixmap(PriorityIconPath(settlingClass));
            return TimestampToolTip(entry->ColumnText(DaliEntryColumn::Timestamp), settling,
                                    DeltaToPrevious(index, entry), true, false);
        }
        const qint64 delta = DeltaToPrevious(index, entry);
        if (delta != 0) {
            if (role == Qt::DisplayRole)
                return DeltaText(delta);
            if (role == Qt::DecorationRole) {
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

qint64 DaliItemModel::DeltaToPrevious(const QModelIndex& index, const DaliLogEntry* entry) const
{
    if (!entry->HasLine())
        return 0;
    const DaliLogEntry* previous = nullptr;
    const bool onBusLine = DaliLineTag::HasLineNumber(entry->lineTag);
    if (index.internalId() == TopLevelId) {
        const int row = index.row();
        if (!onBusLine) {
            // Unrestricted conditions match every row: the previous row it is.
            previous = row > 0 ? root->children.at(row - 1) : nullptr;
        } else {
            const qint64 found = lineIndex.Previous(OrdinalOfRow(row), entry->lineTag, false);
            if (found != DaliItemModelLineIndex::None)
                previous = root->children.at(int(quint64(found) - firstOrdinal));
        }
    } else {
        DaliRuleConditions conditions;
        if (onBusLine)
            conditions.lines = {DaliLineTag::LineNumber(entry->lineTag)};
        const QModelIndex found = Find(index, conditions, false, false);
        if (found.isValid() && found.row() < index.row())
            previous = EntryAt(found);
    }
    if (!previous)
        return 0;
    return MsecsBetween(previous->timestamp, entry->timestamp) * 1000;
}

QVariant DaliItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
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

void DaliItemModel::UpdateAllRows()
{
    // Called after the find rule was changed in place: the colours come from the rules as they stand.
    if (rules)
        ruleSnapshot = rules->Publish();
    const int rows = rowCount();
    if (rows == 0)
        return;
    emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1), {});
}

// ---- find and navigation

bool DaliItemModel::RowMatches(const DaliLogEntry* entry, const DaliRuleConditions& conditions,
                               bool onlyVisible) const
{
    if (!entry)
        return false;
    if (onlyVisible && FilterStateAccess::Load(entry) == DaliFilterState::Hidden)
        return false;
    if (entry->IsCommand())
        return conditions.Matches(static_cast<const DaliCommandEntry*>(entry));
    return conditions.MatchesText(entry, false) && conditions.MatchesLine(entry);
}

QModelIndex DaliItemModel::Find(const QModelIndex& start, const DaliRuleConditions& conditions, bool forward,
                                bool onlyVisible) const
{
    if (!start.isValid() || start.model() != this)
        return QModelIndex();
    const int n = rowCount();
    if (n == 0)
        return QModelIndex();
    const QModelIndex parentIndex = start.parent();
    const DaliLogEntry* parentEntry = parentIndex.isValid() ? EntryAt(parentIndex) : root.get();
    if (!parentEntry)
        return QModelIndex();
    // The steps run modulo the number of top-level rows, also below a row; positions its parent lacks
    // match nothing and are skipped, so each position that can match is tried once, the start last.
    const int available = std::min(n, parentEntry->children.size());
    const int startPosition = start.row() % n;
    // Forward: after the start to the end, then from the top to the start; backward the other way.
    const int last = available - 1;
    const int step = forward ? 1 : -1;
    const std::pair<int, int> runs[2] = {
        forward ? std::make_pair(startPosition + 1, last) : std::make_pair(std::min(startPosition - 1, last), 0),
        forward ? std::make_pair(0, std::min(startPosition, last)) : std::make_pair(last, startPosition)};
    for (const auto& [from, to] : runs) {
        for (int position = from; forward ? position <= to : position >= to; position += step) {
            if (RowMatches(parentEntry->children.at(position), conditions, onlyVisible))
                return index(position, 0, parentIndex);
        }
    }
    return QModelIndex();
}

DaliLogEntry* DaliItemModel::FindOnLine(const QModelIndex& start, const DaliLogEntry* entry, bool forward) const
{
    QModelIndex from = start;
    if (from.isValid() && from.model() != this)
        from = IndexOfEntry(entry);
    if (!from.isValid() || rowCount() == 0)
        return nullptr;
    const bool onBusLine = entry && DaliLineTag::HasLineNumber(entry->lineTag);
    if (from.internalId() == TopLevelId && from.row() < rowCount()) {
        const quint16 tag = onBusLine ? entry->lineTag : quint16(DaliLineTag::NoLine);
        const quint64 ordinal = OrdinalOfRow(from.row());
        const qint64 found = forward ? lineIndex.Next(ordinal, tag, true) : lineIndex.Previous(ordinal, tag, true);
        return found == DaliItemModelLineIndex::None ? nullptr
                                                     : root->children.at(int(quint64(found) - firstOrdinal));
    }
    DaliRuleConditions conditions;
    if (onBusLine)
        conditions.lines = {DaliLineTag::LineNumber(entry->lineTag)};
    else
        conditions.mode = 1; // only command entries
    return EntryAt(Find(from, conditions, forward, false));
}

DaliLogEntry* DaliItemModel::NextEntry(const QModelIndex& index, const DaliLogEntry* entry)
{
    return FindOnLine(index, entry, true);
}

DaliLogEntry* DaliItemModel::PreviousEntry(const QModelIndex& index, const DaliLogEntry* entry)
{
    return FindOnLine(index, entry, false);
}
