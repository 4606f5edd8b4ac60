/*
 * Tests the binary reader and writer of DaliLogFile. Test models are saved to memory and either
 * compared with bytes laid out by hand or loaded into a second model and compared entry by entry;
 * hand-made and stored files take the reading half of that path alone. The small helpers at the
 * top carry it: Save turns a model into bytes, Read feeds bytes to a given log file, and Load
 * wraps Read and gathers the error messages. CollectingModel also counts how often a load begins
 * and ends, which lets the tests tell a refused file from one that failed part way. The later
 * tests damage the input, limit the file size or block the target path, and check what survives.
 */
#include "tests/FileSizeLimit.h"
#include "tests/log/tst_logfile_support.h"

#include "bus/DaliProvider.h"
#include "bus/PebraData.h"
#include "bus/ProviderSpecificEntries.h"
#include "log/DaliLogFile.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliErrorEntry.h"
#include "telegram/DaliQuerySequenceEntry.h"
#include "telegram/DaliTextEntry.h"
#include "telegram/PauseEntry.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>


namespace {

using PebraEntry = ProviderSpecificDaliCommandEntry<PebraData>;

// The time is in UTC, so its streamed form ends with the one-byte time spec and has no offset or
// zone after it. In the Qt 5.4 format that makes 8 bytes of date, 4 of milliseconds and 1 of spec,
// 13 in all, which the record sizes below count on. The 125 ms show up a writer that drops
// fractions of a second.
const QDateTime T0(QDate(2024, 5, 17), QTime(9, 30, 0, 125), Qt::UTC);

// The complete records before the cut of the damaged fixture.
constexpr int TruncatedRecords = 27;

QDateTime At(int msecs)
{
    // Distinct offsets give neighbouring records distinct times, so a record read from the wrong
    // position does not match by chance.
    return T0.addMSecs(msecs);
}

DaliCommandEntry* Command(const DaliLogEntry* entry)
{
    // The cast is guarded by IsCommand, so null and entries of other kinds give null. The const is
    // taken off so that callers can use the result as a plain DaliCommandEntry pointer.
    return entry && entry->IsCommand() ? const_cast<DaliCommandEntry*>(static_cast<const DaliCommandEntry*>(entry))
                                       : nullptr;
}

PebraData Timing(int settling, QVector<quint16> timings, int violation)
{
    // The count is taken from the vector, so the number of timings and the pointer handed over
    // cannot disagree. A violation index counts from zero: with 83 timings the last one is 82, and
    // -1 points at none of them.
    return PebraData(settling, timings.size(), timings.constData(), violation);
}

QByteArray Save(DaliLogFile& file)
{
    // The buffer writes straight into this array, so the array must be declared before the buffer
    // and outlive it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream(&buffer);
    // A refused write gives an empty array instead of a partial one. Even a model without entries
    // would save at least a header, so tests can take an empty result as a failure.
    if (!file.WriteBinary(stream, DaliLogFile::Binary))
        return QByteArray();
    return bytes;
}

bool Read(DaliLogFile& file, QByteArray bytes, const QList<DaliProvider*>& providers = {})
{
    // QBuffer needs a non-const array, which is why the bytes are taken by value: the caller's
    // copy stays as it was and can be loaded again.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    // The log file gets both the stream and the device beneath it. Both refer to the same buffer,
    // so they share one read position.
    return file.ReadStream(stream, buffer, providers);
}

bool Load(const QByteArray& bytes, CollectingModel& model, QStringList* errors = nullptr,
          const QList<DaliProvider*>& providers = {})
{
    DaliLogFile file(&model);
    // The spy has to be connected before the read starts, because messages are emitted while
    // reading. The log file is local to this call; what outlives it is the model and the collected
    // messages.
    QSignalSpy spy(&file, &DaliLogFile::ErrorOccured);
    const bool ok = Read(file, bytes, providers);
    if (errors) {
        // Messages are appended and the list is not cleared first, so a caller that counts them
        // must pass a fresh list.
        for (const QList<QVariant>& arguments : spy)
            errors->append(arguments.at(0).toString());
    }
    return ok;
}

// A provider kind whose records the registry does not know.
class ForeignProvider : public DaliProvider
{
public:
    // This name has to match the entry in the provider list of the file; the test that passes this
    // provider writes the same text into its header.
    QString TypeName() const override { return QStringLiteral("SCIPlus"); }
    DaliProvider* Clone() override { return nullptr; }
};

// Checks end with a plain return when they fail, so helpers that use them must return void. The
// failure is recorded for the running test, but the caller goes on with its next statement.
void CompareCommand(const DaliLogEntry* actual, const DaliCommandEntry* expected)
{
    const DaliCommandEntry* command = Command(actual);
    QVERIFY(command);
    QCOMPARE(command->frameType, expected->frameType);
    QCOMPARE(command->frameValue, expected->frameValue);
    QCOMPARE(command->extraByte, expected->extraByte);
    QCOMPARE(command->RawBitCount(), expected->RawBitCount());
    QCOMPARE(command->timingQuality, expected->timingQuality);
    QCOMPARE(command->timestamp, expected->timestamp);
    QCOMPARE(command->lineTag, expected->lineTag);
    const auto* want = dynamic_cast<const PebraData*>(expected->ProviderData());
    const auto* got = dynamic_cast<const PebraData*>(command->ProviderData());
    // Provider data must be present on both sides or on neither. This has to come before the block
    // below, which follows got after testing want alone.
    QCOMPARE(bool(got), bool(want));
    if (want) {
        QCOMPARE(got->SettlingTime(), want->SettlingTime());
        // The counts are compared before the loop, so the loop does not ask the loaded entry for a
        // timing it does not have.
        QCOMPARE(got->TimingCount(), want->TimingCount());
        QCOMPARE(got->ViolationIndex(), want->ViolationIndex());
        for (int i = 0; i < want->TimingCount(); ++i)
            QCOMPARE(got->BitTiming(i), want->BitTiming(i));
    }
}

// Compares what was read with what was written, kind by kind.
void CompareEntry(const DaliLogEntry* actual, const DaliLogEntry* expected)
{
    QVERIFY(actual);
    QCOMPARE(actual->timestamp, expected->timestamp);
    QCOMPARE(actual->lineTag, expected->lineTag);
    // The expected entry picks the branch and the actual one must then pass the same cast, so a
    // record that comes back as another kind fails here even when its time and tag are right.
    if (expected->IsCommand()) {
        CompareCommand(actual, static_cast<const DaliCommandEntry*>(expected));
    } else if (const auto* pause = dynamic_cast<const PauseEntry*>(expected)) {
        const auto* read = dynamic_cast<const PauseEntry*>(actual);
        QVERIFY(read);
        QCOMPARE(read->paused, pause->paused);
        QCOMPARE(read->resumed, pause->resumed);
        QCOMPARE(read->start, pause->start);
        QCOMPARE(read->end, pause->end);
        QCOMPARE(read->automatic, pause->automatic);
    } else if (const auto* text = dynamic_cast<const DaliTextEntry*>(expected)) {
        // Text is tried before status, so that a text entry which also passes the status cast is
        // still compared with its text and not by its code alone.
        const auto* read = dynamic_cast<const DaliTextEntry*>(actual);
        QVERIFY(read);
        QCOMPARE(read->code, text->code);
        QCOMPARE(read->text, text->text);
    } else if (const auto* status = dynamic_cast<const DaliStatusEntry*>(expected)) {
        const auto* read = dynamic_cast<const DaliStatusEntry*>(actual);
        // A status must not come back as a text entry, so passing the status cast alone is not
        // enough.
        QVERIFY(read && !dynamic_cast<const DaliTextEntry*>(actual));
        QCOMPARE(read->code, status->code);
    } else if (const auto* error = dynamic_cast<const DaliErrorEntry*>(expected)) {
        const auto* read = dynamic_cast<const DaliErrorEntry*>(actual);
        QVERIFY(read);
        QCOMPARE(read->code, error->code);
    } else {
        QFAIL("unexpected entry kind");
    }
}

// Returns the pointer it was given with its own type, so it can be wrapped around a new expression
// inside an Add call. The quality is used for commands only; for other kinds it is ignored.
template <class T> T* Tagged(T* entry, quint16 tag, int quality = 0)
{
    entry->lineTag = tag;
    if (auto* command = dynamic_cast<DaliCommandEntry*>(static_cast<DaliLogEntry*>(entry)))
        command->timingQuality = quality;
    return entry;
}

} // namespace

