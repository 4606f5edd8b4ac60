/*
 * Shows one bus or connection state as a log row, deriving a translated text and an icon for the
 * name column from the status code. Time and line texts come from DaliLogEntry; other columns are
 * empty. A derived kind may keep values of its own in the code if it overrides the methods that
 * read it as a state.
 */
#include "telegram/DaliStatusEntry.h"

#include "telegram/IconProvider.h"
#include "telegram/TextCharacters.h"

#include <QObject>

#include <typeinfo>

DaliStatusEntry::DaliStatusEntry(const QDateTime& time, int statusCode) : DaliLogEntry(time), code(statusCode)
{
}

bool DaliStatusEntry::HasLine() const
{
    return code == BusDown || code == BusIdle || code == BusSystemFailure;
}

QString DaliStatusEntry::StatusText(int statusCode)
{
    switch (statusCode) {
    case BusDown:
        return QObject::tr("Bus down");
    case BusIdle:
        return QObject::tr("Bus idle");
    case InterfaceConnected:
        return QObject::tr("Interface connected");
    case InterfaceLost:
        return QObject::tr("Interface lost");
    case InterfaceDisconnected:
        return QObject::tr("Interface disconnected");
    case BusSystemFailure:
        return QObject::tr("Bus down (system failure)");
    // An unknown code leaves the name empty, and ColumnIconPath likewise gives it no icon.
    default:
        return QString();
    }
}

QString DaliStatusEntry::ColumnText(int column) const
{
    switch (column) {
    case DaliEntryColumn::Name:
        return StatusText(code);
    case DaliEntryColumn::Timestamp:
    case DaliEntryColumn::Line:
        return DaliLogEntry::ColumnText(column);
    default:
        return QString();
    }
}

quint64 DaliStatusEntry::ColumnCharacters(int column) const
{
    // A kind of its own may override ColumnText without knowing of this.
    if (typeid(*this) != typeid(DaliStatusEntry) || column == DaliEntryColumn::Name
        || column >= DaliEntryColumn::SearchedColumnCount)
        return TextCharacters::Any;
    return 0;
}

const QPixmap& DaliStatusEntry::ColumnPixmap(int column) const
{
    // The path comes from the virtual ColumnIconPath, so a derived kind that overrides only that
    // method gets the matching pixmap too.
    const QString path = ColumnIconPath(column);
    return path.isEmpty() ? IconProvider::NullPixmap() : IconProvider::Instance().Pixmap(path);
}

QString DaliStatusEntry::ColumnIconPath(int column) const
{
    if (column != DaliEntryColumn::Name)
        return QString();
    switch (code) {
    // Both bus-down states share an icon; only the text tells them apart.
    case BusDown:
    case BusSystemFailure:
        return QStringLiteral(":/Entries/DaliNo");
    case BusIdle:
        return QStringLiteral(":/Entries/DaliYes");
    case InterfaceConnected:
        return QStringLiteral(":/Entries/Connection_OK");
    case InterfaceLost:
        return QStringLiteral(":/Entries/Connection_Error");
    case InterfaceDisconnected:
        return QStringLiteral(":/Entries/Connection_None");
    default:
        return QString();
    }
}

DaliLogEntry* DaliStatusEntry::Clone() const
{
    // The caller owns the new entry. A derived kind must override Clone, or its copy is cut down
    // to a DaliStatusEntry.
    return new DaliStatusEntry(*this);
}
