// The SCI line protocol from byte tables: frames and check bytes, the probe answers, cutting a stream into
// frames (resynchronisation, garbage between frames, cut frames), SCI+ extension frames one frame late,
// and the entries of the received frame kinds.

#include "bus/ByteRateLimiter.h"
#include "bus/ProviderSpecificEntries.h"
#include "bus/SciFrame.h"
#include "telegram/DaliErrorEntry.h"

#include <QtTest>

#include <vector>

namespace {

// Takes ints so that a table can write 0xFF or an xor expression without a cast; each value is cut
// to its low eight bits.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v));
    return bytes;
}

// The check byte comes from the code under test, so rows built with this helper can't show that it
// is right. The rows that spell out five bytes with Bytes do that.
QByteArray Frame(int b0, int b1, int b2, int b3)
{
    return SciFrame::Make(quint8(b0), quint8(b1), quint8(b2), quint8(b3)).ToByteArray();
}

// Every frame the reader finds in the chunks, fed one after the other.
std::vector<SciFrame> Cut(SciFrameReader& reader, const QList<QByteArray>& chunks)
{
    // The reader belongs to the caller, so the start of a cut frame stays in it from one chunk to
    // the next, and a test can ask for its counters or feed it again afterwards.
    std::vector<SciFrame> frames;
    for (const QByteArray& chunk : chunks)
        reader.Feed(chunk.constData(), chunk.size(), [&](const SciFrame& f) { frames.push_back(f); });
    return frames;
}

// One byte string lets a single comparison cover the number of frames, their order and their
// content.
QByteArray Joined(const std::vector<SciFrame>& frames)
{
    QByteArray all;
    for (const SciFrame& f : frames)
        all += f.ToByteArray();
    return all;
}

} // namespace

Q_DECLARE_METATYPE(QList<QByteArray>)

class TestSciFrame : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a test with its table by name alone, the table having the suffix _data, and
    // runs the test once for each row. Rename both together, or the test finds no columns to
    // fetch.
    void SentFramesCarryTheirCheckByte_data();
    void SentFramesCarryTheirCheckByte();
    void ProbeAnswers_data();
    void ProbeAnswers();
    void ReaderCutsStreams_data();
    void ReaderCutsStreams();
    void ReaderHoldsNoMoreThanAFrameOfGarbage();
    void PlainInterfaceHandlesEachFrameAtOnce();
    void SciPlusHoldsDataFramesForTheirExtension();
    void EntriesOfReceivedKinds_data();
    void EntriesOfReceivedKinds();
    void ExtensionDataRidesOnCommandEntriesOnly();
    void RateLimiterKeepsToTheLineRate();
};

void TestSciFrame::SentFramesCarryTheirCheckByte_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("expected");
    // The last byte is the xor of the four before it: A3 ^ 00 ^ FF ^ 90 = CC. Byte 1 is unused by
    // a 16-bit frame and goes out as 00.
    QTest::newRow("16-bit FF90") << SciFrame::Forward16Frame(0xFF90).ToByteArray() << Bytes({0xA3, 0x00, 0xFF, 0x90, 0xCC});
    QTest::newRow("16-bit keeps the low 16 bits") << SciFrame::Forward16Frame(0x12FF90).ToByteArray()
                                                  << Bytes({0xA3, 0x00, 0xFF, 0x90, 0xCC});
    // Here the check byte comes to D4.
    QTest::newRow("24-bit") << SciFrame::Forward24Frame(0x123456).ToByteArray()
                            << Bytes({0xA4, 0x12, 0x34, 0x56, 0xA4 ^ 0x12 ^ 0x34 ^ 0x56});
    // The top byte AB must neither show up in the frame nor enter the check byte, so the result
    // equals that of the row before.
    QTest::newRow("24-bit keeps the low 24 bits") << SciFrame::Forward24Frame(0xAB123456).ToByteArray()
                                                  << Bytes({0xA4, 0x12, 0x34, 0x56, 0xA4 ^ 0x12 ^ 0x34 ^ 0x56});
    QTest::newRow("probe") << SciFrame::Probe().ToByteArray() << Bytes({0xE0, 0x42, 0x17, 0x23, 0x96});
}

void TestSciFrame::SentFramesCarryTheirCheckByte()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, expected);
    // Compared as hex text, so that a failure prints readable bytes.
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
}