// The class has no members: each test builds its own models, so tests can run alone or in any
// order. A slot whose name ends in _data is not a test itself; Qt Test calls it to fill the rows
// for the slot of the same name.
class TestLogFile : public QObject
{
    Q_OBJECT

private slots:
    void commandWithoutProviderDataIs24Bytes()
    {
        CollectingModel model;
        model.Add(Tagged(new DaliCommandEntry(quint8(0xFF), quint8(0x90), T0), 0xC003, QualityGood));
        DaliLogFile file(&model);
        const QByteArray bytes = Save(file);
        // The fields of a command record, in order: type, frame, time, line tag, timing quality.
        // The two frame bytes 0xFF and 0x90 are joined to 0xFF90. The header 0x00060001 holds the
        // version 6 in its upper 16 bits and flags in the lower ones.
        const QByteArray expected = Bytes()
                                        .I32(0x00060001)
                                        .I32(DaliForward)
                                        .I32(0xFF90)
                                        .Time(T0, QDataStream::Qt_5_4)
                                        .I16(qint16(0xC003))
                                        .U8(QualityGood)
                                        .data;
        // Comparing hex text makes a mismatch readable in the test output.
        QCOMPARE(bytes.toHex(), expected.toHex());
        // The 4 header bytes are taken off; what remains is 4 for the type, 4 for the frame, 13
        // for the time, 2 for the tag and 1 for the quality.
        QCOMPARE(bytes.size() - 4, 24);
    }

    void providerListAndIndexes()
    {
        CollectingModel model;
        model.Add(new DaliStatusEntry(T0, BusIdle));
        auto* pebra = model.Add(new PebraEntry(quint8(0xFF), quint8(0xA0), At(1)));
        // 0x8001 has its top bit set. The file holds timings as signed 16-bit numbers, so this one
        // checks that the bit pattern is written unchanged although the number turns negative.
        pebra->data = Timing(10500, {416, 0x8001}, -1);
        model.Add(new DaliCommandEntry(quint32(0x5A), BackwardFrame, At(2)));

        QStringList names;
        // The names are gathered from the tree below the root. Of the three entries only the one
        // with provider data adds a name.
        DaliLogFile::CollectProviderNames(&model.root, names);
        QCOMPARE(names, QStringList{"pebra"});

        DaliLogFile file(&model);
        const int v = QDataStream::Qt_5_4;
        // Once the header lists providers, each command carries an int32 index after its time: 1
        // means the first name, 0 means no provider data. Statuses have no such field. In a file
        // without the list the field is absent altogether, which is why the command in the test
        // above takes 24 bytes and not 28. The backward frame 0x5A sits in the top byte of its
        // frame word, as 0x5A000000.
        const QByteArray expected = Bytes()
                                        .ProviderHeader({"pebra"})
                                        .I32(BusIdle)
                                        .Time(T0, v)
                                        .I16(0)
                                        .I32(DaliForward)
                                        .I32(0xFFA0)
                                        .Time(At(1), v)
                                        .I32(1)
                                        .PebraRecord(10500, {416, qint16(0x8001)}, -1)
                                        .I16(0)
                                        .U8(0)
                                        .I32(BackwardFrame)
                                        .I32(0x5A000000)
                                        .Time(At(2), v)
                                        .I32(0)
                                        .I16(0)
                                        .U8(0)
                                        .data;
        QCOMPARE(Save(file).toHex(), expected.toHex());
    }

