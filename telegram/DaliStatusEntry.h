#pragma once

#include "telegram/DaliLogEntry.h"

// A change of the bus state or of the interface connection; code is a DaliStatusCode.
class DaliStatusEntry : public DaliLogEntry
{
public:
    DaliStatusEntry(const QDateTime& time, int code);

    // Only the bus states belong to a line.
    bool HasLine() const override;
    QString ColumnText(int column) const override;
    // The searched columns other than the name are empty.
    quint64 ColumnCharacters(int column) const override;
    const QPixmap& ColumnPixmap(int column) const override;
    QString ColumnIconPath(int column) const override;
    DaliLogEntry* Clone() const override;

    static QString StatusText(int code);

    int code;
};
