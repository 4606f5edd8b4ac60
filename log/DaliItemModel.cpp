/*
 * Turns a stream of log entries into a two-level tree for Qt views. The store says where an entry
 * belongs, and it then becomes a row, joins the last row as a child, or closes the last pause;
 * only entries that become rows are decoded, with the command before them as context. Child
 * indexes carry the ordinal of their parent, not its row number, so trimming the front leaves them
 * usable. Removal has two stages: rows leave the tree between the row signals and are destroyed
 * later by ReclaimRows, once no filter run is busy and no open pause holds them.
 */
#include "log/DaliItemModel.h"

#include "log/DaliLiveLogFile.h"
#include "log/DaliLogFile.h"
#include "log/FilterRun.h"
#include "log/FilterStateAccess.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliQuerySequenceEntry.h"
#include "telegram/PauseEntry.h"

#include <algorithm>

DaliItemModel::DaliItemModel(QObject* parent, DaliParser* parser, DaliRuleItemModel* rules)
    : QAbstractItemModel(parent), decoding(parser), ruleEvaluation(rules), finder(*this, store),
      itemData(store, finder, ruleEvaluation)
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
    return store.Root();
}

// The entry is added in bulk, without row signals, so the call belongs between BeginLoad and
// EndLoad, whose model reset shows the rows.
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

void DaliItemModel::SetBusy(bool on)
{
    busy = on;
    // Rows taken out while the run was reading have been waiting for this moment.
    if (!on)
        ReclaimRows();
}

// ---- adding

void DaliItemModel::AddEntry(DaliLogEntry* entry, bool bulk)
{
    ruleEvaluation.RowsChanged();
    DaliLogEntry* last = store.LastEntry();
    // Stays null after a pause or another row that is no command, so an ENABLE DEVICE TYPE does
    // not reach across such a row when the next command is decoded.
    auto* previous = last && last->IsCommand() ? static_cast<DaliCommandEntry*>(last) : nullptr;
    auto* command = entry->IsCommand() ? static_cast<DaliCommandEntry*>(entry) : nullptr;
    switch (store.PlacementOf(entry, groupSequences)) {
    case DaliLogStore::AnswerToLast:
        MakeQuerySequence(previous, command, bulk);
        return;
    case DaliLogStore::RepeatOfLast:
        AddRepeatedCommand(previous, command, bulk);
        return;
    case DaliLogStore::ResumeOfLast:
        MergeResume(static_cast<PauseEntry*>(last), static_cast<PauseEntry*>(entry), bulk);
        return;
    case DaliLogStore::NewRow:
        break;
    }
    AppendRow(entry, command, previous, bulk);
}

void DaliItemModel::AddEntries(std::vector<std::unique_ptr<DaliLogEntry>> entries)
{
    if (entries.empty())
        return;
    const int shownRows = store.RowCount();
    // From here rowCount reports this fixed number while the store grows, so views do not see rows
    // before their insertion is announced.
    announcedRows = shownRows;
    for (std::unique_ptr<DaliLogEntry>& entry : entries) {
        // Until the batch has a row of its own, an entry can only join the last shown row.
        const bool joinsShownRow = store.RowCount() == shownRows;
        // Say 10 rows are shown and the batch is an answer, a query and its answer. The first
        // answer joins row 9 with signals; the query becomes row 10, unannounced; its answer joins
        // it in bulk, as the views do not know row 10 yet.
        AddEntry(entry.release(), !joinsShownRow);
    }
    const int rows = store.RowCount();
    // All entries joined the last shown row and have sent their own signals, so there is no
    // insertion to announce.
    if (rows == shownRows) {
        announcedRows = -1;
        return;
    }
    beginInsertRows(QModelIndex(), shownRows, rows - 1);
    // Views hear of the coming insertion while rowCount still gives the old number; endInsertRows
    // needs it to give the new one.
    announcedRows = -1;
    endInsertRows();
}

