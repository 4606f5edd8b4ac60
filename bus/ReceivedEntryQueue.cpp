/*
 * Carries received entries from the threads that push them to the one that takes them, signalling
 * only when the queue goes from empty to filled. The holder gives producers the shared queue they
 * push into.
 */
#include "bus/ReceivedEntryQueue.h"

#include "bus/DaliProvider.h"
#include "telegram/DaliLogEntry.h"

#include <QMutexLocker>

ReceivedEntryQueue::ReceivedEntryQueue(QObject* parent) : QObject(parent) {}

ReceivedEntryQueue::~ReceivedEntryQueue() = default;

void ReceivedEntryQueue::Push(DaliProvider* source, std::unique_ptr<DaliLogEntry> entry)
{
    if (!entry)
        return;
    bool wasEmpty = false;
    {
        QMutexLocker lock(&mutex);
        wasEmpty = items.empty();
        items.push_back(Item{QPointer<DaliProvider>(source), std::move(entry)});
    }
    // Outside the lock: a direct receiver may take the entries at once.
    if (wasEmpty)
        emit EntriesWaiting();
}

std::vector<ReceivedEntryQueue::Item> ReceivedEntryQueue::TakeAll()
{
    std::vector<Item> taken;
    QMutexLocker lock(&mutex);
    // The swap leaves items empty, so the next Push signals again, and it keeps the lock short
    // however many entries wait.
    taken.swap(items);
    return taken;
}

int ReceivedEntryQueue::Count() const
{
    QMutexLocker lock(&mutex);
    return int(items.size());
}

std::shared_ptr<ReceivedEntryQueue> EntryQueueHolder::Get() const
{
    QMutexLocker lock(&mutex);
    // Made under the lock, so two first callers get the same queue.
    if (!queue)
        queue = std::make_shared<ReceivedEntryQueue>();
    return queue;
}

void EntryQueueHolder::Set(std::shared_ptr<ReceivedEntryQueue> value)
{
    QMutexLocker lock(&mutex);
    queue = std::move(value);
}