    // Every entry kind, with line tags, timing grades and provider data, comes back as it was saved.
    void roundTripOfEveryKind()
    {
        CollectingModel model;
        const quint8 bits[5] = {0xAB, 0xCD, 0xEF, 0x12, 0x80};
        QList<DaliLogEntry*> expected;
        // The list keeps the pointers that Add returns, in the order of adding, so position i here
        // is to match position i of the loaded model.
        auto add = [&](DaliLogEntry* entry) { expected.append(model.Add(entry)); };
        add(Tagged(new DaliCommandEntry(quint8(0xFF), quint8(0x90), At(0)), 0xC001, QualityGood));
        add(Tagged(new DaliCommandEntry(quint8(0xA5), quint8(0x01), quint8(0x1F), At(1)), 0xC002, QualityGreyArea));
        add(Tagged(new DaliCommandEntry(quint32(0x5A), BackwardFrame, At(2)), 0xC002, QualityBad));
        add(new DaliCommandEntry(quint32(0x80), DsiFrame, At(3)));
        add(Tagged(new DaliCommandEntry(quint32(0xFFFE12), Dali2Forward, At(4)), 0x8000));
        add(Tagged(new DaliCommandEntry(quint32(0x1FFFFFF), InvalidFrame, At(5)), 0x4000));
        // 33 bits need a fifth byte of which only the top bit counts. They also do not fit into 32
        // bits, so a value cut to one word would show.
        add(new DaliCommandEntry(bits, 33, At(6)));
        add(new DaliCommandEntry(bits, 0, At(7)));
        add(new DaliCommandEntry(quint32(0xC1020304), DaliFwForward, At(8)));
        auto* pebra = new PebraEntry(quint8(0x01), quint8(0x05), At(9));
        pebra->data = Timing(2000, {400, 833, 0x8001}, -1);
        add(Tagged(pebra, 0xC005, QualityGood));
        auto* rejected = new PebraEntry(quint32(0), InvalidFrame, At(10));
        // 83 timings is the largest count in these tests that is kept; a record with 84 loses its
        // data in the test on record lengths. The violation index 82 is the last valid one.
        rejected->data = Timing(50, QVector<quint16>(83, 7), 82);
        add(rejected);
        auto* rawPebra = new PebraEntry(bits, 17, RawBits, At(11));
        rawPebra->data = Timing(120, {}, -1);
        add(rawPebra);
        for (int code = GenericError; code <= UnrecognisedFrameType; ++code)
            add(Tagged(new DaliErrorEntry(At(20 + code), code), 0xC001));
        for (int code = BusDown; code <= BusSystemFailure; ++code)
            add(Tagged(new DaliStatusEntry(At(code), code), 0xC007));
        add(new DaliTextEntry(At(200), DaliTextSeverity::Information, "Started"));
        add(Tagged(new DaliTextEntry(At(201), DaliTextSeverity::Warning, QString()), 0xC001));
        // The text contains an en dash given as UTF-8, a character outside Latin-1, so a writer
        // that narrows the text would lose it.
        add(new DaliTextEntry(At(202), DaliTextSeverity::Error, QString::fromUtf8("Fehler \xE2\x80\x93 Ende")));
        add(new PauseEntry(true, true, At(300), At(5300), 1, At(300)));
        // A pause that has not ended has no end time, and in the next line a resume without its
        // pause has no start time. Both null times must survive the round trip.
        add(new PauseEntry(true, false, At(400), QDateTime(), 0, At(400)));
        add(new PauseEntry(false, true, QDateTime(), At(500), 1, At(500)));

        DaliLogFile writer(&model);
        const QByteArray bytes = Save(writer);
        QVERIFY(!bytes.isEmpty());

        CollectingModel loaded;
        QStringList errors;
        QVERIFY(Load(bytes, loaded, &errors));
        QVERIFY(errors.isEmpty());
        // Checked before the loop, which would otherwise ask the loaded model for rows it may not
        // have.
        QCOMPARE(loaded.Count(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            CompareEntry(loaded.At(i), expected.at(i));
        // CompareCommand checks the number of raw bits but not their value, so the 33-bit entry is
        // checked here. Its bytes AB CD EF 12 and the top bit of 80 give 0x1579BDE25.
        QCOMPARE(Command(loaded.At(6))->RawBitsValue(), Command(expected.at(6))->RawBitsValue());
    }

    void localTimestampsKeepTheirSpec()
    {
        CollectingModel model;
        const QDateTime local = QDateTime::currentDateTime();
        const QDateTime offset(QDate(2023, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, 3600);
        model.Add(new DaliStatusEntry(local, BusIdle));
        model.Add(new DaliStatusEntry(offset, BusIdle));
        DaliLogFile writer(&model);
        CollectingModel loaded;
        QVERIFY(Load(Save(writer), loaded));
        QCOMPARE(loaded.At(0)->timestamp, local);
        // Comparing two QDateTime values compares the moment they stand for, whatever their time
        // spec. A local time that came back as UTC would pass the line above, so the spec and,
        // below, the offset of 3600 seconds are checked by themselves.
        QCOMPARE(loaded.At(0)->timestamp.timeSpec(), Qt::LocalTime);
        QCOMPARE(loaded.At(1)->timestamp.offsetFromUtc(), 3600);
    }

    // A grouped query is its forward frame followed by its children; the model groups them again.
    void treeIsWrittenDepthFirst()
    {
        CollectingModel model;
        DaliCommandEntry query(quint8(0x01), quint8(0xA0), At(0));
        DaliCommandEntry answer(quint32(0x42), BackwardFrame, At(1));
        auto* sequence = model.Add(new DaliQuerySequenceEntry(query, &answer, At(0)));
        auto* repeated = new DaliCommandEntry(quint8(0x01), quint8(0x20), At(2));
        auto* twice = model.Add(new DaliCommandEntry(quint8(0x01), quint8(0x20), At(2)));
        // The child is linked by hand in both directions: the parent pointer here and the list of
        // children in the next line.
        repeated->parent = twice;
        twice->children.append(repeated);
        model.Add(new DaliStatusEntry(At(3), BusIdle));

        DaliLogFile writer(&model);
        CollectingModel loaded;
        QVERIFY(Load(Save(writer), loaded));
        QCOMPARE(sequence->children.size(), 1);
        // Three top-level entries become five records: the query and its answer, the command and
        // its repetition, then the status. The loaded rows are flat.
        QCOMPARE(loaded.Count(), 5);
        QCOMPARE(Command(loaded.At(0))->frameValue, 0x01A0u);
        QCOMPARE(Command(loaded.At(1))->frameValue, 0x42000000u);
        QCOMPARE(Command(loaded.At(2))->frameValue, 0x0120u);
        QCOMPARE(Command(loaded.At(3))->frameValue, 0x0120u);
        QVERIFY(dynamic_cast<DaliStatusEntry*>(loaded.At(4)));
    }

    // Files of every readable version, laid out byte by byte.
    void readsEveryVersion_data()
    {
        QTest::addColumn<int>("version"); // -1: no header
        QTest::newRow("headerless") << -1;
        for (int version = 0; version <= 6; ++version)
            QTest::newRow(qPrintable(QString("version %1").arg(version))) << version;
    }

    void readsEveryVersion()
    {
        QFETCH(int, version);
        // The stream version decides how a time is laid out: a date takes 4 bytes in the Qt 4.6
        // format and 8 in the Qt 5.4 one. Versions 0 and 1 use the former and versions from 2 on
        // the latter. A file without a header names no version, so its times are in the default
        // format of the running Qt.
        const int stream = version < 0 ? QDataStream().version()
                                       : version < 2 ? QDataStream::Qt_4_6 : QDataStream::Qt_5_4;
        // Line tags and timing quality exist from version 5 on. For older files the two lambdas
        // below write nothing in their place.
        const bool tags = version >= 5;
        // Version 0 can only be told from a headerless file by its flags: 0x0001 alone would read as one.
        const bool providers = version >= 0 && version % 2 == 0;
        Bytes file;
        if (version >= 0) {
            // The shift binds tighter than the or: version 6 with providers gives 0x00060003,
            // version 5 without them 0x00050001. The odd versions and the headerless file thereby
            // cover records without a provider index, the even ones records with it.
            file.I32(version << 16 | (providers ? 0x0003 : 0x0001));
            if (providers)
                file.U32(1).String("pebra");
        }
        auto commandEnd = [&](qint16 tag, quint8 quality) {
            if (tags)
                file.I16(tag).U8(quality);
        };
        auto recordEnd = [&](qint16 tag) {
            if (tags)
                file.I16(tag);
        };
        // With a provider list in the header even a command without provider data needs its index,
        // 0. Leaving it out would shift all that follows by four bytes.
        auto noProvider = [&] {
            if (providers)
                file.I32(0);
        };

        // An eDALI frame first: a headerless file starts with the int32 1.
        file.I32(EDaliForward).I32(0x1FA501).Time(At(0), stream);
        noProvider();
        commandEnd(qint16(0xC002), QualityGreyArea);
        file.I32(DaliForward).I32(0xFF90).Time(At(1), stream);
        if (providers)
            file.I32(1).PebraRecord(900, {410, 820}, -1);
        commandEnd(qint16(0xC001), QualityGood);
        file.I32(BackwardFrame).I32(0x5A000000).Time(At(2), stream);
        noProvider();
        commandEnd(qint16(0xC001), QualityBad);
        file.I32(RawBits);
        // Version 6 stores a bit count and then as many bytes as the bits need: 12 bits take 2
        // bytes, and the low half of 0xC0 is padding. The result is 0xABC.
        if (version >= 6)
            file.U8(12).U8(0xAB).U8(0xC0);
        else
            file.I32(0x12345678); // older files carry a frame word here; no bits are taken from it
        file.Time(At(3), stream);
        noProvider();
        commandEnd(0, QualityNone);
        // An error record has one more int32 between its code and its time, which a status record
        // does not have.
        file.I32(UnsupportedDaliNo).I32(0).Time(At(4), stream);
        recordEnd(qint16(0xC001));
        file.I32(BusIdle).Time(At(5), stream);
        recordEnd(qint16(0xC004));
        file.I32(DaliTextSeverity::Warning).String("Note").Time(At(6), stream);
        recordEnd(0);
        // A pause has two times of its own, start and end, before the entry time that closes the
        // record. Start and end are 1 ms apart, which is the duration checked at the end.
        file.I32(DaliLogFile::Pause).U8(1).U8(1).Time(At(7), stream).Time(At(8), stream).U8(1).Time(At(7), stream);
        recordEnd(0);

        CollectingModel model;
        QStringList errors;
        QVERIFY(Load(file.data, model, &errors));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(model.Count(), 8);
        // One begin and one end show that the model was told of the load exactly once, whatever
        // the version.
        QCOMPARE(model.begins, 1);
        QCOMPARE(model.ends, 1);

        const quint16 noTag = 0;
        DaliCommandEntry* eDali = Command(model.At(0));
        QVERIFY(eDali);
        QCOMPARE(eDali->frameType, int(EDaliForward));
        QCOMPARE(eDali->frameValue, 0x1FA501u);
        QCOMPARE(eDali->timestamp, At(0));
        // Files older than version 5 hold neither tag nor quality, so the entries must show 0 and
        // QualityNone and not bytes taken from the next record.
        QCOMPARE(eDali->lineTag, tags ? quint16(0xC002) : noTag);
        QCOMPARE(eDali->timingQuality, tags ? int(QualityGreyArea) : int(QualityNone));

        DaliCommandEntry* forward = Command(model.At(1));
        QCOMPARE(forward->frameValue, 0xFF90u);
        QCOMPARE(forward->SettlingTime(), providers ? 900 : 0);
        if (providers) {
            auto* pebra = dynamic_cast<PebraEntry*>(forward);
            QVERIFY(pebra);
            QCOMPARE(pebra->data.TimingCount(), 2);
            QCOMPARE(pebra->data.BitTiming(1), quint16(820));
        }

        DaliCommandEntry* answer = Command(model.At(2));
        QCOMPARE(answer->frameType, int(BackwardFrame));
        QCOMPARE(answer->frameValue, 0x5A000000u);

        DaliCommandEntry* raw = Command(model.At(3));
        QCOMPARE(raw->frameType, int(RawBits));
        QCOMPARE(raw->RawBitCount(), version >= 6 ? 12 : 0);
        QCOMPARE(raw->RawBitsValue(), version >= 6 ? quint64(0xABC) : quint64(0));

        auto* error = dynamic_cast<DaliErrorEntry*>(model.At(4));
        QVERIFY(error);
        QCOMPARE(error->code, int(UnsupportedDaliNo));
        QCOMPARE(error->timestamp, At(4));
        auto* status = dynamic_cast<DaliStatusEntry*>(model.At(5));
        QVERIFY(status);
        QCOMPARE(status->code, int(BusIdle));
        QCOMPARE(status->lineTag, tags ? quint16(0xC004) : noTag);
        auto* text = dynamic_cast<DaliTextEntry*>(model.At(6));
        QVERIFY(text);
        QCOMPARE(text->text, QString("Note"));
        QCOMPARE(text->code, int(DaliTextSeverity::Warning));
        auto* pause = dynamic_cast<PauseEntry*>(model.At(7));
        QVERIFY(pause);
        QVERIFY(pause->paused && pause->resumed);
        QCOMPARE(pause->start, At(7));
        QCOMPARE(pause->end, At(8));
        QCOMPARE(pause->automatic, quint8(1));
        QCOMPARE(pause->Duration(), qint64(1));
    }

    void refusesNewerVersions_data()
    {
        QTest::addColumn<quint32>("header");
        QTest::addColumn<int>("version");
        QTest::newRow("7") << 0x00070001u << 7;
        // The version is the upper half of the header. Here the top bit is set, so a version taken
        // from a signed number would come out as -1 and pass as older than 6.
        QTest::newRow("65535") << 0xFFFF0003u << 65535;
    }

    void refusesNewerVersions()
    {
        QFETCH(quint32, header);
        QFETCH(int, version);
        CollectingModel model;
        // The model already holds an entry. A refused file must leave it there, so the count stays
        // 1 and no load is begun.
        model.Add(new DaliStatusEntry(T0, BusIdle));
        QStringList errors;
        const QByteArray bytes = Bytes().U32(header).I32(BusIdle).Time(T0, QDataStream::Qt_5_4).I16(0).data;
        QVERIFY(!Load(bytes, model, &errors));
        QCOMPARE(errors,
                 QStringList{QString("The version in the file is not supported in this version of the software. "
                                     "Latest supported file format version is 6, but the file uses file format "
                                     "version %1.")
                                 .arg(version)});
        QCOMPARE(model.begins, 0);
        QCOMPARE(model.ends, 0);
        QCOMPARE(model.Count(), 1);
    }

    // Error entries of every code are written with the code as their type; the reader takes them all. Codes
    // and severities without a text of their own are stored as what they show.
    void everyCodeIsReadBack()
    {
        CollectingModel model;
        for (int code = GenericError; code <= UnrecognisedFrameType; ++code)
            model.Add(new DaliErrorEntry(At(code), code));
        // 27 is no code with a text of its own, so it comes back as GenericError. The severity 130
        // in the next line likewise comes back as Information. What the user sees stays the same,
        // as the column comparisons below check.
        model.Add(new DaliErrorEntry(At(40), 27));
        model.Add(new DaliTextEntry(At(41), 130, "shown as information"));
        model.Add(new DaliStatusEntry(At(50), BusIdle));
        DaliLogFile writer(&model);
        CollectingModel loaded;
        QStringList errors;
        QVERIFY(Load(Save(writer), loaded, &errors));
        QVERIFY(errors.isEmpty());
        // Seven error codes from the loop, then the unknown code at row 7, the unknown severity at
        // row 8 and the status at row 9.
        QCOMPARE(loaded.Count(), 10);
        for (int code = GenericError; code <= UnrecognisedFrameType; ++code)
            QCOMPARE(static_cast<DaliErrorEntry*>(loaded.At(code - GenericError))->code, code);
        QCOMPARE(static_cast<DaliErrorEntry*>(loaded.At(7))->code, int(GenericError));
        QCOMPARE(loaded.At(7)->ColumnText(0), model.At(7)->ColumnText(0));
        QCOMPARE(static_cast<DaliTextEntry*>(loaded.At(8))->code, int(DaliTextSeverity::Information));
        QCOMPARE(loaded.At(8)->ColumnIconPath(3), model.At(8)->ColumnIconPath(3));
        QVERIFY(dynamic_cast<DaliStatusEntry*>(loaded.At(9)));
    }

    // The record after a provider record is read from the right place, whatever its provider took of it.
    void providerRecordsAreSkippedByTheirLength_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("index");
        // 77 means that the provider data was accepted; 0 means that it was dropped while the
        // command itself was kept.
        QTest::addColumn<int>("settlingTime"); // what the entry keeps
        const QStringList pebra{"pebra"};
        QTest::newRow("84 timings") << Bytes().PebraRecord(77, QVector<qint16>(84, 5), -1).data << pebra << 1 << 0;
        // Five timings need 2 * 5 + 12 = 22 bytes, but the record states 20 and holds just that
        // many. Reading by the timing count would run two bytes into the next field.
        QTest::newRow("length below 2n + 12")
            << Bytes().I32(20).I32(77).I32(5).I16(1).I16(2).I16(3).I16(4).I16(5).I16(6).data << pebra << 1 << 0;
        QTest::newRow("length below 12") << Bytes().I32(8).I32(77).I32(0).data << pebra << 1 << 0;
        QTest::newRow("longer than its reader takes")
            << Bytes().PebraRecord(77, {1, 2}, -1, 6).data << pebra << 1 << 77;
        QTest::newRow("unknown provider")
            << Bytes().PebraRecord(77, {1, 2}, -1).data << QStringList{"Unknown"} << 1 << 0;
        // The list has one name, so 1 is the only index that points at a provider. The record for
        // index 3 still states its length and can be skipped.
        QTest::newRow("index beyond the list") << Bytes().PebraRecord(77, {1}, -1).data << pebra << 3 << 0;
        // Nothing follows the length here. The reader must not move back by five bytes; the line
        // tag comes directly after it.
        QTest::newRow("negative length") << Bytes().I32(-5).data << pebra << 1 << 0;
    }

    void providerRecordsAreSkippedByTheirLength()
    {
        QFETCH(QByteArray, record);
        QFETCH(QStringList, names);
        QFETCH(int, index);
        QFETCH(int, settlingTime);
        const int v = QDataStream::Qt_5_4;
        Bytes file;
        file.ProviderHeader(names);
        file.I32(DaliForward).I32(0xFF90).Time(At(0), v).I32(index).Raw(record).I16(qint16(0xC001)).U8(QualityGood);
        // This status and the raw record after it show whether the reader stopped in the right
        // place. A single byte too many or too few would spoil their types, times and tags.
        file.I32(BusIdle).Time(At(1), v).I16(qint16(0xC002));
        file.I32(RawBits).U8(4).U8(0xA0).Time(At(2), v).I32(0).I16(0).U8(0);

        CollectingModel model;
        QStringList errors;
        QVERIFY(Load(file.data, model, &errors));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(model.Count(), 3);
        DaliCommandEntry* forward = Command(model.At(0));
        QCOMPARE(forward->frameValue, 0xFF90u);
        QCOMPARE(forward->SettlingTime(), settlingTime);
        QCOMPARE(forward->lineTag, quint16(0xC001));
        QCOMPARE(forward->timingQuality, int(QualityGood));
        QCOMPARE(model.At(1)->lineTag, quint16(0xC002));
        QCOMPARE(model.At(1)->timestamp, At(1));
        QCOMPARE(Command(model.At(2))->RawBitsValue(), quint64(0xA));
    }

    // A provider passed by the caller reads its own records; the base reader takes only the leading int32.
    void passedProvidersReadTheirRecords()
    {
        const int v = QDataStream::Qt_5_4;
        // The provider record is 8 bytes long and holds two int32 values. The second is left over
        // by the base reader, so it has to be skipped by length for the status after it to be
        // found.
        const QByteArray bytes = Bytes()
                                     .ProviderHeader({"SCIPlus"})
                                     .I32(DaliForward)
                                     .I32(0xFF90)
                                     .Time(At(0), v)
                                     .I32(1)
                                     .I32(8)
                                     .I32(1)
                                     .I32(2)
                                     .I16(0)
                                     .U8(0)
                                     .I32(BusIdle)
                                     .Time(At(1), v)
                                     .I16(0)
                                     .data;
        // The provider is a local object, so the log file must use it without taking ownership. It
        // has to live until the load is over.
        ForeignProvider provider;
        CollectingModel model;
        QVERIFY(Load(bytes, model, nullptr, {&provider}));
        QCOMPARE(model.Count(), 2);
        QCOMPARE(Command(model.At(0))->frameValue, 0xFF90u);
        // The record was consumed without giving the command any provider data, so the entry is an
        // ordinary command.
        QVERIFY(!Command(model.At(0))->ProviderData());
        QCOMPARE(model.At(1)->timestamp, At(1));
    }

    // A capture of the USB interface written before its timings were kept packed: every timing reads back,
    // the values a level seldom has too (beyond the half bit and the full bit, the ends of the range), and
    // saving what was read gives the file again, byte for byte.
    void interfaceCaptureIsReadAndWrittenAsBefore()
    {
        QFile fixture(QStringLiteral(TARVEX_FIXTURES_DIR "/pebra-timings.dali"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        const QByteArray original = fixture.readAll();
        CollectingModel model;
        QVERIFY(Load(original, model));
        // Checked before the loop, because the list of expected counts has exactly seven places.
        QCOMPARE(model.Count(), 7);
        const QVector<int> counts = {27, 15, 31, 15, 24, 0, 83};
        for (int row = 0; row < model.Count(); ++row) {
            const auto* entry = dynamic_cast<const PebraEntry*>(model.At(row));
            QVERIFY(entry);
            QCOMPARE(entry->data.TimingCount(), counts.at(row));
        }
        const auto* rejected = dynamic_cast<const PebraEntry*>(model.At(3));
        QCOMPARE(rejected->frameType, int(InvalidFrame));
        // The index counts from zero, so 5 points at 481 in the list below.
        QCOMPARE(rejected->data.ViolationIndex(), 5);
        QCOMPARE(rejected->data.SettlingTime(), 5000);
        DaliBitTimings timings;
        QVERIFY(rejected->data.GetBitTimings(&timings));
        // The extra parentheses keep the commas of the list from being taken as separate macro
        // arguments.
        QCOMPARE(timings.timings, (QVector<quint16>{0, 1, 352, 353, 480, 481, 769, 770, 896, 897, 417, 834, 2000,
                                                    0x8001, 0xFFFF}));

        DaliLogFile writer(&model);
        QCOMPARE(Save(writer), original);
    }

    void rawBitRecords()
    {
        const int v = QDataStream::Qt_5_4;
        QByteArray bits(32, '\0');
        // The bytes run 0x11, 0x22, 0x33 and so on, so each of the first five can be told from the
        // others in the value read back. Later products no longer fit into a byte and are cut to
        // their low 8 bits.
        for (int i = 0; i < bits.size(); ++i)
            bits[i] = char(0x11 * (i + 1));
        // 255 bits fill 32 bytes and 200 bits fill 25, far more than an entry keeps. The surplus
        // must still be read past, or the time after the bits would be wrong. The third record has
        // no bits and therefore no bytes between its count and its time.
        const QByteArray bytes = Bytes()
                                     .ProviderHeader({"pebra"})
                                     .I32(RawBits)
                                     .U8(255)
                                     .Raw(bits)
                                     .Time(At(0), v)
                                     .I32(0)
                                     .I16(0)
                                     .U8(0)
                                     .I32(RawBits)
                                     .U8(200)
                                     .Raw(bits.left(25))
                                     .Time(At(1), v)
                                     .I32(1)
                                     .PebraRecord(300, {}, -1)
                                     .I16(0)
                                     .U8(0)
                                     .I32(RawBits)
                                     .U8(0)
                                     .Time(At(2), v)
                                     .I32(0)
                                     .I16(0)
                                     .U8(0)
                                     .data;
        CollectingModel model;
        QVERIFY(Load(bytes, model));
        QCOMPARE(model.Count(), 3);
        for (int row = 0; row < 2; ++row) {
            DaliCommandEntry* raw = Command(model.At(row));
            QCOMPARE(raw->RawBitCount(), DaliCommandEntry::MaxRawBits);
            // Of the long records the first 40 bits are kept, which are the bytes 11 22 33 44 55.
            QCOMPARE(raw->RawBitsValue(), quint64(0x1122334455));
            QCOMPARE(raw->timestamp, At(row));
        }
        QCOMPARE(Command(model.At(1))->SettlingTime(), 300);
        QCOMPARE(Command(model.At(2))->RawBitCount(), 0);
        QCOMPARE(model.At(2)->timestamp, At(2));

        // What the entry keeps is what it writes: 40 bits in 5 bytes.
        DaliLogFile writer(&model);
        const QByteArray saved = Save(writer);
        CollectingModel again;
        QVERIFY(Load(saved, again));
        QCOMPARE(Command(again.At(0))->RawBitsValue(), quint64(0x1122334455));
        // The saved record states 40 bits and not the 255 it was read from. Keeping the old count
        // would announce 32 bytes where 5 follow.
        QVERIFY(saved.contains(Bytes().I32(RawBits).U8(40).Raw(bits.left(5)).data));
    }

    void shortAndEmptyFiles()
    {
        CollectingModel headerOnly;
        DaliLogFile file(&headerOnly);
        QSignalSpy progress(&file, &DaliLogFile::LoadProgressChanged);
        // A header with no record after it is a complete log: the load succeeds and is begun and
        // ended, but there is no progress to report.
        QVERIFY(Read(file, Bytes().I32(0x00060001).data));
        QCOMPARE(headerOnly.Count(), 0);
        QCOMPARE(headerOnly.begins, 1);
        QCOMPARE(headerOnly.ends, 1);
        QCOMPARE(progress.count(), 0);

        CollectingModel empty;
        // A file of no bytes at all has no header either and still loads without failing.
        QVERIFY(Load(QByteArray(), empty));
        QCOMPARE(empty.Count(), 0);

    }

    // A record of an unknown type, a file that ends inside a record (as a live log cut by a power loss
    // does) or one that carries bytes after its last record: the records before are loaded, the one that
    // cannot be read is not, and the load fails with one message.
    void damagedEndKeepsTheRecordsBefore_data()
    {
        const int v = QDataStream::Qt_5_4;
        const QByteArray two = Bytes()
                                   .I32(0x00060001)
                                   .I32(BusIdle)
                                   .Time(At(0), v)
                                   .I16(0)
                                   .I32(DaliForward)
                                   .I32(0xFF90)
                                   .Time(At(1), v)
                                   .I16(0x1001)
                                   .U8(0)
                                   .data;
        // The third record is 24 bytes long: type up to byte 4, frame up to 8, time up to 21, tag
        // up to 23 and quality in the last one. The cuts below fall inside the type, after it,
        // after the frame, inside the time and just before the quality.
        const QByteArray third = Bytes().I32(DaliForward).I32(0x0305).Time(At(2), v).I16(0).U8(0).data;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("error");
        const QString cut = QStringLiteral("The log file ends inside a record; it was cut short or is damaged.");
        QTest::newRow("complete") << two + third << 3 << QString();
        QTest::newRow("unknown record type") << two + Bytes().I32(50).I32(BusDown).Time(At(2), v).I16(0).data << 2
                                             << QStringLiteral("The log file contains unknown entry type 50.");
        for (int keep : {1, 3, 4, 8, 12, third.size() - 1})
            QTest::newRow(qPrintable(QStringLiteral("cut after %1 bytes of the last record").arg(keep)))
                << two + third.left(keep) << 2 << cut;
        // The three records are whole and all of them count. What is left is too short for the
        // four-byte type of another record, so the load fails all the same.
        QTest::newRow("stray byte at the end") << two + third + QByteArray(1, '\0') << 3 << cut;
        QTest::newRow("three stray bytes at the end") << two + third + QByteArray(3, '\x7f') << 3 << cut;
        QTest::newRow("only a cut record") << Bytes().I32(0x00060001).I32(BusIdle).U8(0).data << 0 << cut;
        // The list announces two names and ends there. This is a damaged header and not a cut
        // record, hence the other message.
        QTest::newRow("provider list cut") << Bytes().I32(0x00060003).U32(2).data << 0
                                           << QStringLiteral("The header of the log file is damaged.");
    }
    void damagedEndKeepsTheRecordsBefore()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        QFETCH(QString, error);
        CollectingModel model;
        DaliLogFile file(&model);
        QSignalSpy errors(&file, &DaliLogFile::ErrorOccured);
        QCOMPARE(Read(file, bytes), error.isEmpty());
        QCOMPARE(model.Count(), count);
        // The reader's own count has to agree with the model, so a record that was given up must
        // not be counted.
        QCOMPARE(file.EntriesRead(), count);
        QCOMPARE(errors.size(), error.isEmpty() ? 0 : 1);
        if (!error.isEmpty())
            QCOMPARE(errors.at(0).at(0).toString(), error);
        // A damaged header is refused before the load begins.
        QCOMPARE(model.begins, error.contains(QLatin1String("header")) ? 0 : 1);
        // A load that was begun must also be ended when it fails, so that the model is not left in
        // the middle of one.
        QCOMPARE(model.ends, model.begins);
        if (count >= 2) {
            QCOMPARE(static_cast<DaliCommandEntry*>(model.At(1))->frameValue, quint32(0xFF90));
            QCOMPARE(model.At(1)->lineTag, quint16(0x1001));
            QCOMPARE(model.At(1)->timestamp, At(1));
        }
    }

    // Damaged files as they were found: a log cut inside its last record, and the same log with one byte
    // more. Neither makes an entry of the bytes it cannot read whole.
    void damagedFixturesFailAfterTheirGoodRecords()
    {
        const auto load = [](const char* name, CollectingModel& model, QStringList* errors) {
            QFile file(QStringLiteral(TARVEX_FIXTURES_DIR "/bad-input/") + QLatin1String(name));
            // Both callers expect the load to fail. Returning true makes a fixture that cannot be
            // opened fail the test instead of passing for a damaged file.
            if (!file.open(QIODevice::ReadOnly))
                return true;
            return Load(file.readAll(), model, errors);
        };
        CollectingModel truncated;
        CollectingModel padded;
        QStringList truncatedErrors;
        QStringList paddedErrors;
        QVERIFY(!load("dali_truncated.dali", truncated, &truncatedErrors));
        QVERIFY(!load("dali_trailing_byte.dali", padded, &paddedErrors));
        const QStringList cut{QStringLiteral("The log file ends inside a record; it was cut short or is damaged.")};
        QCOMPARE(truncatedErrors, cut);
        QCOMPARE(paddedErrors, cut);
        QCOMPARE(truncated.Count(), TruncatedRecords);
        // The padded log gives one entry more because its last record is whole; only the byte
        // after it cannot be read. In the other file that record is the one that was cut.
        QCOMPARE(padded.Count(), TruncatedRecords + 1);
        for (const CollectingModel* model : {&truncated, &padded}) {
            for (int i = 0; i < model->Count(); ++i) {
                QVERIFY(model->At(i)->timestamp.isValid());
                // QDataStream gives zeros once the data has run out, so an entry made from missing
                // bytes would show up as a frame of 0.
                if (model->At(i)->IsCommand())
                    QVERIFY(static_cast<DaliCommandEntry*>(model->At(i))->frameValue != 0);
            }
        }
    }

    void damagedProviderListAllocatesNothing()
    {
        CollectingModel model;
        QStringList errors;
        // The header claims 2147483647 names, yet only four bytes follow. A list sized by that
        // number would ask for gigabytes before the first name is read. The result of the load is
        // not checked, only that it comes back and leaves the model in order.
        Load(Bytes().I32(0x00060003).U32(0x7FFFFFFF).I32(BusIdle).data, model, &errors);
        QVERIFY(model.Count() <= 1);
        QCOMPARE(model.ends, model.begins);
    }

    void saveProgress()
    {
        CollectingModel model;
        model.Add(new DaliStatusEntry(At(0), BusIdle));
        model.Add(new DaliStatusEntry(At(1), BusDown));
        DaliLogFile file(&model);
        QSignalSpy progress(&file, &DaliLogFile::LoadProgressChanged);
        Save(file);
        // With two entries the one step reported is the middle, 50. Saving sends no closing 100,
        // unlike loading.
        QCOMPARE(progress.count(), 1);
        QCOMPARE(progress.at(0).at(0).toInt(), 50);
    }

    void loadProgressRisesToTheEnd()
    {
        CollectingModel model;
        // The address byte wraps after 255, so entry 256 has the address 0 again. Only the number
        // of records matters here.
        for (int i = 0; i < 1000; ++i)
            model.Add(new DaliCommandEntry(quint8(i), quint8(0x90), At(i)));
        DaliLogFile writer(&model);
        const QByteArray bytes = Save(writer);

        CollectingModel loaded;
        DaliLogFile reader(&loaded);
        QSignalSpy progress(&reader, &DaliLogFile::LoadProgressChanged);
        QVERIFY(Read(reader, bytes));
        QCOMPARE(loaded.Count(), 1000);
        QVERIFY(progress.count() <= 101);
        // A thousand records give a hundred signals: progress is sent when the percentage changes
        // and not for each record. Strictly rising values show that none is sent twice.
        QCOMPARE(progress.count(), 100);
        for (int i = 1; i < progress.count(); ++i)
            QVERIFY(progress.at(i).at(0).toInt() > progress.at(i - 1).at(0).toInt());
        QCOMPARE(progress.last().at(0).toInt(), 100);
    }

    void loadAndSaveFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("capture.dali");
        CollectingModel model;
        model.Add(new DaliStatusEntry(At(0), InterfaceConnected));
        model.Add(new DaliCommandEntry(quint8(0xFF), quint8(0x90), At(1)));
        DaliLogFile writer(&model);
        QSignalSpy errors(&writer, &DaliLogFile::ErrorOccured);
        QVERIFY(writer.Save(path, nullptr, DaliLogFile::Binary));
        QCOMPARE(errors.count(), 0);
        // 4 bytes of header, 19 for the status (4 of type, 13 of time, 2 of tag) and 24 for the
        // command.
        QCOMPARE(QFileInfo(path).size(), qint64(4 + 19 + 24));
        // The folder must hold nothing but the log, so any helper file used while saving has to be
        // gone by now.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"capture.dali"});

        CollectingModel loaded;
        DaliLogFile reader(&loaded);
        QVERIFY(reader.Load(path, {}));
        QCOMPARE(loaded.Count(), 2);
        QVERIFY(!reader.Load(dir.filePath("missing.dali"), {}));
        // The missing file must fail before the model is told of a load, so the count is still
        // that of the first one.
        QCOMPARE(loaded.begins, 1);
    }

    // A time in a zone that does not exist is invalid; it is kept as a null time, which can be saved again.
    void unknownTimeZoneGivesANullTime()
    {
        // The time is laid out by hand because no QDateTime could be made for this zone: day,
        // milliseconds, the spec byte and then the name of the zone. The name has to be read as
        // well, or the line tag after it would be lost.
        const QByteArray bytes = Bytes()
                                     .I32(0x00060001)
                                     .I32(BusIdle)
                                     .I64(T0.date().toJulianDay())
                                     .U32(1000)
                                     .U8(Qt::TimeZone)
                                     .String("No/Such_Zone")
                                     .I16(0)
                                     .data;
        CollectingModel model;
        QVERIFY(Load(bytes, model));
        QCOMPARE(model.Count(), 1);
        QVERIFY(model.At(0)->timestamp.isNull());
        DaliLogFile writer(&model);
        CollectingModel again;
        QVERIFY(Load(Save(writer), again));
        QCOMPARE(again.Count(), 1);
    }

    // Damaged files, made by flipping, cutting and overwriting bytes of a good one, load without a crash
    // or a hang: either completely, or up to the record before the damage with one message.
    void damagedFilesAreReadSafely()
    {
        CollectingModel model;
        const quint8 bits[5] = {0xAB, 0xCD, 0xEF, 0x12, 0x80};
        for (int i = 0; i < 8; ++i) {
            auto* pebra = model.Add(new PebraEntry(quint8(i), quint8(0x90), At(i)));
            // The violation index runs through -1, 0 and 1, and the raw entries below hold 0 to 35
            // bits, so the good file mixes records of many lengths.
            pebra->data = Timing(1000 + i, {400, 833, 416}, i % 3 - 1);
            model.Add(new DaliCommandEntry(bits, quint8(5 * i), At(i)));
            model.Add(new DaliTextEntry(At(i), DaliTextSeverity::Information, "text"));
            model.Add(new PauseEntry(true, i % 2, At(i), At(i + 1), 1, At(i)));
            model.Add(new DaliErrorEntry(At(i), GenericError + i % 7));
        }
        DaliLogFile writer(&model);
        const QByteArray good = Save(writer);

        // The fixed seed makes each run produce the same damaged files, so a failure can be
        // repeated.
        QRandomGenerator random(20240517);
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes = good;
            const int changes = 1 + int(random.bounded(4u));
            for (int c = 0; c < changes; ++c) {
                const int at = int(random.bounded(quint32(bytes.size())));
                switch (random.bounded(3u)) {
                case 0:
                    bytes[at] = char(bytes.at(at) ^ (1 << random.bounded(8u)));
                    break;
                case 1:
                    bytes.truncate(at);
                    break;
                default:
                    // 0xFF and 0x7F drive lengths and counts to extremes: in the top byte of an
                    // int32 the first makes it negative and the second very large.
                    bytes[at] = char(random.bounded(2u) ? 0xFF : 0x7F);
                    break;
                }
                // Cutting at position 0 leaves nothing to damage further. The next change would
                // draw from an empty range and write outside the array, so this leaves the loop
                // over the changes.
                if (bytes.isEmpty())
                    break;
            }
            CollectingModel loaded;
            QStringList errors;
            const bool ok = Load(bytes, loaded, &errors);
            // A changed frame or time can still be read, so the content is not compared. What must
            // hold is that success comes without a message and failure with exactly one.
            QCOMPARE(errors.size(), ok ? 0 : 1);
            QCOMPARE(loaded.begins, loaded.ends);
        }
    }

    void saveReportsEveryFailure()
    {
        QTemporaryDir dir;
        CollectingModel model;
        model.Add(new DaliStatusEntry(At(0), BusIdle));
        DaliLogFile file(&model);
        QSignalSpy errors(&file, &DaliLogFile::ErrorOccured);

        const QString missing = dir.filePath("no such folder/capture.dali");
        QVERIFY(!file.Save(missing, nullptr, DaliLogFile::Binary));
        QCOMPARE(errors.count(), 1);
        // The message has to name the path that could not be written.
        QVERIFY(errors.at(0).at(0).toString().contains(missing));
        QVERIFY(!QFileInfo::exists(missing));

        // A folder in the place of the file cannot be replaced by it.
        const QString folder = dir.filePath("taken.dali");
        QVERIFY(QDir(dir.path()).mkdir("taken.dali"));
        QVERIFY(!file.Save(folder, nullptr, DaliLogFile::Binary));
        QCOMPARE(errors.count(), 2);
        QVERIFY(QFileInfo(folder).isDir());
        // The listing covers files and not folders, so it is empty only if the failed save left
        // nothing of its own behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }

    // A disk that fills up during the save leaves the earlier file as it was, and nothing beside it.
    void fullDiskKeepsTheGoodFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("capture.dali");
        CollectingModel small;
        small.Add(new DaliStatusEntry(At(0), BusIdle));
        DaliLogFile first(&small);
        QVERIFY(first.Save(path, nullptr, DaliLogFile::Binary));
        QFile good(path);
        QVERIFY(good.open(QIODevice::ReadOnly));
        const QByteArray before = good.readAll();
        // Closed before the next save, since some systems refuse to replace a file that is still
        // open.
        good.close();

        CollectingModel large;
        // 20000 commands of 24 bytes make 480004 bytes with the header, well beyond the limit of
        // 65536.
        for (int i = 0; i < 20000; ++i)
            large.Add(new DaliCommandEntry(quint8(i), quint8(0x90), At(i)));
        DaliLogFile second(&large);
        QSignalSpy errors(&second, &DaliLogFile::ErrorOccured);

        // The file size limit makes writes beyond 64 KiB fail as a full disk would.
        bool saved64 = true;
        {
            FileSizeLimit limit(64 * 1024);
            // Without an active limit the save would simply succeed, and the test would blame the
            // log file for it.
            QVERIFY(limit.IsActive());
            saved64 = second.Save(path, nullptr, DaliLogFile::Binary);
        }

        // The checks stand outside the block, where the limit object no longer exists.
        QVERIFY(!saved64);
        QCOMPARE(errors.count(), 1);
        QVERIFY(good.open(QIODevice::ReadOnly));
        QCOMPARE(good.readAll(), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"capture.dali"});
    }

    void writeBinaryRefusesTextFormats()
    {
        CollectingModel model;
        model.Add(new DaliStatusEntry(At(0), BusIdle));
        DaliLogFile file(&model);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QDataStream stream(&buffer);
        QVERIFY(!file.WriteBinary(stream, DaliLogFile::Csv));
        // Not even the header may have been written, so the format has to be checked before the
        // first byte goes out.
        QVERIFY(bytes.isEmpty());
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated
// meta-object code is included after it; without that the test would not link.
QTEST_MAIN(TestLogFile)
#include "tst_logfile.moc"
