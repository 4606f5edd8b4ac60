/*
 * Checks how bus measurements are kept with a log entry: their construction and limits, the binary
 * record they are saved in, the texts and icons they lend to an entry, and the lookup of a record
 * reader by kind. Data written with Write is read back through ReadRecord, ReadEntry or
 * ReadRawEntry, while damaged records are built byte by byte because Write would not produce them.
 * The display cases attach measurements to an entry and ask both the data and the entry. The last
 * case changes the process-wide registry and undoes each registration by name.
 */
#include "bus/PebraData.h"
#include "bus/DaliProvider.h"
#include "bus/ProviderDataRegistry.h"
#include "bus/ProviderSpecificEntries.h"
#include "bus/link/QuenorTelegram.h"
#include "telegram/DefinitionTypes.h"

#include <QBuffer>
#include <QDataStream>
#include <QtTest>

#include <memory>

namespace {

using PebraEntry = ProviderSpecificDaliCommandEntry<PebraData>;

// The bytes that Write produces, on a stream with a fixed version so that the layout does not
// follow the Qt release in use.
QByteArray Record(const PebraData& data)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_4);
    data.Write(stream);
    return bytes;
}

// A record laid out by hand: length, settling time, n, n timings, violation index.
QByteArray HandRecord(qint32 length, qint32 settling, qint32 n, const QVector<qint16>& timings, qint32 index)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << length << settling << n;
    for (qint16 timing : timings)
        stream << timing;
    stream << index;
    return bytes;
}

// Stands in for a provider of any kind and counts the reads that reach it. The base reader it
// calls yields no entry here, which tells its result from that of the built-in reader. Since Clone
// returns null, a rising count also shows that this very object was asked, not a copy.
class NamedProvider : public DaliProvider
{
public:
    QString TypeName() const override { return name; }
    DaliProvider* Clone() override { return nullptr; }
    DaliLogEntry* ReadEntryData(QDataStream& stream, int frameType, quint32 frame, const QDateTime& time) override
    {
        ++reads;
        return DaliProvider::ReadEntryData(stream, frameType, frame, time);
    }
    QString name;
    int reads = 0;
};

} // namespace

// The slots keep no state in the object, so each can run alone.
class TestPebraData : public QObject
{
    Q_OBJECT

private slots:
    void constructors()
    {
        // Without measurements the violation index is -1, not 0, because 0 is a valid position in
        // the timings.
        const PebraData empty;
        QCOMPARE(empty.SettlingTime(), 0);
        QCOMPARE(empty.TimingCount(), 0);
        QCOMPARE(empty.ViolationIndex(), -1);
        QVERIFY(!empty.IsRejected());

        QuenorReport report;
        report.settlingTime = 12345;
        report.timingCount = 90; // more than the interface can measure
        for (int i = 0; i < 83; ++i)
            report.bitTimings[i] = quint16(400 + i);
        const PebraData fromReport(report, 4);
        QCOMPARE(fromReport.SettlingTime(), 12345);
        // The claimed 90 is cut to 83, so the last readable timing is index 82 with 400 + 82 =
        // 482.
        QCOMPARE(fromReport.TimingCount(), 83);
        QCOMPARE(fromReport.BitTiming(82), quint16(482));
        QCOMPARE(fromReport.ViolationIndex(), 4);

        const quint16 values[3] = {1, 2, 3};
        const PebraData fromFile(7, 2, values, -1);
        QCOMPARE(fromFile.TimingCount(), 2);
        QCOMPARE(fromFile.BitTiming(1), quint16(2));
        // The array holds a third value, but the count of 2 decides: an index past the count reads
        // as 0 and not as the 3 lying there.
        QCOMPARE(fromFile.BitTiming(2), quint16(0));
    }

    void bitTimingsAndSettlingTime()
    {
        DaliBitTimings timings;
        // Only a missing target makes the call fail. Data without timings still succeeds and
        // yields an empty list, so callers can't take true to mean that something was measured.
        QVERIFY(!PebraData().GetBitTimings(nullptr));
        QVERIFY(PebraData().GetBitTimings(&timings));
        QVERIFY(timings.timings.isEmpty());
        QCOMPARE(timings.settlingTime, 0);

        const quint16 values[2] = {416, 833};
        const PebraData data(10500, 2, values, -1);
        QVERIFY(data.GetBitTimings(&timings));
        QCOMPARE(timings.settlingTime, 10500);
        QCOMPARE(timings.timings, (QVector<quint16>{416, 833}));
        QCOMPARE(data.SettlingTime(), 10500);
        QCOMPARE(data.ProviderName(), QString("pebra"));

        PebraEntry entry(quint32(0xFF90), DaliForward, QDateTime::currentDateTime());
        entry.data = data;
        // The entry was built without a settling time, so the 10500 must come from the attached
        // data. It is also what makes this forward frame count as an answer window error.
        QCOMPARE(entry.SettlingTime(), 10500);
        QVERIFY(entry.IsAnswerWindowError());
    }

