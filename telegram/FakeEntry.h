#pragma once

#include "telegram/DaliCommandEntry.h"

// A sample row with typical wide texts, appended once to size the log's columns to their contents.
class FakeEntry : public DaliCommandEntry
{
public:
    FakeEntry();

    QString ColumnText(int column) const override;
};