void DaliItemModel::MakeQuerySequence(DaliCommandEntry* previous, DaliCommandEntry* answer, bool bulk)
{
    const int row = store.RowCount() - 1; // previous is the last entry, always the last row
    if (auto* sequence = dynamic_cast<DaliQuerySequenceEntry*>(previous)) {
        // A further answer: rebuilding the sequence would drop the provider data it carries.
        AddAnswerClone(sequence, answer->Clone(), answer, row, bulk);
        return;
    }
    // Held by a unique_ptr so that the copy is freed when the query cannot become a sequence and
    // the answer itself is used as a row.
    std::unique_ptr<DaliLogEntry> answerClone(answer->Clone());
    // In place: the details, send-again and script windows keep pointers to the query.
    DaliQuerySequenceEntry* sequence = previous->BecomeQuerySequence();
    if (!sequence) {
        // A kind that cannot become a sequence keeps its row; the answer gets one of its own.
        AppendRow(answer, answer, previous, bulk);
        return;
    }
    // The sequence is the last entry from now on, so a further answer finds it as previous and is
    // added to it.
    store.SetLastEntry(sequence);
    AddAnswerClone(sequence, answerClone.release(), answer, row, bulk);
}

// Takes ownership of both: the clone goes into the tree, while the original answer is announced
// through EntryAdded and then deleted.
void DaliItemModel::AddAnswerClone(DaliQuerySequenceEntry* sequence, DaliLogEntry* answerClone,
                                   DaliCommandEntry* answer, int row, bool bulk)
{
    const int position = sequence->children.size();
    // The position is the child count before the append, so the first child goes to 0. With bulk
    // the views do not know the row yet, and signals for it would be wrong.
    if (!bulk)
        beginInsertRows(createIndex(row, 0, DaliLogStore::TopLevelId), position, position);
    answerClone->parent = sequence;
    sequence->children.append(answerClone);
    // The row's filter state is computed anew with the clone already among its children.
    FilterStateAccess::Store(sequence, ruleEvaluation.FilterState(sequence, sequence));
    if (!bulk) {
        endInsertRows();
        emit dataChanged(createIndex(row, 0, DaliLogStore::TopLevelId),
                         createIndex(row, DaliEntryColumn::ColumnCount - 1, DaliLogStore::TopLevelId));
    }
    emit EntryAdded(answer);
    // The tree holds the clone, so receivers of EntryAdded must not keep the pointer they were
    // given.
    delete answer;
}

// The last entry is left unchanged, so the next repeat is again compared with the first occurrence
// and becomes its sibling here, not a child of this one.
void DaliItemModel::AddRepeatedCommand(DaliCommandEntry* previous, DaliCommandEntry* command, bool bulk)
{
    const int row = store.RowCount() - 1;
    const int position = previous->children.size();
    if (!bulk)
        beginInsertRows(createIndex(row, 0, DaliLogStore::TopLevelId), position, position);
    command->parent = previous;
    previous->children.append(command);
    command->navigator = this;
    // A repeat is not decoded. It takes definition and icon from the row it joins and passes by
    // the DTR tracking.
    command->definition = previous->definition;
    // The decoded icon of the first occurrence; it lives with the definitions, not with previous.
    command->iconPixmap = previous->iconPixmap;
    command->iconPath = previous->ColumnIconPath(DaliEntryColumn::Name);
    FilterStateAccess::Store(previous, ruleEvaluation.FilterState(previous, previous));
    emit EntryAdded(command);
    if (!bulk)
        endInsertRows();
}

void DaliItemModel::MergeResume(PauseEntry* pause, PauseEntry* marker, bool bulk)
{
    // The pause ends when the marker says, which for a marker read from a file is not now.
    if (pause->paused) {
        pause->resumed = true;
        // A marker without a valid end time ends the pause at its own timestamp.
        pause->end = marker->EndTime().isValid() ? marker->EndTime() : marker->timestamp;
    }
    // In bulk the views do not know the rows yet; the reset that follows shows the change.
    if (!bulk) {
        const int row = store.RowCount() - 1;
        emit dataChanged(createIndex(row, 0, DaliLogStore::TopLevelId),
                         createIndex(row, DaliEntryColumn::ColumnCount - 1, DaliLogStore::TopLevelId));
    }
    // The marker never enters the tree; its time lives on in the pause.
    delete marker;
}

