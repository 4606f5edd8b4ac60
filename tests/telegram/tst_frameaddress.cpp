/*
 * Decodes raw telegram values through one shared DaliParser and compares the texts that the
 * resulting entries show. Its definitions are loaded once, in initTestCase, which Qt Test runs
 * before the other slots, so the later tests depend on that load. A table of chosen frames pins
 * exact strings, while a sweep over two bytes of a frame checks rules that must hold for whole
 * ranges of values. In both, an entry is built from value and frame type, handed to Decode, and
 * read only afterwards.
 */
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliCommandEntryToolTip.h"
#include "telegram/DaliParser.h"
#include "telegram/EDaliClassByte.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtTest>

// The address column, its compact form and the log's address tooltip: reserved frames show as reserved,
// event sources as their scheme gives them, and the column never says what the tooltip does not.
class TestFrameAddress : public QObject
{
    Q_OBJECT

    DaliParser m_parser;

    // The date and time are fixed, so the entries do not depend on the clock of the machine.
    static QDateTime Stamp() { return QDateTime(QDate(2024, 5, 17), QTime(14, 3, 9, 7)); }

    // Every text and tooltip of columns 0 to 4, and the address tooltip.
    static QStringList AllTexts(const DaliCommandEntry& entry)
    {
        // The list holds twelve strings: text and tooltip for five columns, then the compact
        // address and the address tooltip.
        QStringList texts;
        for (int column = 0; column <= 4; ++column)
            texts << entry.ColumnText(column) << entry.ColumnToolTip(column);
        texts << entry.CompactColumnText(1, true) << DaliCommandEntryToolTip::AddressToolTip(entry);
        return texts;
    }

    // The number that an address text shows, or -1 for none.
    static int ShownNumber(const QString& text)
    {
        // Only the first run of digits counts: "Short address 35, lowest device group 1" gives 35.
        // The pattern takes no sign, so "-1" would read as 1; the sweep looks for that text
        // separately.
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("(\\d+)")).match(text);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

private slots:
    void initTestCase()
    {
        // The spy has to be connected before the load, since it records only signals emitted after
        // its creation.
        QSignalSpy errors(&m_parser, &DaliParser::LoadError);
        m_parser.LoadDefinitions();
        QCOMPARE(errors.count(), 0);
    }

    void frames_data()
    {
        // The columns are filled by position, so their order must match the order of the << chain
        // below, and the names must match the QFETCH calls in frames().
        QTest::addColumn<int>("frameType");
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("compact");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("name");
        // Event rows carry their number above bit 17: 0xFE1001 has 31 in bits 17 to 21, and
        // 0x7E0401 has 63 in bits 17 to 22. Power notifications use the low bits instead. In
        // 0xFEF0E3, bit 6 is set and bits 0 to 5 hold address 35, while bit 12 is set and bits 7
        // to 11 hold group 1. 0xFEF123 has bit 6 clear, so only group 2 is left, and 0xFEE123 has
        // both bits clear and shows no number.
        const struct {
            const char* row;
            int type;
            quint32 value;
            const char* address;
            const char* compact;
            const char* toolTip;
            const char* name;
        } rows[] = {
            {"reserved 24-bit query", 4, 0xE1FE30, "Reserved", "R", "Reserved address byte 0xE1", "0x30"},
            {"reserved 24-bit identify", 4, 0xFBFE00, "Reserved", "R", "Reserved address byte 0xFB", "0x00"},
            {"reserved 24-bit instance query", 4, 0xE10080, "Reserved", "R", "Reserved address byte 0xE1", "0x80"},
            {"reserved 16-bit", 0, 0xCC00, "Reserved", "R", "Reserved address byte 0xCC", "0x00"},
            {"reserved even special byte", 0, 0xA000, "Reserved", "R", "Reserved address byte 0xA0", "0x00"},
            {"reserved instance byte", 4, 0x0B4000, "Reserved", "R", "Reserved instance byte 0x40", "0x00"},
            {"terminate", 0, 0xA100, "16", "SP16", "Special command 16", "TERMINATE"},
            {"DALI 2 terminate", 4, 0xC10000, "0:0", "SP0:0", "Special command namespace 0 command 0", "TERMINATE"},
            {"reserved event", 4, 0xC08005, "Reserved", "R", "Reserved event scheme", "RESERVED EVENT"},
            {"device event range", 4, 0xE08123, "Reserved", "R", "Reserved event scheme", "RESERVED EVENT"},
            {"event instance type", 4, 0x868005, "3", "T3", "Instance type 3", "OCCUPANCY SENSOR EVENT"},
            {"event instance group", 4, 0xC20402, "1", "IG1", "Instance group 1", "SHORT PRESS"},
            {"event instance group 31", 4, 0xFE1001, "31", "IG31", "Instance group 31", "LIGHT SENSOR EVENT"},
            {"event short address", 4, 0x7E0401, "63", "SA63", "Short address 63", "BUTTON PRESSED"},
            {"event device group", 4, 0xBE1001, "31", "G31", "Group 31", "LIGHT SENSOR EVENT"},
            {"power notification without fields", 4, 0xFEE123, "", "", "No short address and no device group",
             "POWER NOTIFICATION"},
            {"power notification", 4, 0xFEF0E3, "35", "SA35", "Short address 35, lowest device group 1",
             "POWER NOTIFICATION"},
            {"power notification group only", 4, 0xFEF123, "2", "G2", "Group 2", "POWER NOTIFICATION"},
            {"DSI", 3, 0x80, "", "", "Broadcast", "DSI: Lighting Level 0x80"},
            {"backward", 2, 0xFE, "", "", "", "Backward frame"},
            {"eDALI control type broadcast", 1, 0x130500, "T5 C3", "T5 C3", "Control type 5\n", "0x00"},
            {"eDALI short address", 1, 0x030B00, "5 C3", "SA5 C3", "Short address 5\n", "0x00"},
        };
        for (const auto& row : rows)
            QTest::newRow(row.row) << row.type << row.value << QString::fromUtf8(row.address)
                                   << QString::fromUtf8(row.compact) << QString::fromUtf8(row.toolTip)
                                   << QString::fromUtf8(row.name);
    }

