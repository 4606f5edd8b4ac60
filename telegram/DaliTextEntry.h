#pragma once

#include "telegram/DaliStatusEntry.h"

// A free text message; the inherited code holds its DaliTextSeverity.
class DaliTextEntry : public DaliStatusEntry
{
public:
    DaliTextEntry(const QDateTime& time, int severity, const QString& message);

    bool HasLine() const override;
    QString ColumnText(int column) const override;
    QString ColumnIconPath(int column) const override;
    DaliLogEntry* Clone() const override;

    QString text;
};
