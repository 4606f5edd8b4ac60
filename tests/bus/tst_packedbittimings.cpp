#include "bus/PackedBitTimings.h"

#include <QtTest>

#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

QVector<quint16> Unpacked(const PackedBitTimings& timings)
{
    QVector<quint16> values;
    timings.AppendTo(values);
    return values;
}

} // namespace

class TestPackedBitTimings : public QObject
{
    Q_OBJECT

private slots:
    // Every value comes back as it went in: the levels near one or two half bits that take a byte, the
    // values just outside those ranges that take three, and the ends of the 16-bit range.
    void valuesComeBackExactly()
    {
        const QVector<quint16> values = {417, 834, 0,   1,   352, 353, 480, 481, 769,   770,
                                         896, 897, 255, 642, 643, 1300, 0x8001, 0xFF00, 0xFFFF, 405};
        const PackedBitTimings packed(values.constData(), values.size());
        QCOMPARE(packed.Count(), values.size());
        QCOMPARE(Unpacked(packed), values);
        for (int i = 0; i < values.size(); ++i)
            QCOMPARE(packed.At(i), values.at(i));
        QCOMPARE(packed.At(values.size()), quint16(0));
        QCOMPARE(packed.At(-1), quint16(0));
    }

    // The settling time and the violation index travel in the record: small and negative ones, the ends of
    // the 32-bit range, with and without levels; an empty record reads as nothing measured.
    void numbersComeBackExactly_data()
    {
        QTest::addColumn<int>("settling");
        QTest::addColumn<int>("violation");
        QTest::addColumn<int>("levels");
        QTest::newRow("nothing measured") << 0 << -1 << 0;
        QTest::newRow("a frame") << 13800 << -1 << 27;
        QTest::newRow("rejected") << 5000 << 82 << 83;
        QTest::newRow("settling only") << 1 << -1 << 0;
        QTest::newRow("violation only") << 0 << 0 << 0;
        QTest::newRow("negative from a file") << -64 << -65 << 2;
        QTest::newRow("largest") << std::numeric_limits<int>::max() << std::numeric_limits<int>::max() << 1;
        QTest::newRow("smallest") << std::numeric_limits<int>::min() << std::numeric_limits<int>::min() << 1;
    }

    void numbersComeBackExactly()
    {
        QFETCH(int, settling);
        QFETCH(int, violation);
        QFETCH(int, levels);
        QVector<quint16> values(levels);
        for (int i = 0; i < levels; ++i)
            values[i] = quint16(i % 2 ? 834 + i % 7 : 0xFFFF - i);
        const PackedBitTimings packed(values.constData(), levels, settling, violation);
        QCOMPARE(packed.SettlingTime(), settling);
        QCOMPARE(packed.ViolationIndex(), violation);
        QCOMPARE(Unpacked(packed), values);
        const PackedBitTimings copy = packed;
        QCOMPARE(copy.SettlingTime(), settling);
        QCOMPARE(copy.ViolationIndex(), violation);
    }

    void countsAtTheLimits()
    {
        QCOMPARE(PackedBitTimings().Count(), 0);
        QCOMPARE(PackedBitTimings(nullptr, 5).Count(), 0);
        const std::vector<quint16> many(300, 0xFFFF);
        QCOMPARE(PackedBitTimings(many.data(), 0).Count(), 0);
        QCOMPARE(PackedBitTimings(many.data(), -3).Count(), 0);
        QCOMPARE(PackedBitTimings(many.data(), 1).Count(), 1);
        // The most a record holds, each value escaped: the longest record there is.
        const PackedBitTimings full(many.data(), 300);
        QCOMPARE(full.Count(), PackedBitTimings::MaxCount);
        QCOMPARE(Unpacked(full), QVector<quint16>(PackedBitTimings::MaxCount, 0xFFFF));
    }

    // Records of many blocks, copied, moved and dropped in a shuffled order: what is left reads as it was
    // packed (the sanitizer builds see a block freed too early or never).
    void copiesOutliveTheirOriginals()
    {
        std::mt19937 random(5);
        std::vector<QVector<quint16>> values;
        std::vector<std::unique_ptr<PackedBitTimings>> records;
        for (int k = 0; k < 5000; ++k) {
            QVector<quint16> levels(1 + int(random() % 83));
            for (quint16& level : levels)
                level = quint16(random() % 8 == 0 ? random() : 417 * (1 + random() % 2) - 12 + random() % 25);
            records.push_back(std::make_unique<PackedBitTimings>(levels.constData(), levels.size()));
            values.push_back(levels);
        }
        std::vector<std::unique_ptr<PackedBitTimings>> copies;
        for (size_t k = 0; k < records.size(); k += 2)
            copies.push_back(std::make_unique<PackedBitTimings>(*records[k]));
        PackedBitTimings assigned;
        assigned = *records[1];
        PackedBitTimings moved(std::move(*records[3]));
        QCOMPARE(records[3]->Count(), 0);
        std::vector<size_t> order(records.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::shuffle(order.begin(), order.end(), random);
        for (size_t k : order)
            records[k].reset();
        for (size_t k = 0; k < copies.size(); ++k)
            QCOMPARE(Unpacked(*copies[k]), values[2 * k]);
        QCOMPARE(Unpacked(assigned), values[1]);
        QCOMPARE(Unpacked(moved), values[3]);
        const PackedBitTimings& same = assigned;
        assigned = same;
        QCOMPARE(Unpacked(assigned), values[1]);
    }

    // Reader threads pack at the same time; their records are read and dropped on another thread.
    void packedOnManyThreads()
    {
        constexpr int Threads = 8;
        constexpr int PerThread = 3000;
        std::vector<std::vector<PackedBitTimings>> packed(Threads);
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            threads.emplace_back([t, &packed] {
                for (int k = 0; k < PerThread; ++k) {
                    const quint16 levels[3] = {quint16(t), quint16(k), quint16(417 + k % 50)};
                    packed[size_t(t)].emplace_back(levels, 3);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        int wrong = 0;
        std::thread reader([&] {
            for (int t = 0; t < Threads; ++t) {
                for (int k = 0; k < PerThread; ++k) {
                    const QVector<quint16> want = {quint16(t), quint16(k), quint16(417 + k % 50)};
                    wrong += Unpacked(packed[size_t(t)][size_t(k)]) != want;
                }
                packed[size_t(t)].clear();
            }
        });
        reader.join();
        QCOMPARE(wrong, 0);
    }
};

QTEST_GUILESS_MAIN(TestPackedBitTimings)
#include "tst_packedbittimings.moc"
