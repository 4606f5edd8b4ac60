/*
 * Supplies the text and icon of the Entry column for an error line and leaves the other columns to
 * the base class or to an empty icon. The wording is looked up from the numeric code whenever it
 * is asked for, so an entry carries just that number beside the base fields.
 */
#include "telegram/DaliErrorEntry.h"

#include "telegram/IconProvider.h"

#include <QObject>

namespace {
const QString errorIconPath = QStringLiteral(":/Entries/DaliError");
}

DaliErrorEntry::DaliErrorEntry(const QDateTime& time, int errorCode) : DaliLogEntry(time), code(errorCode)
{
}

QString DaliErrorEntry::ErrorText(int errorCode)
{
    switch (errorCode) {
    case Trash:
        return QObject::tr("Trash");
    case UnsupportedOk:
        return QObject::tr("OK (unsupported)");
    case UnsupportedDaliNo:
        return QObject::tr("DALI-No (unsupported)");
    case Unsupported17BitFrame:
        return QObject::tr("DALI 17-bit frame (unsupported)");
    case InterfaceChecksumError:
        return QObject::tr("Checksum error in communication with interface");
    case UnrecognisedFrameType:
        return QObject::tr("Unknown frame type");
    default:
        return QObject::tr("Error");
    }
}

QString DaliErrorEntry::ColumnText(int column) const
{
    if (column == DaliEntryColumn::Entry)
        return ErrorText(code);
    return DaliLogEntry::ColumnText(column);
}

const QPixmap& DaliErrorEntry::ColumnPixmap(int column) const
{
    // ColumnIconPath has to answer for the same column, since IconPixmap of the base class loads
    // from that path while this pixmap comes from IconProvider.
    if (column == DaliEntryColumn::Entry)
        return IconProvider::Instance().Pixmap(errorIconPath);
    return IconProvider::NullPixmap();
}

QString DaliErrorEntry::ColumnIconPath(int column) const
{
    return column == DaliEntryColumn::Entry ? errorIconPath : QString();
}

DaliLogEntry* DaliErrorEntry::Clone() const
{
    return new DaliErrorEntry(*this);
}