void TestSciFrame::ProbeAnswers_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("answer");
    // Spelled out with its check byte, D0 ^ 11 ^ 17 ^ 2A = FC, because the answer is recognised by
    // its exact bytes.
    QTest::newRow("SCI+") << Bytes({0xD0, 0x11, 0x17, 0x2A, 0xFC}) << int(SciProbeAnswer::SciPlus);
    QTest::newRow("plain SCI") << Frame(0x00, 0x00, 0x00, 0x01) << int(SciProbeAnswer::PlainSci);
    // The kind sits in the low bits of byte 0, so 0x10 is still kind 0.
    QTest::newRow("plain, any byte 0 of kind 0 but D0") << Frame(0x10, 0x42, 0x17, 0x23) << int(SciProbeAnswer::PlainSci);
    // Extension frames start with D0 too, so that byte alone must not settle which interface is
    // there.
    QTest::newRow("D0 with other bytes: keep waiting") << Frame(0xD0, 0x11, 0x17, 0x2B) << int(SciProbeAnswer::None);
    // Differs from the SCI+ answer in the check byte only, FD instead of FC.
    QTest::newRow("wrong check byte") << Bytes({0xD0, 0x11, 0x17, 0x2A, 0xFD}) << int(SciProbeAnswer::None);
    // Bus traffic can arrive while the probe is waiting; a data frame must not pass for its
    // answer.
    QTest::newRow("not kind 0") << Frame(0x03, 0x00, 0xFF, 0x90) << int(SciProbeAnswer::None);
}

void TestSciFrame::ProbeAnswers()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, answer);
    // FromBytes is given a pointer without a length, so each row must hold a whole frame of five
    // bytes.
    QCOMPARE(int(ProbeAnswerOf(SciFrame::FromBytes(reinterpret_cast<const quint8*>(frame.constData())))), answer);
}

void TestSciFrame::ReaderCutsStreams_data()
{
    // With their check bytes the three frames are 03 00 FF 90 6C, 02 00 00 55 57 and 04 12 34 56
    // 74. Garbage added to a row must not form a matching window of five with its neighbours, or
    // the reader would rightly take that as a frame.
    const QByteArray a = Frame(0x03, 0x00, 0xFF, 0x90);
    const QByteArray b = Frame(0x02, 0x00, 0x00, 0x55);
    const QByteArray c = Frame(0x04, 0x12, 0x34, 0x56);
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QByteArray>("frames");
    // Bytes the reader still holds after the last chunk.
    QTest::addColumn<int>("pending");
    QTest::newRow("frames back to back") << QList<QByteArray>{a + b + c} << a + b + c << 0;
    // The window 77 03 00 FF 90 fails, since its first four bytes give 8B and not 90. Moving on by
    // one byte finds the frame.
    QTest::newRow("one stray byte before a frame") << QList<QByteArray>{Bytes({0x77}) + a} << a << 0;
    QTest::newRow("garbage between frames")
        << QList<QByteArray>{a + Bytes({0xFF, 0x00, 0x13}) + b + Bytes({0x55, 0xAA}) + c} << a + b + c << 0;
    // The reads bring 2, 7 and 1 bytes: the second ends one frame and starts the next, the third
    // is a lone check byte.
    QTest::newRow("a frame cut across reads") << QList<QByteArray>{a.left(2), a.mid(2) + b.left(4), b.mid(4)} << a + b
                                              << 0;
    // The check byte should be 6C. The reader has to move on byte by byte through the bad frame,
    // because skipping ahead too far could cost the good one behind it.
    QTest::newRow("a frame with a wrong check byte is never taken")
        << QList<QByteArray>{a.left(4) + Bytes({0x00}) + b} << b << 0;
    // Only the leading 03 is given up. The four bytes after it are too few to judge and could
    // still begin a frame, hence 4 pending.
    QTest::newRow("a bad frame at the end of a read waits, it is not taken")
        << QList<QByteArray>{a + Bytes({0x03, 0x00, 0xFF, 0x90, 0x00})} << a << 4;
    QTest::newRow("a cut frame waits for the rest") << QList<QByteArray>{a + c.left(3)} << a << 3;
}

void TestSciFrame::ReaderCutsStreams()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QByteArray, frames);
    QFETCH(int, pending);
    SciFrameReader reader;
    QCOMPARE(Joined(Cut(reader, chunks)).toHex(' '), frames.toHex(' '));
    QCOMPARE(reader.Pending(), pending);
}

