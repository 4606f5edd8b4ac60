/*
 * Checks the name, data and tooltip texts that a DALI frame gets from the definition it matches.
 * The built-in definitions are loaded once into a parser that the later tests share, so a test
 * that needs extra definitions creates its own parser. A frame goes into an entry together with
 * its type and a fixed time, Decode attaches a definition to that entry or leaves it null, and the
 * column and tooltip calls then build their text from the entry. One test takes its frames from a
 * data table; the others build theirs in place.
 */
#include "telegram/ArcPower.h"
#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliParser.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Name and data texts of frames decoded by the built-in definitions, and their name and data tooltips.
class TestEntryTextDefinitions : public QObject
{
    Q_OBJECT

    DaliParser m_parser;

    // A constant time keeps the entries identical from run to run.
    static QDateTime Stamp() { return QDateTime(QDate(2024, 5, 17), QTime(14, 3, 9, 7)); }

private slots:
    void initTestCase()
    {
        // The spy must be connected before loading, because signals emitted earlier are not
        // counted. Qt Test runs this function first and skips the other tests if it fails, so
        // broken definitions are reported here once and not again for each frame.
        QSignalSpy errors(&m_parser, &DaliParser::LoadError);
        m_parser.LoadDefinitions();
        QCOMPARE(errors.count(), 0);
    }

