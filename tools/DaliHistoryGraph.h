#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <array>

class DaliHistoryGraphManager;
class DaliItemModel;
class DaliLogEntry;

// The telegrams of one second, by frame type.
struct HistoryBucket
{
    QDateTime time;                 // start of the second, milliseconds 0
    std::array<quint32, 8> counts{}; // by DaliFrameType; raw bits (6) are never counted
    quint32 total = 0;               // every counted telegram, whatever its frame type
    int msecsOfDay = -1;            // time of day of `time`, kept to spare a conversion per telegram
};

// Counts the command entries of one line filter into one bucket per second, the seconds without telegrams
// as empty buckets. The buckets grow for the life of the graph; only Rebuild empties them. GUI thread.
class DaliHistoryGraph : public QObject
{
    Q_OBJECT

public:
    // An entry whose time of day is this far from the last bucket's starts afresh instead of filling.
    static constexpr int RestartDistanceMs = 100000;

    DaliHistoryGraph(DaliHistoryGraphManager* parent, quint16 lineTag);

    // Empties the buckets and counts every entry of the model again, children after their row.
    void Rebuild();
    void SetModel(DaliItemModel* model);
    bool AcceptsLine(quint16 entryLine) const { return AcceptsLine(line, entryLine); }

    const QVector<HistoryBucket>& Buckets() const { return buckets; }
    quint16 Line() const { return line; }

    // The line filter of a graph with tag graphLine.
    static bool AcceptsLine(quint16 graphLine, quint16 entryLine);
    // Counts one telegram into buckets; true when a bucket was appended. A telegram older than the last
    // bucket's second (by less than the restart distance) counts into the last bucket.
    static bool Count(QVector<HistoryBucket>& buckets, const QDateTime& time, int frameType);

signals:
    void Updated();

public slots:
    void OnEntryAdded(const DaliLogEntry* entry);

private:
    void CountTree(const DaliLogEntry* entry);

    QVector<HistoryBucket> buckets;
    QPointer<DaliItemModel> model;
    quint16 line;
};
