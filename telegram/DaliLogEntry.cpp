/*
 * Gives the answers a log entry falls back on when its kind does not override them, and packs the
 * line field into 16 bits. The calls that take a model index forward to the virtual column calls,
 * so a kind that overrides ColumnText changes Text and CompactColumnText as well. Destroying an
 * entry takes its whole subtree with it.
 */
#include "telegram/DaliLogEntry.h"

#include "telegram/FrameText.h"
#include "telegram/IconProvider.h"
#include "telegram/TextCharacters.h"

#include <QModelIndex>

namespace DaliLineTag {

QString Text(quint16 tag)
{
    // Masking first lets one tag carry both parts: 0xC005 has both top bits set and gives "5",
    // 0x4005 gives "---" whatever its low bits hold.
    switch (tag & KindMask) {
    case BusLine:
        return QString::number(tag & LineMask);
    case CTag:
        return QStringLiteral("C");
    case DashTag:
        return QStringLiteral("---");
    default:
        return QStringLiteral("-");
    }
}

bool HasLineNumber(quint16 tag)
{
    return (tag & KindMask) == BusLine;
}

int LineNumber(quint16 tag)
{
    return HasLineNumber(tag) ? tag & LineMask : 0;
}

quint16 ForLine(int line)
{
    return quint16(BusLine | (line & LineMask));
}

} // namespace DaliLineTag

DaliLogEntry::DaliLogEntry(const QDateTime& time) : timestamp(time)
{
}

// Children are left out because each entry deletes its own; a shared list would be deleted twice.
DaliLogEntry::DaliLogEntry(const DaliLogEntry& other)
    : timestamp(other.timestamp), navigator(other.navigator), lineTag(other.lineTag), color(other.color)
{
}

DaliLogEntry::~DaliLogEntry()
{
    DeleteChildren();
}

quint64 DaliLogEntry::ColumnCharacters(int) const
{
    return TextCharacters::Any;
}

void DaliLogEntry::SearchedColumnCharacters(quint64 (&characters)[DaliEntryColumn::SearchedColumnCount]) const
{
    for (int column = 0; column < DaliEntryColumn::SearchedColumnCount; ++column)
        characters[column] = ColumnCharacters(column);
}

void DaliLogEntry::DeleteChildren()
{
    // Each pointer leaves the list before its entry is deleted, so the list holds no dangling
    // pointer meanwhile.
    while (!children.isEmpty())
        delete children.takeFirst();
}

bool DaliLogEntry::HasLine() const
{
    // Also true for the "C" and "---" tags, unlike HasLineNumber.
    return (lineTag & DaliLineTag::KindMask) != 0;
}

bool DaliLogEntry::IsCommand() const
{
    return false;
}

QString DaliLogEntry::Text(const QModelIndex& index) const
{
    return ColumnText(index.column());
}

QString DaliLogEntry::ToolTip(const QModelIndex& index) const
{
    return ColumnToolTip(index.column());
}

const QPixmap& DaliLogEntry::Pixmap(const QModelIndex& index) const
{
    return ColumnPixmap(index.column());
}

QPixmap DaliLogEntry::IconPixmap(const QModelIndex& index) const
{
    const QString path = ColumnIconPath(index.column());
    return path.isEmpty() ? QPixmap() : QPixmap(path);
}

QString DaliLogEntry::CompactColumnText(int column, bool) const
{
    return ColumnText(column);
}

QString DaliLogEntry::ColumnText(int column) const
{
    switch (column) {
    case DaliEntryColumn::Timestamp:
        return TimeText(timestamp);
    case DaliEntryColumn::Line:
        return DaliLineTag::Text(lineTag);
    default:
        return QStringLiteral("---");
    }
}

QString DaliLogEntry::ColumnToolTip(int) const
{
    return QString();
}

const QPixmap& DaliLogEntry::ColumnPixmap(int) const
{
    return IconProvider::NullPixmap();
}

QString DaliLogEntry::ColumnIconPath(int) const
{
    return QString();
}

qint64 DaliLogEntry::Duration() const
{
    return 0;
}

DaliLogEntry* DaliLogEntry::Clone() const
{
    return new DaliLogEntry(*this);
}

QString DaliLogEntry::TimeText(const QDateTime& time)
{
    return FrameText::TimeText(time);
}