    void decoded_data()
    {
        // Streamed values must match the column types exactly, which is why the frames carry a u
        // suffix for quint32. In this table type 0 goes with 16-bit frames, type 4 with 24-bit
        // frames and type 7 with 32-bit frames.
        QTest::addColumn<int>("frameType");
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QByteArray>("dtrs");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("dataToolTip");
        // decoded() reads indexes 0 to 2 as DTR0, DTR1 and DTR2, so an array here must hold at
        // least three bytes.
        const QByteArray none(3, '\0');
        // Sets DTR0 = 0x80, DTR1 = 0x34 and DTR2 = 0x12.
        const QByteArray dtrs("\x80\x34\x12", 3);
        // without a params attribute the loader names the only byte element's parameter; a reference is
        // labelled by its pattern's text and shows the whole byte
        QTest::newRow("DAPC off") << 0 << 0xFE00u << none << "DAPC (OFF)" << "X=0x00  "
                                  << "<b>Level</b>:<br/>Level: Off (0)<br/>Level (Level) = 0x00 (0)";
        QTest::newRow("DAPC mask") << 0 << 0xFEFFu << none << "DAPC (MASK)" << "X=0xFF  "
                                   << "<b>Level</b>:<br/>Level: MASK (stop fading) (255)<br/>Level (Level) = 0xff (255)";
        QTest::newRow("DAPC max") << 0 << 0x02FEu << none << "DAPC (100.00%)" << "X=0xFE  "
                                  << "<b>Level</b>:<br/>Level: 254 (0xFE)<br/>Level (Level) = 0xfe (254)";
        QTest::newRow("DAPC min") << 0 << 0x8001u << none << "DAPC (0.10%)" << "X=0x01  "
                                  << "<b>Level</b>:<br/>Level: 1 (0x1)<br/>Level (Level) = 0x01 (1)";
        // The percentage does not follow the level linearly: 228 gives 49.17%, although 228/254
        // would be about 90%.
        QTest::newRow("DAPC level 228") << 0 << 0xFEE4u << none << "DAPC (49.17%)" << "X=0xE4  "
                                        << "<b>Level</b>:<br/>Level: 228 (0xE4)<br/>Level (Level) = 0xe4 (228)";
        // Opcodes of one range share a definition, and the low four bits complete the name: 0x15
        // is 0x10 + 5, hence scene 5. The data text still shows the whole byte.
        QTest::newRow("scene range") << 0 << 0x0115u << none << "GO TO SCENE 5" << "0001XXXX=0x15  "
                                     << "Scene (Command byte) = 0x15 (21)";
        QTest::newRow("DTR0") << 0 << 0xA355u << none << "DTR0" << "XXXXXXXX=0x55  "
                              << "data (Command byte) = 0x55 (85)";
        // the DTR0 reference is labelled by its pattern text; "scene" names no parameter ("Scene")
        QTest::newRow("separate list") << 0 << 0x0143u << dtrs << "SET SCENE 3" << "L=0x80  scene=0x00  "
                                       << "Scene level (DTR0) = 0x80 (128)<br/>scene (scene) = 0x00 (0)";
        QTest::newRow("query") << 0 << 0x0190u << none << "QUERY STATUS" << "" << "Dali NO";
        // DTR2 supplies the high byte and DTR1 the low byte: 0x12 * 256 + 0x34 = 4660. The
        // separate bytes are listed in the tooltip before the joined value.
        QTest::newRow("DALI 2 joined list")
            << 4 << 0x01FE19u << dtrs << "ADD TO DEVICE GROUPS 0-15" << "X=0x1234"
            << "Groups 8-15 (DTR2) = 0x12 (18)<br/>Groups 0-7 (DTR1) = 0x34 (52)<br/>DTR2:DTR1 = 0x1234 (4660)";
        // The instance byte 0x30 belongs to the command itself here, and the last byte, 0x05, is
        // its data.
        QTest::newRow("DALI 2 special") << 4 << 0xC13005u << none << "DTR0" << "X=0x05  "
                                        << "data (OpCode byte) = 0x05 (5)";
        QTest::newRow("DALI 2 device") << 4 << 0x01FE00u << none << "IDENTIFY DEVICE" << "" << "";
        QTest::newRow("DALI FW") << 7 << 0x01FB0000u << none << "START FW TRANSFER" << "" << "";
        // Bit 16 is clear, which marks an event. With bit 15 clear too, bits 14 to 10 hold the
        // instance type, here 1 for a push button, and the low ten bits hold the event
        // information, here 6.
        QTest::newRow("push button event")
            << 4 << 0x020406u << none << "PUSH BUTTON EVENT" << "E=0x006  "
            << "<b>Push button</b>:<br/>Event: 6 (0x6)<br/>";
        // a push button event named by its event information
        QTest::newRow("button pressed") << 4 << 0x020401u << none << "BUTTON PRESSED" << "" << "";
        // Bits 23 and 15 are set and bit 22 is clear, so the instance type comes from bits 22 to
        // 17: 0x82 gives type 1. The event information is 0x00F.
        QTest::newRow("button stuck") << 4 << 0x82840Fu << none << "BUTTON STUCK" << "" << "";
        // the flags of a power notification are set when their field holds a value
        QTest::newRow("power notification")
            << 4 << 0xFEE123u << none << "POWER NOTIFICATION" << "G=0x00  L=0x02  V=0x00  A=0x23  "
            << "<b>Power notification</b>:<br/>Device group valid: No device group (0)<br/>Lowest device group: 2 (0x2)<br/>"
               "Short address valid: No short address (0)<br/>Short address: 35 (0x23)<br/>";
        // The low 13 bits are 0x10E3: bit 12 = 1 for the group flag, bits 11 to 7 = 1 for the
        // group, bit 6 = 1 for the address flag and bits 5 to 0 = 35 for the address.
        QTest::newRow("power notification valid")
            << 4 << 0xFEF0E3u << none << "POWER NOTIFICATION" << "G=0x01  L=0x01  V=0x01  A=0x23  "
            << "<b>Power notification</b>:<br/>Device group valid: Yes (1)<br/>Lowest device group: 1 (0x1)<br/>"
               "Short address valid: Yes (1)<br/>Short address: 35 (0x23)<br/>";
        // The explicit length keeps the zero bytes, which a plain C string would drop. 0x15 is 0
        // 001 0101, so MMM = 1 selects 100 ms and BBBB = 5.
        QTest::newRow("extended fade time 100 ms")
            << 0 << 0xFF30u << QByteArray("\x15\0\0", 3) << "SET EXTENDED FADE TIME" << "0MMMBBBB=0x15  "
            << "<b>Extended fade time</b>:<br/>Multiplier: 100 ms (1)<br/>Base value: 5 (0x5)<br/>"
               "Extended fade time (DTR0) = 0x15 (21)";
        // 0x4F is 0 100 1111, so MMM = 4 selects 1 min and BBBB = 15, the largest base value.
        QTest::newRow("extended fade time 1 min")
            << 0 << 0xFF30u << QByteArray("\x4F\0\0", 3) << "SET EXTENDED FADE TIME" << "0MMMBBBB=0x4F  "
            << "<b>Extended fade time</b>:<br/>Multiplier: 1 min (4)<br/>Base value: 15 (0xF)<br/>"
               "Extended fade time (DTR0) = 0x4f (79)";
    }

