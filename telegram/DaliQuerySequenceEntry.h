#pragma once

#include "telegram/DaliCommandEntry.h"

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

    // The first child that is a backward frame; null when there is none.
    const DaliCommandEntry* Answer() const;

private:
    QString AnswerIconPath(quint8 answer) const;
};
