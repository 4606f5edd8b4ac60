#pragma once

#include "telegram/DaliLogEntry.h"

// Marks where receiving was paused and resumed, by the user or for an inactive line. With both flags set
// the marker is a closed pause from start to end; paused alone an open one; resumed alone a resume whose
// pause is not in the log.
class PauseEntry : public DaliLogEntry
{
public:
    // A live marker stamped with the current time: a pause starting at time, or a resume (time unused).
    PauseEntry(bool pause, quint8 automatic, const QDateTime& time);
    // A marker read from a log file.
    PauseEntry(bool paused, bool resumed, const QDateTime& start, const QDateTime& end, quint8 automatic,
               const QDateTime& timestamp);

    // Closes an open pause now; a resume-only marker stays as it is.
    void Resume();
    QDateTime StartTime() const { return start; }
    QDateTime EndTime() const { return end; }

    bool HasLine() const override;
    QString ColumnText(int column) const override;
    const QPixmap& ColumnPixmap(int column) const override;
    // Milliseconds from start to end; 0 unless both are known.
    qint64 Duration() const override;
    DaliLogEntry* Clone() const override;

    quint8 automatic; // 1 when inserted for an inactive line
    bool paused;
    bool resumed;
    QDateTime start;
    QDateTime end;
};
