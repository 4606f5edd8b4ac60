#pragma once

#include "telegram/DaliCommandEntry.h"

#include <new>
#include <typeinfo>
#include <utility>

// A forward query together with its answer: a copy of the forward frame whose children are copies of the
// forward frame's command children (the repeat of a double query) and a clone of the answer. The
// "Additional data" column describes the answer.
class DaliQuerySequenceEntry : public DaliCommandEntry
{
public:
    // forward and answer stay unchanged and owned by the caller; time is not used, the sequence keeps the
    // forward frame's timestamp. Built through the forward frame's CreateQuerySequence.
    DaliQuerySequenceEntry(const DaliCommandEntry& forward, const DaliLogEntry* answer, const QDateTime& time);

    // The answer is a child already, so the answer-state lookup of a query is not made.
    QString ToolTip(const QModelIndex& index) const override;
    const QPixmap& Pixmap(const QModelIndex& index) const override;
    QString ColumnText(int column) const override;
    QString ColumnToolTip(int column) const override;
    const QPixmap& ColumnPixmap(int column) const override;
    QString ColumnIconPath(int column) const override;
    quint64 ColumnCharacters(int column) const override;

    // The first child that is a backward frame; null when there is none.
    const DaliCommandEntry* Answer() const;

protected:
    quint64 OwnColumnCharacters(int column) const;

private:
    QString AnswerIconPath(quint8 answer) const;
};

// Ends the life of forward and builds its query sequence in the same storage with build (at, copy),
// which constructs a Sequence at `at` from a copy of forward: every pointer to forward then reaches the
// sequence. The sequence gets no answer here; it keeps forward's children (their parent is the same
// address), parent, navigator, icon path and filter state. Null, and forward unchanged, when forward is
// of a kind derived from Forward, whose storage this cannot know.
template <class Sequence, class Forward, class Build>
Sequence* RebuildAsQuerySequence(Forward* forward, Build build)
{
    static_assert(sizeof(Sequence) == sizeof(Forward) && alignof(Sequence) == alignof(Forward),
                  "a query sequence must fit the storage of its forward frame");
    if (typeid(*forward) != typeid(Forward))
        return nullptr;
    const Forward copy(*forward);
    QList<DaliLogEntry*> children;
    children.swap(forward->children);
    DaliLogEntry* const parent = forward->parent;
    const QString iconPath = forward->iconPath;
    const int filterState = forward->filterState;
    forward->~Forward();
    Sequence* sequence = std::launder(build(static_cast<void*>(forward), copy));
    sequence->children.swap(children);
    sequence->parent = parent;
    sequence->iconPath = iconPath;
    sequence->filterState = filterState;
    return sequence;
}
