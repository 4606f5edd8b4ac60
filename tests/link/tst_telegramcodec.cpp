/*
 * Tests the codec that turns QuenorTelegram records into wire bytes and back. A table pairs
 * records with exact bytes, and each row is encoded, decoded and compared through Fields(), which
 * prints a record as text. Further tests cover counts beyond the record's room, lengths that the
 * direction forbids, bytes that end too early and forms that have only byte 0. The decoder comes
 * in a form that returns a result code and in forms that throw, and both must agree. The direction
 * matters throughout, because it selects the request or the report part and the set of accepted
 * kinds.
 */
#include "bus/link/QuenorTelegram.h"

#include <QtTest>

#include <cstring>
#include <stdexcept>

// Qt Test keeps table cells in QVariant, so both types must be registered before addColumn() and
// QFETCH can use them.
Q_DECLARE_METATYPE(QuenorTelegram)
Q_DECLARE_METATYPE(QuenorCodecResult)

namespace {

// QByteArray::fromHex() skips characters that are not hex digits, so the spaces in the literals
// below only separate the fields for the reader.
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(text);
}

QString Bytes(const quint8* data, int n)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(data), n).toHex());
}

// Every field of the part that the direction names, so that a failing comparison shows which one.
QString Fields(const QuenorTelegram& t)
{
    QString s = QStringLiteral("kind=%1 sub=%2").arg(t.kind).arg(t.subKind);
    // Only one part is printed, so a stray change in the other part does not show in a comparison
    // of two such strings.
    if (t.IsTowardsInterface()) {
        const QuenorRequest& r = t.request;
        s += QStringLiteral(" frame=%1 bits=%2 fk=%3 value=%4 flags=%5")
                 .arg(Bytes(r.frame, 5))
                 .arg(r.bitCount)
                 .arg(r.frameKind)
                 .arg(r.value, 8, 16, QLatin1Char('0'))
                 .arg(r.sendFlags);
        return s;
    }
    const QuenorReport& r = t.report;
    // The whole array is listed, not just the first timingCount entries, so a value left behind
    // the count also makes two records differ.
    QByteArray timings;
    for (quint16 timing : r.bitTimings)
        timings += QByteArray::number(timing) + ',';
    // Packing the firmware information into its byte form brings it into the comparison without
    // naming each member here.
    quint8 info[FirmwareInfo::Size];
    r.firmwareInfo.ToBytes(info);
    s += QStringLiteral(" err=%1 settle=%2 count=%3 timings=%4 data=%5 bits=%6 st2=%7 flags=%8 viol=%9")
             .arg(r.errorFlag)
             .arg(r.settlingTime)
             .arg(r.timingCount)
             .arg(QString::fromLatin1(timings))
             .arg(Bytes(r.data, 5))
             .arg(r.bitCount)
             .arg(r.status2)
             .arg(r.frameFlags)
             .arg(r.violationIndex);
    s += QStringLiteral(" result=%1 echo=%2 ebits=%3 efk=%4 evalue=%5 eflags=%6 fw=%7 ext=%8")
             .arg(r.resultCode)
             .arg(Bytes(r.echoData, 5))
             .arg(r.echoBitCount)
             .arg(r.echoFrameKind)
             .arg(r.echoValue)
             .arg(r.echoFlags)
             .arg(Bytes(info, FirmwareInfo::Size))
             .arg(Bytes(r.extendedInfo, QuenorTelegram::ExtendedInfoSize));
    return s;
}

// Direction 1 is towards the interface, so Fields() and the codec use the request part of this
// record.
QuenorTelegram Request(quint8 kind, quint8 subKind)
{
    QuenorTelegram t;
    t.direction = 1;
    t.kind = kind;
    t.subKind = subKind;
    return t;
}

// Direction 0 is from the interface, so the report part counts and the minimum wire length is 9
// instead of 1.
QuenorTelegram Report(quint8 kind, quint8 subKind)
{
    QuenorTelegram t;
    t.direction = 0;
    t.kind = kind;
    t.subKind = subKind;
    return t;
}

