#pragma once

#include "log/DaliItemModelLineIndex.h"
#include "log/IDaliLogFileModel.h"
#include "telegram/IEntryNavigator.h"

#include <QAbstractItemModel>
#include <QMap>

#include <array>
#include <memory>
#include <vector>

class DaliCommandEntry;
class DaliLogEntry;
class DaliParser;
class DaliQuerySequenceEntry;
class DaliRuleConditions;
class DaliRuleItemModel;
class DaliRuleSnapshot;
class FilterRun;
class PauseEntry;

// The log: a tree of entries under an invisible root, shown in eight columns. AddEntry decides for each
// entry whether it becomes a row, the child of a repeated command, turns the last row into a query
// sequence or closes the last pause, and decodes, DTR-tracks and rule-evaluates what becomes a row.
//
// Model indexes carry no entry pointer: a top-level index has the internal id 0, a child index the
// ordinal of its parent row plus one. Ordinals count the rows appended since the log was last cleared:
// ordinal = row + firstOrdinal, so removing rows from the front must add their count to firstOrdinal
// (and drop them from the line index), which leaves every other ordinal as it was; removing rows
// elsewhere shifts the ordinals behind them (the line index is then rebuilt). Replacing a row's entry,
// as the query sequence does, leaves every index and every mapping of a proxy valid. EntryFromIndex
// gives the entry behind an index.
//
// Threads: GUI thread only. While a filter run of the filtered model is busy, its pool threads write the
// filter states of the rows in its snapshot (every row but the last at the start of the run); the rows
// this model changes in place after the start (the last row) are never in it.
class DaliItemModel : public QAbstractItemModel, public IDaliLogFileModel, public IEntryNavigator
{
    Q_OBJECT

public:
    enum TimeDisplayMode { Timestamp = 0, DeltaTime = 1, SettlingTime = 2 };

    DaliItemModel(QObject* parent, DaliParser* parser, DaliRuleItemModel* rules);
    ~DaliItemModel() override;

    // Takes ownership; entry must not be null. With bulk no row signals are emitted and the caller resets
    // the views afterwards.
    void AddEntry(DaliLogEntry* entry, bool bulk = false);
    // Takes ownership of every entry and adds them in order as AddEntry does, announcing the rows they
    // append as one row insertion once all are in place. Entries that join the last row already shown
    // change it with their own signals, so views keep their selection, expanded rows and position.
    void AddEntries(std::vector<std::unique_ptr<DaliLogEntry>> entries);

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

    // Every mark colour is asked again.
    void UpdateAllRows();

    static DaliLogEntry* EntryFromIndex(const QModelIndex& index);
    // The index (column 0) of an entry that is a row or a child of a row; invalid otherwise.
    QModelIndex IndexOfEntry(const DaliLogEntry* entry) const;
    DaliLogEntry* LastEntry() const { return lastEntry; }
    // The ordinal of a top-level row (see above), and the row of an ordinal (-1 when it is not a row).
    quint64 OrdinalOfRow(int row) const { return firstOrdinal + quint64(row); }
    int RowOfOrdinal(quint64 ordinal) const
    {
        return ordinal >= firstOrdinal && ordinal - firstOrdinal < quint64(rowCount()) ? int(ordinal - firstOrdinal)
                                                                                     : -1;
    }

    bool DisplayToolTips() const { return displayToolTips; }
    void SetDisplayToolTips(bool on) { displayToolTips = on; }
    bool GroupSequences() const { return groupSequences; }
    void SetGroupSequences(bool on) { groupSequences = on; }
    int GetTimeDisplayMode() const { return timeDisplayMode; }
    void SetTimeDisplayMode(int mode) { timeDisplayMode = mode; }
    DaliRuleItemModel* Rules() const { return rules; }
    DaliParser* Parser() const { return parser; }

    // Set while a filter run reads the rows; removals wait until it is cleared.
    bool IsBusy() const { return busy; }
    void SetBusy(bool on) { busy = on; }
    // The filter run reading the rows; the log awaits it before it destroys them.
    void SetFilterRun(std::shared_ptr<FilterRun> run) { filterRun = std::move(run); }