void DaliItemModel::AppendRow(DaliLogEntry* entry, DaliCommandEntry* command, DaliCommandEntry* previous,
                              bool bulk)
{
    // The count before the append is also the number of the new row.
    const int rows = store.RowCount();
    // Rows of a batch are announced together at its end.
    const bool quiet = bulk || announcedRows >= 0;
    if (!quiet)
        beginInsertRows(QModelIndex(), rows, rows);
    if (command) {
        // Needs the row before, which is why previous is passed down from AddEntry; the decoding
        // may replace the definition once more by device type.
        decoding.Decode(command, previous);
        // After the device type's decoding, so the row is shown or hidden as a later filter run would.
        command->filterState = ruleEvaluation.FilterState(command, command);
    } else {
        entry->filterState = ruleEvaluation.FilterState(nullptr, entry);
    }
    entry->navigator = this;
    store.Append(entry);
    // Emitted while an insertion may still be open, so receivers can use the entry but should not
    // expect views to show it yet.
    emit EntryAdded(entry);
    if (!quiet)
        endInsertRows();
    store.SetLastEntry(entry);
}

// ---- pauses

void DaliItemModel::BeginPause(const quint16& line, QDateTime start)
{
    auto* pause = new PauseEntry(true, 1, start);
    // Opened before the row is added, so IsPaused already holds for receivers of EntryAdded.
    pauses.Open(line, pause);
    AddEntry(pause, false);
    // A pause it replaced may have held a row that left the log.
    ReclaimRows();
}

void DaliItemModel::EndPause(const quint16& line)
{
    PauseEntry* pause = pauses.OpenPause(line);
    if (!pause)
        return;
    if (pause == store.LastEntry())
        pause->Resume();
    // Has to come before ReclaimRows: an open pause holds its row, so one that trimming took out
    // earlier would go on waiting.
    pauses.Close(line);
    // Merged into the pause when that is still the last row, else a row of its own.
    AddEntry(new PauseEntry(false, 1, QDateTime::currentDateTime()), false);
    ReclaimRows();
}

void DaliItemModel::EndAllPauses()
{
    // By key: a pause row carries the line tag 0 whatever key it was opened on.
    const QList<quint16> lines = pauses.OpenLines();
    for (quint16 line : lines)
        EndPause(line);
}

bool DaliItemModel::IsPaused(const quint16& line) const
{
    return pauses.OpenPause(line) != nullptr;
}

// ---- clearing, removing, trimming

void DaliItemModel::Clear()
{
    if (busy)
        return;
    beginResetModel();
    // Rows are only set aside here. They are destroyed by ReclaimRows after the reset, when views
    // have dropped their indexes to them.
    store.TakeAll();
    pauses.Forget();
    ruleEvaluation.RowsChanged();
    endResetModel();
    ReclaimRows();
}

void DaliItemModel::RemoveEntry(DaliLogEntry* entry)
{
    // An entry without a parent, such as the root, is not in the tree as a row or child and is
    // ignored.
    if (busy || !entry || !entry->parent)
        return;
    QModelIndex parentIndex;
    int row = -1;
    if (entry->parent == store.Root()) {
        row = store.RowOf(entry);
    } else {
        parentIndex = IndexOfEntry(entry->parent);
        if (parentIndex.isValid())
            row = entry->parent->children.indexOf(entry);
    }
    if (row < 0)
        return;
    // Removing from the front leaves the ordinals of the other rows alone, so no child index has
    // to be shifted.
    if (!parentIndex.isValid() && row == 0) {
        RemoveFrontRows(1);
        return;
    }
    // Read before the entry is taken, as the row number names another entry afterwards. For a
    // child the value is not used.
    const quint64 ordinal = store.OrdinalOfRow(row);
    beginRemoveRows(parentIndex, row, row);
    store.Take(entry);
    if (!parentIndex.isValid())
        ShiftChildIndexes(ordinal);
    ruleEvaluation.RowsChanged();
    endRemoveRows();
    ReclaimRows();
}