// Nearly every byte differs from its neighbours, so swapped fields or a wrong byte order change
// the wire form. For example, idLow 0xA5B6C7D8 must appear as d8c7b6a5.
FirmwareInfo SampleInfo()
{
    FirmwareInfo info;
    info.versionMajor = 2;
    info.versionMinor = 7;
    info.versionBuild = 19;
    info.reservedWord = 0xBEEF;
    info.reserved6 = 0x61;
    info.reserved7 = 0x62;
    info.buildYear = 2025;
    info.buildMonth = 11;
    info.buildDay = 30;
    info.revision = 0x0102;
    info.flags = 0x81;
    info.idHigh = 0x11223344;
    info.idLow = 0xA5B6C7D8;
    return info;
}

} // namespace

class TestTelegramCodec : public QObject
{
    Q_OBJECT

private slots:
    void bitCountToByteCount()
    {
        // A started byte counts as a whole one: 12 bits need 2 bytes and 25 bits need 4. A
        // negative count gives 0.
        const int cases[][2] = {{0, 0}, {1, 1}, {8, 1}, {12, 2}, {16, 2}, {24, 3}, {25, 4}, {32, 4}, {40, 5}, {-3, 0}};
        for (const auto& c : cases)
            QCOMPARE(BitCountToByteCount(c[0]), c[1]);
    }

    void lengthCheck()
    {
        // Both directions end at 182 bytes, but they start at 1 towards the interface and at 9
        // from it. Each limit is tested on both sides.
        QVERIFY(!IsValidQuenorTelegramLength(true, 0));
        QVERIFY(IsValidQuenorTelegramLength(true, 1));
        QVERIFY(IsValidQuenorTelegramLength(true, 182));
        QVERIFY(!IsValidQuenorTelegramLength(true, 183));
        QVERIFY(!IsValidQuenorTelegramLength(false, 8));
        QVERIFY(IsValidQuenorTelegramLength(false, 9));
        QVERIFY(IsValidQuenorTelegramLength(false, 182));
        QVERIFY(!IsValidQuenorTelegramLength(false, 183));
    }