    // The DTR registers of a bus line (0 for entries without one): DTR0 to DTR2 of 16-bit commands, then
    // DTR0 to DTR2 of 24-bit commands.
    using DtrState = std::array<quint8, 6>;
    DtrState DtrOfLine(int line) const { return dtrByLine.value(line); }

    // The timing-quality class of a delta time in microseconds: 0 "Very long" to 4 "Impossible timing".
    static int QualityClass(qint64 deltaMicroseconds);
    static QString QualityText(int qualityClass);
    static QString QualityIconPath(int qualityClass);
    static QString PriorityShortText(int settlingClass);
    static QString PriorityLongText(int settlingClass);
    static QString PriorityIconPath(int settlingClass);
    static QString DeltaText(qint64 deltaMicroseconds);
    static QString SettlingText(int settlingMicroseconds);
    static QString TimestampToolTip(const QString& timestamp, int settling, qint64 delta, bool withPriority,
                                    bool withQuality);
    // The tooltip of the "Address" column of a command.
    static QString AddressToolTip(const DaliCommandEntry* command);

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

private:
    // Internal id of top-level indexes; a child's id is its parent row's ordinal plus one.
    static constexpr quintptr TopLevelId = 0;

    DaliLogEntry* EntryAt(const QModelIndex& index) const;
    int RowOfTopLevel(const DaliLogEntry* entry) const;

    // The rules' snapshot, taken again once they have changed; null without rules.
    const DaliRuleSnapshot* CurrentRules() const;
    bool PassesRules(const DaliCommandEntry* command, const DaliLogEntry* entry) const;
    QVariant MarkColorData(const DaliLogEntry* entry, const DaliCommandEntry* command) const;
    void MakeQuerySequence(DaliCommandEntry* previous, DaliCommandEntry* answer, bool bulk);
    void AddAnswerClone(DaliQuerySequenceEntry* sequence, DaliLogEntry* answerClone, DaliCommandEntry* answer,
                        int row, bool bulk);
    void AddRepeatedCommand(DaliCommandEntry* previous, DaliCommandEntry* command, bool bulk);
    void MergeResume(PauseEntry* pause, PauseEntry* marker, bool bulk);
    void AppendRow(DaliLogEntry* entry, DaliCommandEntry* command, DaliCommandEntry* previous, bool bulk);
    void DecodeByDeviceType(DaliCommandEntry* command, const DaliCommandEntry* previous);
    void TrackDtr(DaliCommandEntry* command);
    DtrState& DtrStateOf(int line);
    bool IsCloseInTime(const DaliCommandEntry* previous, const DaliCommandEntry* command) const;
    void IndexRow(const DaliLogEntry* entry);

    QVariant TimestampData(const QModelIndex& index, const DaliLogEntry* entry, const DaliCommandEntry* command,
                           int role) const;
    // Microseconds to the previous row of the entry's line; 0 when there is none.
    qint64 DeltaToPrevious(const QModelIndex& index, const DaliLogEntry* entry) const;
    bool RowMatches(const DaliLogEntry* entry, const DaliRuleConditions& conditions, bool onlyVisible) const;

    QMap<int, DtrState> dtrByLine;
    bool busy = false;
    std::unique_ptr<DaliLogEntry> root;
    DaliLogEntry* lastEntry = nullptr; // not owned
    bool displayToolTips = false;
    bool groupSequences = false;
    DaliParser* parser;        // not owned
    DaliRuleItemModel* rules;  // not owned
    QMap<quint16, PauseEntry*> openPauses; // not owned; null: closed
    int timeDisplayMode = SettlingTime;

    std::shared_ptr<FilterRun> filterRun;
    quint64 firstOrdinal = 0; // ordinal of the first top-level row
    DaliItemModelLineIndex lineIndex;
    mutable std::shared_ptr<const DaliRuleSnapshot> ruleSnapshot;
    // The mark colour of the row painted last: a view asks it for every cell of the row. Valid for one
    // snapshot and until the log changes (entries change in place or go).
    struct MarkCache
    {
        const DaliLogEntry* entry = nullptr;
        quint64 generation = 0;
        QVariant color;
    };
    mutable MarkCache markCache;
    int lastDtrLine = -1;
    DtrState* lastDtrState = nullptr; // into dtrByLine, whose nodes stay in place
    // While AddEntries runs: the top-level rows the views know; the rows behind them are not announced yet.
    int announcedRows = -1;
};
