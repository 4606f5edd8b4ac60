/*
 * Checks the link protocol at three levels: the builders and parsers of single messages, the
 * cipher envelope that can wrap such a message, and LinkStreamReader, which cuts a byte stream
 * back into messages. A message is a type byte, a payload length byte and the payload; an envelope
 * is '*', a count byte and that many cipher bytes. The tables pin exact bytes and sizes, and later
 * tests feed the builders' output to the parsers and the reader. Building and opening must use the
 * same key and chain, so the helpers and the readers share kKey and kChain.
 */
#include "bus/link/CRijndael.h"
#include "bus/link/LinkEnvelope.h"
#include "bus/link/LinkMessage.h"
#include "bus/link/LinkStreamReader.h"

#include <QRandomGenerator>
#include <QtTest>

// Makes the enum known to Qt's meta-type system, so that it can be a column in openEnvelope_data
// and be read by QFETCH. The macro specialises a Qt template and therefore has to stand outside
// the unnamed namespace.
Q_DECLARE_METATYPE(LinkEnvelopeResult)

namespace {

// fromHex skips characters that are not hex digits, so spaces only group the fields: "2a10 0102"
// yields the four bytes 2a 10 01 02.
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Key and chain are 16 bytes each, one AES-128 key and one cipher block. The five-byte key "short"
// used further down makes opening fail with CipherFailed.
const QByteArray kKey = "k3y-0f-the-t3st!";
const QByteArray kChain = Hex("f0e1d2c3b4a5968778695a4b3c2d1e0f");

// Passes on the null array with which BuildLinkEnvelope refuses an input; envelopeSizes relies on
// that for lengths 0 and 241.
QByteArray Envelope(const QByteArray& inner)
{
    return BuildLinkEnvelope(inner, kKey, kChain);
}

// An envelope around raw bytes, whatever their length byte says.
QByteArray RawEnvelope(const QByteArray& plain)
{
    // LinkEncrypt pads to whole blocks but leaves the length byte as it is, so a test can announce
    // more than is there: 0a 0f 01 02 becomes one cipher block, while its length byte claims 17
    // bytes in total.
    const QByteArray cipher = LinkEncrypt(plain, kKey, kChain);
    // The count is a single byte, so plain must not exceed 240 bytes here: 241 would pad to 256,
    // which no longer fits.
    return QByteArray(1, '*') + char(cipher.size()) + cipher;
}

// Encodes to eight telegram bytes, 40 00 10 ff 90 00 00 00. The frame bytes that are not set here
// go out as zeros.
QuenorTelegram SendRequest()
{
    QuenorTelegram t;
    t.direction = 1;
    t.kind = QuenorTelegram::Send;
    t.request.frame[0] = 0xFF;
    t.request.frame[1] = 0x90;
    t.request.bitCount = 16;
    return t;
}

// Encodes to 18 telegram bytes, of which the timing list takes two per entry. direction keeps its
// default, and parsers() expects 0 after the round trip.
QuenorTelegram ForwardFrameReport()
{
    QuenorTelegram t;
    t.kind = QuenorTelegram::BusData;
    t.subKind = QuenorTelegram::ForwardFrameReceived;
    t.report.bitCount = 16;
    t.report.data[0] = 0x01;
    t.report.data[1] = 0x02;
    // Numbers wider than a byte go out low byte first: 15000 is 0x3A98 and becomes 98 3a 00 00,
    // and the timing 833 is 0x0341 and becomes 41 03.
    t.report.settlingTime = 15000;
    t.report.timingCount = 3;
    t.report.bitTimings[0] = 416;
    t.report.bitTimings[1] = 833;
    t.report.bitTimings[2] = 417;
    return t;
}

// What one TakeAll pass got out of a reader. messages and enveloped run in step, index by index;
// drops is a list of its own, so the order between a drop and a message is not kept.
struct Taken {
    QList<QByteArray> messages;
    QList<bool> enveloped;
    QList<LinkEnvelopeResult> drops;
};

// Drains the reader until it asks for more data. The loop ends only because Next either uses up
// bytes or returns NeedMoreData; a result that did neither would keep it here for ever.
Taken TakeAll(LinkStreamReader& reader)
{
    Taken taken;
    QByteArray message;
    bool enveloped = false;
    for (;;) {
        const LinkStreamReader::Result result = reader.Next(message, &enveloped);
        if (result == LinkStreamReader::NeedMoreData)
            return taken;
        if (result == LinkStreamReader::Message) {
            taken.messages << message;
            taken.enveloped << enveloped;
        } else {
            // Fetched before Next is called again, because LastDropReason speaks only of the
            // latest drop.
            taken.drops << reader.LastDropReason();
        }
    }
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data runs before its
// namesake and fills a table; the test then runs once per row and reads the columns with QFETCH,
// so column names and types must match on both sides.
class TestLinkProtocol : public QObject
{
    Q_OBJECT

private slots:
    void builders_data()
    {
        // The expected bytes are literals, so a change of the wire layout shows here even when
        // builders and parsers change together.
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("protocol version") << BuildProtocolVersionMessage() << Hex("010101");
        // Length 0x11 is 17: three bytes of version, a zero byte as separator and 13 bytes of
        // name. The zero is appended as a char, since a C string would end at it.
        QTest::newRow("communicator info") << BuildCommunicatorInfoMessage()
                                           << (Hex("0211") + QByteArray("1.0", 3) + '\0' + "Quenor Server");
        QTest::newRow("enumerate") << BuildEnumerateMessage() << Hex("0500");
        // Length 7 covers the id, the eDALI flag and five serial bytes. No serial length or
        // terminator is sent: the serial is the rest of the payload.
        QTest::newRow("device entry") << BuildDeviceEntryMessage(1, true, "SN-42") << (Hex("06070101") + "SN-42");
        QTest::newRow("device entry, no eDALI") << BuildDeviceEntryMessage(2, false, "") << Hex("06020200");
        QTest::newRow("enumeration end") << BuildEnumerationEndMessage() << Hex("0700");
        QTest::newRow("open 3") << BuildOpenDeviceMessage(3) << Hex("0a0103");
        QTest::newRow("opened") << BuildDeviceOpenedMessage(3) << Hex("0b0103");
        // Ids above 127 must go out as one unsigned byte, 200 as c8 and 255 as ff.
        QTest::newRow("close") << BuildCloseDeviceMessage(200) << Hex("0c01c8");
        QTest::newRow("closed") << BuildDeviceClosedMessage(255) << Hex("0d01ff");
        QTest::newRow("send telegram") << BuildSendTelegramMessage(1, SendRequest())
                                       << Hex("140901 4000 10 ff90000000");
        // Length 0x13 is 19: the id, four leading bytes, the bit count 0x10, two data bytes, four
        // bytes of settling time, the timing count 3 and three timings of two bytes.
        QTest::newRow("device telegram") << BuildDeviceTelegramMessage(4, ForwardFrameReport())
                                         << Hex("151304 11000000 10 0102 983a0000 03 a001 4103 a101");
    }

    void builders()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, expected);
        QCOMPARE(message.toHex(), expected.toHex());
    }