    // Every wire form: the record encodes to exactly these bytes, and the bytes decode to the record.
    void wireForms_data()
    {
        QTest::addColumn<QuenorTelegram>("telegram");
        QTest::addColumn<QByteArray>("wire");

        {
            // Byte 0 holds the kind in its high half and the sub-kind in its low half, here 0x40.
            // Byte 1 holds the send flags above the frame kind, here 0x10, and byte 2 the bit
            // count. All five frame bytes follow, although 16 bits fill only two.
            QuenorTelegram t = Request(4, 0);
            t.request.frame[0] = 0xFF;
            t.request.frame[1] = 0x90;
            t.request.bitCount = 16;
            t.request.sendFlags = 1;
            QTest::newRow("send 16 bits twice") << t << Hex("4010 10 ff90000000");
        }
        {
            // Flags 0xC and frame kind 3 share byte 1 as 0xC3. The fifth frame byte, 0xA5, is sent
            // although 32 bits need only four.
            QuenorTelegram t = Request(4, 2);
            for (int i = 0; i < 5; ++i)
                t.request.frame[i] = quint8(0xA1 + i);
            t.request.bitCount = 32;
            t.request.frameKind = 3;
            t.request.sendFlags = 0xC;
            QTest::newRow("send 32 bits, kind 3") << t << Hex("42c3 20 a1a2a3a4a5");
        }
        {
            // Frame kind 5 changes the layout: only the data bytes that the bit count needs are
            // written, then the value with its low byte first. 12 bits take two bytes, so the
            // value starts at byte 5.
            QuenorTelegram t = Request(4, 0);
            t.request.frame[0] = 0xAB;
            t.request.frame[1] = 0xC0;
            t.request.bitCount = 12;
            t.request.frameKind = 5;
            t.request.value = 0x12345678;
            t.request.sendFlags = 2;
            QTest::newRow("send data and value, 12 bits") << t << Hex("4025 0c abc0 78563412");
        }
        {
            // With a bit count of 0 no data bytes are written, and the value follows byte 2
            // directly.
            QuenorTelegram t = Request(4, 0);
            t.request.frameKind = 5;
            t.request.value = 0xDEADBEEF;
            QTest::newRow("send value only") << t << Hex("4005 00 efbeadde");
        }
        {
            QuenorTelegram t = Request(4, 0);
            for (int i = 0; i < 5; ++i)
                t.request.frame[i] = quint8(i + 1);
            t.request.bitCount = 40;
            t.request.frameKind = 5;
            t.request.value = 1;
            QTest::newRow("send data and value, 40 bits") << t << Hex("4005 28 0102030405 01000000");
        }
        // A request of kind 3 is a single byte, which is why one byte is a valid length in this
        // direction.
        QTest::newRow("firmware information request") << Request(3, 0) << Hex("30");
        QTest::newRow("second information request") << Request(3, 4) << Hex("34");
        {
            // After byte 0 come the frame flags, the second status, the violation index and the
            // bit count, then only the used data bytes. The settling time takes four bytes, the
            // timing count one and each timing two, low byte first: 0x01A0 becomes a001.
            QuenorTelegram t = Report(1, 1);
            QuenorReport& r = t.report;
            r.frameFlags = 0x21;
            r.status2 = 0x05;
            r.bitCount = 16;
            r.data[0] = 0xFF;
            r.data[1] = 0x90;
            r.settlingTime = 0x00012345;
            r.timingCount = 2;
            r.bitTimings[0] = 0x01A0;
            r.bitTimings[1] = 0x0340;
            QTest::newRow("forward frame") << t << Hex("11 21 05 00 10 ff90 45230100 02 a001 4003");
        }
        {
            // The error flag is bit 3 of byte 0, so kind 1 with sub-kind 0 becomes 0x18. Without
            // bits and timings the form still has its ten fixed bytes.
            QuenorTelegram t = Report(1, 0);
            t.report.errorFlag = 1;
            t.report.violationIndex = 7;
            QTest::newRow("receive error, no bits") << t << Hex("18 00 00 07 00 00000000 00");
        }
        {
            // 12 bits take two data bytes. The settling time 9000 is 0x2328 and is sent as
            // 28230000; the timing 416 is 0x01A0 and is sent as a001.
            QuenorTelegram t = Report(1, 2);
            t.report.bitCount = 12;
            t.report.data[0] = 0x12;
            t.report.data[1] = 0x30;
            t.report.settlingTime = 9000;
            t.report.timingCount = 1;
            t.report.bitTimings[0] = 416;
            QTest::newRow("backward 12 bits") << t << Hex("12 00 00 00 0c 1230 28230000 01 a001");
        }
        {
            QuenorTelegram t = Report(1, 4);
            t.report.frameFlags = 0x80;
            QTest::newRow("bus state") << t << Hex("14 80 00 00 00 00000000 00");
        }
        {
            QuenorTelegram t = Report(3, 0);
            t.report.firmwareInfo = SampleInfo();
            QTest::newRow("firmware information")
                << t << Hex("30 02 07 13 00 efbe 61 62 e907 0b 1e 0201 81 00 44332211 d8c7b6a5");
        }
        {
            // Both loops use the index in the value, E0, E1, E2 and so on, so a shifted or missing
            // byte shows up.
            QuenorTelegram t = Report(3, 3);
            for (int i = 0; i < QuenorTelegram::ExtendedInfoSize; ++i)
                t.report.extendedInfo[i] = quint8(0xE0 ^ i);
            QByteArray wire = Hex("33");
            for (int i = 0; i < QuenorTelegram::ExtendedInfoSize; ++i)
                wire += char(0xE0 ^ i);
            QTest::newRow("extended information") << t << wire;
        }
        {
            // Here byte 1 is the result code, byte 2 the flags above the frame kind and byte 3 the
            // bit count. The four value bytes are written even for frame kind 0, unlike in a send
            // request.
            QuenorTelegram t = Report(4, 0);
            t.report.echoFlags = 1;
            t.report.echoBitCount = 16;
            t.report.echoData[0] = 0xFF;
            t.report.echoData[1] = 0x90;
            QTest::newRow("send accepted") << t << Hex("40 00 10 10 ff90 00000000");
        }
        {
            // Flags 0xF and frame kind 5 give 0xF5. 24 bits take three data bytes, so the value
            // starts at byte 7.
            QuenorTelegram t = Report(4, 0);
            t.report.resultCode = 3;
            t.report.echoFrameKind = 5;
            t.report.echoFlags = 0xF;
            t.report.echoBitCount = 24;
            t.report.echoData[0] = 1;
            t.report.echoData[1] = 2;
            t.report.echoData[2] = 3;
            t.report.echoValue = 0x01020304;
            QTest::newRow("send refused, 24 bits") << t << Hex("40 03 f5 18 010203 04030201");
        }
    }

