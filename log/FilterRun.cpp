#include "log/FilterRun.h"

#include "log/DaliRuleSnapshot.h"
#include "log/FilterStateAccess.h"
#include "telegram/DaliCommandEntry.h"

#include <QtConcurrent>

#include <iterator>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define TARVEX_HAND_OVER_RELEASE(at) __tsan_release(const_cast<char*>(at))
#define TARVEX_HAND_OVER_ACQUIRE(at) __tsan_acquire(const_cast<char*>(at))
#else
#define TARVEX_HAND_OVER_RELEASE(at) static_cast<void>(at)
#define TARVEX_HAND_OVER_ACQUIRE(at) static_cast<void>(at)
#endif

namespace {

// The positions 0 to n - 1 as a random-access sequence: the pool threads read the rows themselves only
// inside the map function, after the hand-over, never in Qt's iteration before it.
class Position
{
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = int;
    using difference_type = int;
    using pointer = const int*;
    using reference = int;

    explicit Position(int at = 0) : at(at) {}
    int operator*() const { return at; }
    Position& operator++() { ++at; return *this; }
    Position& operator--() { --at; return *this; }
    Position operator++(int) { return Position(at++); }
    Position& operator+=(int n) { at += n; return *this; }
    Position& operator-=(int n) { at -= n; return *this; }
    Position operator+(int n) const { return Position(at + n); }
    Position operator-(int n) const { return Position(at - n); }
    int operator-(const Position& other) const { return at - other.at; }
    bool operator==(const Position& other) const { return at == other.at; }
    bool operator!=(const Position& other) const { return at != other.at; }
    bool operator<(const Position& other) const { return at < other.at; }

private:
    int at;
};

struct WriteFilter
{
    const FilterRun* run;
    void operator()(int position) const { run->EvaluateRow(position); }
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
    TARVEX_HAND_OVER_RELEASE(&m_handedOut);
    m_future = QtConcurrent::map(Position(0), Position(m_rows.size()), WriteFilter{this});
    return m_future;
}

void FilterRun::Ended()
{
    TARVEX_HAND_OVER_ACQUIRE(&m_handedBack);
    // Rows may be destroyed from here on; the run keeps no pointer to them.
    m_rows = QList<DaliLogEntry*>();
}

void FilterRun::CancelAndAwait()
{
    m_future.cancel();
    m_future.waitForFinished();
    Ended();
}

void FilterRun::EvaluateRow(int position) const
{
    TARVEX_HAND_OVER_ACQUIRE(&m_handedOut);
    Evaluate(m_rows.at(position));
    TARVEX_HAND_OVER_RELEASE(&m_handedBack);
}

void FilterRun::Evaluate(DaliLogEntry* entry) const
{
    const DaliCommandEntry* command = entry->IsCommand() ? static_cast<const DaliCommandEntry*>(entry) : nullptr;
    const bool passes = !m_rules || m_rules->PassesFilter(command, entry);
    FilterStateAccess::Store(entry, passes ? DaliFilterState::Shown : DaliFilterState::Hidden);
}
