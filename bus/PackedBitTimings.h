#pragma once

#include <QVector>
#include <QtGlobal>

#include <utility>

// What an interface measured for one frame as the log keeps it: the settling time, the index of a timing
// violation and the half-bit durations, at about a byte a level instead of two, in blocks of memory that
// the records of many frames share: a frame of 27 levels keeps some 32 bytes and a pointer where a fixed
// array of 83 values and two numbers took 174. The values come back exactly as they went in.
//
// A level of a frame lies near one half bit (417 us) or two; such a level takes one byte, its distance
// from the nominal length. Any other value takes three: an escape byte and the value itself. A record is
// the level count, the settling time and the violation index (each in as few bytes as it needs), then
// the levels. Records are never changed: copies share them, and a block goes when the last record in it
// has gone. A frame with nothing measured keeps no record.
//
// Threads: records are packed on any thread (under one lock) and read on any thread without one; a
// record reaches another thread only with its entry, through the entry queue's lock.
class PackedBitTimings
{
public:
    // A record holds at most this many levels; further ones are not kept.
    static constexpr int MaxCount = 255;

    // Nothing measured: settling time 0, violation index -1, no levels.
    PackedBitTimings() = default;
    PackedBitTimings(const quint16* values, int count, qint32 settlingTime = 0, qint32 violationIndex = -1);
    PackedBitTimings(const PackedBitTimings& other) noexcept;
    PackedBitTimings(PackedBitTimings&& other) noexcept : record(other.record) { other.record = nullptr; }
    PackedBitTimings& operator=(PackedBitTimings other) noexcept
    {
        std::swap(record, other.record);
        return *this;
    }
    ~PackedBitTimings();

    int Count() const { return record ? record[0] : 0; }
    qint32 SettlingTime() const;
    qint32 ViolationIndex() const;
    // The value at index, found by walking the record; 0 outside the record.
    quint16 At(int index) const;
    // Calls f(quint16) with every value in order.
    template <class F> void ForEach(F f) const;
    void AppendTo(QVector<quint16>& values) const;

private:
    static constexpr int SingleBase = 417 - 64; // byte 0 to 127: a level of 353 to 480 us
    static constexpr int DoubleBase = 834 - 64 - 128; // byte 128 to 254: a level of 770 to 896 us
    static constexpr quint8 Escape = 255; // then the value, high byte first

    // The record into out, which has room for the largest; its size.
    static int Encode(const quint16* values, int count, qint32 settlingTime, qint32 violationIndex, quint8* out);
    // A number of the record's header at `at`, which is moved past it.
    static qint32 ReadNumber(const quint8*& at);
    // The first level of the record.
    const quint8* Levels() const;

    const quint8* record = nullptr; // in a block; null when nothing was measured
};

template <class F> void PackedBitTimings::ForEach(F f) const
{
    if (!record)
        return;
    const quint8* at = Levels();
    for (int left = record[0]; left > 0; --left) {
        const quint8 code = *at++;
        if (code < 128) {
            f(quint16(SingleBase + code));
        } else if (code != Escape) {
            f(quint16(DoubleBase + code));
        } else {
            f(quint16(at[0] << 8 | at[1]));
            at += 2;
        }
    }
}