    void wireForms()
    {
        QFETCH(QuenorTelegram, telegram);
        QFETCH(QByteArray, wire);

        QCOMPARE(EncodeQuenorTelegram(telegram).toHex(), wire.toHex());
        quint8 buffer[QuenorTelegram::MaxWireLength];
        // -1 cannot be a wire size, so the comparison below passes only if the encoder has set the
        // length.
        int length = -1;
        EncodeQuenorTelegram(telegram, buffer, length);
        QCOMPARE(length, wire.size());

        QuenorTelegram decoded;
        // Fields() picks the part to print by the record's direction, so the fresh record needs it
        // before the comparison.
        decoded.direction = telegram.direction;
        QCOMPARE(TryDecodeQuenorTelegram(decoded, telegram.IsTowardsInterface(), wire), QuenorCodecResult::Ok);
        QCOMPARE(Fields(decoded), Fields(telegram));
        QCOMPARE(decoded.direction, telegram.direction);

        // This form returns a new record and reports refusal by an exception, so a failure here
        // would end the test with an uncaught exception.
        const QuenorTelegram thrown = DecodeQuenorTelegram(telegram.IsTowardsInterface(),
                                                           reinterpret_cast<const quint8*>(wire.constData()),
                                                           wire.size());
        QCOMPARE(Fields(thrown), Fields(telegram));
    }

    // The longest telegram, and counts beyond the record's room written clamped.
    void encoderClamps()
    {
        QuenorTelegram t = Report(1, 1);
        for (int i = 0; i < 5; ++i)
            t.report.data[i] = quint8(0x10 + i);
        for (int i = 0; i < QuenorTelegram::MaxTimings; ++i)
            t.report.bitTimings[i] = quint16(1000 + i);
        t.report.bitCount = 40;
        t.report.timingCount = 83;
        // Five bytes up to the bit count, 5 data bytes, 4 of settling time, 1 count and 83 timings
        // of 2 bytes make 181.
        const QByteArray longest = EncodeQuenorTelegram(t);
        QCOMPARE(longest.size(), 181);

        t.report.bitCount = 45;
        t.report.timingCount = 90;
        const QByteArray clamped = EncodeQuenorTelegram(t);
        // 45 bits and 90 timings must give the same bytes as 40 and 83, so the counts written
        // agree with the data that follows. Byte 14 is the timing count because five data bytes
        // stand before the settling time.
        QCOMPARE(clamped.toHex(), longest.toHex());
        QCOMPARE(quint8(clamped[4]), quint8(40));
        QCOMPARE(quint8(clamped[14]), quint8(83));

        QuenorTelegram r = Report(1, 2);
        r.report.bitCount = 12;
        QCOMPARE(EncodeQuenorTelegram(r).size(), 2 + 10);

        QuenorTelegram send = Request(4, 0);
        send.request.frameKind = 5;
        send.request.bitCount = 200;
        const QByteArray request = EncodeQuenorTelegram(send);
        // 200 bits are cut to 40, which gives three leading bytes, five data bytes and four value
        // bytes.
        QCOMPARE(request.size(), 5 + 7);
        QCOMPARE(quint8(request[2]), quint8(40));
    }

