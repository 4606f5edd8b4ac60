/*
 * Evaluates log rows against a rule snapshot with QtConcurrent. Start hands the list to the pool,
 * whose threads call Evaluate for the rows; Ended or CancelAndAwait then gives the rows back to
 * the caller.
 */
#include "log/FilterRun.h"

#include "log/DaliRuleSnapshot.h"
#include "log/FilterStateAccess.h"
#include "telegram/DaliCommandEntry.h"

#include <QtConcurrent>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define TARVEX_HAND_OVER_RELEASE(at) __tsan_release(const_cast<char*>(at))
#define TARVEX_HAND_OVER_ACQUIRE(at) __tsan_acquire(const_cast<char*>(at))
#else
#define TARVEX_HAND_OVER_RELEASE(at) static_cast<void>(at)
#define TARVEX_HAND_OVER_ACQUIRE(at) static_cast<void>(at)
#endif

namespace {

// Holds a plain pointer, so the run has to outlive its threads; the destructor's wait ensures
// that.
struct WriteFilter
{
    const FilterRun* run;
    void operator()(DaliLogEntry* entry) const { run->Evaluate(entry); }
};

} // namespace

FilterRun::FilterRun(QList<DaliLogEntry*> rows, std::shared_ptr<const DaliRuleSnapshot> rules)
    : m_rows(std::move(rows)), m_rules(std::move(rules))
{
}

FilterRun::~FilterRun()
{
    CancelAndAwait();
}

QFuture<void> FilterRun::Start()
{
    // The map iterates the list through its non-const iterators: the copy they detach is made now, and
    // is handed over with the rest.
    m_rows.detach();
    TARVEX_HAND_OVER_RELEASE(&m_handedOut);
    m_future = QtConcurrent::map(m_rows, WriteFilter{this});
    return m_future;
}

void FilterRun::Ended()
{
    TARVEX_HAND_OVER_ACQUIRE(&m_handedBack);
}

// Rows already being evaluated are finished and the rest keep their former state. Without a
// started run the default future counts as finished, so the wait returns at once.
void FilterRun::CancelAndAwait()
{
    m_future.cancel();
    m_future.waitForFinished();
    Ended();
}

// Without rules the row is shown. The store comes before the release, so the hand-back covers it.
void FilterRun::Evaluate(DaliLogEntry* entry) const
{
    TARVEX_HAND_OVER_ACQUIRE(&m_handedOut);
    const DaliCommandEntry* command = entry->IsCommand() ? static_cast<const DaliCommandEntry*>(entry) : nullptr;
    const bool passes = !m_rules || m_rules->PassesFilter(command, entry);
    FilterStateAccess::Store(entry, passes ? DaliFilterState::Shown : DaliFilterState::Hidden);
    TARVEX_HAND_OVER_RELEASE(&m_handedBack);
}