    void recordLayout()
    {
        quint16 values[33];
        for (int i = 0; i < 33; ++i)
            values[i] = quint16(i);
        // A timing above 32767 is negative in the signed 16-bit field of the record; it must come
        // back unchanged as unsigned.
        values[0] = 0x8001;
        const QByteArray bytes = Record(PebraData(1000, 33, values, -1));
        QCOMPARE(bytes.size(), 4 + 4 + 4 + 66 + 4);
        // 2 * 33 + 12 = 78, four less than the 82 bytes of the whole record, since the length does
        // not count itself.
        QCOMPARE(bytes.left(4), QByteArray::fromHex("0000004e")); // 78
        QCOMPARE(bytes.mid(12, 2), QByteArray::fromHex("8001"));   // the int16 -32767
        QCOMPARE(bytes.right(4), QByteArray::fromHex("ffffffff"));

        QDataStream in(bytes);
        PebraData read;
        QVERIFY(PebraData::ReadRecord(in, read));
        QCOMPARE(read.TimingCount(), 33);
        QCOMPARE(read.BitTiming(0), quint16(0x8001));
        QCOMPARE(read.BitTiming(32), quint16(32));
        QCOMPARE(read.SettlingTime(), 1000);
        // The reader must stop exactly behind the index, or whatever follows in the stream would
        // be read from the wrong place.
        QVERIFY(in.atEnd());
    }

    void rejectedRecords_data()
    {
        QTest::addColumn<QByteArray>("record");
        // Even with no timings the three fixed fields need 12 bytes.
        QTest::newRow("length below 12") << HandRecord(8, 100, 0, {}, -1);
        // Five timings need 2 * 5 + 12 = 22, so 20 is too short although it passes the minimum of
        // 12.
        QTest::newRow("length below 2n + 12") << HandRecord(20, 100, 5, {1, 2, 3, 4, 5}, 2);
        // The length of 180 fits the count, so only the limit of 83 timings can refuse this one.
        QTest::newRow("84 timings") << HandRecord(2 * 84 + 12, 100, 84, QVector<qint16>(84, 1), -1);
        // For n = -1 the formula gives 10, which a length of 12 satisfies; the sign of the count
        // needs a check of its own.
        QTest::newRow("negative count") << HandRecord(12, 100, -1, {}, -1);
        // Announces two timings but carries one. The 18 bytes are two fewer than needed, so the
        // stream runs out inside the index and only its status reveals the error.
        QTest::newRow("cut short") << HandRecord(16, 100, 2, {1}, -1).left(18);
    }

    void rejectedRecords()
    {
        QFETCH(QByteArray, record);
        QDataStream in(record);
        PebraData data;
        // A marker value: a failed read must leave the caller's object as it was, not half filled
        // with the record's 100.
        data.SetSettlingTime(55);
        QVERIFY(!PebraData::ReadRecord(in, data));
        QCOMPARE(data.SettlingTime(), 55);

        // The entry built from a rejected record keeps empty data.
        QDataStream again(record);
        // A bad record costs only the measurements. The entry is still created, with the frame and
        // default data.
        std::unique_ptr<DaliLogEntry> entry(PebraData::ReadEntry(again, DaliForward, 0xFF90, QDateTime()));
        auto* pebra = dynamic_cast<PebraEntry*>(entry.get());
        QVERIFY(pebra);
        QCOMPARE(pebra->data.SettlingTime(), 0);
        QCOMPARE(pebra->data.ViolationIndex(), -1);
    }

    void longerRecordIsAccepted()
    {
        // The length of 24 exceeds the required 16. A larger length is no error, and the index is
        // still taken directly after the timings, not from the end of the announced length.
        QByteArray record = HandRecord(24, 300, 2, {7, 8}, 1);
        QDataStream in(record);
        PebraData data;
        QVERIFY(PebraData::ReadRecord(in, data));
        QCOMPARE(data.ViolationIndex(), 1);
        QCOMPARE(data.BitTiming(1), quint16(8));
    }