    // The one form the encoder can write that its own direction refuses: a send result without bits.
    void sendResultWithoutBits()
    {
        // Four leading bytes and four value bytes make 8, one below the minimum of 9 for telegrams
        // from the interface.
        const QByteArray wire = EncodeQuenorTelegram(Report(4, 0));
        QCOMPARE(wire.size(), 8);
        QVERIFY(!IsValidQuenorTelegramLength(false, wire.size()));
        QuenorTelegram t = Report(0, 0);
        QCOMPARE(TryDecodeQuenorTelegram(t, false, wire), QuenorCodecResult::InvalidLength);
    }

    // A decoded wire form gives back the same bytes for every length of data and timing list.
    void roundTripAllCounts()
    {
        for (int bits = 0; bits <= 40; ++bits) {
            for (int timings : {0, 1, 26, 82, 83}) {
                // The sub-kind runs from 0 to 4 and stays below bit 3, where the error flag goes,
                // so both can be set freely in byte 0.
                QuenorTelegram t = Report(1, quint8(bits % 5));
                t.report.errorFlag = bits % 2;
                t.report.bitCount = quint8(bits);
                // Only the bytes that the bit count covers are set, because the others are not
                // sent and would come back as zero.
                for (int i = 0; i < BitCountToByteCount(bits); ++i)
                    t.report.data[i] = quint8(bits * 3 + i);
                // The factor spreads the value over all four bytes and still fits: 40 bits give
                // 40000120.
                t.report.settlingTime = quint32(bits) * 1000003u;
                t.report.timingCount = quint8(timings);
                // 257 is 0x0101, so the low and the high byte both change with the index. The
                // largest value, 82 * 257 + 40 = 21114, fits 16 bits.
                for (int i = 0; i < timings; ++i)
                    t.report.bitTimings[i] = quint16(i * 257 + bits);
                const QByteArray wire = EncodeQuenorTelegram(t);
                // Ten bytes are fixed. With 12 bits and 26 timings the sum is 2 + 10 + 52 = 64.
                QCOMPARE(wire.size(), BitCountToByteCount(bits) + 10 + 2 * timings);
                QuenorTelegram back = Report(0, 0);
                QCOMPARE(TryDecodeQuenorTelegram(back, false, wire), QuenorCodecResult::Ok);
                QCOMPARE(Fields(back), Fields(t));
            }
        }
    }

    void firmwareInfoBytes()
    {
        QuenorTelegram t = Report(3, 0);
        t.report.firmwareInfo = SampleInfo();
        const QByteArray wire = EncodeQuenorTelegram(t);
        QCOMPARE(wire.size(), 25);
        QCOMPARE(quint8(wire.back()), quint8(0xA5)); // top byte of idLow
        QVERIFY(SampleInfo().IsValid());
        // An empty record is not valid, but a build number of 1 with everything else untouched is
        // enough to make it so.
        QVERIFY(!FirmwareInfo().IsValid());
        FirmwareInfo buildOnly;
        buildOnly.versionBuild = 1;
        QVERIFY(buildOnly.IsValid());
        quint8 bytes[FirmwareInfo::Size];
        SampleInfo().ToBytes(bytes);
        QCOMPARE(FirmwareInfo::FromBytes(bytes), SampleInfo());
    }