    void buildersRefuseWhatDoesNotFit()
    {
        // The payload length is one byte, so 255 is the largest payload and gives 2 + 255 = 257
        // bytes. One byte more must give a null array instead of a length that has wrapped to 0.
        QVERIFY(BuildLinkMessage(MsgDeviceEntry, QByteArray(255, 'x')).size() == 257);
        QVERIFY(BuildLinkMessage(MsgDeviceEntry, QByteArray(256, 'x')).isNull());
        // Id and eDALI flag take two of the 255 payload bytes, which leaves 253 for the serial.
        QVERIFY(!BuildDeviceEntryMessage(1, false, QByteArray(253, 's')).isNull());
        QVERIFY(BuildDeviceEntryMessage(1, false, QByteArray(254, 's')).isNull());
        // The id byte comes on top of the telegram, so 255 telegram bytes already make a payload
        // of 256.
        QVERIFY(BuildTelegramMessage(MsgDeviceTelegram, 1, QByteArray(255, 't')).isNull());
    }

    void envelopeSizes_data()
    {
        // The envelope is 2 bytes plus the inner length rounded up to a multiple of 16: 17 gives
        // 32 + 2 = 34, and 185 gives 192 + 2 = 194. At 240 the padded size still fits the count
        // byte; 241 would need 256. An envelopeLength of 0 marks a refusal.
        QTest::addColumn<int>("innerLength");
        QTest::addColumn<int>("envelopeLength");
        QTest::newRow("enumerate") << 2 << 18;
        QTest::newRow("open") << 3 << 18;
        QTest::newRow("one block") << 16 << 18;
        QTest::newRow("send with 8-byte telegram") << 11 << 18;
        QTest::newRow("block and a byte") << 17 << 34;
        QTest::newRow("longest telegram message") << 185 << 194;
        QTest::newRow("largest count") << 240 << 242;
        QTest::newRow("count would overflow") << 241 << 0;
        QTest::newRow("empty") << 0 << 0;
    }

