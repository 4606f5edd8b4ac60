#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class DaliLogEntry;
class DaliProvider;

// The one owner of received entries on their way to the log. Reader threads, addressing workers and
// scripts push from any thread; the GUI thread takes everything waiting in one call. Nothing that owns
// an entry rides a queued signal: EntriesWaiting only says that the queue has stopped being empty, so a
// burst costs one cross-thread wake-up. Entries still queued when the queue goes are deleted with it.
// Thread data: the item list, under the mutex.
class ReceivedEntryQueue : public QObject
{
    Q_OBJECT

public:
    struct Item
    {
        // Who made the entry; compared on the GUI thread only, null for entries of no provider.
        QPointer<DaliProvider> source;
        std::unique_ptr<DaliLogEntry> entry;
    };

    explicit ReceivedEntryQueue(QObject* parent = nullptr);
    ~ReceivedEntryQueue() override;

    void Push(DaliProvider* source, std::unique_ptr<DaliLogEntry> entry);
    // Everything waiting, in arrival order; the caller owns it.
    std::vector<Item> TakeAll();
    int Count() const;

signals:
    // Emitted on the pushing thread when an entry arrives in an empty queue.
    void EntriesWaiting();

private:
    mutable QMutex mutex;
    std::vector<Item> items;
};

// The queue a producer (a provider, a bus function) puts its entries into: one of its own, made when first
// asked for, until another is set (the configuration's shared queue). Any thread; swapped under a lock.
class EntryQueueHolder
{
public:
    std::shared_ptr<ReceivedEntryQueue> Get() const;
    void Set(std::shared_ptr<ReceivedEntryQueue> queue);

private:
    mutable QMutex mutex;
    mutable std::shared_ptr<ReceivedEntryQueue> queue;
};
