#pragma once

#include "log/DaliDecodingContext.h"
#include "log/DaliItemModelData.h"
#include "log/DaliLiveLogging.h"
#include "log/DaliLogFind.h"
#include "log/DaliLogPauses.h"
#include "log/DaliLogRuleEvaluation.h"
#include "log/DaliLogStore.h"
#include "log/IDaliLogFileModel.h"
#include "telegram/IEntryNavigator.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QList>
#include <QTime>

#include <memory>
#include <vector>

class DaliCommandEntry;
class DaliLiveLogFile;
class DaliLogEntry;
class DaliParser;
class DaliProvider;
class DaliQuerySequenceEntry;
class DaliRuleConditions;
class DaliRuleItemModel;
class ExportOptions;
class FilterRun;
class PauseEntry;

// The log: a tree of entries under an invisible root, shown in eight columns. AddEntry decides for each
// entry whether it becomes a row, the child of a repeated command, turns the last row into a query
// sequence or closes the last pause, and decodes, DTR-tracks and rule-evaluates what becomes a row. The
// model also keeps the log over a long capture: pauses, clearing, trimming by count and age, log files
// and the live log file.
//
// Each job has a class of its own behind this one Qt model: the rows and where an entry goes
// (DaliLogStore, which also names how indexes find their rows), the decoding state of the lines
// (DaliDecodingContext), the rules (DaliLogRuleEvaluation), what the cells show (DaliItemModelData), the
// searches (DaliLogFind), the open pauses (DaliLogPauses) and live logging (DaliLiveLogging). This class
// keeps the Qt side: indexes, the row signals and the order of each operation.
//
// A query that becomes its query sequence keeps its object, so every index and pointer to it stays
// valid. Rows taken out by removing, trimming or clearing are destroyed once nothing can reach them: no
// filter run reads rows then (the removals wait while one is busy), indexes name rows by ordinal, and the
// row of an open pause waits until that pause is closed. Removals from the front go in one batch.
//
// Threads: GUI thread only. While a filter run of the filtered model is busy, its pool threads write the
// filter states of the rows in its snapshot (every row but the last at the start of the run); the rows
// this model changes in place after the start (the last row) are never in it.
class DaliItemModel : public QAbstractItemModel, public IDaliLogFileModel, public IEntryNavigator
{
    Q_OBJECT

public:
    enum TimeDisplayMode { Timestamp = 0, DeltaTime = 1, SettlingTime = 2 };
    using DtrState = DaliDecodingContext::DtrState;

    DaliItemModel(QObject* parent, DaliParser* parser, DaliRuleItemModel* rules);
    ~DaliItemModel() override;

    // Takes ownership; entry must not be null. With bulk no row signals are emitted and the caller resets
    // the views afterwards.
    void AddEntry(DaliLogEntry* entry, bool bulk = false);
    // Takes ownership of every entry and adds them in order as AddEntry does, announcing the rows they
    // append as one row insertion once all are in place. Entries that join the last row already shown
    // change it with their own signals, so views keep their selection, expanded rows and position.
    void AddEntries(std::vector<std::unique_ptr<DaliLogEntry>> entries);

    // Pauses, by 16-bit line key. A pause row, stamped with start, is added; EndPause closes it, in
    // place when it is still the last row, else with a resume row.
    void BeginPause(const quint16& line, QDateTime start);
    void EndPause(const quint16& line);
    void EndAllPauses();
    bool IsPaused(const quint16& line) const;

    // Clearing, removing and trimming do nothing while a filter run is busy; the next call tries again.
    // Removed rows go in one batch of row signals and are destroyed.
    void Clear();
    void RemoveEntry(DaliLogEntry* entry);
    // Keeps the last max top-level rows.
    void LimitEntryCount(int max);
    // Removes the rows from the front that are older than hours, up to the first younger one.
    void LimitEntryAge(int hours);
    void LimitEntryAge(int hours, const QDateTime& now);
    // Resets the views, after adding in bulk.
    void Refresh();

    // A log apart from this one, to be filled on another thread (a log file being read) and taken over
    // by AdoptLog once complete: it decodes with this log's definitions and line states, groups as this
    // log does and evaluates the rules' snapshot as it stands now. Nothing connects to it.
    std::unique_ptr<DaliItemModel> CreateDetachedLog() const;
    // Takes every row of a detached log, and its line states, on the GUI thread: in place of this log's
    // rows (one model reset) or behind them (one row insertion). Nothing happens while a filter run is
    // busy (false). `loaded` is left empty.
    bool AdoptLog(DaliItemModel& loaded, bool append);

    // Log files, through a DaliLogFile whose progress and errors are re-emitted by this model.
    bool LoadLogFile(QString path, const QList<DaliProvider*>& providers);
    bool SaveLogFile(QString path, const ExportOptions* options, int format);
    bool ImportLmAdminLog(QString path);

    // Live logging: every received entry is written before it is grouped into the tree.
    void StartLiveLogging(QString folder);
    void StopLiveLogging();
    void WriteToLiveLog(DaliLogEntry* entry);
    void CutLiveLogFileBySize(int kb);
    void CutLiveLogFileByAge(int hours);
    void CutLiveLogFileAtTime(QTime at);
    // Null while live logging is off.
    DaliLiveLogFile* LiveLogFile() const { return liveLogging.File(); }

    // IDaliLogFileModel
    DaliLogEntry* RootEntry() override;
    void AddLoadedEntry(DaliLogEntry* entry) override;
    void BeginLoad() override;
    void EndLoad() override;

