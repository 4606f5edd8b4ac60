#pragma once

// Entries, providers and a log for the tests of the views.

#include "bus/DaliProvider.h"
#include "bus/PebraData.h"
#include "bus/ProviderSpecificEntries.h"
#include "log/DaliItemModel.h"
#include "telegram/DaliCommandEntry.h"

#include <QDateTime>

#include <memory>
#include <vector>

inline QDateTime At(int hour, int minute, int second, int msec = 0)
{
    return QDateTime(QDate(2024, 3, 1), QTime(hour, minute, second, msec));
}

using PebraEntry = ProviderSpecificDaliCommandEntry<PebraData>;

// A 16-bit forward frame with the bit timings the USB interface would have measured.
inline std::unique_ptr<PebraEntry> TimedFrame(quint8 address, quint8 opcode, std::vector<quint16> levels,
                                              int settling = 12000, const QDateTime& time = At(12, 0, 0))
{
    auto entry = std::make_unique<PebraEntry>(address, opcode, time);
    entry->data = PebraData(settling, int(levels.size()), levels.data(), -1);
    return entry;
}

inline std::unique_ptr<PebraEntry> TimedAnswer(quint8 answer, std::vector<quint16> levels,
                                               const QDateTime& time = At(12, 0, 0, 20))
{
    auto entry = std::make_unique<PebraEntry>(quint32(answer), int(BackwardFrame), time);
    entry->data = PebraData(3000, int(levels.size()), levels.data(), -1);
    return entry;
}

// A provider that is nothing but its line, for the configurations of the tests.
class LineProvider : public DaliProvider
{
public:
    LineProvider(QObject* parent, int busLine) : DaliProvider(parent) { SetLine(busLine); }
    QString TypeName() const override { return QStringLiteral("LineProvider"); }
    DaliProvider* Clone() override { return new LineProvider(this, 0); }
};

// A log that groups queries with their answers, without definitions or rules.
inline std::unique_ptr<DaliItemModel> GroupingLog()
{
    auto model = std::make_unique<DaliItemModel>(nullptr, nullptr, nullptr);
    model->SetGroupSequences(true);
    return model;
}