    // Forms without a layout: byte 0 only, the caller's length stays.
    void formsWithoutLayout()
    {
        quint8 buffer[QuenorTelegram::MaxWireLength];
        // The fill value marks bytes that the encoder leaves alone, and 77 does the same for the
        // length.
        std::memset(buffer, 0xEE, sizeof buffer);
        int length = 77;
        EncodeQuenorTelegram(Report(3, 4), buffer, length);
        QCOMPARE(length, 77);
        QCOMPARE(buffer[0], quint8(0x34));
        QCOMPARE(buffer[1], quint8(0xEE));

        // The form that returns a QByteArray gives the full buffer length when no layout sets one,
        // and the rest is zero.
        const QByteArray padded = EncodeQuenorTelegram(Report(0, 0));
        QCOMPARE(padded, QByteArray(QuenorTelegram::MaxWireLength, '\0'));

        // What the decoder reads of such a telegram: byte 0, nothing more.
        QuenorTelegram t = Report(0, 0);
        // Nine bytes are needed to pass the length check. The ff at the end would appear in
        // Fields() if the decoder read it into the report.
        QCOMPARE(TryDecodeQuenorTelegram(t, false, Hex("3400000000000000ff")), QuenorCodecResult::Ok);
        QCOMPARE(int(t.kind), 3);
        QCOMPARE(int(t.subKind), 4);
        QCOMPARE(Fields(t), Fields(Report(3, 4)));
    }

    // Outside bytes that the decoder refuses, with the count that it clamps instead.
    void refused_data()
    {
        QTest::addColumn<bool>("towards");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QuenorCodecResult>("result");
        const auto invalid = QuenorCodecResult::InvalidLength;
        const auto unsupported = QuenorCodecResult::UnsupportedFrameType;
        QTest::newRow("from, 8 bytes") << false << Hex("4000101090000000") << invalid;
        QTest::newRow("from, 183 bytes") << false << (Hex("11") + QByteArray(182, '\0')) << invalid;
        QTest::newRow("towards, empty") << true << QByteArray() << invalid;
        QTest::newRow("towards, 183 bytes") << true << (Hex("30") + QByteArray(182, '\0')) << invalid;
        // Padded to nine bytes so that the length check passes and the kind alone causes the
        // refusal.
        QTest::newRow("from, kind 2") << false << Hex("200000000000000000") << unsupported;
        QTest::newRow("from, kind 5") << false << Hex("500000000000000000") << unsupported;
        QTest::newRow("from, kind 0") << false << Hex("000000000000000000") << unsupported;
        QTest::newRow("from, byte 0 0x80") << false << Hex("800000000000000000") << unsupported;
        QTest::newRow("from, byte 0 0xff") << false << Hex("ff0000000000000000") << unsupported;
        // Kind 1 exists only from the interface; in this direction it is refused although its
        // length is allowed.
        QTest::newRow("towards, kind 1") << true << Hex("1100") << unsupported;
        QTest::newRow("towards, kind 0") << true << Hex("00") << unsupported;
        QTest::newRow("towards, byte 0 0xf4") << true << Hex("f4") << unsupported;
        // Fields that run past the stated length.
        QTest::newRow("bus data, timings missing") << false << Hex("11000000 10 ff90 00000000 05 0100") << invalid;
        QTest::newRow("bus data, 255 timings, none there") << false << Hex("11000000 00 00000000 ff") << invalid;
        QTest::newRow("bus data, settling time cut") << false << Hex("11000000 28 0102030405 0000") << invalid;
        // The bit count is cut to 40 before the sizes are checked, so five data bytes are taken
        // and the settling time then lacks one byte.
        QTest::newRow("bus data, 255 bits") << false << Hex("11000000 ff 0102030405 000000") << invalid;
        QTest::newRow("information, 9 bytes") << false << Hex("300102030000000000") << invalid;
        QTest::newRow("extended, 25 bytes") << false << (Hex("33") + QByteArray(24, '\1')) << invalid;
        QTest::newRow("send result, 24 bits, 9 bytes") << false << Hex("400000 18 010203 0000") << invalid;
        // One byte passes the length check for the direction, but a send request needs eight.
        QTest::newRow("send, byte 0 only") << true << Hex("40") << invalid;
        QTest::newRow("send, 7 bytes") << true << Hex("40001010ff9000") << invalid;
        QTest::newRow("send value, 40 bits, 10 bytes") << true << Hex("4005 28 0102030405 0000") << invalid;
    }

