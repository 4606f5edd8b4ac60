/*
 * Runs frames of several kinds through the parser and checks which definition, icon and custom
 * command each one ends up with. An entry is built from a raw value or raw bytes plus a frame type
 * or bit count, Decode fills it in place, and the tests then read the entry. Most checks use the
 * parser that BuiltIn() returns by reference, so definitions can be compared by address; the
 * custom command test loads a parser of its own. The first slot prepares the settings location and
 * has to run before a parser is used.
 */
#include "BuiltInDefinitions.h"

#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliParser.h"
#include "tests/AnalyzerIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Definitions;

// Qt Test calls initTestCase first and runs frames once for each row that frames_data adds.
class TestDecode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode comes first, so that the path worked out below lies in Qt's test location and
        // the user's own file is not deleted.
        QStandardPaths::setTestModeEnabled(true);
        // AppDataLocation is built from the organisation and application names, so the identity
        // has to be in place before the path is asked for.
        UseAnalyzerIdentity();
        // Clears a file left by an earlier run. With no such file, remove just returns false,
        // which is fine here.
        QFile::remove(QDir(QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).first())
                          .filePath(QStringLiteral("CustomDefinitions.xml")));
    }

    void frames_data()
    {
        // The columns are filled by position with << at the end of this function and fetched by
        // name in frames(), so a change of order, type or name has to be made in each of these
        // places.
        QTest::addColumn<int>("frameType");
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QString>("name"); // empty: no definition
        QTest::addColumn<QString>("icon"); // empty: no icon
        QTest::addColumn<int>("dtrSetter"); // -1: not a DTR setter
        // The low byte of a 16-bit command is its opcode, and a numbered name counts from the
        // start of its range: 0x6A is 0x60 + 10, hence group 10, and 0xE0 is shown as 224. For
        // DAPC the lowest bit of the upper byte is clear, as in 0xFE80. In an event such as
        // 0x020402, bits 10 to 14 hold the instance type, here 1, and the low ten bits the
        // information, here 2. 0x020406 has the same type but information 6, which has no name of
        // its own, so the push button definition for the whole type is taken.
        const struct {
            int frameType;
            quint32 value;
            const char* name;
            const char* icon;
            int dtrSetter;
        } rows[] = {
            // 16-bit frames: the selector bit tells direct arc power from commands.
            {DaliForward, 0xFE80, "DAPC", "CmdDapc", -1},
            {DaliForward, 0x0000, "DAPC", "CmdDapc", -1},
            {DaliForward, 0x9EFE, "DAPC", "CmdDapc", -1},
            {DaliForward, 0x0100, "OFF", "CmdOff", -1},
            {DaliForward, 0xFF05, "RECALL MAX LEVEL", "CmdRecallMax", -1},
            {DaliForward, 0xFD20, "RESET", "CmdReset", -1},
            {DaliForward, 0x0310, "GO TO SCENE 0", "CmdScene", -1},
            {DaliForward, 0x9F1F, "GO TO SCENE 15", "CmdScene", -1},
            {DaliForward, 0x7F43, "SET SCENE 3", "CmdScene", -1},
            {DaliForward, 0xFF6A, "ADD TO GROUP 10", "CmdGroupAdd", -1},
            {DaliForward, 0xFF90, "QUERY STATUS", "CmdQuery", -1},
            {DaliForward, 0xFFB5, "QUERY SCENE LEVEL 5", "CmdQuery", -1},
            {DaliForward, 0xFFE0, "APPLICATION EXTENDED COMMAND 224", "CmdDeviceType", -1},
            {DaliForward, 0xFFFF, "QUERY EXTENDED VERSION NUMBER", "CmdQuery", -1},
            {DaliForward, 0xFF0D, "", "", -1}, // reserved opcode
            {DaliForward, 0xA100, "TERMINATE", "CmdTerminate", -1},
            {DaliForward, 0xA305, "DTR0", "CmdDtr", DaliParser::DaliDtr0},
            {DaliForward, 0xA3FF, "DTR0", "CmdDtr", DaliParser::DaliDtr0},
            {DaliForward, 0xA5FF, "INITIALISE", "CmdSearch", -1},
            {DaliForward, 0xA900, "COMPARE", "CmdSearch", -1},
            {DaliForward, 0xA901, "", "", -1},
            {DaliForward, 0xB7FF, "PROGRAM SHORT ADDRESS", "CmdAddress", -1},
            {DaliForward, 0xC108, "ENABLE DEVICE TYPE", "CmdDeviceType", -1},
            {DaliForward, 0xC312, "DTR1", "CmdDtr", DaliParser::DaliDtr1},
            {DaliForward, 0xC512, "DTR2", "CmdDtr", DaliParser::DaliDtr2},
            {DaliForward, 0xC712, "WRITE MEMORY LOCATION", "CmdMemory", -1},
            {DaliForward, 0xA000, "", "", -1},
            // 24-bit frames: device, instance, feature and special commands.
            {Dali2Forward, 0xFFFE00, "IDENTIFY DEVICE", "CmdIdentify", -1},
            {Dali2Forward, 0x01FE30, "QUERY DEVICE STATUS", "CmdQuery", -1},
            {Dali2Forward, 0x7FFE3C, "READ MEMORY LOCATION", "CmdMemory", -1},
            {Dali2Forward, 0x01FE99, "", "", -1},
            {Dali2Forward, 0xC13005, "DTR0", "CmdDtr", DaliParser::Dali2Dtr0},
            {Dali2Forward, 0xC13105, "DTR1", "CmdDtr", DaliParser::Dali2Dtr1},
            {Dali2Forward, 0xC13205, "DTR2", "CmdDtr", DaliParser::Dali2Dtr2},
            {Dali2Forward, 0xC13505, "", "", -1},
            {Dali2Forward, 0xC101FF, "INITIALISE", "CmdSearch", -1},
            {Dali2Forward, 0xC10300, "COMPARE", "CmdSearch", -1},
            {Dali2Forward, 0xC7ABCD, "DTR1:DTR0", "CmdDtr", DaliParser::Dali2Dtr1Dtr0},
            {Dali2Forward, 0xC9ABCD, "DTR2:DTR1", "CmdDtr", DaliParser::Dali2Dtr2Dtr1},
            {Dali2Forward, 0xC50412, "DIRECT WRITE MEMORY", "CmdMemory", -1},
            {Dali2Forward, 0x01FF80, "QUERY INSTANCE TYPE", "CmdQuery", -1},
            {Dali2Forward, 0x010080, "QUERY INSTANCE TYPE", "CmdQuery", -1},
            {Dali2Forward, 0x818262, "ENABLE INSTANCE", "CmdStore", -1},
            {Dali2Forward, 0x01C100, "SET SHORT TIMER", "CmdButton", -1},
            {Dali2Forward, 0x01C321, "SET HOLD TIMER", "CmdOccupancy", -1},
            {Dali2Forward, 0x01C43F, "QUERY HYSTERESIS", "CmdLightSensor", -1},
            {Dali2Forward, 0x01C150, "INSTANCE TYPE SPECIFIC COMMAND 80", "", -1},
            // Absolute input devices, addressed by their instance type 2, and the instance commands of the
            // second edition of the device part, which every instance type knows.
            {Dali2Forward, 0x01C210, "SET REPORT TIMER", "CmdButton", -1},
            {Dali2Forward, 0x01C21D, "QUERY DEADTIME TIMER", "CmdButton", -1},
            {Dali2Forward, 0x01C21F, "QUERY SWITCH", "CmdButton", -1},
            {Dali2Forward, 0x01C212, "INSTANCE TYPE SPECIFIC COMMAND 18", "", -1},
            {Dali2Forward, 0x010069, "SET INSTANCE TYPE", "CmdStore", -1},
            {Dali2Forward, 0x01C26A, "SET INSTANCE CONFIGURATION", "CmdStore", -1},
            {Dali2Forward, 0x010393, "QUERY INSTANCE CONFIGURATION", "CmdQuery", -1},
            {Dali2Forward, 0x01FF94, "QUERY AVAILABLE INSTANCE TYPES", "CmdQuery", -1},
            {Dali2Forward, 0x01FC80, "", "", -1}, // feature on the device: no feature commands are built in
            {Dali2Forward, 0x01FE49, "QUERY APPLICATION CONTROLLER ALWAYS ACTIVE", "CmdQuery", -1},
            // Reserved address bytes and reserved instance bytes make the whole frame reserved.
            {Dali2Forward, 0xE1FE30, "", "", -1},
            {Dali2Forward, 0xFBFE00, "", "", -1},
            {Dali2Forward, 0xE10080, "", "", -1},
            {Dali2Forward, 0x0B4000, "", "", -1},
            {Dali2Forward, 0x015F80, "", "", -1},
            {Dali2Forward, 0x01E080, "", "", -1},
            {Dali2Forward, 0x01FB80, "", "", -1},
            {DaliForward, 0xCC00, "", "", -1},
            {DaliForward, 0xA000, "", "", -1},
            // Events: the instance type and event information pick the definition, then the instance type
            // alone; unknown types take the generic one.
            {Dali2Forward, 0x020402, "SHORT PRESS", "CmdButton", -1},
            {Dali2Forward, 0xC20402, "SHORT PRESS", "CmdButton", -1},
            {Dali2Forward, 0x020406, "PUSH BUTTON EVENT", "CmdButton", -1},
            {Dali2Forward, 0x022400, "INPUT NOTIFICATION", "CmdSpecial", -1},
            {Dali2Forward, 0x028C05, "INPUT NOTIFICATION", "CmdSpecial", -1},
            {Dali2Forward, 0x868005, "OCCUPANCY SENSOR EVENT", "CmdOccupancy", -1},
            {Dali2Forward, 0x0A1001, "LIGHT SENSOR EVENT", "CmdLightSensor", -1},
            {Dali2Forward, 0xFE1001, "LIGHT SENSOR EVENT", "CmdLightSensor", -1},
            {Dali2Forward, 0xFEE123, "POWER NOTIFICATION", "PowerCycle", -1},
            // the scheme that bits 23, 22 and 15 select is reserved, the power notification aside
            {Dali2Forward, 0xE28042, "", "", -1},
            {Dali2Forward, 0xE08123, "", "", -1},
            {Dali2Forward, 0xC08005, "", "", -1},
            // 32-bit firmware transfer frames.
            {DaliFwForward, 0xFFFB0000, "START FW TRANSFER", "CmdFirmware", -1},
            {DaliFwForward, 0x01FB0700, "QUERY FW UPDATE RECEIVER READY", "CmdQuery", -1},
            {DaliFwForward, 0xFFFB2000, "", "", -1},
            {DaliFwForward, 0xCB000102, "BEGIN BLOCK", "CmdFirmware", -1},
            {DaliFwForward, 0xBD123456, "TRANSFER BLOCK DATA", "CmdFirmware", -1},
            // Frames without a table.
            {BackwardFrame, 0xFF, "", "", -1},
            {DsiFrame, 0x80, "", "", -1},
            {InvalidFrame, 0xA305, "", "", -1},
            {EDaliForward, 0x0FFF00, "", "", -1},
        };
        // The tag joins the frame type and the value in hex, which makes a failing row easy to
        // find. Six digits are a minimum, so 32-bit values still print in full.
        for (const auto& row : rows)
            QTest::addRow("%d-%06x", row.frameType, row.value)
                << row.frameType << row.value << QString::fromUtf8(row.name) << QString::fromUtf8(row.icon)
                << row.dtrSetter;
    }

    void frames()
    {
        QFETCH(int, frameType);
        QFETCH(quint32, value);
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QFETCH(int, dtrSetter);
        DaliParser& parser = BuiltIn();
        // The entry is built afresh for each row, so nothing from an earlier decode can make a
        // check pass.
        DaliCommandEntry entry(value, frameType, QDateTime::currentDateTime());
        // Decode returns the entry it was given, changed in place, not a new one.
        QCOMPARE(parser.Decode(&entry), &entry);
        QVERIFY(!entry.customCommand);
        // An empty name means the frame must stay undefined, and then it must have no icon either.
        // The return is needed because the checks below dereference the definition.
        if (name.isEmpty()) {
            // The conditional keeps the message from dereferencing a null definition, which is the
            // expected state here.
            QVERIFY2(!entry.definition, qPrintable(entry.definition ? entry.definition->DisplayName() : QString()));
            QVERIFY(!entry.iconPixmap);
            return;
        }
        QVERIFY(entry.definition);
        // Passing false pins the first set of names, so the rows do not depend on the alternative
        // ones.
        QCOMPARE(entry.definition->DisplayName(false), name);
        // A definition may come without an icon, as the instance type specific commands do; then
        // both the path and the pixmap stay unset.
        if (icon.isEmpty()) {
            QVERIFY(!entry.iconPixmap);
            QVERIFY(entry.iconPath.isEmpty());
        } else {
            QCOMPARE(entry.iconPath, DaliParser::IconPath(icon));
            QVERIFY(entry.iconPixmap && !entry.iconPixmap->isNull());
        }
        // Compares addresses, because the name is not enough: the 16-bit 0xA305 and the 24-bit
        // 0xC13005 are both called DTR0 but belong to different setters.
        if (dtrSetter >= 0)
            QCOMPARE(entry.definition, parser.DtrSetter(dtrSetter));
        // The definition must not be one of the other setters. For a row with -1 no index is
        // skipped, so an ordinary command is checked against each of them.
        for (int i = 0; i < DaliParser::DtrSetterCount; ++i) {
            if (i != dtrSetter)
                QVERIFY(entry.definition != parser.DtrSetter(i));
        }
        // Direct arc power has no opcode to look up, so the shared DAPC record itself is expected,
        // whatever the level or address.
        if (name == QLatin1String("DAPC"))
            QCOMPARE(entry.definition, &parser.DapcCommand(false));
    }

    // A null entry is accepted and gives null back.
    void nothingToDecode() { QVERIFY(!BuiltIn().Decode(nullptr)); }

    void forcedDeviceTypeDefinition()
    {
        DaliParser& parser = BuiltIn();
        // 0xE0 is 224, an opcode whose meaning depends on the device type. Without a forced
        // definition the general entry is found, and its icon is checked so that the change below
        // can be seen.
        DaliCommandEntry entry(quint32(0xFFE0), DaliForward, QDateTime::currentDateTime());
        parser.Decode(&entry);
        QCOMPARE(entry.definition->number, 224);
        QCOMPARE(entry.iconPath, DaliParser::IconPath(QStringLiteral("CmdDeviceType")));

        // What the log does after ENABLE DEVICE TYPE 8: decode again with the device type's definition.
        const QMap<quint32, DaliCommand>* colour = parser.DeviceTypeCommands(8);
        QVERIFY(colour);
        // Points into the parser's own map, so it stays valid only while that map is left alone.
        // The key has to be present, since the iterator is dereferenced without a test.
        const DaliCommand* forced = &colour->find(224).value();
        // Decoding the same entry again replaces what the first pass stored: the definition
        // becomes the forced record itself, and the icon changes from CmdDeviceType to CmdColour.
        parser.Decode(&entry, forced);
        QCOMPARE(entry.definition, forced);
        QCOMPARE(entry.definition->DisplayName(), QStringLiteral("SET TEMPORARY X-COORDINATE"));
        QCOMPARE(entry.iconPath, DaliParser::IconPath(QStringLiteral("CmdColour")));

        // Emergency lighting has its own answer layout for the same opcode as the LED module.
        const DaliCommand* emergency = &parser.DeviceTypeCommands(1)->find(252).value();
        // The low byte 0xFC is 252, the key looked up above, so the forced definition fits the
        // frame.
        DaliCommandEntry query(quint32(0x05FC), DaliForward, QDateTime::currentDateTime());
        parser.Decode(&query, emergency);
        QCOMPARE(query.definition->DisplayName(), QStringLiteral("QUERY FAILURE STATUS"));
        QCOMPARE(query.definition->answerPattern->name, QStringLiteral("Failure status"));
        QCOMPARE(query.definition->answerPattern->parameters.first()->name, QStringLiteral("Circuit failure"));
    }

    void customCommands()
    {
        // The folder and the file in it are removed when this object goes out of scope.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("custom.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The pattern has eight A's, eight B's and one C, 17 bits in all, a length that none of
        // the standard frames has.
        file.write("<OrbelleFile version=\"1.0\"><CustomCommands>"
                   "<CustomCommand name=\"Seventeen\"><definition v=\"AAAAAAAABBBBBBBBC\"/></CustomCommand>"
                   "</CustomCommands></OrbelleFile>");
        // Closing writes out the buffered text; without it ReadFile could find an empty or partial
        // file.
        file.close();
        // A separate parser keeps the custom command out of the one from BuiltIn(), for which
        // frames() expects no custom command.
        DaliParser parser;
        parser.ReadFile(path);

        const quint8 bytes[] = {0xAB, 0xCD, 0x80};
        // 17 bits need three bytes, the third carrying a single bit. Here the second argument is a
        // bit count, not a frame type.
        DaliCommandEntry raw(bytes, 17, QDateTime::currentDateTime());
        parser.Decode(&raw);
        QVERIFY(!raw.definition);
        QVERIFY(raw.customCommand);
        QCOMPARE(raw.customCommand->name, QStringLiteral("Seventeen"));

        // The same bytes cut to 16 bits no longer fit the 17-bit pattern, so the length has to
        // match as well.
        DaliCommandEntry other(bytes, 16, QDateTime::currentDateTime());
        parser.Decode(&other);
        QVERIFY(!other.customCommand);

        // An answer carries no bit count: it never takes a custom command.
        DaliCommandEntry answer(quint32(0x12), BackwardFrame, QDateTime::currentDateTime());
        parser.Decode(&answer);
        QVERIFY(!answer.definition);
        QVERIFY(!answer.customCommand);
    }

    void parameterReferences()
    {
        DaliParser& parser = BuiltIn();
        DaliCommandEntry pair(quint32(0xC7ABCD), Dali2Forward, QDateTime::currentDateTime());
        parser.Decode(&pair);
        const ParameterList* joined = pair.definition->parameterList.get();
        QVERIFY(joined && !joined->separate);
        QCOMPARE(joined->references.size(), 2);
        QCOMPARE(joined->references.at(0).byteLabel, QStringLiteral("Instance byte"));
        // The instance byte 0xAB and the opcode byte 0xCD are joined with the first reference on
        // top. This form takes the frame and its DTR values from the entry.
        QCOMPARE(joined->JoinedValue(&pair), 0xABCD);

        DaliCommandEntry scene(quint32(0xFF43), DaliForward, QDateTime::currentDateTime());
        // Stands for a DTR0 value sent earlier, which the frame itself does not carry. The first
        // reference reads it from the entry, so the level is 0x80 although the frame is 0xFF43.
        scene.dtrValues[0] = 0x80;
        parser.Decode(&scene);
        const ParameterList* separate = scene.definition->parameterList.get();
        QVERIFY(separate && separate->separate);
        QCOMPARE(separate->references.at(0).label, QStringLiteral("Scene level"));
        QCOMPARE(separate->references.at(0).ByteValue(&scene), quint8(0x80));
        QVERIFY(!separate->references.at(1).pattern); // "scene" names nothing: the parameter is "Scene"
        // The opcode 0x43 stands for scene 3, but an unresolved reference gives 0 and not 3.
        QCOMPARE(separate->references.at(1).ByteValue(&scene), quint8(0));
        QCOMPARE(separate->JoinedValue(&scene), -1);

        DaliCommandEntry write(quint32(0xC712), DaliForward, QDateTime::currentDateTime());
        parser.Decode(&write);
        const ParameterList* three = write.definition->parameterList.get();
        QCOMPARE(three->references.size(), 3);
        // The third reference reads the low byte of 0xC712, which is the data and not an opcode.
        QCOMPARE(three->references.at(2).ByteValue(&write), quint8(0x12));
        QCOMPARE(three->references.at(2).byteLabel, QStringLiteral("Command byte"));
    }

    void eventDefinitions()
    {
        DaliParser& parser = BuiltIn();
        DaliCommandEntry button(quint32(0x020406), Dali2Forward, QDateTime::currentDateTime());
        parser.Decode(&button);
        QVERIFY(button.definition->infoPattern);
        // The type comes out as Event even though the definition was found through an ordinary
        // Decode call.
        QCOMPARE(button.definition->ResolvedType(), Event);
        QCOMPARE(button.definition->infoPattern->parameters.first()->values.at(3)->name, QStringLiteral("Double press"));
        // Only the power notification carries 13 bits of information.
        DaliCommandEntry power(quint32(0xFEE045), Dali2Forward, QDateTime::currentDateTime());
        parser.Decode(&power);
        // The 24-bit frame leaves 24 - 13 = 11 fixed bits, which are the same in 0xFEE045 and in
        // the 0xFEE123 of the table above.
        QCOMPARE(power.definition->infoPattern->pattern.size(), 13);
        // named push button events carry no information pattern of their own
        DaliCommandEntry pressed(quint32(0x020401), Dali2Forward, QDateTime::currentDateTime());
        parser.Decode(&pressed);
        // Information 1 has a definition of its own, matched on the exact value, while 6 above
        // fell back to the one for the whole instance type, which needs a pattern to explain its
        // bits.
        QCOMPARE(pressed.definition->eventInfo, 1);
        QVERIFY(!pressed.definition->infoPattern);
    }
};

// The icons are pixmaps, and QPixmap needs a GUI application object, so the guiless main would not
// do here.
QTEST_MAIN(TestDecode)
#include "tst_decode.moc"
