#pragma once

#include <QByteArray>

#include <deque>

// The messages waiting for one client's socket, bounded in bytes together with what the socket
// itself still holds. Device telegrams may be lost to a client that falls behind, the oldest first,
// so that it goes on with the present; answers may not, so a client whose answers alone pass the
// bound is one that sends requests and never reads.
// Messages that follow each other are kept together in chunks of up to chunkSize bytes, so that
// a flood of short answers costs no more memory than its bytes; telegrams give way a chunk at a
// time.
class ClientOutputQueue
{
public:
    static constexpr int chunkSize = 4096;
    // What a chunk costs beside its bytes (its array's header, the allocator's and the line's
    // share), charged against the limit so that the bound holds for the memory, not just the bytes.
    static constexpr int chunkCost = 64;

    enum Kind { Answer, Telegram };
    enum Result {
        Queued,   // waits, perhaps after older telegrams gave way (TakeDroppedTelegrams counts them)
        Dropped,  // a telegram with no room even after every older one: it is dropped itself
        Overflow, // an answer with no room even after every telegram: nothing changed
    };

    explicit ClientOutputQueue(qint64 limit) : limit(limit) {}

    // inSocket: the bytes handed to the socket and not yet sent, counted against the limit.
    Result Push(const QByteArray& message, Kind kind, qint64 inSocket);
    // The oldest chunk of messages, whole and in order; the queue must not be empty.
    QByteArray Take();
    void Clear();

    bool IsEmpty() const { return answers.empty() && telegrams.empty(); }
    // The message bytes waiting plus chunkCost for each chunk.
    qint64 Bytes() const { return answerBytes + telegramBytes; }
    qint64 Limit() const { return limit; }
    // Telegrams dropped since the last call.
    qint64 TakeDroppedTelegrams();

private:
    struct Chunk {
        quint64 sequence;
        QByteArray bytes;
        int messages;
    };

    // Two lines, merged by sequence on the way out, so that the oldest telegrams go in constant
    // time even behind a wall of answers.
    std::deque<Chunk> answers;
    std::deque<Chunk> telegrams;
    quint64 nextSequence = 0;
    qint64 answerBytes = 0;
    qint64 telegramBytes = 0;
    qint64 dropped = 0;
    const qint64 limit;
};