    void envelopeSizes()
    {
        QFETCH(int, innerLength);
        QFETCH(int, envelopeLength);
        QByteArray inner(innerLength, '\x33');
        // Opening cuts the padding by the message's own length byte, so that byte has to be right:
        // for 17 bytes it holds 15, and 2 + 15 picks the 17 out of 32 deciphered bytes. The guard
        // keeps the empty row from writing to index 1.
        if (innerLength >= 2)
            inner[1] = char(innerLength - 2);
        const QByteArray envelope = Envelope(inner);
        QCOMPARE(envelope.size(), envelopeLength);
        if (envelopeLength == 0) {
            QVERIFY(envelope.isNull());
            return;
        }
        QCOMPARE(quint8(envelope[0]), quint8('*'));
        // The count covers the cipher bytes only, not the '*' or the count itself.
        QCOMPARE(quint8(envelope[1]), quint8(envelopeLength - 2));
        QByteArray opened;
        QCOMPARE(OpenLinkEnvelope(envelope, opened, kKey, kChain), LinkEnvelopeResult::Ok);
        QCOMPARE(opened, inner);
        // Equal frames give equal envelopes: every envelope starts from the fixed chain.
        QCOMPARE(Envelope(inner), envelope);
    }

    void sendRequestEnvelope()
    {
        const QByteArray inner = BuildSendTelegramMessage(1, SendRequest());
        // Type, length and id plus eight telegram bytes make 11, which still fits one block, hence
        // 2 + 16 = 18.
        QCOMPARE(inner.size(), 11);
        QCOMPARE(Envelope(inner).size(), 18);
        // The settings store's key when none is given.
        QByteArray opened;
        // Both calls leave out key and chain, so they must fall back on the same defaults for the
        // round trip to work.
        QCOMPARE(OpenLinkEnvelope(BuildLinkEnvelope(inner), opened), LinkEnvelopeResult::Ok);
        QCOMPARE(opened, inner);
    }