void DaliItemModel::ShiftChildIndexes(quint64 removedOrdinal)
{
    const QModelIndexList indexes = persistentIndexList();
    for (const QModelIndex& index : indexes) {
        const quintptr id = index.internalId();
        // A child's id is its parent's ordinal plus one. When ordinal 5 leaves, a child with id 8
        // belongs to ordinal 7, which becomes 6, so its id becomes 7.
        if (id != DaliLogStore::TopLevelId && quint64(id) - 1 > removedOrdinal)
            changePersistentIndex(index, createIndex(index.row(), index.column(), id - 1));
    }
}

void DaliItemModel::LimitEntryCount(int max)
{
    if (busy)
        return;
    // With 1200 rows and a limit of 1000 the first 200 go; with 800 rows the result is -200 and
    // nothing happens. A negative limit counts as 0 and empties the log.
    RemoveFrontRows(store.RowCount() - std::max(max, 0));
}

void DaliItemModel::LimitEntryAge(int hours)
{
    LimitEntryAge(hours, QDateTime::currentDateTime());
}

void DaliItemModel::LimitEntryAge(int hours, const QDateTime& now)
{
    if (busy)
        return;
    // The cast widens before multiplying: from 597 hours on, the milliseconds no longer fit a
    // 32-bit int.
    RemoveFrontRows(store.LeadingRowsOlderThan(qint64(hours) * 3600 * 1000, now));
}

void DaliItemModel::RemoveFrontRows(int count)
{
    count = std::min(count, store.RowCount());
    if (count <= 0)
        return;
    beginRemoveRows(QModelIndex(), 0, count - 1);
    store.TakeFront(count);
    ruleEvaluation.RowsChanged();
    endRemoveRows();
    ReclaimRows();
}

void DaliItemModel::ReclaimRows()
{
    // Pool threads of a busy run may still read rows that have left the tree; SetBusy(false) calls
    // again.
    if (busy || store.TakenCount() == 0)
        return;
    store.Reclaim([this](const DaliLogEntry* entry) { return pauses.HoldsRow(entry); });
}

void DaliItemModel::Refresh()
{
    beginResetModel();
    endResetModel();
}

// ---- log files

std::unique_ptr<DaliItemModel> DaliItemModel::CreateDetachedLog() const
{
    // Created without a parent, so the unique_ptr is the sole owner and the object is not tied to
    // this model.
    auto detached = std::make_unique<DaliItemModel>(nullptr, decoding.Parser(), ruleEvaluation.Rules());
    detached->decoding = decoding;
    detached->groupSequences = groupSequences;
    detached->itemData.displayToolTips = itemData.displayToolTips;
    detached->itemData.timeDisplayMode = itemData.timeDisplayMode;
    // Rules edited in the window while the other log is being filled do not affect its evaluation.
    detached->ruleEvaluation.TakeSnapshot();
    return detached;
}

namespace {

void Renavigate(DaliLogEntry* entry, const IEntryNavigator* from, IEntryNavigator* to)
{
    // Entries whose navigator is another object or null keep it; their children are visited all
    // the same.
    if (entry->navigator == from)
        entry->navigator = to;
    for (DaliLogEntry* child : qAsConst(entry->children))
        Renavigate(child, from, to);
}

} // namespace

