#pragma once

#include <QFuture>
#include <QList>

#include <memory>

class DaliLogEntry;
class DaliRuleSnapshot;

// One recalculation of the rows' filter states on the global thread pool: the rows it evaluates (the
// top-level rows when it started, but the last), the rule snapshot it evaluates them with, and its
// future. The rows are the run's from Start until Ended or CancelAndAwait: nobody destroys or detaches
// them meanwhile. The hand-over of the rows to the pool threads and back happens inside Qt, which is not
// built with ThreadSanitizer, so the run also states it in the sanitizer's own terms.
//
// Threads: created, started and ended on the GUI thread; its pool threads read the rows and the rules
// and write each row's filter state (FilterStateAccess).
class FilterRun
{
public:
    FilterRun(QList<DaliLogEntry*> rows, std::shared_ptr<const DaliRuleSnapshot> rules);
    // Awaits the run: its threads must be done with the rows.
    ~FilterRun();
    FilterRun(const FilterRun&) = delete;
    FilterRun& operator=(const FilterRun&) = delete;

    QFuture<void> Start();
    // The future has reported its end: the rows are the caller's again.
    void Ended();
    // Stops the run early and awaits its threads; the rows are the caller's again.
    void CancelAndAwait();

    // The state of one row by the run's rules.
    void Evaluate(DaliLogEntry* entry) const;

private:
    QList<DaliLogEntry*> m_rows;
    std::shared_ptr<const DaliRuleSnapshot> m_rules;
    QFuture<void> m_future;
    // Addresses the sanitizer's hand-over is stated on: to the threads, and back.
    char m_handedOut = 0;
    char m_handedBack = 0;
};