    // How the deciphered frame is cut, and which envelopes are refused.
    void openEnvelope_data()
    {
        QTest::addColumn<QByteArray>("envelope");
        QTest::addColumn<LinkEnvelopeResult>("result");
        QTest::addColumn<QByteArray>("inner");
        QTest::newRow("padding cut") << RawEnvelope(Hex("0a0103")) << LinkEnvelopeResult::Ok << Hex("0a0103");
        // 0x0e is 14, and 2 + 14 is exactly the 16 deciphered bytes, the upper edge of what is
        // accepted. The next row's 0x0f asks for 17 and is refused.
        const QByteArray exact = Hex("15 0e 0102030405060708090a0b0c0d0e");
        QTest::newRow("length byte fills the blocks") << RawEnvelope(exact) << LinkEnvelopeResult::Ok << exact;
        QTest::newRow("length past the deciphered bytes")
            << RawEnvelope(Hex("15 0f 0102030405060708090a0b0c0d0e")) << LinkEnvelopeResult::InnerLengthTooLong
            << QByteArray();
        QTest::newRow("length 255 in one block")
            << RawEnvelope(Hex("15ff")) << LinkEnvelopeResult::InnerLengthTooLong << QByteArray();
        // A '*' with count 0 is recognised as an envelope with nothing in it. A count of 16 with
        // two bytes behind it is not taken as an envelope at all, just like a frame without the
        // '*'.
        QTest::newRow("no cipher bytes") << Hex("2a00") << LinkEnvelopeResult::NoCipherBytes << QByteArray();
        QTest::newRow("count past the frame") << Hex("2a10 0102") << LinkEnvelopeResult::NotAnEnvelope << QByteArray();
        QTest::newRow("plain frame") << Hex("0a0103") << LinkEnvelopeResult::NotAnEnvelope << QByteArray();
        QTest::newRow("one byte") << Hex("2a") << LinkEnvelopeResult::NotAnEnvelope << QByteArray();
    }

    void openEnvelope()
    {
        QFETCH(QByteArray, envelope);
        QFETCH(LinkEnvelopeResult, result);
        QFETCH(QByteArray, inner);
        // The marker text shows that the output is written only on success: after a refusal it
        // must read as before.
        QByteArray opened = "untouched";
        QCOMPARE(OpenLinkEnvelope(envelope, opened, kKey, kChain), result);
        QCOMPARE(opened, result == LinkEnvelopeResult::Ok ? inner : QByteArray("untouched"));
    }

    // A count that is no whole number of blocks is padded, never read past; a wrong key gives noise that is
    // either refused or handed on as a frame of its own length.
    void envelopeNoise()
    {
        QByteArray opened;
        // Counts 1 to 47 cover part blocks as well as the whole ones at 16 and 32. The bytes come
        // from plain arithmetic, so each run sees the same noise.
        for (int count = 1; count < 48; ++count) {
            QByteArray envelope = QByteArray(1, '*') + char(count);
            for (int i = 0; i < count; ++i)
                envelope += char(i * 37 + count);
            const LinkEnvelopeResult result = OpenLinkEnvelope(envelope, opened, kKey, kChain);
            // The second deciphered byte decides the outcome. With count 5 there are 16 bytes
            // after padding, so a value up to 14 is accepted and 15 or more is refused as too
            // long.
            if (result == LinkEnvelopeResult::Ok)
                QCOMPARE(opened.size(), quint8(opened[1]) + 2);
            else
                QCOMPARE(result, LinkEnvelopeResult::InnerLengthTooLong);
        }
        const QByteArray other = BuildLinkEnvelope(BuildEnumerateMessage(), "another-key-0000", kChain);
        const LinkEnvelopeResult result = OpenLinkEnvelope(other, opened, kKey, kChain);
        QVERIFY(result == LinkEnvelopeResult::Ok || result == LinkEnvelopeResult::InnerLengthTooLong);
        // A key of invalid length fails before anything is deciphered and has its own result,
        // apart from the noise that a wrong key of valid length gives.
        QCOMPARE(OpenLinkEnvelope(other, opened, "short", kChain), LinkEnvelopeResult::CipherFailed);
    }