    void refused()
    {
        QFETCH(bool, towards);
        QFETCH(QByteArray, wire);
        QFETCH(QuenorCodecResult, result);

        // A refused telegram leaves the record as it was.
        QuenorTelegram t = towards ? Request(4, 0) : Report(4, 0);
        t.request.frame[0] = 0x5A;
        t.report.echoData[0] = 0x5A;
        const QString before = Fields(t);
        QCOMPARE(TryDecodeQuenorTelegram(t, towards, wire), result);
        QCOMPARE(Fields(t), before);

        const auto* bytes = reinterpret_cast<const quint8*>(wire.constData());
        try {
            // This form decodes into the caller's record and throws. QFAIL is reached only if it
            // returns normally, and each handler checks that the exception type matches the result
            // code of the first form.
            DecodeQuenorTelegram(t, towards, bytes, wire.size());
            QFAIL("no exception");
        } catch (const std::invalid_argument& e) {
            QCOMPARE(result, QuenorCodecResult::InvalidLength);
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Invalid length"));
        } catch (const std::domain_error& e) {
            QCOMPARE(result, QuenorCodecResult::UnsupportedFrameType);
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Unsupported frame type."));
        }
        QCOMPARE(Fields(t), before);
    }

    void nullBytesAreRefused()
    {
        QuenorTelegram t;
        // 8 is a valid length in this direction, so the null pointer is what causes the refusal.
        QCOMPARE(TryDecodeQuenorTelegram(t, true, nullptr, 8), QuenorCodecResult::InvalidLength);
        QCOMPARE(QuenorCodecMessage(QuenorCodecResult::Ok), nullptr);
    }

    // Counts above the record's room are clamped when the bytes are there.
    void decoderClamps()
    {
        QuenorTelegram full = Report(1, 1);
        full.report.bitCount = 40;
        full.report.timingCount = 83;
        for (int i = 0; i < 83; ++i)
            full.report.bitTimings[i] = quint16(i + 1);
        // The encoder gives 181 bytes with the timing count at byte 14. 90 timings would need 195
        // bytes, so decoding succeeds only because the count is cut to 83 before the length is
        // checked.
        QByteArray wire = EncodeQuenorTelegram(full);
        wire[4] = char(200); // a bit count beyond 40 is read as 40 with 5 data bytes
        wire[14] = char(90); // a timing count beyond 83 as 83
        wire.append(char(0x77)); // 182 bytes, the longest allowed
        QuenorTelegram t = Report(0, 0);
        QCOMPARE(TryDecodeQuenorTelegram(t, false, wire), QuenorCodecResult::Ok);
        QCOMPARE(int(t.report.bitCount), 40);
        QCOMPARE(int(t.report.timingCount), 83);
        QCOMPARE(int(t.report.bitTimings[82]), 83);

        QuenorTelegram send = Request(0, 0);
        // 255 bits are read as five data bytes, so the value is taken from the four bytes right
        // after them.
        QCOMPARE(TryDecodeQuenorTelegram(send, true, Hex("4005 ff 0102030405 78563412")), QuenorCodecResult::Ok);
        QCOMPARE(int(send.request.bitCount), 40);
        QCOMPARE(send.request.value, 0x12345678u);

        QuenorTelegram result = Report(0, 0);
        QCOMPARE(TryDecodeQuenorTelegram(result, false, Hex("40 00 00 ff 0102030405 04030201")), QuenorCodecResult::Ok);
        QCOMPARE(int(result.report.echoBitCount), 40);
        QCOMPARE(result.report.echoValue, 0x01020304u);
    }
};

// The codec works on plain bytes, so the test runs without an application object.
QTEST_APPLESS_MAIN(TestTelegramCodec)
#include "tst_telegramcodec.moc"
