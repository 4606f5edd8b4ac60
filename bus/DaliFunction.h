#pragma once

#include "bus/DaliProvider.h"
#include "bus/Function.h"
#include "bus/ReceivedEntryQueue.h"
#include "bus/SendResult.h"

#include <memory>

class DaliCommandEntry;
class DaliLogEntry;
class IDaliCommunication;

// A bus function: sends through a communication, with retries, and reports its progress as text entries
// for the log. The entries go into an entry queue (the provider configuration's shared one, set by the
// main window), never through a signal, so no owning pointer crosses threads. Sends and texts come from
// the function's own thread; the queue is swapped under a lock.
class DaliFunction : public Function
{
    Q_OBJECT

public:
    DaliFunction(IDaliCommunication* communication, QObject* parent = nullptr);

    // Where the texts go: a queue of the function's own until one is set.
    std::shared_ptr<ReceivedEntryQueue> EntryQueue() const;
    void SetEntryQueue(std::shared_ptr<ReceivedEntryQueue> queue);
    IDaliCommunication* Communication() const { return communication; }

public slots:
    virtual void OnConnectionStatusChanged(DaliProvider::ConnectionStatus status);

protected:
    virtual int DefaultRetryCount() const;

    // Sends, and retries a send that did not leave (NotSent, SendFailed) up to retryCount times (negative:
    // DefaultRetryCount): the first retry at the 20 ms mark, no retry after the 100 ms mark.
    SendResult SendAndWait(const DaliCommandEntry* entry, int retryCount = -1, int flags = 0);
    SendResult SendTwiceAndWait(const DaliCommandEntry* entry, int retryCount = -1);

    void AddInfoText(const QString& text);
    void AddWarningText(const QString& text);
    void AddErrorText(const QString& text);

    IDaliCommunication* const communication; // not owned

private:
    void AddText(int severity, const QString& text);

    EntryQueueHolder entryQueue;
};