    void parsers()
    {
        // Input comes from the matching builders, so this part shows that each pair agrees; the
        // bytes themselves are pinned in builders().
        LinkDeviceEntry entry;
        QVERIFY(ParseDeviceEntryMessage(BuildDeviceEntryMessage(7, true, "PB-0001"), entry));
        QCOMPARE(entry.deviceId, 7);
        QCOMPARE(int(entry.eDali), 1);
        QCOMPARE(entry.serial, QByteArray("PB-0001"));
        // An id byte of 0x80 or more reads as negative, as the analyzer keeps it.
        QVERIFY(ParseDeviceEntryMessage(BuildDeviceEntryMessage(0x80, false, "x"), entry));
        // ParseDeviceIdMessage gives its id as an unsigned byte, so the same device reads 128
        // there and -128 here; comparing the two needs a cast.
        QCOMPARE(entry.deviceId, -128);

        QString version;
        QString name;
        QVERIFY(ParseCommunicatorInfoMessage(BuildCommunicatorInfoMessage(), version, name));
        QCOMPARE(version, QStringLiteral("1.0"));
        QCOMPARE(name, QStringLiteral("Quenor Server"));
        quint8 protocol = 0;
        QVERIFY(ParseProtocolVersionMessage(BuildProtocolVersionMessage(), protocol));
        QCOMPARE(int(protocol), 1);

        quint8 id = 0;
        for (const QByteArray& message : {BuildOpenDeviceMessage(9), BuildDeviceOpenedMessage(9),
                                          BuildCloseDeviceMessage(9), BuildDeviceClosedMessage(9)}) {
            // Cleared on each pass, or the 9 from the message before would hide a parser that does
            // not write the id.
            id = 0;
            QVERIFY(ParseDeviceIdMessage(message, id));
            QCOMPARE(int(id), 9);
        }

        QuenorTelegram telegram;
        // The bool picks the accepted message type: false takes the device telegram, true the send
        // request. telegram is reused below, so its direction has to change from 0 to 1 there.
        QVERIFY(ParseTelegramMessage(BuildDeviceTelegramMessage(4, ForwardFrameReport()), false, id, telegram));
        QCOMPARE(int(id), 4);
        QCOMPARE(telegram.direction, 0);
        QCOMPARE(telegram.report.settlingTime, 15000u);
        QCOMPARE(int(telegram.report.bitTimings[2]), 417);
        QVERIFY(ParseTelegramMessage(BuildSendTelegramMessage(2, SendRequest()), true, id, telegram));
        QCOMPARE(int(id), 2);
        QCOMPARE(telegram.direction, 1);
        QCOMPARE(int(telegram.request.frame[1]), 0x90);
    }

    // Messages that a side must not act on: too short for what they announce or carry.
    void parsersRefuse()
    {
        LinkDeviceEntry entry;
        quint8 id = 0;
        QuenorTelegram telegram;
        QByteArray wire;
        QString version;
        QString name;
        quint8 protocol = 0;
        // A type is reported only when the length byte is there too; a lone byte gives -1.
        QCOMPARE(LinkMessageTypeOf(Hex("05")), -1);
        QCOMPARE(LinkMessageTypeOf(Hex("0500")), 5);

        QVERIFY(!ParseDeviceEntryMessage(Hex("0601ff"), entry));                // no eDALI byte
        QVERIFY(!ParseDeviceEntryMessage(Hex("06050101"), entry));              // shorter than announced
        QVERIFY(!ParseDeviceEntryMessage(Hex("0b020101"), entry));              // another type
        QVERIFY(!ParseDeviceIdMessage(Hex("0a00"), id));                        // no id
        QVERIFY(!ParseDeviceIdMessage(Hex("0a"), id));
        QVERIFY(!ParseDeviceIdMessage(Hex("0a0003"), id));                      // id outside the payload
        QVERIFY(!ParseDeviceIdMessage(Hex("050103"), id));                      // not an id message
        QVERIFY(!ParseCommunicatorInfoMessage(Hex("0203312e30"), version, name)); // no separator
        QVERIFY(!ParseProtocolVersionMessage(Hex("0100"), protocol));

        // A report of 8 telegram bytes fails the length check from the interface.
        QVERIFY(!ParseTelegramMessageBytes(Hex("1509 01 4000101090000000"), false, id, wire));
        QVERIFY(!ParseTelegramMessageBytes(Hex("1501 01"), true, id, wire)); // wrong type for the direction
        QVERIFY(!ParseTelegramMessageBytes(Hex("1401 01"), true, id, wire)); // no telegram bytes
        QVERIFY(!ParseTelegramMessageBytes(Hex("1409 01 40001010"), true, id, wire)); // cut short
        // One id byte plus 183 telegram bytes: a message of 186 bytes, one more than the length
        // envelopeSizes_data calls the longest.
        QVERIFY(!ParseTelegramMessageBytes(BuildLinkMessage(MsgSendTelegram, QByteArray(184, '\x30')), true, id, wire));
        // Length right, kind refused by the codec: bytes pass, decoding does not.
        const QByteArray kindTwo = Hex("150a 01 200000000000000000");
        // These nine telegram bytes are one more than in the refused report above. The 12-byte
        // message loses type, length and id, which leaves the 9 in wire.
        QVERIFY(ParseTelegramMessageBytes(kindTwo, false, id, wire));
        QCOMPARE(wire.size(), 9);
        QVERIFY(!ParseTelegramMessage(kindTwo, false, id, telegram));
        // A telegram whose timing list runs past the message.
        QVERIFY(!ParseTelegramMessage(Hex("150b 01 11000000 00 00000000 05"), false, id, telegram));
    }