    // Cyclic search for the next (previous) row after (before) start that matches; the start row is tried
    // last. Every row position is tried at most once.
    QModelIndex Find(const QModelIndex& start, const DaliRuleConditions& conditions, bool forward,
                     bool onlyVisible) const;
    // The entry of the first row after (before) start on entry's bus line; null when there is none.
    DaliLogEntry* FindOnLine(const QModelIndex& start, const DaliLogEntry* entry, bool forward) const;
    DaliLogEntry* NextEntry(const QModelIndex& index, const DaliLogEntry* entry) override;
    DaliLogEntry* PreviousEntry(const QModelIndex& index, const DaliLogEntry* entry) override;

    // Every mark colour is asked again, from the rules as they stand.
    void UpdateAllRows();

    static DaliLogEntry* EntryFromIndex(const QModelIndex& index);
    // The index (column 0) of an entry that is a row or a child of a row; invalid otherwise.
    QModelIndex IndexOfEntry(const DaliLogEntry* entry) const;
    DaliLogEntry* LastEntry() const { return store.LastEntry(); }
    // The ordinal of a top-level row (see DaliLogStore), and the row of an ordinal (-1 when it is not a row).
    quint64 OrdinalOfRow(int row) const { return store.OrdinalOfRow(row); }
    int RowOfOrdinal(quint64 ordinal) const { return store.RowOfOrdinal(ordinal); }

    bool DisplayToolTips() const { return itemData.displayToolTips; }
    void SetDisplayToolTips(bool on) { itemData.displayToolTips = on; }
    bool GroupSequences() const { return groupSequences; }
    void SetGroupSequences(bool on) { groupSequences = on; }
    int GetTimeDisplayMode() const { return itemData.timeDisplayMode; }
    void SetTimeDisplayMode(int mode) { itemData.timeDisplayMode = mode; }
    DaliRuleItemModel* Rules() const { return ruleEvaluation.Rules(); }
    DaliParser* Parser() const { return decoding.Parser(); }

    // Set while a filter run reads the rows; removals wait until it is cleared.
    bool IsBusy() const { return busy; }
    void SetBusy(bool on);
    // The filter run reading the rows; the log awaits it before it destroys them.
    void SetFilterRun(std::shared_ptr<FilterRun> run) { filterRun = std::move(run); }

    // The DTR registers of a bus line (0 for entries without one): DTR0 to DTR2 of 16-bit commands, then
    // DTR0 to DTR2 of 24-bit commands.
    DtrState DtrOfLine(int line) const { return decoding.DtrOfLine(line); }

    // Rows taken out of the tree that still wait to be destroyed (an open pause's row, or rows taken
    // while a filter run was busy).
    int WaitingRows() const { return store.TakenCount(); }

    static int QualityClass(qint64 deltaMicroseconds) { return DaliItemModelData::QualityClass(deltaMicroseconds); }
    static QString QualityText(int qualityClass) { return DaliItemModelData::QualityText(qualityClass); }
    static QString QualityIconPath(int qualityClass) { return DaliItemModelData::QualityIconPath(qualityClass); }
    static QString PriorityShortText(int settlingClass) { return DaliItemModelData::PriorityShortText(settlingClass); }
    static QString PriorityLongText(int settlingClass) { return DaliItemModelData::PriorityLongText(settlingClass); }
    static QString PriorityIconPath(int settlingClass) { return DaliItemModelData::PriorityIconPath(settlingClass); }
    static QString DeltaText(qint64 deltaMicroseconds) { return DaliItemModelData::DeltaText(deltaMicroseconds); }
    static QString SettlingText(int settlingMicroseconds)
    {
        return DaliItemModelData::SettlingText(settlingMicroseconds);
    }
    static QString TimestampToolTip(const QString& timestamp, int settling, qint64 delta, bool withPriority,
                                    bool withQuality)
    {
        return DaliItemModelData::TimestampToolTip(timestamp, settling, delta, withPriority, withQuality);
    }
    static QString AddressToolTip(const DaliCommandEntry* command) { return DaliItemModelData::AddressToolTip(command); }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void LoadProgressChanged(int progress);
    void ErrorOccured(const QString& message);
    // The pointer is valid only during the emission.
    void EntryAdded(const DaliLogEntry* entry);
    // The live log file stopped writing (false, with the reason) or writes again (true); the log also
    // gets an entry that says so.
    void LiveLogWriteStatusChanged(bool writing, const QString& message);

private:
    void MakeQuerySequence(DaliCommandEntry* previous, DaliCommandEntry* answer, bool bulk);
    void AddAnswerClone(DaliQuerySequenceEntry* sequence, DaliLogEntry* answerClone, DaliCommandEntry* answer,
                        int row, bool bulk);
    void AddRepeatedCommand(DaliCommandEntry* previous, DaliCommandEntry* command, bool bulk);
    void MergeResume(PauseEntry* pause, PauseEntry* marker, bool bulk);
    void AppendRow(DaliLogEntry* entry, DaliCommandEntry* command, DaliCommandEntry* previous, bool bulk);

    // The first count top-level rows leave the log in one batch.
    void RemoveFrontRows(int count);
    // Destroys the rows taken out, once no filter run can read them; an open pause's row waits.
    void ReclaimRows();
    // Child indexes name their parent by ordinal; after a row in the middle left, the ordinals behind
    // it are one less.
    void ShiftChildIndexes(quint64 removedOrdinal);
    void OnLiveLogWriteStatusChanged(bool writing, const QString& message);

    DaliLogStore store;
    DaliDecodingContext decoding;
    DaliLogRuleEvaluation ruleEvaluation;
    DaliLogFind finder;
    DaliItemModelData itemData;
    DaliLogPauses pauses;
    DaliLiveLogging liveLogging;
    bool busy = false;
    bool groupSequences = false;
    std::shared_ptr<FilterRun> filterRun;
    // While AddEntries runs: the top-level rows the views know; the rows behind them are not announced yet.
    int announcedRows = -1;
};
