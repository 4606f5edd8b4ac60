/*
 * Checks the index that answers "next or previous row on this line" against a plain walk over the
 * same rows. Rows are known by ordinals, which stay the same when rows are dropped from the front,
 * so a row's ordinal is not its position in a trimmed log. The index is filled by Append in rising
 * order or by Rebuild from a list of entries, and then asked through Next and Previous, with or
 * without wrapping.
 */
#include "log/DaliItemModelLineIndex.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliStatusEntry.h"

#include <QRandomGenerator>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

struct Row
{
    quint16 tag;
    bool command;
};

bool Stops(const Row& row, quint16 searchTag)
{
    // A search without a line number stops at commands only. One with a number stops at rows with
    // the same tag and also at rows that have no line.
    if (!DaliLineTag::HasLineNumber(searchTag))
        return row.command;
    return !DaliLineTag::HasLineNumber(row.tag) || row.tag == searchTag;
}

// The plain walk that the index replaces, over the rows from first to the end.
qint64 Walk(const std::vector<Row>& rows, quint64 first, quint64 from, bool forward, bool wrap)
{
    const qint64 count = qint64(rows.size()) - qint64(first);
    const quint16 tag = rows[from].tag;
    // Running up to count inclusive makes the last step of a wrapping walk land on the start row,
    // which may thus find itself.
    for (qint64 step = 1; step <= count; ++step) {
        qint64 position = qint64(from) + (forward ? step : -step);
        if (!wrap && (position < qint64(first) || position >= qint64(rows.size())))
            return DaliItemModelLineIndex::None;
        // The remainder of a negative number is negative in C++, so count is added before the
        // second %. With first 700 and 3000 rows, position 699 gives -1, then 2299, and ends at
        // row 2999.
        position = qint64(first) + ((position - qint64(first)) % count + count) % count;
        if (Stops(rows[size_t(position)], tag))
            return position;
    }
    return DaliItemModelLineIndex::None;
}

} // namespace

class TestFindLineIndex : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithWalkAfterTrimming()
    {
        QRandomGenerator random(99);
        const quint16 tags[] = {0, 0xC001, 0xC002, 0xC7FF, 0x8000};
        std::vector<Row> rows;
        DaliItemModelLineIndex index;
        index.Clear(0);
        for (int i = 0; i < 3000; ++i) {
            rows.push_back({tags[random.bounded(5)], random.bounded(3) != 0});
            QVERIFY(index.Append(quint64(i), rows.back().tag, rows.back().command));
        }
        // The starts have to rise, as the same index is trimmed further each time. The last one
        // leaves a single row.
        for (quint64 first : {quint64(0), quint64(1), quint64(700), quint64(2999)}) {
            index.DropFront(first);
            for (quint64 from = first; from < rows.size(); from += 7) {
                for (bool forward : {true, false}) {
                    for (bool wrap : {true, false}) {
                        const qint64 expected = Walk(rows, first, from, forward, wrap);
                        const qint64 found = forward ? index.Next(from, rows[from].tag, wrap)
                                                     : index.Previous(from, rows[from].tag, wrap);
                        QCOMPARE(found, expected);
                    }
                }
            }
        }
        // Trimmed rows and rows not yet appended are not searched from.
        QCOMPARE(index.Previous(5, 0xC001, true), DaliItemModelLineIndex::None);
        QCOMPARE(index.Next(3000, 0xC001, true), DaliItemModelLineIndex::None);
    }

    void rebuildKeepsOrdinals()
    {
        std::vector<std::unique_ptr<DaliLogEntry>> owned;
        // The list holds bare pointers; owned keeps the entries alive for as long as the index is
        // used.
        QList<DaliLogEntry*> rows;
        for (int i = 0; i < 10; ++i) {
            owned.push_back(std::make_unique<DaliCommandEntry>(quint32(0xFF05), int(DaliForward), QDateTime()));
            owned.back()->lineTag = i % 2 ? 0xC001 : 0xC002;
            rows.append(owned.back().get());
        }
        DaliItemModelLineIndex index;
        // The rows get ordinals 5000 to 5009, and the odd ones carry 0xC001. From 5001 the next on
        // that line is 5003; backward there is none without wrapping, and with it the last one,
        // 5009.
        index.Rebuild(rows, 5000);
        QCOMPARE(index.Next(5001, 0xC001, false), qint64(5003));
        QCOMPARE(index.Previous(5001, 0xC001, false), DaliItemModelLineIndex::None);
        QCOMPARE(index.Previous(5001, 0xC001, true), qint64(5009));
        QCOMPARE(index.Next(5004, 0, false), qint64(5005)); // a lineless search stops at any command
        // An ordinal that does not continue the sequence is refused and leaves the index usable;
        // 5010 follows 5009 and is accepted.
        QVERIFY(!index.Append(4999, 0, true));
        QVERIFY(index.Append(5010, 0xC001, true));
        QCOMPARE(index.Next(5009, 0xC001, false), qint64(5010));
    }

    void compactionIsWantedOnceMostRowsLeft()
    {
        DaliItemModelLineIndex index;
        for (int i = 0; i < 10000; ++i)
            index.Append(quint64(i), 0xC001, true);
        // With 4000 of 10000 rows dropped most are still present; at 6000 the dropped ones
        // outnumber the rest and compaction is wanted.
        index.DropFront(4000);
        QVERIFY(!index.WantsCompaction());
        index.DropFront(6000);
        QVERIFY(index.WantsCompaction());
    }
};

QTEST_MAIN(TestFindLineIndex)
#include "tst_find_lineindex.moc"
