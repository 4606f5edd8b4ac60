/*
 * Pins the exact characters of the low-level formatters for hex numbers, appended digits, binary
 * frames and times. The tests call free functions with plain values, so they need neither a parser
 * nor an entry and share no state. The binary test is driven by a table that covers the frame
 * types and, for raw frames, several bit counts.
 */
#include "telegram/FrameText.h"
#include "telegram/HexText.h"

#include <QDateTime>
#include <QtTest>

// The number, bit and time forms that every entry text is built from.
class TestEntryTextFormat : public QObject
{
    Q_OBJECT

private slots:
    void hexText()
    {
        // The second argument is a minimum digit count: shorter numbers are padded with zeros and
        // longer ones are never cut, as 0x1234 with a minimum of 2 shows.
        QCOMPARE(HexText(quint8(0x0A), 2), QStringLiteral("0x0A"));
        QCOMPARE(HexText(quint8(0xFE), 2), QStringLiteral("0xFE"));
        QCOMPARE(HexText(quint16(0x1234), 2), QStringLiteral("0x1234"));
        QCOMPARE(HexText(quint32(0x1234), 6), QStringLiteral("0x001234"));
        // a 32-bit value keeps all its digits whatever the fill
        QCOMPARE(HexText(quint32(0x12345678), 6), QStringLiteral("0x12345678"));
        QCOMPARE(HexText(quint64(0xABCDEF0123ull), 4), QStringLiteral("0xABCDEF0123"));
        QCOMPARE(HexText(quint64(0xFFFFFFFFFFFFFFFFull), 0), QStringLiteral("0xFFFFFFFFFFFFFFFF"));
        // without digits there are no leading zeros; zero is one digit
        QCOMPARE(HexText(quint8(0x05), 0), QStringLiteral("0x5"));
        QCOMPARE(HexText(quint32(0), 0), QStringLiteral("0x0"));
        QCOMPARE(HexText(qint32(0x1F), 4), QStringLiteral("0x001F"));
        // A negative number appears as its 32-bit two's complement pattern.
        QCOMPARE(HexText(qint32(-1), 2), QStringLiteral("0xFFFFFFFF"));
    }

    void appendForms()
    {
        QString text;
        // The flag selects upper or lower case and the last argument replaces the zero used for
        // padding, so 5 in two places becomes a space and a 5.
        TextAppend::Hex(text, 5, 2, false, ' ');
        TextAppend::Hex(text, 0xAB, 2, false);
        TextAppend::Decimal(text, -42);
        TextAppend::Decimal(text, 0);
        TextAppend::Binary(text, 0xA3);
        // The calls add to the same string without separators: " 5", "ab", "-42", "0" and
        // "10100011".
        QCOMPARE(text, QStringLiteral(" 5ab-42010100011"));
    }

    void binaryText_data()
    {
        QTest::addColumn<int>("frameType");
        QTest::addColumn<quint32>("value");
        QTest::addColumn<int>("bitCount");
        // The zeros in this column need the quint64 cast, since a plain 0 is an int and would not
        // match the column type.
        QTest::addColumn<quint64>("rawBits");
        QTest::addColumn<QString>("text");
        // Text for 16-bit frames starts with one space, and for one-byte frames with two.
        QTest::newRow("16-bit") << 0 << 0xA305u << 0 << quint64(0) << " 10100011 00000101";
        QTest::newRow("eD") << 1 << 0x1FA501u << 0 << quint64(0) << "00011111 10100101 00000001";
        QTest::newRow("DALI 2") << 4 << 0xFFFE12u << 0 << quint64(0) << "11111111 11111110 00010010";
        // A backward frame's byte is taken from the top of the value: 0x12000000 shows 0x12.
        QTest::newRow("backward") << 2 << 0x12000000u << 0 << quint64(0) << "  00010010";
        // For DSI the low byte counts, so 0xFE is not shown.
        QTest::newRow("DSI") << 3 << 0xFE80u << 0 << quint64(0) << "  10000000";
        QTest::newRow("DALI FW") << 7 << 0x01020304u << 0 << quint64(0)
                                 << "00000001 00000010 00000011 00000100";
        // Both invalid rows pass a bit count of 0, so the value itself decides between three and
        // four bytes.
        QTest::newRow("invalid 24") << 5 << 0x00FF00u << 0 << quint64(0) << "00000000 11111111 00000000";
        QTest::newRow("invalid 32") << 5 << 0x80000001u << 0 << quint64(0)
                                    << "10000000 00000000 00000000 00000001";
        // Raw bits are grouped in eights from the low end, which leaves the short group in front:
        // 0xABC becomes 1010 and 10111100.
        QTest::newRow("raw 12") << 6 << 0u << 12 << quint64(0xABC) << "1010 10111100";
        QTest::newRow("raw 16") << 6 << 0u << 16 << quint64(0xABCD) << "10101011 11001101";
        QTest::newRow("raw 3") << 6 << 0u << 3 << quint64(5) << "101";
        QTest::newRow("raw 40") << 6 << 0u << 40 << quint64(0x8000000001ull)
                                << "10000000 00000000 00000000 00000000 00000001";
        QTest::newRow("raw none") << 6 << 0u << 0 << quint64(0) << "-";
    }

    void binaryText()
    {
        QFETCH(int, frameType);
        QFETCH(quint32, value);
        QFETCH(int, bitCount);
        QFETCH(quint64, rawBits);
        QFETCH(QString, text);
        QCOMPARE(FrameText::BinaryText(frameType, value, bitCount, rawBits), text);
    }

    void timeText()
    {
        const QDateTime stamp(QDate(2024, 3, 1), QTime(9, 5, 7, 42));
        // Milliseconds keep three digits, so 42 is written 042.
        QCOMPARE(FrameText::TimeText(stamp), QStringLiteral("09:05:07.042"));
        QCOMPARE(FrameText::TimeText(stamp), stamp.toString(QStringLiteral("hh:mm:ss.zzz")));
        const QDateTime late(QDate(2024, 3, 1), QTime(23, 59, 59, 999));
        QCOMPARE(FrameText::TimeText(late), QStringLiteral("23:59:59.999"));
        // An invalid time gives an empty text, not zeros.
        QCOMPARE(FrameText::TimeText(QDateTime()), QString());
    }
};

QTEST_GUILESS_MAIN(TestEntryTextFormat)
#include "tst_entrytextformat.moc"
