/*
 * Keeps a pause marker's state in two flags and two times, from which the row's text, icon and
 * duration are worked out on each call. Resume closes an open pause by setting the second flag and
 * the end. The first flag stays set, so the text can still give both times.
 */
#include "telegram/PauseEntry.h"

#include "telegram/IconProvider.h"

#include <QObject>

PauseEntry::PauseEntry(bool pause, quint8 isAutomatic, const QDateTime& time)
    : DaliLogEntry(QDateTime::currentDateTime()), automatic(isAutomatic), paused(pause), resumed(!pause)
{
    // A resume takes the entry's own timestamp as its end and leaves start null, so Duration gives
    // 0 for it.
    if (pause)
        start = time;
    else
        end = timestamp;
}

PauseEntry::PauseEntry(bool isPaused, bool isResumed, const QDateTime& startTime, const QDateTime& endTime,
                       quint8 isAutomatic, const QDateTime& time)
    : DaliLogEntry(time), automatic(isAutomatic), paused(isPaused), resumed(isResumed), start(startTime),
      end(endTime)
{
}

void PauseEntry::Resume()
{
    // Only paused is tested, so a repeated call moves the end to the later time.
    if (!paused)
        return;
    resumed = true;
    end = QDateTime::currentDateTime();
}

bool PauseEntry::HasLine() const
{
    return false;
}

QString PauseEntry::ColumnText(int column) const
{
    if (column != DaliEntryColumn::Name)
        return QString();
    // Must come first, as either single test below would also match a closed pause.
    if (paused && resumed)
        return QObject::tr("Paused from %1 to %2").arg(TimeText(start), TimeText(end));
    if (paused)
        return QObject::tr("Paused since %1").arg(TimeText(start));
    if (resumed)
        return QObject::tr("Resumed at %1").arg(TimeText(end));
    return QString();
}

const QPixmap& PauseEntry::ColumnPixmap(int column) const
{
    if (column == DaliEntryColumn::Name) {
        // Tested before paused, so a closed pause shows the resume icon.
        if (resumed)
            return IconProvider::Instance().Pixmap(QStringLiteral(":/Entries/PauseResume"));
        if (paused)
            return IconProvider::Instance().Pixmap(QStringLiteral(":/Entries/Pause"));
    }
    return IconProvider::NullPixmap();
}

qint64 PauseEntry::Duration() const
{
    // The sign is dropped below: an end 5 s before the start, as after a clock set back, gives
    // 5000.
    if (start.isNull() || end.isNull())
        return 0;
    // The full date-times, so pauses across midnight or longer than a day come out right.
    return qAbs(start.msecsTo(end));
}

DaliLogEntry* PauseEntry::Clone() const
{
    return new PauseEntry(*this);
}
