/*
 * Checks what an entry shows by itself, without Decode ever being called: the frame in hex, its
 * address and instance, the fallback name, time, line and timing quality. The first test runs a
 * table of frames through columns 0 to 4 and the compact address. The later ones set the public
 * fields of an entry and read the columns that depend on them. Frames given as bytes with a bit
 * count take a separate path, where an attached custom command supplies the name, the fields and
 * the tooltips.
 */
#include "telegram/DaliCommandEntry.h"
#include "telegram/DefinitionTypes.h"

#include <QDateTime>
#include <QtTest>

// Texts of frames that need no definition: the raw forms, the address, instance and event fields.
class TestEntryTextFrames : public QObject
{
    Q_OBJECT

    static QDateTime Stamp() { return QDateTime(QDate(2024, 5, 17), QTime(14, 3, 9, 7)); }

private slots:
    // Columns 0 to 4 and the compact address of undecoded frames; "|" separates the columns.
    void columns_data()
    {
        // The struct members below have the same types as these columns, as Qt Test requires for
        // streamed values.
        QTest::addColumn<int>("frameType");
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("compactAddress");
        // In 16-bit frames the address sits above the low bit of the first byte: 0x19 >> 1 = 12 is
        // a short address, and 0x8B holds group 5 in bits 4 to 1. In eD frames the first byte
        // holds a kind and a number: 0x23 is kind 2 with C3, and the next byte, 0x0F, gives
        // address 7.
        const struct {
            const char* name;
            int type;
            // In 24-bit event frames bit 16 is clear. For 0x8A0C05, bits 21 to 17 give device
            // group 5, bits 14 to 10 give instance type 3 and the low ten bits give 5.
            quint32 value;
            // For 24-bit commands the top three bits of the instance byte choose the prefix and
            // the low five give the number: 0x25 is F5, 0x85 is G5 and 0xC5 is T5. A reserved
            // instance byte such as 0x45 makes the address column read Reserved too, even though
            // the address byte 0x01 is a valid one.
            const char* columns;
            // The compact form adds the kind of address, so short address 5 and group 5 stay
            // distinct. In a power notification the short address wins over the group when both
            // are flagged: 0xFEF0E3 gives SA35, while 0xFEF123 has just the group flag and gives
            // G2.
            const char* compact;
        } rows[] = {
            {"DSI off", 3, 0x00, "0x00|||DSI: OFF|---", ""},
            {"DSI level", 3, 0x80, "0x80|||DSI: Lighting Level 0x80|---", ""},
            {"backward", 2, 0xFE, "0xFE|||Backward frame|0xfe (254)", ""},
            {"backward zero", 2, 0x00, "0x00|||Backward frame|0x00 (0)", ""},
            {"group 5", 0, 0x8B00, "0x8B00|5||0x00|---", "G5"},
            {"broadcast", 0, 0xFF05, "0xFF05|||0x05|---", "BC"},
            {"short 12", 0, 0x1905, "0x1905|12||0x05|---", "SA12"},
            {"special", 0, 0xA300, "0xA300|17||0x00|---", "SP17"},
            {"unaddressed", 0, 0xFD00, "0xFD00|||0x00|---", "BU"},
            {"reserved byte", 0, 0xA000, "0xA000|Reserved||0x00|---", "R"},
            {"reserved byte 0xCC", 0, 0xCC00, "0xCC00|Reserved||0x00|---", "R"},
            {"eD short", 1, 0x230F00, "0x230F00|7 C3||0x00|---", "SA7 C3"},
            {"eD reserved kind", 1, 0x430F00, "0x430F00|R C3||0x00|---", "R C3"},
            {"eD control type", 1, 0x130F00, "0x130F00|T15 C3||0x00|---", "T15 C3"},
            {"eD kind 2 broadcast", 1, 0x23FF00, "0x23FF00|- C3||0x00|---", "- C3"},
            {"eD kind 2 group", 1, 0x238100, "0x238100|E C3||0x00|---", "E C3"},
            {"eD kind 3 odd", 1, 0x330F15, "0x330F15|E C3||0x15|---", "E C3"},
            {"eD kind 3 scene", 1, 0x331015, "0x331015|SC5 C3||0x15|---", "SC5 C3"},
            {"eD kind 3 feature", 1, 0x331005, "0x331005|F5 C3||0x05|---", "F5 C3"},
            {"eD kind 0", 1, 0x030F00, "0x030F00|7 C3||0x00|---", "SA7 C3"},
            {"DALI 2 instance", 4, 0x010500, "0x010500|0|5|0x00|---", "SA0"},
            {"DALI 2 feature", 4, 0x012500, "0x012500|0|F5|0x00|---", "SA0"},
            {"DALI 2 feature type", 4, 0x016500, "0x016500|0|FT5|0x00|---", "SA0"},
            {"DALI 2 instance group", 4, 0x018500, "0x018500|0|G5|0x00|---", "SA0"},
            {"DALI 2 feature group", 4, 0x01A500, "0x01A500|0|FG5|0x00|---", "SA0"},
            {"DALI 2 instance type", 4, 0x01C500, "0x01C500|0|T5|0x00|---", "SA0"},
            {"DALI 2 feature device", 4, 0x01FC00, "0x01FC00|0|FD|0x00|---", "SA0"},
            {"DALI 2 feature broadcast", 4, 0x01FD00, "0x01FD00|0|FB|0x00|---", "SA0"},
            {"DALI 2 instance broadcast", 4, 0x01FF00, "0x01FF00|0|B|0x00|---", "SA0"},
            {"DALI 2 0xF9", 4, 0x01F900, "0x01F900|0|FBC|0x00|---", "SA0"},
            {"DALI 2 reserved instance", 4, 0x014500, "0x014500|Reserved|Reserved|0x00|---", "R"},
            {"DALI 2 reserved instance 0x40", 4, 0x0B4000, "0x0B4000|Reserved|Reserved|0x00|---", "R"},
            {"DALI 2 reserved instance 0xFA", 4, 0x01FA00, "0x01FA00|Reserved|Reserved|0x00|---", "R"},
            {"DALI 2 reserved address", 4, 0xE1FE30, "0xE1FE30|Reserved||0x30|---", "R"},
            {"DALI 2 reserved address 0xFB", 4, 0xFBFE00, "0xFBFE00|Reserved||0x00|---", "R"},
            {"DALI 2 device", 4, 0x01FE00, "0x01FE00|0||0x00|---", "SA0"},
            {"DALI 2 group 31", 4, 0xBFFE00, "0xBFFE00|31||0x00|---", "G31"},
            {"DALI 2 broadcast", 4, 0xFFFE00, "0xFFFE00|||0x00|---", "BC"},
            {"DALI 2 special C1", 4, 0xC13005, "0xC13005|0:48||0x05|---", "SP0:48"},
            {"DALI 2 special", 4, 0xC50507, "0xC50507|2|0x05|0x07|---", "SP2"},
            {"DALI 2 special wide", 4, 0xC5AB07, "0xC5AB07|2|0xAB|0x07|---", "SP2"},
            {"event instance number", 4, 0x028C05, "0x028C05|1|3|0x05|---", "SA1"},
            {"event instance type", 4, 0x020C05, "0x020C05|1|T3|0x05|---", "SA1"},
            {"power notification", 4, 0xFEE123, "0xFEE123|||POWER NOTIFICATION|---", ""},
            {"power notification short address", 4, 0xFEF0E3, "0xFEF0E3|35||POWER NOTIFICATION|---", "SA35"},
            {"power notification group", 4, 0xFEF123, "0xFEF123|2||POWER NOTIFICATION|---", "G2"},
            {"event device group", 4, 0x8A0C05, "0x8A0C05|5|T3|0x05|---", "G5"},
            {"event instance type scheme", 4, 0x868005, "0x868005|3|0|0x05|---", "T3"},
            {"event instance group", 4, 0xC20402, "0xC20402|1|T1|0x02|---", "IG1"},
            {"event instance group 31", 4, 0xFE1001, "0xFE1001|31|T4|0x01|---", "IG31"},
            {"reserved event", 4, 0xC08005, "0xC08005|Reserved||RESERVED EVENT|---", "R"},
            {"device event range", 4, 0xE08123, "0xE08123|Reserved||RESERVED EVENT|---", "R"},
            {"DALI FW", 7, 0x01020304, "0x1020304|0||0x02|---", "SA0"},
            {"invalid", 5, 0x123456, "0x123456|26||0x56|---", "SA26"},
        };
        for (const auto& row : rows)
            QTest::newRow(row.name) << row.type << row.value << QString::fromLatin1(row.columns)
                                    << QString::fromLatin1(row.compact);
    }

