/*
 * Supplies fixed sample texts for four columns; the others show what DaliCommandEntry makes of a
 * forward frame stamped with the current time, so changing a text here changes the measured width.
 */
#include "telegram/FakeEntry.h"

FakeEntry::FakeEntry() : DaliCommandEntry(quint32(0xFFFFFF), DaliForward, QDateTime::currentDateTime())
{
}

QString FakeEntry::ColumnText(int column) const
{
    switch (column) {
    case DaliEntryColumn::Entry:
        return QStringLiteral("0xAAAAAA");
    case DaliEntryColumn::Address:
        return QStringLiteral("60  C15");
    case DaliEntryColumn::Instance:
        return QStringLiteral("FM  32");
    case DaliEntryColumn::Name:
        return QStringLiteral("STORE THE DTR AS SYSTEM FAILURE LEVEL");
    default:
        return DaliCommandEntry::ColumnText(column);
    }
}