bool DaliItemModel::AdoptLog(DaliItemModel& loaded, bool append)
{
    if (busy || &loaded == this)
        return false;
    // Done before the rows change hands: a navigator left pointing at the loaded log would dangle
    // once that log is destroyed.
    for (DaliLogEntry* row : loaded.store.Rows())
        Renavigate(row, &loaded, this);
    const int first = store.RowCount();
    const int count = loaded.store.RowCount();
    if (!append) {
        beginResetModel();
        store.TakeAll();
        pauses.Forget();
    } else if (count > 0) {
        // With 100 rows here and 40 loaded, rows 100 to 139 are announced. An empty log sends no
        // signals, since an insertion needs at least one row.
        beginInsertRows(QModelIndex(), first, first + count - 1);
    }
    store.AppendRowsOf(loaded.store);
    // Also when appending: the next frame continues from the registers and the last repetition of
    // the loaded log, whose last row now precedes it.
    decoding = loaded.decoding;
    ruleEvaluation.RowsChanged();
    if (!append)
        endResetModel();
    else if (count > 0)
        endInsertRows();
    ReclaimRows();
    return true;
}

namespace {

// A file object for one operation of the model, whose progress and errors the model re-emits.
template <class Model> void ForwardSignals(DaliLogFile& file, Model* model)
{
    QObject::connect(&file, &DaliLogFile::LoadProgressChanged, model, &Model::LoadProgressChanged);
    QObject::connect(&file, &DaliLogFile::ErrorOccured, model, &Model::ErrorOccured);
}

} // namespace

bool DaliItemModel::LoadLogFile(QString path, const QList<DaliProvider*>& providers)
{
    // Lives for this one call, and the forwarded connections end with it; the same holds for
    // saving and importing.
    DaliLogFile file(this);
    ForwardSignals(file, this);
    return file.Load(path, providers);
}

bool DaliItemModel::SaveLogFile(QString path, const ExportOptions* options, int format)
{
    DaliLogFile file(this);
    ForwardSignals(file, this);
    return file.Save(path, options, format);
}

bool DaliItemModel::ImportLmAdminLog(QString path)
{
    DaliLogFile file(this);
    ForwardSignals(file, this);
    return file.ImportLmAdminLog(path);
}

// ---- live log

void DaliItemModel::StartLiveLogging(QString folder)
{
    if (DaliLiveLogFile* file = liveLogging.Create(this)) {
        // Its failures and recoveries go out as write status only: an error of the model is a box the
        // user must answer, and the capture must not wait behind it.
        connect(file, &DaliLiveLogFile::WriteStatusChanged, this, &DaliItemModel::OnLiveLogWriteStatusChanged);
    }
    // Comes after the connection, so a write status emitted while the folder is taken into use
    // already reaches the log.
    liveLogging.UseFolder(folder);
}

void DaliItemModel::StopLiveLogging()
{
    liveLogging.Stop();
}

void DaliItemModel::WriteToLiveLog(DaliLogEntry* entry)
{
    liveLogging.Write(entry);
}

void DaliItemModel::CutLiveLogFileBySize(int kb)
{
    liveLogging.CutBySize(kb);
}

void DaliItemModel::CutLiveLogFileByAge(int hours)
{
    liveLogging.CutByAge(hours, QDateTime::currentDateTime());
}

void DaliItemModel::CutLiveLogFileAtTime(QTime at)
{
    liveLogging.CutAtTime(at, QTime::currentTime());
}

void DaliItemModel::OnLiveLogWriteStatusChanged(bool writing, const QString& message)
{
    // The log says so too: an error when writing stopped, an information when it goes on.
    AddEntry(DaliLiveLogFile::StatusEntry(writing, message).release(), false);
    // Receivers find the status entry already in the log.
    emit LiveLogWriteStatusChanged(writing, message);
}

// ---- tree access

DaliLogEntry* DaliItemModel::EntryFromIndex(const QModelIndex& index)
{
    // An index of another model, such as a proxy, gives null; callers have to map it to this model
    // first.
    const auto* model = qobject_cast<const DaliItemModel*>(index.model());
    return model ? model->store.EntryAt(index) : nullptr;
}

