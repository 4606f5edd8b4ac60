#pragma once

// A log over the built-in definitions and an empty rule tree, and short ways to make entries for it.

#include "bus/ProviderSpecificEntries.h"
#include "log/DaliItemModel.h"
#include "log/DaliRuleItemModel.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliParser.h"

#include <QDateTime>

#include <memory>

inline DaliParser& LoadedDefinitions()
{
    static DaliParser* parser = [] {
        auto* loaded = new DaliParser; // lives for the process, as the program's does
        loaded->LoadDefinitions();
        return loaded;
    }();
    return *parser;
}

inline QDateTime At(qint64 ms)
{
    static const QDateTime base(QDate(2024, 3, 1), QTime(10, 0));
    return base.addMSecs(ms);
}

inline quint16 OnLine(int line)
{
    return quint16(0xC000 | line);
}

inline DaliCommandEntry* Frame(quint32 value, int type = DaliForward, qint64 ms = 0, quint16 tag = 0)
{
    auto* entry = new DaliCommandEntry(value, type, At(ms));
    entry->lineTag = tag;
    return entry;
}

// Provider data that reports a settling time, as the USB interface does.
class SettlingData : public ProviderSpecificData
{
public:
    bool GetBitTimings(DaliBitTimings* timings) const override
    {
        if (!hasTimings)
            return false;
        timings->settlingTime = settlingTime;
        return true;
    }

    bool hasTimings = true;
    int settlingTime = 0;
};

using TimedFrame = ProviderSpecificDaliCommandEntry<SettlingData>;

inline TimedFrame* FrameWithSettling(quint32 value, int settlingUs, qint64 ms = 0, quint16 tag = 0)
{
    auto* entry = new TimedFrame(value, DaliForward, At(ms));
    entry->data.settlingTime = settlingUs;
    entry->lineTag = tag;
    return entry;
}

struct LogFixture
{
    DaliRuleItemModel rules;
    DaliItemModel model{nullptr, &LoadedDefinitions(), &rules};

    LogFixture()
    {
        model.SetGroupSequences(true);
        model.SetDisplayToolTips(true);
    }

    DaliLogEntry* Row(int row) const { return DaliItemModel::EntryFromIndex(model.index(row, 0)); }
    DaliCommandEntry* CommandRow(int row) const { return dynamic_cast<DaliCommandEntry*>(Row(row)); }
    int Rows() const { return model.rowCount(); }
};