    // The device events of the reserved event scheme decode only where a definition file names them; the
    // manual configuration fields then fill the data column and tooltip.
    // The level part of every DAPC name, made once for all 256 levels.
    void dapcNamesOfEveryLevel()
    {
        for (int level = 0; level < 256; ++level) {
            // 0xFE is the broadcast address byte with its low bit clear, so the second byte is
            // read as a level and not as an opcode.
            DaliCommandEntry entry(quint32(0xFE00 | level), DaliForward, Stamp());
            m_parser.Decode(&entry);
            // Levels 0 and 255 have words instead of a percentage. The other levels take their
            // number from PercentFromArcPowerLevel, so the fixed percentages in decoded_data are
            // what pin that function's results.
            QString expected = level == 0 ? QString("OFF")
                : level == 255            ? QString("MASK")
                                          : QString::number(PercentFromArcPowerLevel(quint8(level)), 'f', 2) + '%';
            QCOMPARE(entry.ColumnText(DaliEntryColumn::Name), "DAPC (" + expected + ")");
        }
    }

    void deviceEventFromFile()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("events.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<OrbelleFile version=\"1.0\"><DaliCommands type=\"103\"><Events>"
                   "<event name=\"MANUAL CONFIGURATION\" instanceType=\"254\"/>"
                   "</Events></DaliCommands></OrbelleFile>");
        // Closing writes out the buffered text, so ReadFile below finds the complete document.
        file.close();
        DaliCommandEntry builtIn(0xE08123u, 4, Stamp());
        // Shows that the built-in definitions do not name this event, so the match further down
        // must come from the file.
        QVERIFY(!m_parser.Decode(&builtIn)->definition);
        // A parser of its own keeps the added event out of m_parser, whose other tests expect the
        // built-in set.
        DaliParser parser;
        parser.LoadDefinitions();
        parser.ReadFile(path);
        // The fields depend on the event's type: type 0 lists a variable bit number and an
        // instance type, type 3 a previous short address. An address can also read MASK, and the
        // previous one -1.
        const struct {
            quint32 value;
            const char* data;
            const char* toolTip;
        } rows[] = {
            {0xE08123u, "T=0A=35N=0I=2",
             "<b>Manual configuration event (Feature 33)</b><br/>Type: 0<br/>Short address: 35<br/>"
             "Bit number of variable: 0<br/>Instance type: 2<br/>"},
            {0xE6E0C5u, "T=3A=MASKP=-1",
             "<b>Manual configuration event (Feature 33)</b><br/>Type: 3<br/>Short address: MASK<br/>"
             "Previous short address: -1<br/>"},
        };
        for (const auto& row : rows) {
            DaliCommandEntry entry(row.value, 4, Stamp());
            QVERIFY(parser.Decode(&entry)->definition);
            QCOMPARE(entry.ColumnText(3), QStringLiteral("MANUAL CONFIGURATION"));
            QCOMPARE(entry.ColumnText(4), QString::fromLatin1(row.data));
            QCOMPARE(entry.ColumnToolTip(4), QString::fromLatin1(row.toolTip));
        }
        // the generic event is not their fallback
        DaliCommandEntry reserved(0xC08005u, 4, Stamp());
        QVERIFY(!parser.Decode(&reserved)->definition);
    }

    void decoded()
    {
        QFETCH(int, frameType);
        QFETCH(quint32, value);
        QFETCH(QByteArray, dtrs);
        QFETCH(QString, name);
        QFETCH(QString, data);
        QFETCH(QString, dataToolTip);
        DaliCommandEntry entry(value, frameType, Stamp());
        m_parser.Decode(&entry);
        // QVERIFY leaves the function on failure, so the definition can be dereferenced at the end
        // without a null check.
        QVERIFY(entry.definition);
        // The DTR values are filled in after decoding but before the first text is requested,
        // because the data text and its tooltip read them from the entry at that point.
        for (int i = 0; i < 3; ++i)
            entry.dtrValues[i] = quint8(dtrs.at(i));
        QCOMPARE(entry.ColumnText(3), name);
        QCOMPARE(entry.ColumnText(4), data);
        QCOMPARE(entry.ColumnToolTip(4), dataToolTip);
        QCOMPARE(entry.ColumnToolTip(3), entry.definition->description);
    }

    // An event of the generic definition that no instance type narrows down is described by every event
    // definition with a known instance type.
    void genericEvent()
    {
        // Bit 15 is set, so the 3 in bits 14 to 10 is an instance number and the frame does not
        // tell its type. The event information is 5.
        DaliCommandEntry entry(0x028C05u, 4, Stamp());
        m_parser.Decode(&entry);
        QVERIFY(entry.definition);
        QCOMPARE(entry.definition->instanceType, 0);
        QCOMPARE(entry.ColumnText(3), QStringLiteral("INPUT NOTIFICATION"));
        // The same value 5 is split by the fields of each type. For type 3 it is binary 0101,
        // which gives T = 0, R = 1, O = 0 and M = 1.
        QCOMPARE(entry.ColumnText(4), QStringLiteral("T0: X=0x005  \n"
                                                     "T1: E=0x005  \n"
                                                     "T2: P=0x005  \n"
                                                     "T3: T=0x00  R=0x01  O=0x00  M=0x01  \n"
                                                     "T4: I=0x005  \n"));
        // Just the start and end of the long tooltip are compared; the full text is printed when a
        // check fails.
        const QString toolTip = entry.ColumnToolTip(4);
        QVERIFY2(toolTip.startsWith(QStringLiteral("<b>Instance type 0:</b><br/><b>Event information</b>:<br/>"
                                                   "Event information: 5 (0x5)<br/><br/>"
                                                   "<b>Instance type 1:</b><br/><b>Push button</b>:<br/>"
                                                   "Event: Double press (5)<br/><br/>")),
                 qPrintable(toolTip));
        QVERIFY2(toolTip.endsWith(QStringLiteral("<b>Instance type 4:</b><br/><b>Light sensor</b>:<br/>"
                                                 "Illuminance: 5 (0x5)<br/>")),
                 qPrintable(toolTip));
        // an instance type in the frame selects its own definition
        DaliCommandEntry typed(0x020C05u, 4, Stamp());
        // Compared with the frame above only bit 15 is cleared, which turns the same 3 into an
        // instance type.
        m_parser.Decode(&typed);
        QCOMPARE(typed.ColumnText(3), QStringLiteral("OCCUPANCY SENSOR EVENT"));
        QCOMPARE(typed.ColumnText(4), QStringLiteral("T=0x00  R=0x01  O=0x00  M=0x01  "));
    }

    void undecoded()
    {
        // a reserved opcode, and a special command with an instance byte that names no definition
        DaliCommandEntry reserved(0x010Du, 0, Stamp());
        // Without a definition the name column falls back to the opcode in hex and the data column
        // to dashes.
        QVERIFY(!m_parser.Decode(&reserved)->definition);
        QCOMPARE(reserved.ColumnText(3), QStringLiteral("0x0D"));
        QCOMPARE(reserved.ColumnText(4), QStringLiteral("---"));
        QCOMPARE(reserved.ColumnToolTip(3), QStringLiteral("Unrecognized command"));
        QCOMPARE(reserved.ColumnToolTip(4), QString());
        DaliCommandEntry special(0xC13505u, 4, Stamp());
        // The instance byte is 0x35 here, while 0x30 after the same address byte is DTR0. The name
        // falls back to the last byte, and the tooltip wording differs from that of a 16-bit
        // frame.
        QVERIFY(!m_parser.Decode(&special)->definition);
        QCOMPARE(special.ColumnText(3), QStringLiteral("0x05"));
        QCOMPARE(special.ColumnToolTip(3), QStringLiteral("Unrecognized feature command"));
    }
};

// The application object is created before the test object, so it already exists when m_parser is
// constructed.
QTEST_MAIN(TestEntryTextDefinitions)
#include "tst_entrytextdefinitions.moc"