void TestSciFrame::ReaderHoldsNoMoreThanAFrameOfGarbage()
{
    // A long run of bytes in which no window of five has a matching check byte.
    QByteArray garbage(100000, char(0x01));
    // Four bytes of 01 xor to 00, which never equals the fifth, 01.
    SciFrameReader reader;
    QVERIFY(Cut(reader, {garbage}).empty());
    QVERIFY(reader.Pending() < SciFrame::Size);
    // Every byte is either dropped or still held: with four held, the count must be 99996.
    QCOMPARE(reader.Dropped(), qint64(garbage.size() - reader.Pending()));
    // ... and the first frame after it is found again.
    const QByteArray frame = Frame(0x02, 0x00, 0x00, 0x42);
    // The same reader goes on, so the frame arrives behind the leftover 01 bytes and has to be
    // found after them.
    QCOMPARE(Joined(Cut(reader, {frame})).toHex(), frame.toHex());
}

void TestSciFrame::PlainInterfaceHandlesEachFrameAtOnce()
{
    SciReceiver receiver;
    receiver.Reset();
    const SciFrame data = SciFrame::Make(0x03, 0x00, 0xFF, 0x90);
    // A plain interface sends no extension frames, so holding the frame back would only delay it,
    // and there is no reason to probe.
    const SciReceiver::Step step = receiver.Take(data);
    QVERIFY(step.handled);
    QVERIFY(step.handled->frame == data);
    QVERIFY(!step.handled->extension.HasExtension());
    QVERIFY(!step.sendProbe);
}

void TestSciFrame::SciPlusHoldsDataFramesForTheirExtension()
{
    const SciFrame first = SciFrame::Make(0x03, 0x00, 0xFF, 0x90);
    const SciFrame second = SciFrame::Make(0x02, 0x00, 0x00, 0x55);
    const SciFrame extension = SciFrame::Make(0xD0, 0x07, 0x1E, 0x0A);
    SciReceiver receiver;
    receiver.Reset();
    receiver.SetSciPlus(true);

    // The first data frame waits; its extension frame hands it over with S 30, N 10, eca 7.
    QVERIFY(!receiver.Take(first).handled);
    // Bytes 1 to 3 of the extension frame are eca, signal and noise: 07, 1E = 30 and 0A = 10.
    SciReceiver::Step step = receiver.Take(extension);
    QVERIFY(step.handled);
    QVERIFY(step.handled->frame == first);
    QCOMPARE(int(step.handled->extension.eca), 7);
    QCOMPARE(int(step.handled->extension.signalLevel), 30);
    QCOMPARE(int(step.handled->extension.noiseLevel), 10);
    QVERIFY(!step.sendProbe);

    // A data frame followed by another data frame: the first goes without extension, the probe again.
    QVERIFY(!receiver.Take(second).handled); // the extension frame before it belongs to no one
    // One step hands out the held frame and puts the new one in its place, so the caller gets the
    // frame before the one it passed in.
    step = receiver.Take(first);
    QVERIFY(step.handled);
    QVERIFY(step.handled->frame == second);
    QVERIFY(!step.handled->extension.HasExtension());
    // A missing extension frame casts doubt on the interface still being SCI+, so the receiver
    // asks its caller to probe; it sends nothing itself.
    QVERIFY(step.sendProbe);

    // After Reset nothing is held and the interface counts as plain until the probe says otherwise.
    receiver.Reset();
    QVERIFY(!receiver.IsSciPlus());
    QVERIFY(receiver.Take(second).handled);
}

void TestSciFrame::EntriesOfReceivedKinds_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("frameType"); // -1: no command entry
    QTest::addColumn<quint32>("frameValue");
    QTest::addColumn<int>("errorCode"); // -1: no error entry
    // The answer byte of a backward frame goes to the top of the value: A5 becomes A5000000.
    QTest::newRow("backward") << Frame(0x02, 0x00, 0x00, 0xA5) << int(BackwardFrame) << 0xA5000000u << -1;
    // Byte 1 is filled with 77 to show that it stays out of a 16-bit value.
    QTest::newRow("16-bit forward") << Frame(0x03, 0x77, 0xFF, 0x90) << int(DaliForward) << 0xFF90u << -1;
    QTest::newRow("24-bit forward is eDALI") << Frame(0x04, 0x12, 0x34, 0x56) << int(EDaliForward) << 0x123456u << -1;
    // F3 counts as kind 3, as the high four bits of byte 0 are ignored.
    QTest::newRow("kind bits only") << Frame(0xF3, 0x00, 0x01, 0x02) << int(DaliForward) << 0x0102u << -1;
    // For kind 7 the status code is in byte 3, and codes 2 and 3 alone lead to an entry in these
    // rows.
    QTest::newRow("status 2: error") << Frame(0x07, 0x00, 0x00, 0x02) << -1 << 0u << int(GenericError);
    QTest::newRow("status 3: trash") << Frame(0x07, 0x00, 0x00, 0x03) << -1 << 0u << int(Trash);
    QTest::newRow("status 1: nothing") << Frame(0x07, 0x00, 0x00, 0x01) << -1 << 0u << -1;
    QTest::newRow("interface answer: nothing") << Frame(0x00, 0x00, 0x00, 0x01) << -1 << 0u << -1;
    QTest::newRow("kind 1: nothing") << Frame(0x01, 0x00, 0x00, 0x01) << -1 << 0u << -1;
    QTest::newRow("kind 5: nothing") << Frame(0x05, 0x00, 0x00, 0x01) << -1 << 0u << -1;
    QTest::newRow("kind 6: nothing") << Frame(0x06, 0x00, 0x00, 0x01) << -1 << 0u << -1;
}

