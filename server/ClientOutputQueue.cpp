#include "server/ClientOutputQueue.h"

ClientOutputQueue::Result ClientOutputQueue::Push(const QByteArray& message, Kind kind, qint64 inSocket)
{
    std::deque<Chunk>& line = kind == Answer ? answers : telegrams;
    qint64& lineBytes = kind == Answer ? answerBytes : telegramBytes;
    // A message joins the newest chunk of its line only when nothing of the other line came after
    // it, and only while nothing has to give way.
    if (!line.empty() && line.back().sequence == nextSequence - 1
        && line.back().bytes.size() + message.size() <= chunkSize && inSocket + Bytes() + message.size() <= limit) {
        line.back().bytes += message;
        ++line.back().messages;
        lineBytes += message.size();
        return Queued;
    }
    const qint64 cost = message.size() + chunkCost;
    // What no dropping of telegrams can make room for.
    if (inSocket + answerBytes + cost > limit) {
        if (kind == Answer)
            return Overflow;
        ++dropped;
        return Dropped;
    }
    while (inSocket + Bytes() + cost > limit) {
        telegramBytes -= telegrams.front().bytes.size() + chunkCost;
        dropped += telegrams.front().messages;
        telegrams.pop_front();
    }
    line.push_back({nextSequence++, message, 1});
    lineBytes += cost;
    return Queued;
}

QByteArray ClientOutputQueue::Take()
{
    const bool answerFirst = telegrams.empty()
                             || (!answers.empty() && answers.front().sequence < telegrams.front().sequence);
    std::deque<Chunk>& line = answerFirst ? answers : telegrams;
    QByteArray bytes = std::move(line.front().bytes);
    line.pop_front();
    (answerFirst ? answerBytes : telegramBytes) -= bytes.size() + chunkCost;
    return bytes;
}

void ClientOutputQueue::Clear()
{
    answers.clear();
    telegrams.clear();
    answerBytes = 0;
    telegramBytes = 0;
}

qint64 ClientOutputQueue::TakeDroppedTelegrams()
{
    const qint64 count = dropped;
    dropped = 0;
    return count;
}