    void entriesFromRecords()
    {
        const QDateTime time(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
        const QByteArray record = Record(PebraData(900, 0, nullptr, -1));

        QDataStream backward(record);
        // The answer byte 0x5A sits in the top eight bits of the frame value and must pass through
        // unshifted.
        std::unique_ptr<DaliLogEntry> answer(PebraData::ReadEntry(backward, BackwardFrame, 0x5A000000, time));
        auto* entry = static_cast<DaliCommandEntry*>(answer.get());
        QCOMPARE(entry->frameValue, 0x5A000000u);
        QCOMPARE(entry->frameType, int(BackwardFrame));
        QCOMPARE(entry->SettlingTime(), 900);
        QCOMPARE(entry->timestamp, time);

        const quint8 bytes[32] = {0xAB, 0xC0};
        QDataStream raw(record);
        std::unique_ptr<DaliLogEntry> bits(PebraData::ReadRawEntry(raw, bytes, 12, time));
        entry = static_cast<DaliCommandEntry*>(bits.get());
        QCOMPARE(entry->frameType, int(RawBits));
        // Bits count from the highest bit of the first byte: 12 bits of AB C0 give 0xABC, without
        // the four padding bits.
        QCOMPARE(entry->RawBitsValue(), quint64(0xABC));
        QVERIFY(raw.atEnd());

        QDataStream many(record);
        // 255 bits still lie within the 32-byte array; the entry cuts the count to its own
        // maximum.
        std::unique_ptr<DaliLogEntry> clamped(PebraData::ReadRawEntry(many, bytes, 255, time));
        QCOMPARE(static_cast<DaliCommandEntry*>(clamped.get())->RawBitCount(), DaliCommandEntry::MaxRawBits);
    }

    void rejectedFrameTexts()
    {
        PebraEntry entry(quint32(0), InvalidFrame, QDateTime::currentDateTime());
        entry.data.SetViolationIndex(7);
        QCOMPARE(entry.ColumnText(0), QString("Error"));
        QCOMPARE(entry.ColumnText(1), QString("---"));
        QCOMPARE(entry.ColumnText(3), QString("Bit timing violation"));
        QCOMPARE(entry.ColumnText(7), QString("Violation at index 7"));
        QCOMPARE(entry.ColumnIconPath(0), QString(":/Entries/DaliError"));
        QVERIFY(!entry.ColumnPixmap(0).isNull());
        // An empty result means that the data has nothing to add for this column.
        QCOMPARE(entry.data.ToolTip(&entry, 0), QString());

        // Rejected for its timing although the frame itself was valid: only the "Extended" text speaks.
        PebraEntry forward(quint8(0xFF), quint8(0x90), QDateTime::currentDateTime());
        forward.data.SetViolationIndex(3);
        QCOMPARE(forward.data.Text(&forward, 0), QString());
        QCOMPARE(forward.ColumnText(7), QString("Violation at index 3"));
        QCOMPARE(forward.data.IconPath(&forward, 0), QString(":/Entries/DaliError"));
    }

    void acceptedFramesShowTheirOwn()
    {
        // One timestamp for both entries, or the comparison below could differ in a column that
        // shows the time.
        const QDateTime now = QDateTime::currentDateTime();
        PebraEntry entry(quint8(0xFF), quint8(0x90), now);
        DaliCommandEntry plain(quint8(0xFF), quint8(0x90), now);
        for (int column = 0; column < DaliEntryColumn::ColumnCount; ++column) {
            QCOMPARE(entry.data.Text(&entry, column), QString());
            QCOMPARE(entry.data.ToolTip(&entry, column), QString());
            QCOMPARE(entry.data.IconPath(&entry, column), QString());
            QVERIFY(entry.data.Pixmap(&entry, column).isNull());
            // Since the data returns empty strings, the entry falls back to its own text, the same
            // as that of an entry without provider data.
            QCOMPARE(entry.ColumnText(column), plain.ColumnText(column));
        }
    }

    void invalidFrameWarns()
    {
        // No violation index is set, so the frame type alone brings the warning; with an index the
        // icon would be the error one.
        PebraEntry entry(quint32(0x1FFFFFF), InvalidFrame, QDateTime::currentDateTime());
        QCOMPARE(entry.data.IconPath(&entry, 0), QString(":/Entries/Warning"));
        QVERIFY(!entry.data.Pixmap(&entry, 0).isNull());
        QVERIFY(entry.data.Pixmap(&entry, 3).isNull());
        QCOMPARE(entry.ColumnToolTip(0), QString("Not a valid DALI telegram"));
        QCOMPARE(entry.ColumnToolTip(1), QString("---"));
        QCOMPARE(entry.ColumnToolTip(3),
                 QString("The telegram is a valid Manchester telegram, but not a valid DALI telegram."));
        QCOMPARE(entry.data.Text(&entry, 7), QString());

        const quint8 bytes[2] = {0xAB, 0xC0};
        PebraEntry raw(bytes, 12, RawBits, QDateTime::currentDateTime());
        QCOMPARE(raw.data.IconPath(&raw, 0), QString(":/Entries/Warning"));
        QCOMPARE(raw.data.ToolTip(&raw, 0), QString());
        Definitions::CustomCommand custom;
        // A matching custom command explains the raw bits, so the warning icon and pixmap
        // disappear.
        raw.customCommand = &custom;
        QCOMPARE(raw.data.IconPath(&raw, 0), QString());
        QVERIFY(raw.data.Pixmap(&raw, 0).isNull());
    }

    void copiesKeepEveryField()
    {
        PebraEntry entry(quint8(0xFF), quint8(0x90), QDateTime::currentDateTime());
        const quint16 values[2] = {10, 20};
        entry.data = PebraData(500, 2, values, 1);
        std::unique_ptr<DaliLogEntry> clone(entry.Clone());
        // The cast proves that the clone keeps the derived type; a plain command entry would have
        // lost the measurements.
        auto* copy = dynamic_cast<PebraEntry*>(clone.get());
        QVERIFY(copy);
        QCOMPARE(copy->data.SettlingTime(), 500);
        QCOMPARE(copy->data.BitTiming(1), quint16(20));
        QCOMPARE(copy->data.ViolationIndex(), 1);
    }

    void registryResolvesKinds()
    {
        ProviderDataRegistry& registry = ProviderDataRegistry::Instance();
        QVERIFY(registry.Find("pebra"));
        QVERIFY(!registry.Find("SCIPlus"));

        QCOMPARE(registry.Resolve({"pebra"}, {}).size(), 1);
        // Resolving is all or nothing: one unknown kind empties the list, even though "pebra"
        // alone has a reader.
        QVERIFY(registry.Resolve({"pebra", "SCIPlus"}, {}).isEmpty());

        // A passed provider of a kind comes before the registered reader of that kind.
        NamedProvider provider;
        provider.name = "pebra";
        const QList<ProviderRecordReader> resolved = registry.Resolve({"pebra"}, {&provider});
        QCOMPARE(resolved.size(), 1);
        QByteArray record = Record(PebraData());
        QDataStream in(record);
        QVERIFY(!resolved.first().read(in, DaliForward, 0xFF90, QDateTime()));
        QCOMPARE(provider.reads, 1);

        // A registered prototype replaces the built-in reader; taking it away brings the built-in back.
        registry.Register(&provider);
        QDataStream again(record);
        QVERIFY(!registry.Find("pebra")->read(again, DaliForward, 0xFF90, QDateTime()));
        QCOMPARE(provider.reads, 2);
        registry.Unregister("pebra");
        QDataStream third(record);
        std::unique_ptr<DaliLogEntry> entry(registry.Find("pebra")->read(third, DaliForward, 0xFF90, QDateTime()));
        QVERIFY(dynamic_cast<PebraEntry*>(entry.get()));
        // Unregistering removes the override but not the built-in kind, which remains listed once.
        QCOMPARE(registry.TypeNames(), QStringList{"pebra"});

        auto gone = std::make_unique<NamedProvider>();
        gone->name = "gone";
        registry.Register(gone.get());
        // The provider dies while still registered. Its name can still be found, but reading must
        // yield null instead of calling the destroyed object.
        gone.reset();
        QDataStream fourth(record);
        QVERIFY(!registry.Find("gone")->read(fourth, DaliForward, 0xFF90, QDateTime()));
        registry.Unregister("gone");
        // With no built-in reader behind this name, unregistering removes it altogether.
        QVERIFY(!registry.Find("gone"));
    }
};

// The pixmap checks need a GUI application object, which this macro creates when the test is
// linked with Qt's GUI modules.
QTEST_MAIN(TestPebraData)
#include "tst_pebradata.moc"