    void columns()
    {
        QFETCH(int, frameType);
        QFETCH(quint32, value);
        QFETCH(QString, columns);
        QFETCH(QString, compactAddress);
        const DaliCommandEntry entry(value, frameType, Stamp());
        QStringList texts;
        for (int column = 0; column <= 4; ++column)
            texts << entry.ColumnText(column);
        // Joining the columns lets one comparison report the whole row, and an empty column stays
        // visible as two adjacent bars.
        QCOMPARE(texts.join(QLatin1Char('|')), columns);
        QCOMPARE(entry.CompactColumnText(1, true), compactAddress);
        // With the flag off the compact call returns the ordinary text, and for the name column
        // the flag changes nothing.
        QCOMPARE(entry.CompactColumnText(1, false), entry.ColumnText(1));
        QCOMPARE(entry.CompactColumnText(3, true), entry.ColumnText(3));
    }

    void timeLineAndQuality()
    {
        DaliCommandEntry entry(0x1905, 0, Stamp());
        // The line number is the part above 0xC000, so this tag is shown as 3.
        entry.lineTag = 0xC000 + 3;
        QCOMPARE(entry.ColumnText(5), QStringLiteral("14:03:09.007"));
        QCOMPARE(entry.ColumnText(6), QStringLiteral("3"));
        // Indexed by the quality value; 0 and 4, on either side of the named range, both give
        // dashes.
        const char* const qualities[] = {"---", "Good timing", "Grey area", "Bad", "---"};
        for (int quality = 0; quality <= 4; ++quality) {
            entry.timingQuality = quality;
            QCOMPARE(entry.ColumnText(7), QString::fromLatin1(qualities[quality]));
        }
        // Column numbers without a text, including negative ones, return an empty string.
        QCOMPARE(entry.ColumnText(8), QString());
        QCOMPARE(entry.ColumnText(-1), QString());
    }

