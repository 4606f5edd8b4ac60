#pragma once

#include "telegram/DaliLogEntry.h"

// A receive or interface error; code is a DaliErrorCode.
class DaliErrorEntry : public DaliLogEntry
{
public:
    DaliErrorEntry(const QDateTime& time, int code);

    QString ColumnText(int column) const override;
    const QPixmap& ColumnPixmap(int column) const override;
    QString ColumnIconPath(int column) const override;
    DaliLogEntry* Clone() const override;

    // "Error" for GenericError and every code not listed.
    static QString ErrorText(int code);

    int code;
};