QModelIndex DaliItemModel::IndexOfEntry(const DaliLogEntry* entry) const
{
    if (!entry || !entry->parent)
        return QModelIndex();
    if (entry->parent == store.Root()) {
        const int row = store.RowOf(entry);
        return row < 0 ? QModelIndex() : createIndex(row, 0, DaliLogStore::TopLevelId);
    }
    const QModelIndex parentIndex = IndexOfEntry(entry->parent);
    // Rows and their children are the two levels that have indexes; anything deeper ends here.
    if (!parentIndex.isValid() || parentIndex.internalId() != DaliLogStore::TopLevelId)
        return QModelIndex();
    const int row = entry->parent->children.indexOf(const_cast<DaliLogEntry*>(entry));
    return row < 0 ? QModelIndex() : createIndex(row, 0, store.ChildId(parentIndex.row()));
}

QModelIndex DaliItemModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= DaliEntryColumn::ColumnCount)
        return QModelIndex();
    if (!parent.isValid())
        return row < store.RowCount() ? createIndex(row, column, DaliLogStore::TopLevelId) : QModelIndex();
    // Only top-level rows have children in this log.
    if (parent.internalId() != DaliLogStore::TopLevelId || parent.column() != 0)
        return QModelIndex();
    const DaliLogEntry* parentEntry = store.Row(parent.row());
    if (!parentEntry || row >= parentEntry->children.size())
        return QModelIndex();
    return createIndex(row, column, store.ChildId(parent.row()));
}

QModelIndex DaliItemModel::parent(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == DaliLogStore::TopLevelId)
        return QModelIndex();
    // An id of 8 names the row with ordinal 7. When that row has left the log, the lookup gives -1
    // and the index has no parent.
    const int parentRow = store.RowOfOrdinal(quint64(index.internalId()) - 1);
    return parentRow < 0 ? QModelIndex() : createIndex(parentRow, 0, DaliLogStore::TopLevelId);
}

int DaliItemModel::rowCount(const QModelIndex& parent) const
{
    // While a batch is being added the store may hold more rows than the views have been told of.
    if (!parent.isValid())
        return announcedRows >= 0 ? announcedRows : store.RowCount();
    if (parent.column() > 0 || parent.internalId() != DaliLogStore::TopLevelId)
        return 0;
    const DaliLogEntry* entry = store.Row(parent.row());
    return entry ? entry->children.size() : 0;
}

int DaliItemModel::columnCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent)
    return DaliEntryColumn::ColumnCount;
}

bool DaliItemModel::hasChildren(const QModelIndex& parent) const
{
    // The root claims children even while the log is empty.
    if (!parent.isValid())
        return true;
    return rowCount(parent) > 0;
}

QVariant DaliItemModel::data(const QModelIndex& index, int role) const
{
    return itemData.Data(index, role);
}

QVariant DaliItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return DaliItemModelData::HeaderData(section, orientation, role);
}

void DaliItemModel::UpdateAllRows()
{
    // Called after the find rule was changed in place: the colours come from the rules as they stand.
    ruleEvaluation.Republish();
    const int rows = rowCount();
    // Without rows, index(0, 0) would be invalid and the signal would name no range.
    if (rows == 0)
        return;
    emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1), {});
}

// ---- find and navigation

QModelIndex DaliItemModel::Find(const QModelIndex& start, const DaliRuleConditions& conditions, bool forward,
                                bool onlyVisible) const
{
    return finder.Find(start, conditions, forward, onlyVisible);
}

DaliLogEntry* DaliItemModel::FindOnLine(const QModelIndex& start, const DaliLogEntry* entry, bool forward) const
{
    QModelIndex from = start;
    // A start index from the filtered view has row numbers of its own, so the position is looked
    // up from the entry instead.
    if (from.isValid() && from.model() != this)
        from = IndexOfEntry(entry);
    return finder.FindOnLine(from, entry, forward);
}

DaliLogEntry* DaliItemModel::NextEntry(const QModelIndex& index, const DaliLogEntry* entry)
{
    return FindOnLine(index, entry, true);
}

DaliLogEntry* DaliItemModel::PreviousEntry(const QModelIndex& index, const DaliLogEntry* entry)
{
    return FindOnLine(index, entry, false);
}