    void backwardFrameHasNoTimeOrLine()
    {
        DaliCommandEntry entry(0xFE, 2, Stamp());
        // Line and quality are set on purpose: the columns must stay empty because of the frame
        // type, not because the values are missing.
        entry.lineTag = 0xC000 + 3;
        entry.timingQuality = 1;
        for (int column : {1, 2, 5, 6, 7, 9})
            QCOMPARE(entry.ColumnText(column), QString());
    }

    void rawFrameWithoutCustomCommand()
    {
        // Bits are packed from the top of the first byte. Twelve bits take 0xAB and the upper half
        // of 0xC0, and the remaining four bits are padding.
        const quint8 bytes[] = {0xAB, 0xC0};
        DaliCommandEntry entry(bytes, 12, Stamp());
        // A quality of 2 would read "Grey area" in an ordinary frame, but a raw frame shows
        // dashes. Time and line are still shown, unlike for a backward frame.
        entry.timingQuality = 2;
        entry.lineTag = 0xC000 + 1;
        QCOMPARE(entry.ColumnText(0), QStringLiteral("Not DALI"));
        QCOMPARE(entry.ColumnText(1), QStringLiteral("---"));
        QCOMPARE(entry.ColumnText(2), QStringLiteral("---"));
        QCOMPARE(entry.ColumnText(3), QStringLiteral("Invalid number of bits"));
        QCOMPARE(entry.ColumnText(4), QStringLiteral("---"));
        QCOMPARE(entry.ColumnText(5), QStringLiteral("14:03:09.007"));
        QCOMPARE(entry.ColumnText(6), QStringLiteral("1"));
        QCOMPARE(entry.ColumnText(7), QStringLiteral("---"));
        QCOMPARE(entry.ColumnText(9), QStringLiteral("---"));
        // the export's compact address of a frame without an address byte is the column's own text
        QCOMPARE(entry.CompactColumnText(1, true), QStringLiteral("---"));
    }