void TestSciFrame::EntriesOfReceivedKinds()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, frameType);
    QFETCH(quint32, frameValue);
    QFETCH(int, errorCode);
    const QDateTime time = QDateTime::currentDateTime();
    const SciHandledFrame handled{SciFrame::FromBytes(reinterpret_cast<const quint8*>(frame.constData())), {}};
    const std::unique_ptr<DaliLogEntry> entry = SciEntryFor(handled, time);
    // Both columns at -1 mean that the frame is not logged. This has to return before the checks
    // below, which use the entry.
    if (frameType < 0 && errorCode < 0) {
        QVERIFY(!entry);
        return;
    }
    QVERIFY(entry);
    QCOMPARE(entry->timestamp, time);
    if (errorCode >= 0) {
        auto* error = dynamic_cast<DaliErrorEntry*>(entry.get());
        QVERIFY(error);
        QCOMPARE(error->code, errorCode);
        return;
    }
    // The cast names the exact template instance, so an entry without room for extension data
    // would fail here even if its frame were right.
    auto* command = dynamic_cast<ProviderSpecificDaliCommandEntry<PlcExtendedData>*>(entry.get());
    QVERIFY(command);
    QCOMPARE(command->frameType, frameType);
    QCOMPARE(command->frameValue, frameValue);
    QVERIFY(!command->data.HasExtension());
}

void TestSciFrame::ExtensionDataRidesOnCommandEntriesOnly()
{
    PlcExtendedData extension;
    extension.eca = 7;
    extension.signalLevel = 30;
    extension.noiseLevel = 10;
    const QDateTime time = QDateTime::currentDateTime();
    const auto command = SciEntryFor({SciFrame::Make(0x03, 0x00, 0xFF, 0x90), extension}, time);
    auto* withData = dynamic_cast<ProviderSpecificDaliCommandEntry<PlcExtendedData>*>(command.get());
    QVERIFY(withData);
    QCOMPARE(int(withData->data.eca), 7);
    // The two spaces at the end are part of the column text.
    QCOMPARE(withData->ColumnText(DaliEntryColumn::Extended), QStringLiteral("S=30 N=10 ECA=7  "));
    // The same extension data is passed with a status frame, which must still become an error
    // entry.
    const auto status = SciEntryFor({SciFrame::Make(0x07, 0x00, 0x00, 0x03), extension}, time);
    QVERIFY(dynamic_cast<DaliErrorEntry*>(status.get()));
}

void TestSciFrame::RateLimiterKeepsToTheLineRate()
{
    // The times are passed in as plain milliseconds, so the test runs without waiting and does not
    // depend on the machine's load. The limiter starts with a full burst.
    ByteRateLimiter limiter(1000, 100); // 1000 bytes a second, bursts of 100
    QCOMPARE(limiter.Take(0, 500), qint64(100));
    QCOMPARE(limiter.Take(0, 500), qint64(0));
    QVERIFY(limiter.WaitMs(0) > 0);
    // 50 ms at 1000 bytes a second refill 50 bytes, and this call uses them up.
    QCOMPARE(limiter.Take(50, 500), qint64(50));
    // A long pause refills no more than one burst.
    QCOMPARE(limiter.Take(60000, 5000), qint64(100));
    // Over a second of steady asking, about the rate goes through.
    qint64 taken = 0;
    // The burst was just used up, so these 1000 steps of 1 ms can add 1000 bytes at most. The
    // lower bound of 990 leaves room for rounding.
    for (qint64 ms = 60001; ms <= 61000; ++ms)
        taken += limiter.Take(ms, 4096);
    QVERIFY2(taken >= 990 && taken <= 1000, qPrintable(QString::number(taken)));
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSciFrame)
#include "tst_sciframe.moc"
