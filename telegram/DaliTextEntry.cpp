/*
 * Shows a free message as a log row, reusing DaliStatusEntry with a severity in place of the
 * status code. The methods that would read the code as a state are therefore overridden, while the
 * inherited ColumnPixmap follows the icon path chosen here.
 */
#include "telegram/DaliTextEntry.h"

DaliTextEntry::DaliTextEntry(const QDateTime& time, int severity, const QString& message)
    : DaliStatusEntry(time, severity), text(message)
{
}

bool DaliTextEntry::HasLine() const
{
    return false;
}

QString DaliTextEntry::ColumnText(int column) const
{
    switch (column) {
    case DaliEntryColumn::Name:
        return text;
    case DaliEntryColumn::Timestamp:
        return TimeText(timestamp);
    default:
        return QString();
    }
}

QString DaliTextEntry::ColumnIconPath(int column) const
{
    if (column != DaliEntryColumn::Name)
        return QString();
    switch (code) {
    case DaliTextSeverity::Warning:
        return QStringLiteral(":/Entries/Warning");
    case DaliTextSeverity::Error:
        return QStringLiteral(":/Entries/Error");
    default:
        // Any other severity counts as information, so a message always has an icon.
        return QStringLiteral(":/Entries/Information");
    }
}

DaliLogEntry* DaliTextEntry::Clone() const
{
    return new DaliTextEntry(*this);
}