    void frames()
    {
        QFETCH(int, frameType);
        QFETCH(quint32, value);
        QFETCH(QString, address);
        QFETCH(QString, compact);
        QFETCH(QString, toolTip);
        QFETCH(QString, name);
        DaliCommandEntry entry(value, frameType, Stamp());
        // Decode works on the entry in place, so it has to come before the texts are read.
        m_parser.Decode(&entry);
        QCOMPARE(entry.ColumnText(1), address);
        QCOMPARE(entry.CompactColumnText(1, true), compact);
        QCOMPARE(DaliCommandEntryToolTip::AddressToolTip(entry), toolTip);
        QCOMPARE(entry.ColumnText(3), name);
    }

    // No address byte, instance byte or event of any 16- or 24-bit frame shows the number -1, and a
    // number in the address column is the one its tooltip names.
    void everyFrameAgrees()
    {
        // One sweep covers 256 * 256 = 65536 frames. The fixed part enters only the 24-bit values,
        // where it sets the lowest byte to 0x00 or 0x05.
        const struct {
            int type;
            quint32 fixed; // OR-ed into the swept address and second bytes
        } sweeps[] = {{DaliForward, 0}, {Dali2Forward, 0x00}, {Dali2Forward, 0x05}, {EDaliForward, 0x000000}};
        // -1 as a number of its own, not the range "8-15" of a name
        const QRegularExpression minusOne(QStringLiteral("(?<![\\w])-1(?!\\d)"));
        for (const auto& sweep : sweeps) {
            // The counters are wider than a byte because a quint8 would wrap from 255 to 0 and
            // never end the loop.
            for (quint32 high = 0; high < 256; ++high) {
                for (quint32 low = 0; low < 256; ++low) {
                    // With high 0x0B and low 0x03 the eDALI value is 0x030B00: low is the class
                    // byte and high the address byte. In the 24-bit form high is the address byte
                    // and low the instance byte, so 0xC1 and 0x00 give 0xC10000.
                    const quint32 value = sweep.type == DaliForward ? (high << 8 | low)
                                        : sweep.type == EDaliForward ? (low << 16 | high << 8)
                                                                     : (high << 16 | low << 8 | sweep.fixed);
                    DaliCommandEntry entry(value, sweep.type, Stamp());
                    m_parser.Decode(&entry);
                    // This check comes before the eDALI exception below, so it covers the class
                    // forms that the number comparison leaves out. A failing QVERIFY2 returns from
                    // the test, so the message has to name the frame itself.
                    for (const QString& text : AllTexts(entry))
                        QVERIFY2(!text.contains(minusOne),
                                 qPrintable(QStringLiteral("%1 of type %2: %3").arg(value, 6, 16).arg(sweep.type).arg(text)));
                    // the other class forms of eDALI show parts of the class and opcode instead
                    if (sweep.type == EDaliForward && EDaliClassByte::ClassKind(quint8(value >> 16)) > 1)
                        continue;
                    QString column = entry.ColumnText(1);
                    // The class number must go, or a column without an address number would yield
                    // the class as its first number. "T5 C3" becomes "T5".
                    if (sweep.type == EDaliForward)
                        column.truncate(column.lastIndexOf(QLatin1String(" C"))); // the class number follows
                    const QString tip = DaliCommandEntryToolTip::AddressToolTip(entry);
                    // An empty column is not compared, because the tooltip may say more, as for a
                    // power notification without fields. Texts without digits give -1 on both
                    // sides and so agree.
                    if (column.startsWith(QLatin1String("Reserved")))
                        QVERIFY2(tip.startsWith(QLatin1String("Reserved")), qPrintable(tip));
                    else if (!column.isEmpty())
                        QVERIFY2(ShownNumber(column) == ShownNumber(tip),
                                 qPrintable(QStringLiteral("%1: %2 / %3").arg(value, 6, 16).arg(column, tip)));
                }
            }
        }
    }
};

// The test class is declared in a .cpp file, so the moc output included below must follow the
// class definition.
QTEST_MAIN(TestFrameAddress)
#include "tst_frameaddress.moc"
