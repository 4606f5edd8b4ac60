#pragma once

#include "bus/PackedBitTimings.h"
#include "bus/ProviderSpecificData.h"

#include <QDateTime>

struct QuenorReport;
class DaliLogEntry;

// What the USB interface measured for one frame: the settling time before it, its bit timings and, for a
// frame rejected for its timing, the index of the timing at which it failed. Travels in the entry and in
// log files as the provider record named "pebra". Every received frame carries one, so all three are
// kept packed (PackedBitTimings) and a copy shares them.
class PebraData : public ProviderSpecificData
{
public:
    enum { MaxTimings = 83 };

    PebraData();
    // From the report part of a bus-data telegram; more than 83 timings are cut to 83.
    PebraData(const QuenorReport& report, int violationIndex);
    // For the file reader, which has made sure that count is 0 to 83.
    PebraData(int settlingTime, int count, const quint16* values, int violationIndex);

    QString Text(const DaliCommandEntry* entry, int column) const override;
    const QPixmap& Pixmap(const DaliCommandEntry* entry, int column) const override;
    QString ToolTip(const DaliCommandEntry* entry, int column) const override;
    QString IconPath(const DaliCommandEntry* entry, int column) const override;
    // Length 2n + 12, settling time, n, the n timings, the violation index.
    bool Write(QDataStream& stream) const override;
    bool GetBitTimings(DaliBitTimings* timings) const override;
    int SettlingTime() const override;
    QString ProviderName() const override;

    // Reads a record written by Write. A record with a length below 12 or below 2n + 12, or with n above
    // 83, is not taken: the data is left as it was and false is returned, with the stream wherever the
    // reading stopped. The log-file reader skips every provider record by its length afterwards.
    static bool ReadRecord(QDataStream& stream, PebraData& data);

    // The entries that the provider builds from a log-file record, with the data read from the stream.
    // A backward frame's stored value holds the answer in bits 31..24 and is shifted back here.
    static DaliLogEntry* ReadEntry(QDataStream& stream, int frameType, quint32 frame, const QDateTime& timestamp);
    static DaliLogEntry* ReadRawEntry(QDataStream& stream, const quint8* bytes, int bitCount,
                                      const QDateTime& timestamp);

    // -1: not rejected for its timing.
    int ViolationIndex() const { return packed.ViolationIndex(); }
    bool IsRejected() const { return ViolationIndex() >= 0; }
    // The bit timings, 0 to 83 of them.
    int TimingCount() const { return packed.Count(); }
    quint16 BitTiming(int index) const { return packed.At(index); }
    // Microseconds.
    void SetSettlingTime(int settlingTime);
    void SetViolationIndex(int violationIndex);
    // The provider name of this data, the TypeName of the USB interface provider.
    static QString Name() { return QStringLiteral("pebra"); }

private:
    // An invalid or raw-bit frame that was not rejected: the warning icon unless a custom command names it.
    bool ShowsWarning(const DaliCommandEntry* entry, int column) const;
    // The record again with the same bit timings: records are never changed.
    void Repack(int settlingTime, int violationIndex);

    PackedBitTimings packed;
};
