/*
 * Turns log entries into a gapless run of one-second buckets. New entries arrive through
 * OnEntryAdded, which filters them by kind and line and passes them to Count; Rebuild sends the
 * model's whole tree the same way, so both paths count alike. Count works on time of day alone and
 * compares only with the last bucket, so entries are expected roughly in time order.
 */
#include "tools/DaliHistoryGraph.h"

#include "log/DaliItemModel.h"
#include "telegram/DaliCommandEntry.h"
#include "tools/DaliHistoryGraphManager.h"

#include <cstdlib>

namespace {

int MsecsOfDay(const QDateTime& time)
{
    return time.isValid() ? time.time().msecsSinceStartOfDay() : -1;
}

HistoryBucket BucketOf(const QDateTime& time)
{
    HistoryBucket bucket;
    bucket.time = time;
    if (time.isValid()) {
        const int msecs = time.time().msecsSinceStartOfDay();
        // Cuts to the whole second: 12345 ms of the day gives 12000, and the time moves back by
        // 345 ms.
        bucket.time = time.addMSecs(-(msecs % 1000));
        bucket.msecsOfDay = msecs - msecs % 1000;
    }
    return bucket;
}

} // namespace

DaliHistoryGraph::DaliHistoryGraph(DaliHistoryGraphManager* parent, quint16 lineTag)
    : QObject(parent), line(lineTag)
{
}

bool DaliHistoryGraph::AcceptsLine(quint16 graphLine, quint16 entryLine)
{
    using namespace DaliLineTag;
    const quint16 kind = graphLine & KindMask;
    if (kind == NoLine)
        return true;
    // Kind and line number must both match; a graph tag of another kind accepts nothing.
    return (kind == BusLine || kind == CTag) && (entryLine & KindMask) == kind
        && (entryLine & LineMask) == (graphLine & LineMask);
}

bool DaliHistoryGraph::Count(QVector<HistoryBucket>& buckets, const QDateTime& time, int frameType)
{
    bool appended = false;
    if (buckets.isEmpty()) {
        buckets.append(BucketOf(time));
        appended = true;
    } else {
        const int lastMs = buckets.constLast().msecsOfDay;
        const int entryMs = MsecsOfDay(time);
        // Dates are not compared; an invalid time counts into the last bucket.
        int delta = lastMs < 0 || entryMs < 0 ? 0 : entryMs - lastMs;
        // Midnight lands here: from 86399000 to 500 the delta is -86398500, so a new bucket starts
        // without filling.
        if (std::abs(delta) >= RestartDistanceMs) {
            buckets.append(BucketOf(time));
            appended = true;
        } else {
            // Only forward: filling towards an older second would go round the clock.
            while (delta >= 1000) {
                HistoryBucket next;
                next.time = buckets.constLast().time.addSecs(1);
                next.msecsOfDay = MsecsOfDay(next.time);
                buckets.append(next);
                delta -= 1000;
                appended = true;
            }
        }
    }
    HistoryBucket& last = buckets.last();
    ++last.total;
    if (frameType >= 0 && frameType < int(last.counts.size()) && frameType != RawBits)
        ++last.counts[size_t(frameType)];
    return appended;
}

void DaliHistoryGraph::OnEntryAdded(const DaliLogEntry* entry)
{
    if (!entry || !entry->IsCommand() || !AcceptsLine(entry->lineTag))
        return;
    const auto* command = static_cast<const DaliCommandEntry*>(entry);
    // Updated reports a new bucket, not a higher count in the last one. During Rebuild it fires
    // while the buckets are still filling.
    if (Count(buckets, command->timestamp, command->frameType))
        emit Updated();
}

void DaliHistoryGraph::SetModel(DaliItemModel* value)
{
    // Only stores the model; the buckets keep their counts until Rebuild.
    model = value;
}

void DaliHistoryGraph::CountTree(const DaliLogEntry* entry)
{
    OnEntryAdded(entry);
    for (const DaliLogEntry* child : entry->children)
        CountTree(child);
}

void DaliHistoryGraph::Rebuild()
{
    buckets.clear(); // keeps the allocation
    if (!model)
        return;
    const int rows = model->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (const DaliLogEntry* entry = DaliItemModel::EntryFromIndex(model->index(row, 0)))
            CountTree(entry);
    }
}