    void readerSplitAndMerged()
    {
        LinkStreamReader reader(kKey, kChain);
        const QByteArray plain = BuildProtocolVersionMessage();
        const QByteArray info = BuildCommunicatorInfoMessage();
        const QByteArray open = BuildOpenDeviceMessage(3);
        const QByteArray report = BuildDeviceTelegramMessage(1, ForwardFrameReport());
        // Frames of 3, 18, 19 and 34 bytes, plain and enveloped in turn, so the reader has to tell
        // the two forms apart at each frame start.
        const QByteArray stream = plain + Envelope(open) + info + Envelope(report);

        // Byte by byte: each frame comes out once its last byte is there, not before.
        Taken taken;
        for (int i = 0; i < stream.size(); ++i) {
            reader.Append(stream.mid(i, 1));
            const Taken now = TakeAll(reader);
            taken.messages += now.messages;
            taken.enveloped += now.enveloped;
            QVERIFY(now.drops.isEmpty());
            // i + 1 is the number of bytes appended so far; the plain frame must come out at its
            // third byte.
            if (i + 1 == plain.size())
                QCOMPARE(now.messages.size(), 1);
        }
        QCOMPARE(taken.messages, (QList<QByteArray>{plain, open, info, report}));
        QCOMPARE(taken.enveloped, (QList<bool>{false, true, false, true}));
        QCOMPARE(reader.Available(), 0);

        // All in one piece.
        reader.Append(stream);
        // The same reader goes on without Clear, so this also shows that the first pass left
        // nothing behind.
        taken = TakeAll(reader);
        QCOMPARE(taken.messages, (QList<QByteArray>{plain, open, info, report}));

        // A frame in two pieces, the second with the start of the next.
        const QByteArray two = Envelope(open) + plain;
        // The 21 bytes are cut at 10 and 19. The second piece brings the last 8 bytes of the
        // envelope and the first byte of the plain frame, which is the 1 still waiting afterwards.
        reader.Append(two.left(10));
        QCOMPARE(TakeAll(reader).messages.size(), 0);
        QCOMPARE(reader.Available(), 10);
        reader.Append(two.mid(10, 9));
        QCOMPARE(TakeAll(reader).messages, QList<QByteArray>{open});
        QCOMPARE(reader.Available(), 1);
        reader.Append(two.mid(19));
        QCOMPARE(TakeAll(reader).messages, QList<QByteArray>{plain});
    }