    void rawFrameWithCustomCommand()
    {
        // These objects refer to one another by address and the entry stores a pointer to the
        // command, so they must stay alive until the last text has been read.
        Definitions::ParameterValue set{1, QStringLiteral("Set"), false};
        Definitions::Parameter first{QStringLiteral("First"), QStringLiteral("A"), {}};
        Definitions::Parameter flag{QStringLiteral("Flag"), QStringLiteral("C"), {&set}};
        // The pattern has one letter per bit, first bit first, and a run of equal letters forms a
        // field: A and B have eight bits and C has one. B has no parameter on purpose.
        Definitions::BytePattern pattern{QStringLiteral("AAAAAAAABBBBBBBBC"), QString(), {&first, &flag}};
        const Definitions::CustomCommand custom{QStringLiteral("Seventeen bits"), &pattern};
        // Seventeen bits use the top bit of the third byte: 0xABCD shifted left by one, plus 1, is
        // 0x1579B.
        const quint8 bytes[] = {0xAB, 0xCD, 0x80};
        DaliCommandEntry entry(bytes, 17, Stamp());
        entry.customCommand = &custom;
        QCOMPARE(entry.ColumnText(0), QStringLiteral("(17) 0x1579B"));
        QCOMPARE(entry.ColumnText(3), QStringLiteral("Seventeen bits"));
        // The fields come from the pattern, so B is listed without a parameter. The digits are not
        // padded to the field width.
        QCOMPARE(entry.ColumnText(4), QStringLiteral("A=0xAB B=0xCD C=0x1 "));
        QCOMPARE(entry.ColumnToolTip(0), QStringLiteral("Custom command\nBinary: 1 01010111 10011011"));
        QCOMPARE(entry.ColumnToolTip(3), QStringLiteral("Seventeen bits"));
        // The tooltip follows the parameters, so B is absent. Flag has a named value for 1 and
        // shows "Set", while First has none and shows decimal and hex.
        QCOMPARE(entry.ColumnToolTip(4), QStringLiteral("First: 171 (0xAB)<br/>Flag: Set (1)<br/>"));

        // the bits above 32 of a 40-bit frame reach the tooltip
        Definitions::BytePattern wide{QStringLiteral("AAAAAAAAXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"), QString(), {&first}};
        // The A field covers bits 39 to 32, so it would be lost if the frame were held in 32 bits.
        const Definitions::CustomCommand forty{QStringLiteral("Forty bits"), &wide};
        const quint8 wideBytes[] = {0xFF, 0x00, 0x00, 0x00, 0x01};
        DaliCommandEntry wideEntry(wideBytes, 40, Stamp());
        wideEntry.customCommand = &forty;
        QCOMPARE(wideEntry.ColumnText(0), QStringLiteral("(40) 0xFF00000001"));
        // X fills the lower 32 bits and holds 1.
        QCOMPARE(wideEntry.ColumnText(4), QStringLiteral("A=0xFF X=0x1 "));
        QCOMPARE(wideEntry.ColumnToolTip(4), QStringLiteral("First: 255 (0xFF)<br/>"));
    }
};

QTEST_MAIN(TestEntryTextFrames)
#include "tst_entrytextframes.moc"