    // What cannot be opened is dropped and said so; the next message still arrives.
    void readerDropsAndGoesOn()
    {
        LinkStreamReader reader(kKey, kChain);
        const QByteArray open = BuildOpenDeviceMessage(3);
        reader.Append(Hex("2a00") + Envelope(open) + RawEnvelope(Hex("0a0f0102")) + BuildEnumerateMessage()
                      + Hex("2a05 0102030405"));
        Taken taken = TakeAll(reader);
        QCOMPARE(taken.messages.first(), open);
        QCOMPARE(taken.messages.at(1), BuildEnumerateMessage());
        // The last envelope holds five bytes of noise, so it may come out as a message or as a
        // drop. Only the sum of 5 is fixed, and the checks around it look at no more than the
        // first two entries of each list.
        QVERIFY(taken.drops.size() + taken.messages.size() == 5);
        QCOMPARE(taken.drops.at(0), LinkEnvelopeResult::NoCipherBytes);
        QCOMPARE(taken.drops.at(1), LinkEnvelopeResult::InnerLengthTooLong);

        // An unusable key costs only the envelope: its 18 bytes are used up as a whole, so the
        // plain frame behind it is still found.
        LinkStreamReader badKey("short", kChain);
        badKey.Append(Envelope(open) + BuildEnumerateMessage());
        QByteArray message;
        bool enveloped = false;
        QCOMPARE(badKey.Next(message, &enveloped), LinkStreamReader::Dropped);
        // The flag is set for a dropped envelope as well, and the plain message below has to set
        // it back to false.
        QVERIFY(enveloped);
        QCOMPARE(badKey.LastDropReason(), LinkEnvelopeResult::CipherFailed);
        QCOMPARE(badKey.Next(message, &enveloped), LinkStreamReader::Message);
        QCOMPARE(message, BuildEnumerateMessage());
        QVERIFY(!enveloped);
    }

    // Noise: every call makes progress or waits, every message is exactly as long as it says.
    void readerOnNoise()
    {
        // The fixed seed gives the same noise on each run, so a failure can be repeated.
        QRandomGenerator random(20261218);
        LinkStreamReader reader(kKey, kChain);
        int messages = 0;
        for (int round = 0; round < 400; ++round) {
            // The upper bound is exclusive, so chunks have 1 to 299 bytes, both shorter and longer
            // than the largest frame.
            QByteArray chunk(int(random.bounded(1, 300)), '\0');
            for (char& c : chunk)
                c = char(random.bounded(256));
            // Makes envelopes more frequent than random bytes would. The '*' starts a frame only
            // when the reader is not waiting for the rest of an earlier one.
            if (round % 3 == 0)
                chunk[0] = '*';
            reader.Append(chunk);
            const Taken taken = TakeAll(reader);
            for (const QByteArray& message : taken.messages) {
                QCOMPARE(message.size(), quint8(message[1]) + 2);
                ++messages;
            }
            // The largest frame has 2 + 255 = 257 bytes, so a drained reader can hold at most 256
            // bytes of an unfinished one; more would mean that a complete frame was left lying.
            QVERIFY(reader.Available() < 257);
        }
        // Without at least one message the length check in the loop would have tested nothing.
        QVERIFY(messages > 0);
        reader.Clear();
        QCOMPARE(reader.Available(), 0);
    }

    // Many frames through one reader: the buffer is compacted as it goes.
    void readerLongStream()
    {
        LinkStreamReader reader(kKey, kChain);
        const QByteArray report = Envelope(BuildDeviceTelegramMessage(1, ForwardFrameReport()));
        int taken = 0;
        for (int i = 0; i < 2000; ++i) {
            // Each 34-byte envelope arrives as 7 and 27 bytes. The exact total of 2000 at the end
            // shows that none is lost or delivered twice.
            reader.Append(report.left(7));
            taken += TakeAll(reader).messages.size();
            reader.Append(report.mid(7));
            taken += TakeAll(reader).messages.size();
        }
        QCOMPARE(taken, 2000);
        QCOMPARE(reader.Available(), 0);
    }
};

// Builds a main with a QCoreApplication but no GUI. The .moc include after it is needed because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestLinkProtocol)
#include "tst_linkprotocol.moc"
