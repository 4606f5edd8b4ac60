/*
 * Checks how DaliParser turns XML definition files into lookup tables for DALI, DALI-2, DALI
 * firmware and device types, along with icons, memory banks and custom commands. Tests either call
 * LoadDefinitions for the built-in files or write a small XML text to a temporary folder and hand
 * it to ReadFile. They then query the tables by number or packed key and compare LoadError signals
 * word for word. The temporary folder and the custom definitions path are shared by the tests, so
 * the path is cleared between them. Standard paths must be in test mode before that path is used.
 */
#include "telegram/DaliParser.h"
#include "tests/AnalyzerIdentity.h"

#include "telegram/DaliCommandEntry.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Definitions;

namespace {

// Supplies a root element with the version the parser accepts, so that a test's text gets as far
// as the section parsing. Tests of a wrong root or version pass their text without it. The
// inserted text is not scanned for markers again, so a "%i" inside a section reaches the parser
// unchanged.
QString Wrap(const QString& sections)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OrbelleFile version=\"1.0\">%1</OrbelleFile>")
        .arg(sections);
}

// Gives null when the table has no command under the key, which several tests use to prove that a
// definition was refused. For the DALI and device-type tables the key is the plain command number;
// for DALI-2 and firmware tables it is the packed value that CommandKey builds.
const DaliCommand* Find(const CommandTable& table, quint32 key)
{
    return table.Command(key);
}

// Takes argument 1, the message, from the recorded signals; argument 0 is the file path. The order
// of emission is kept, so comparing the result with a list checks the sequence and the count as
// well as the words.
QStringList Messages(const QSignalSpy& spy)
{
    QStringList messages;
    for (const QList<QVariant>& call : spy)
        messages << call.at(1).toString();
    return messages;
}

} // namespace

// Qt Test calls the private slots by name: a slot ending in _data supplies the rows for the slot
// without that ending. Helpers such as Read stay outside the slots section so that they are not
// run as tests.
class TestDefinitions : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

    // Writes a definition file and reads it into the parser.
    void Read(DaliParser& parser, const QString& content, const QString& fileName = QStringLiteral("test.xml"))
    {
        // Calls without a file name share test.xml, which Truncate empties first, so nothing of an
        // earlier test's longer text remains. Tests that read two files into one parser pass
        // different names, so that the reported path tells them apart.
        const QString path = folder.filePath(fileName);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content.toUtf8());
        // Closing flushes the buffered text to disk; the parser opens the same path by itself on
        // the next line.
        file.close();
        parser.ReadFile(path);
    }

    // The place where LoadDefinitions looks for the user's own definitions. Qt derives it from the
    // test mode and the application's names, so it is computed at each call rather than stored
    // before initTestCase has run.
    QString CustomFilePath() const
    {
        return QDir(QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).first())
            .filePath(QStringLiteral("CustomDefinitions.xml"));
    }

private slots:
    void initTestCase()
    {
        // Test mode moves the standard locations away from the user's real ones. It has to come
        // before the removal below, which would otherwise delete the definitions of whoever runs
        // the tests.
        QStandardPaths::setTestModeEnabled(true);
        UseAnalyzerIdentity();
        // A run that was aborted may have left the file behind, and its commands would then
        // replace built-in ones in the first tests.
        QFile::remove(CustomFilePath());
        QVERIFY(folder.isValid());
    }

    // Qt Test runs this after every test call, data rows included, and also after a failed check.
    // The file written by customFileOverridesBuiltIns therefore cannot leak into later tests that
    // load the built-in definitions.
    void cleanup() { QFile::remove(CustomFilePath()); }

    // Loads the real built-in files and expects no error from them, then checks the progress
    // signals step by step. A mistake in a shipped definition file shows up here with its message.
    void builtInFilesLoadWithoutErrorsAndReportProgress()
    {
        DaliParser parser;
        QSignalSpy errors(&parser, &DaliParser::LoadError);
        // LoadProgressChanged has two overloads, one with percent and text and one with percent
        // alone; qOverload picks the one to spy on.
        QSignalSpy progress(&parser, qOverload<int, const QString&>(&DaliParser::LoadProgressChanged));
        QSignalSpy percent(&parser, qOverload<int>(&DaliParser::LoadProgressChanged));
        parser.LoadDefinitions();
        QVERIFY2(errors.isEmpty(), qPrintable(Messages(errors).join(QLatin1Char('\n'))));

        // The order matters, since the loop below matches entry i with the i-th progress signal. A
        // new definition file needs an entry here at its place in the loading order.
        const QStringList files = {QStringLiteral("AppExtCommands"), QStringLiteral("Dali103Commands"),
                                   QStringLiteral("Dali105Commands"), QStringLiteral("DaliCommands"),
                                   QStringLiteral("DaliSequences"),   QStringLiteral("EDaliCommands"),
                                   QStringLiteral("IconMappings"),    QStringLiteral("MemoryBanks")};
        // One signal per file as it starts, plus a final one when loading is done.
        QCOMPARE(progress.size(), files.size() + 1);
        for (int i = 0; i < files.size(); ++i) {
            // With eight files the percentages are 0, 12, 24 and so on up to 84 for MemoryBanks;
            // the closing signal then jumps to 100. Adding a file changes this step.
            QCOMPARE(progress.at(i).at(0).toInt(), 12 * i);
            QCOMPARE(progress.at(i).at(1).toString(), QStringLiteral("Loading definition file %1...").arg(files.at(i)));
        }
        QCOMPARE(progress.last().at(0).toInt(), 100);
        QCOMPARE(progress.last().at(1).toString(), QStringLiteral("Definitions loaded."));
        // Both overloads are emitted together, so a listener to the percent alone misses no step.
        QCOMPARE(percent.size(), progress.size());
        QCOMPARE(percent.last().at(0).toInt(), 100);

        // Every DTR setter and both standards' special records are found.
        for (int i = 0; i < DaliParser::DtrSetterCount; ++i)
            QVERIFY2(parser.DtrSetter(i), qPrintable(QString::number(i)));
        QCOMPARE(parser.DtrSetter(DaliParser::DaliDtr0)->name, QStringLiteral("DTR0"));
        // The DALI setters are known by their command number. Those of DALI-2 are checked by
        // address byte instead: 199 is 0xC7, the byte inside the key 0xC0C7FFFF of the DTR1:DTR0
        // row further down.
        QCOMPARE(parser.DtrSetter(DaliParser::DaliDtr0)->number, 257);
        QCOMPARE(parser.DtrSetter(DaliParser::DaliDtr1)->number, 273);
        QCOMPARE(parser.DtrSetter(DaliParser::DaliDtr2)->number, 274);
        QCOMPARE(parser.DtrSetter(DaliParser::Dali2Dtr1Dtr0)->address, QStringLiteral("199"));
        QCOMPARE(parser.DtrSetter(DaliParser::Dali2Dtr2Dtr1)->address, QStringLiteral("201"));
        // An index without a setter answers null, so callers can test the pointer.
        QVERIFY(!parser.DtrSetter(8));
        QCOMPARE(parser.DapcCommand(false).name, QStringLiteral("DAPC"));
        QCOMPARE(parser.DapcCommand(false).ResolvedType(), Dapc);
        // A lower bound rather than an exact count, so that adding commands to the file does not
        // break the test.
        QVERIFY(parser.DaliTable().commands.size() > 90);
        // The table for eDALI type 15 exists without commands; iconMappings shows that it still
        // holds icons.
        QVERIFY(parser.EDaliTable(15).commands.isEmpty());
    }

    // Pins well-known commands of the built-in files to their key, name and type. In the DALI-2
    // and firmware command keys the low three bytes are address, command and instance, with FF
    // where one is unused, and the top byte varies with which of them are used. So 0xB0FF30FE
    // means command 0x30 for instance 254 without an address, and 0xD0C1FF01 means address 193
    // with instance 1.
    void builtInDefinitions_data()
    {
        QTest::addColumn<int>("table"); // 0 DALI, 1-3 DALI-2 namespaces 0-2, 4 events, 5 DALI-FW, 10+n device type n
        QTest::addColumn<quint32>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("answer"); // layout of the backward frame; empty: not checked
        // The default for answer lets rows without a pattern leave it out; their backward frame is
        // then not compared.
        const struct {
            int table;
            quint32 key;
            const char* name;
            int type;
            const char* answer = "";
        } rows[] = {
            {0, 0, "OFF", Normal},
            {0, 5, "RECALL MAX LEVEL", Normal},
            {0, 21, "GO TO SCENE 5", Normal},
            {0, 32, "RESET", Twice},
            {0, 42, "SET MAX LEVEL", Twice},
            {0, 79, "SET SCENE 15", Twice},
            {0, 144, "QUERY STATUS", Query, "HGFEDCBA"},
            {0, 151, "QUERY VERSION NUMBER", Query, "MMMMMMNN"}, // version 2.0 answers 0x08
            {0, 176, "QUERY SCENE LEVEL 0", Query},
            {0, 230, "APPLICATION EXTENDED COMMAND 230", Normal},
            {0, 224, "APPLICATION EXTENDED COMMAND 224", Normal},
            {0, 255, "QUERY EXTENDED VERSION NUMBER", Query},
            {0, 256, "TERMINATE", Normal},
            {0, 257, "DTR0", Normal},
            {0, 258, "INITIALISE", Twice},
            {0, 260, "COMPARE", Query},
            {0, 272, "ENABLE DEVICE TYPE", Normal},
            {0, 273, "DTR1", Normal},
            {0, 274, "DTR2", Normal},
            {0, 275, "WRITE MEMORY LOCATION", Query},
            {11, 227, "START FUNCTION TEST", Twice},
            {11, 253, "QUERY EMERGENCY STATUS", Query},
            {16, 228, "SET FAST FADE TIME", Twice},
            {16, 241, "QUERY FAILURE STATUS", Query},
            {18, 224, "SET TEMPORARY X-COORDINATE", Normal},
            {18, 246, "START AUTO CALIBRATION", Twice},
            {18, 249, "QUERY COLOUR TYPE FEATURES", Query, "RRRPPPTX"},
            {18, 250, "QUERY COLOUR VALUE", Query},
            {10, 255, "QUERY EXTENDED VERSION NUMBER", Query},
            {1, 0xB0FF00FE, "IDENTIFY DEVICE", Twice},
            {1, 0xB0FF30FE, "QUERY DEVICE STATUS", Query, "0GFEDCBA"},
            {1, 0xB0FF34FE, "QUERY VERSION NUMBER", Query, "MMMMMMNN"},
            {1, 0xB0FF3DFE, "QUERY APPLICATION CONTROLLER ENABLED", Query},
            {1, 0xD0C1FF30, "DTR0", Normal},
            {1, 0xD0C1FF01, "INITIALISE", Twice},
            {1, 0xC0C7FFFF, "DTR1:DTR0", Normal},
            {1, 0xC0C5FFFF, "DIRECT WRITE MEMORY", Query},
            {2, 0xA0FF80FF, "QUERY INSTANCE TYPE", Query},
            {2, 0xA0FF00FF, "SET SHORT TIMER", Twice},
            {2, 0xA0FF50FF, "INSTANCE TYPE SPECIFIC COMMAND 80", Normal},
            {2, 0xA0FF10FF, "SET REPORT TIMER", Twice},
            {2, 0xA0FF1FFF, "QUERY SWITCH", Query},
            {2, 0xA0FF69FF, "SET INSTANCE TYPE", Twice},
            {2, 0xA0FF6AFF, "SET INSTANCE CONFIGURATION", Twice},
            {2, 0xA0FF93FF, "QUERY INSTANCE CONFIGURATION", Query},
            {2, 0xA0FF94FF, "QUERY AVAILABLE INSTANCE TYPES", Query},
            {4, 0x08000000, "INPUT NOTIFICATION", Event},
            {4, 0x08000001, "PUSH BUTTON EVENT", Event},
            {4, 0x08040101, "BUTTON PRESSED", Event},
            {4, 0x080000FF, "POWER NOTIFICATION", Event},
            {5, 0xB0FFFB00, "START FW TRANSFER", DoubleQuery},
            {5, 0xB0FFFB07, "QUERY FW UPDATE RECEIVER READY", Query},
            {5, 0xC0CBFFFF, "BEGIN BLOCK", Normal},
            {5, 0xC0BDFFFF, "TRANSFER BLOCK DATA", Normal},
        };
        // The tag joins table and key because a key alone is not unique: 255 appears both in table
        // 0 and in table 10.
        for (const auto& row : rows)
            QTest::addRow("%d-%08x", row.table, row.key)
                << row.table << row.key << QString::fromUtf8(row.name) << row.type
                << QString::fromLatin1(row.answer);
    }

    // Runs once per row: picks the table, finds the command by key, and checks that the definition
    // leads back to the same key and the same table.
    void builtInDefinitions()
    {
        // Loaded on the first row and shared by the following ones, since parsing the built-in
        // files for each row would be slow. The rows only read from it. The application object is
        // its parent and deletes it at exit.
        static DaliParser* parser = [] {
            auto* loaded = new DaliParser(qApp);
            loaded->LoadDefinitions();
            return loaded;
        }();
        QFETCH(int, table);
        QFETCH(quint32, key);
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QString, answer);
        // Decodes the table column: 1 to 3 become namespaces 0 to 2, 4 becomes namespace 3, and
        // from 10 upwards the rest is a device type, so 18 asks for device type 8. That last case
        // returns a pointer that is null for an unknown device type, hence the check that follows.
        const CommandTable* commands = table == 0   ? &parser->DaliTable()
                                       : table <= 3 ? &parser->Dali2Table(table - 1)
                                       : table == 4 ? &parser->Dali2Table(3)
                                       : table == 5 ? &parser->DaliFwTable()
                                                    : parser->DeviceTypeTable(quint8(table - 10));
        QVERIFY(commands);
        const DaliCommand* definition = Find(*commands, key);
        QVERIFY(definition);
        // The argument chooses between two wordings of the name; false gives the one listed in the
        // rows, as with SET SCENE instead of STORE THE DTR AS SCENE.
        QCOMPARE(definition->DisplayName(false), name);
        QCOMPARE(int(definition->ResolvedType()), type);
        // Rebuilding the key from the definition's own fields must give the key it is stored
        // under.
        QCOMPARE(definition->Key(), key);
        // An empty expectation means that nothing is checked; it does not claim that the command
        // has no answer pattern.
        if (!answer.isEmpty()) {
            QVERIFY(definition->answerPattern);
            QCOMPARE(definition->answerPattern->pattern, answer);
        }
        // Events share the DALI-2 table type and occupy namespace 3 after the three command
        // namespaces.
        if (table == 4) {
            QCOMPARE(definition->table, &parser->Dali2Table(3));
            QCOMPARE(definition->Namespace(), 3);
        }
        // Compares addresses, so TableFor has to return the very table the definition was found
        // in, not one with equal content.
        QCOMPARE(parser->TableFor(definition), commands);
    }

    // Follows a definition with a variable part from its expansion into single commands to the
    // index, whose cells are addressed by data byte and address byte and hold the command number.
    void rangesAndTheirIndexCells()
    {
        DaliParser parser;
        parser.LoadDefinitions();
        const CommandTable& dali = parser.DaliTable();
        // The pattern 0100XXXX leaves four bits open, which gives the sixteen numbers 64 to 79.
        // They keep the common base 64, so the scene is the number minus the base.
        for (int n = 64; n <= 79; ++n) {
            const DaliCommand* scene = Find(dali, quint32(n));
            QVERIFY(scene);
            QCOMPARE(scene->base, 64);
            QCOMPARE(scene->command, QStringLiteral("0100XXXX"));
            // Command byte 0x40 + scene, selector bit set, for short addresses, groups and broadcast.
            QCOMPARE(dali.index.Cell(quint8(n), 0x01), quint16(n));
            QCOMPARE(dali.index.Cell(quint8(n), 0x7F), quint16(n));
            QCOMPARE(dali.index.Cell(quint8(n), 0x9F), quint16(n));
            QCOMPARE(dali.index.Cell(quint8(n), 0xFF), quint16(n));
            QCOMPARE(dali.index.Cell(quint8(n), 0xFD), quint16(n));
            // Even address bytes are direct arc power.
            QCOMPARE(dali.index.Cell(quint8(n), 0xFE), quint16(0));
        }
        // Each variant gives its own text, whichever is asked first.
        const DaliCommand* scene3 = Find(dali, 67);
        // Number 67 is base 64 plus scene 3. Scene 3 is asked for the true wording first and scene
        // 4 for the false one, so a name remembered from the first request would show up as a
        // wrong second answer.
        QCOMPARE(scene3->DisplayName(true), QStringLiteral("STORE THE DTR AS SCENE 3"));
        QCOMPARE(scene3->DisplayName(false), QStringLiteral("SET SCENE 3"));
        const DaliCommand* scene4 = Find(dali, 68);
        QCOMPARE(scene4->DisplayName(false), QStringLiteral("SET SCENE 4"));
        QCOMPARE(scene4->DisplayName(true), QStringLiteral("STORE THE DTR AS SCENE 4"));
        QCOMPARE(scene3->NameWithParameters(false), QStringLiteral("SET SCENE 3 (DTR0, scene)"));
        // DTR0 takes every data byte of address byte 0xA3, and nothing else of it.
        for (int data = 0; data < 256; ++data)
            QCOMPARE(dali.index.Cell(quint8(data), 0xA3), quint16(257));
        // TERMINATE occupies data byte 0 at its address byte and nothing else, so data byte 1
        // there reads as NoCommand. DTR0 above differs because its data byte is a value.
        QCOMPARE(dali.index.Cell(0x00, 0xA1), quint16(256));
        QCOMPARE(dali.index.Cell(0x01, 0xA1), CommandIndex::NoCommand);
        // The DAPC fill covers every level of every even address byte.
        QCOMPARE(dali.index.Cell(0x80, 0xFE), quint16(0));
        // Cell value 0 stands for direct arc power at address byte 0x00 and for OFF at 0x01. The
        // cell alone does not tell them apart; that takes the low bit of the address byte.
        QCOMPARE(dali.index.Cell(0x00, 0x00), quint16(0));
        QCOMPARE(dali.index.Cell(0x00, 0x01), quint16(0));
        // The arc power command shares number 0 with OFF and must not take its place in the map of
        // commands. It is reached through DapcCommand instead.
        QVERIFY(!dali.commands.contains(0) || dali.commands.value(0).name == QLatin1String("OFF"));
        // A device-type definition does not reach the DALI table's index.
        QCOMPARE(Find(dali, 224)->group->deviceType, -1);
    }

    // Commands of a device type live in a table of their own, so one number can mean different
    // things: 224 is an application extended command in the DALI table and a colour command for
    // device type 8.
    void deviceTypeTables()
    {
        DaliParser parser;
        parser.LoadDefinitions();
        QCOMPARE(parser.DeviceTypes(), (QList<quint8>{0, 1, 6, 8}));
        // Null rather than an empty map tells callers that no definitions exist for this device
        // type.
        QVERIFY(!parser.DeviceTypeCommands(3));
        const QMap<quint32, DaliCommand>* colour = parser.DeviceTypeCommands(8);
        QVERIFY(colour);
        QVERIFY(colour->contains(224));
        QVERIFY(!colour->contains(239)); // reserved
        // QMap::value returns a copy, which the const reference keeps alive to the end of the
        // function. The next check goes through find instead, to pass the stored definition
        // itself.
        const DaliCommand& x = colour->value(224);
        QCOMPARE(parser.TableFor(&colour->find(224).value()), parser.DeviceTypeTable(8));
        QCOMPARE(x.parameterList->separate, false);
        QCOMPARE(parser.DeviceTypeTable(8)->index.Cell(224, 0xFF), quint16(224));
        // A definition that names a device type without a table of its number resolves to the DALI table.
        DaliCommand stray = x;
        // Only the number changes in this copy, so it still names device type 8, whose table has
        // no command 100.
        stray.number = 100;
        QCOMPARE(parser.TableFor(&stray), &parser.DaliTable());
    }

    // Loads one text that covers the ways to write a command: ranges by bit pattern and by count,
    // numbers with trailing letters, reserved names, DTR references and named values. None of them
    // may raise an error, not even the forms that yield no command.
    void commandForms()
    {
        DaliParser parser;
        QSignalSpy errors(&parser, &DaliParser::LoadError);
        Read(parser, Wrap(QStringLiteral(
                         "<DaliCommands type=\"103\">"
                         " <CommandGroup name=\"g\" type=\"query\" address=\"YAAAAAA1\" instance=\"instance\">"
                         "  <dc c=\"32+X\" param1=\"X\" param1Count=\"32\" formatName=\"RANGE %i\" name=\"RANGE\"/>"
                         " </CommandGroup>"
                         "</DaliCommands>"
                         "<DaliCommands>"
                         " <CommandGroup name=\"dali\" address=\"YAAAAAA1\" type=\"normal\">"
                         "  <dc c=\"1100XXXX\" i=\"192+X\" param1=\"X\" name=\"SIXTEEN\"/>"
                         "  <dc c=\"11010000\" i=\"208+X\" param1=\"X\" name=\"NONE\"/>"
                         "  <dc c=\"X\" a=\"165\" name=\"NO NUMBER\"/>"
                         "  <dc c=\"3\" i=\"12abc\" name=\"TWELVE\"/>"
                         "  <dc c=\"4\" i=\"99\" name=\"reserved for later\"/>"
                         "  <dc c=\"5\" i=\"98\" name=\"RESERVED\"/>"
                         "  <dc c=\"6\" i=\"40\" name=\"ONLY DTR\" type=\"twice\"><dtr v=\"X\" name=\"Level\"/></dc>"
                         "  <dc c=\"7\" i=\"41\" name=\"TWO DTRS\"><dtr v=\"X\"/><dtr1 v=\"X\"/></dc>"
                         "  <dc c=\"8\" i=\"42\" name=\"  SPACED \n  NAME \" type=\"query\">"
                         "   <bwf v=\"X\"><param name=\"Answer\" var=\"X\" value1=\"255\" valueName1=\"Yes\" value2=\"no\" valueName2=\"No\"/></bwf>"
                         "   <description>first</description><description>  line one\nline two </description>"
                         "  </dc>"
                         "  <dc c=\"9\" i=\"43\" name=\"ELEMENT VALUES\">"
                         "   <commandbyte><param name=\"v\" var=\"V\"><value value=\"1\" name=\"one\"/><value value=\"x\" name=\"bad\"/>"
                         "    <value value=\"2\" name=\"\"/><value value=\"300\" name=\"wide\"/></param></commandbyte>"
                         "  </dc>"
                         " </CommandGroup>"
                         "</DaliCommands>")));
        QVERIFY2(errors.isEmpty(), qPrintable(Messages(errors).join(QLatin1Char('\n'))));

        // The instance attribute of the group sends its commands to namespace 1 instead of the
        // device commands in namespace 0. Their keys contain the command alone.
        const CommandTable& instance = parser.Dali2Table(1);
        QCOMPARE(instance.commands.size(), 32);
        // "32+X" with a count of 32 covers 32 to 63. The range comes from the count here, not from
        // open bits as in 1100XXXX.
        for (int n = 32; n <= 63; ++n) {
            const DaliCommand* definition = Find(instance, CommandKey(-1, n, -1));
            QVERIFY(definition);
            QCOMPARE(definition->command, QString::number(n));
            // The marker in formatName is replaced by the whole command number, so the first one
            // is RANGE 32 and not RANGE 0.
            QCOMPARE(definition->DisplayName(false), QStringLiteral("RANGE %1").arg(n));
        }

        const CommandTable& dali = parser.DaliTable();
        // Four open bits after 1100 give 192 to 207, and i="192+X" follows the same variable, so
        // number and data byte agree in all sixteen cells.
        for (int n = 192; n <= 207; ++n)
            QCOMPARE(dali.index.Cell(quint8(n), 0xFF), quint16(n));
        QVERIFY(!Find(dali, 208)); // a variable that the command byte does not hold
        // Without an i attribute and without digits in c, the number falls back to 0.
        QCOMPARE(Find(dali, 0)->name, QStringLiteral("NO NUMBER"));
        // Leading digits define that one number, not a range.
        QVERIFY(Find(dali, 12));
        QVERIFY(!Find(dali, 13));
        QVERIFY(!Find(dali, 24));
        // 99 is called "reserved for later" and 98 "RESERVED". Both are dropped without an error,
        // whatever the case of the word and with or without text behind it.
        QVERIFY(!Find(dali, 99));
        QVERIFY(!Find(dali, 98));
        // A single DTR reference is enough to show the command with DTR0 as its parameter, and the
        // reference keeps its own label.
        QCOMPARE(Find(dali, 40)->params, QStringLiteral("DTR0"));
        QCOMPARE(Find(dali, 40)->parameterList->references.first().label, QStringLiteral("Level"));
        // With two DTR references and no other parameter, neither a parameter text nor a list is
        // made up.
        QCOMPARE(Find(dali, 41)->params, QString());
        QVERIFY(!Find(dali, 41)->parameterList);

        const DaliCommand* query = Find(dali, 42);
        // Spaces and line ends inside the attribute shrink to single spaces, and those at the two
        // ends go away.
        QCOMPARE(query->name, QStringLiteral("SPACED NAME"));
        // The second description replaces the first. Its lines are trimmed and joined with an HTML
        // line break.
        QCOMPARE(query->description, QStringLiteral("line one<br>line two"));
        const Parameter* answer = query->answerPattern->parameters.first();
        // The value "no" describes a missing backward frame: it is stored as 0 with noAnswer set.
        // Code that compares the number alone would confuse it with a real answer of 0, so
        // noAnswer has to be looked at as well.
        QCOMPARE(answer->values.size(), 2);
        QCOMPARE(answer->values.at(0)->value, quint64(255));
        QCOMPARE(answer->values.at(0)->noAnswer, false);
        QCOMPARE(answer->values.at(1)->value, quint64(0));
        QCOMPARE(answer->values.at(1)->noAnswer, true);
        QCOMPARE(answer->values.at(1)->name, QStringLiteral("No"));

        // Element values skip the bad ones and keep 8 bits; the only param's letter is the pattern.
        const BytePattern* command = Find(dali, 43)->commandPattern;
        QCOMPARE(command->pattern, QStringLiteral("V"));
        const Parameter* v = command->parameters.first();
        // Four value elements leave two: "x" is not a number and the value 2 has an empty name.
        // The last one, 300, is kept as 44, its low eight bits.
        QCOMPARE(v->values.size(), 2);
        QCOMPARE(v->values.at(1)->value, quint64(300 & 0xFF));
        QCOMPARE(Find(dali, 43)->params, QStringLiteral("v"));
    }

    // Files read into one parser add to the same tables, so the reading order decides which
    // definition holds. Both kinds of clash are covered: the same number at different data bytes,
    // and the same cell with different numbers.
    void laterDefinitionsReplaceEarlierOnes()
    {
        DaliParser parser;
        Read(parser,
             Wrap(QStringLiteral("<DaliCommands><CommandGroup address=\"YAAAAAA1\">"
                                 "<dc c=\"5\" name=\"FIRST\"/><dc c=\"161\" a=\"163\" i=\"300\" name=\"A\"/>"
                                 "</CommandGroup></DaliCommands>")),
             QStringLiteral("a.xml"));
        // The second file gives data byte 6 the number 5, which the first file already used for
        // data byte 5, and puts number 301 where number 300 was.
        Read(parser,
             Wrap(QStringLiteral("<DaliCommands><CommandGroup address=\"YAAAAAA1\">"
                                 "<dc c=\"6\" i=\"5\" name=\"SECOND\"/><dc c=\"161\" a=\"163\" i=\"301\" name=\"B\"/>"
                                 "</CommandGroup></DaliCommands>")),
             QStringLiteral("b.xml"));
        QCOMPARE(Find(parser.DaliTable(), 5)->name, QStringLiteral("SECOND"));
        // The first record's cells keep the number, so they now decode as the later definition.
        QCOMPARE(parser.DaliTable().index.Cell(5, 0xFF), quint16(5));
        QCOMPARE(parser.DaliTable().index.Cell(6, 0xFF), quint16(5));
        // Here the numbers differ and the cell is what both files claim; the later file's number
        // stays in it.
        QCOMPARE(parser.DaliTable().index.Cell(161, 0xA3), quint16(301));
    }

    // The user's file is read after the built-in ones, so its commands win where numbers meet. An
    // unknown section in it is reported but does not keep the following sections from loading.
    void customFileOverridesBuiltIns()
    {
        // The test location may not exist yet on a fresh machine, and QFile does not create
        // folders.
        QDir().mkpath(QFileInfo(CustomFilePath()).path());
        QFile file(CustomFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Wrap(QStringLiteral(
                            "<Unknown/>"
                            "<DaliCommands><CommandGroup name=\"mine\" type=\"normal\" address=\"YAAAAAA1\">"
                            " <dc c=\"5\" name=\"MY MAXIMUM\"/>"
                            "</CommandGroup></DaliCommands>"
                            "<CustomCommands>"
                            " <CustomCommand name=\"Seventeen\"><definition v=\"AAAAAAAABBBBBBBBC\"/></CustomCommand>"
                            "</CustomCommands>"))
                       .toUtf8());
        file.close();

        DaliParser parser;
        QSignalSpy errors(&parser, &DaliParser::LoadError);
        parser.LoadDefinitions();
        // The built-in files raise no errors, so the single one recorded has to come from the
        // custom file, as the path in its first argument confirms.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(0).toString(), CustomFilePath());
        QCOMPARE(errors.first().at(1).toString(), QStringLiteral("Unexpected tag: <Unknown>"));
        QCOMPARE(Find(parser.DaliTable(), 5)->name, QStringLiteral("MY MAXIMUM"));
        // Replacing command 5 leaves its built-in neighbour as it was.
        QCOMPARE(Find(parser.DaliTable(), 6)->name, QStringLiteral("RECALL MIN LEVEL"));
        // Custom commands are stored by the length of their pattern: eight A, eight B and one C
        // make 17.
        QVERIFY(parser.CustomCommands().contains(17));
        QCOMPARE(parser.CustomCommands().value(17).name, QStringLiteral("Seventeen"));
    }

    // Each row gives a whole file and the complete list of messages expected from it. The first
    // four are refused at the root; the later ones get into the sections, where reading goes on
    // after a problem.
    void fileErrors_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("empty") << QString() << QStringList{QStringLiteral("Invalid file: root tag missing.")};
        QTest::newRow("blank") << QStringLiteral(" \n ") << QStringList{QStringLiteral("Invalid file: root tag missing.")};
        QTest::newRow("root") << QStringLiteral("<Other version=\"1.0\"/>")
                              << QStringList{QStringLiteral("Invalid file: root tag missing.")};
        QTest::newRow("version") << QStringLiteral("<OrbelleFile version=\"2.0\"/>")
                                 << QStringList{QStringLiteral("Incompatible version.")};
        // Three of the parts are reported, while the empty DaliSequences section passes silently.
        // The mapping after the faulty one must still load, which fileErrors checks through number
        // 4.
        QTest::newRow("sections") << Wrap(QStringLiteral("<Foo/><IconMappings type=\"x\"/><DaliSequences/>"
                                                         "<IconMappings type=\"dali\"><map iBegin=\"3\" icon=\"A\"/>"
                                                         "<map i=\"4\" icon=\"B\"/></IconMappings>"))
                                  << QStringList{QStringLiteral("Unexpected tag: <Foo>"),
                                                 QStringLiteral("Unexpected mapping type x."),
                                                 QStringLiteral("<map> tag contains iBegin, but missing iEnd.")};
        // Two patterns of four characters compete for the same length. The first stays and the
        // second is reported, unlike ordinary commands, where the later definition replaces the
        // earlier.
        QTest::newRow("custom") << Wrap(QStringLiteral(
                                       "<CustomCommands><CustomCommand name=\"none\"/>"
                                       "<CustomCommand name=\"one\"><definition v=\"XXXX\"/></CustomCommand>"
                                       "<CustomCommand name=\"two\"><definition v=\"YYYY\"/></CustomCommand>"
                                       "</CustomCommands>"))
                                << QStringList{QStringLiteral("Custom command with name none, but no <definition> element."),
                                               QStringLiteral("Custom command two is defined with length 4, but another "
                                                              "custom command with that length is already defined.")};
        // The unknown section behind the eDALI one would normally be reported; the empty list
        // shows that reading stops before it.
        QTest::newRow("eDALI ends the file") << Wrap(QStringLiteral("<EDaliCommands><Anything/></EDaliCommands><Foo/>"))
                                             << QStringList();
    }

    void fileErrors()
    {
        QFETCH(QString, content);
        QFETCH(QStringList, errors);
        DaliParser parser;
        QSignalSpy spy(&parser, &DaliParser::LoadError);
        Read(parser, content);
        // Comparing whole lists also catches an extra, missing or reordered message.
        QCOMPARE(Messages(spy), errors);
        for (const QList<QVariant>& call : spy)
            QCOMPARE(call.at(0).toString(), folder.filePath(QStringLiteral("test.xml")));
        // The current tag is a plain character pointer; wrapping the other side in QByteArray
        // makes this a comparison of text instead of addresses.
        if (QTest::currentDataTag() == QByteArray("sections"))
            QVERIFY(parser.DaliTable().iconsByNumber.contains(4));
        if (QTest::currentDataTag() == QByteArray("custom"))
            QCOMPARE(parser.CustomCommands().value(4).name, QStringLiteral("one"));
    }

    // Broken XML is reported with the place where the XML parser stopped and the parser's own words.
    void malformedXmlSaysWhere_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("line");
        QTest::newRow("cut") << QStringLiteral("<OrbelleFile version=\"1.0\">\n<DaliCommands>\n") << 3;
        QTest::newRow("tag mismatch") << Wrap(QStringLiteral("\n<DaliCommands>\n\n<CommandGroup></DaliCommands>")) << 5;
    }

    void malformedXmlSaysWhere()
    {
        QFETCH(QString, content);
        QFETCH(int, line);
        DaliParser parser;
        QSignalSpy spy(&parser, &DaliParser::LoadError);
        Read(parser, content);
        QCOMPARE(spy.size(), 1);
        const QString message = spy.first().at(1).toString();
        // Line and message frame are fixed, but the column just has to be a number from 1 up, and
        // the reason may be any text, since its words belong to the XML parser and not to this
        // program.
        const QRegularExpression expected(
            QStringLiteral("^Invalid file: the XML is broken at line %1, column [1-9][0-9]*: .+\\.$").arg(line));
        QVERIFY2(expected.match(message).hasMatch(), qPrintable(message));
    }

    // Every problem is still its own LoadError; the summary of a file names the first five and counts
    // the rest, and a file with one problem reads as that problem alone.
    void errorsOfAFileAreSummarizedOnce_data()
    {
        QTest::addColumn<int>("badElements");
        QTest::addColumn<QString>("summary");
        // Builds the message expected for the n-th bad element, whose nine-character pattern is
        // one over the limit of eight.
        const auto bad = [](int n) {
            return QStringLiteral("Pattern '123456789' of <dc> Bad%1 is longer than 8 characters.").arg(n);
        };
        // The empty summary is a placeholder: with no bad element no summary signal is emitted,
        // and the test returns before comparing.
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("one") << 1 << bad(1);
        // Five is the largest count that is listed in full. Six, the next row, still names five
        // and adds a line for the one left over.
        QTest::newRow("five") << 5 << QStringList{bad(1), bad(2), bad(3), bad(4), bad(5)}.join(QLatin1Char('\n'));
        QTest::newRow("six") << 6
                             << QStringList{bad(1), bad(2), bad(3), bad(4), bad(5), QStringLiteral("... and 1 more")}
                                    .join(QLatin1Char('\n'));
        // 500 problems minus the five named ones leave 495.
        QTest::newRow("500") << 500
                             << QStringList{bad(1), bad(2), bad(3), bad(4), bad(5), QStringLiteral("... and 495 more")}
                                    .join(QLatin1Char('\n'));
    }

    // Puts a good command in front of the chosen number of bad ones and compares both signals:
    // LoadError once per problem, LoadErrorSummary once per file.
    void errorsOfAFileAreSummarizedOnce()
    {
        QFETCH(int, badElements);
        QFETCH(QString, summary);
        QString commands = QStringLiteral("<dc c=\"5\" name=\"GOOD\"/>");
        for (int n = 1; n <= badElements; ++n)
            commands += QStringLiteral("<dc c=\"123456789\" name=\"Bad%1\"/>").arg(n);
        DaliParser parser;
        QSignalSpy errors(&parser, &DaliParser::LoadError);
        QSignalSpy summaries(&parser, &DaliParser::LoadErrorSummary);
        Read(parser, Wrap(QStringLiteral("<DaliCommands><CommandGroup name=\"g\" type=\"normal\" address=\"YAAAAAA1\">"
                                         "%1</CommandGroup></DaliCommands>")
                              .arg(commands)));
        QCOMPARE(errors.size(), badElements);
        QCOMPARE(Find(parser.DaliTable(), 5)->name, QStringLiteral("GOOD"));
        // A file without problems must stay silent rather than send an empty summary.
        if (badElements == 0) {
            QCOMPARE(summaries.size(), 0);
            return;
        }
        QCOMPARE(summaries.size(), 1);
        QCOMPARE(summaries.first().at(0).toString(), folder.filePath(QStringLiteral("test.xml")));
        QCOMPARE(summaries.first().at(1).toString(), summary);

        // The next file starts its own count.
        Read(parser, Wrap(QStringLiteral("<Foo/>")), QStringLiteral("other.xml"));
        // The spy goes on counting over both files, hence two. The second text names only the
        // second file's problem, so nothing is carried over from the first.
        QCOMPARE(summaries.size(), 2);
        QCOMPARE(summaries.last().at(1).toString(), QStringLiteral("Unexpected tag: <Foo>"));
    }

    // Outside files cannot make the loader write past a byte, a cell or a key, or run for ever: such
    // elements are refused by name and the next element loads.
    void refusedInputs_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("error");
        // The marker takes the element to be refused, and the command NEXT behind it proves that
        // reading went on. Rows whose bad element belongs to another section fill the marker with
        // an empty string and put the group after that section.
        const QString group = QStringLiteral("<DaliCommands><CommandGroup name=\"g\" address=\"YAAAAAA1\">%1"
                                             "<dc c=\"1\" name=\"NEXT\"/></CommandGroup></DaliCommands>");
        QTest::newRow("long command byte")
            << Wrap(group.arg(QStringLiteral("<dc c=\"2\" name=\"LONG\"><commandbyte v=\"XXXXXXXXX\"/></dc>")))
            << QStringLiteral("Pattern of <commandbyte> in <dc> LONG is longer than 8 characters.");
        QTest::newRow("long dtr")
            << Wrap(group.arg(QStringLiteral("<dc c=\"2\" name=\"LONG\"><dtr pattern=\"0123456789\"/></dc>")))
            << QStringLiteral("Pattern of <dtr> in <dc> LONG is longer than 8 characters.");
        QTest::newRow("long c")
            << Wrap(group.arg(QStringLiteral("<dc c=\"XXXXXXXXXXXX\" i=\"2\" name=\"LONG\"/>")))
            << QStringLiteral("Pattern 'XXXXXXXXXXXX' of <dc> LONG is longer than 8 characters.");
        // Index cells are 16 bits wide, so 70000 cannot be stored in one. Cutting it to 16 bits
        // would silently give 4464, another command's number.
        QTest::newRow("number") << Wrap(group.arg(QStringLiteral("<dc c=\"2\" i=\"70000\" name=\"BIG\"/>")))
                                << QStringLiteral("Number 70000 of <dc> BIG does not fit the command index.");
        QTest::newRow("negative") << Wrap(group.arg(QStringLiteral("<dc c=\"2\" i=\"-3\" name=\"NEG\"/>")))
                                  << QStringLiteral("Number -3 of <dc> NEG does not fit the command index.");
        // The last number of the range is what gets reported: 65000 + 2000000000 - 1 = 2000064999.
        // It still fits a 32-bit integer, so the message shows the true value.
        QTest::newRow("range") << Wrap(group.arg(QStringLiteral(
                                      "<dc c=\"65000+X\" param1=\"X\" param1Count=\"2000000000\" name=\"MANY\"/>")))
                               << QStringLiteral("Number 2000064999 of <dc> MANY does not fit the command index.");
        // The numbers 1000 to 1299 would all fit a cell; this row reaches the separate limit on
        // how many commands one element may create.
        QTest::newRow("long range") << Wrap(group.arg(QStringLiteral(
                                           "<dc c=\"1000+X\" param1=\"X\" param1Count=\"300\" name=\"LONG\"/>")))
                                    << QStringLiteral("Range of <dc> LONG holds 300 numbers, more than 256.");
        // Three full byte ranges multiply to 256 * 256 * 256 = 16777216 mappings. Each range is
        // valid by itself, so the product has to be limited too.
        QTest::newRow("map combinations")
            << Wrap(QStringLiteral("<IconMappings type=\"105\"><map aBegin=\"0\" aEnd=\"255\" cBegin=\"0\" "
                                   "cEnd=\"255\" op2Begin=\"0\" op2End=\"255\" icon=\"X\"/></IconMappings>%1")
                        .arg(group.arg(QString())))
            << QStringLiteral("The byte ranges of <map> X give 16777216 mappings, more than 4096.");
        // 65 characters, one more than allowed. The two-argument form of arg fills both markers in
        // a single pass.
        QTest::newRow("custom") << Wrap(QStringLiteral(
                                       "<CustomCommands><CustomCommand name=\"huge\"><definition v=\"%1\"/></CustomCommand>"
                                       "</CustomCommands>%2")
                                            .arg(QString(65, QLatin1Char('X')), group.arg(QString())))
                                << QStringLiteral("Pattern of <definition> in custom command huge is longer than 64 characters.");
        QTest::newRow("map number") << Wrap(QStringLiteral("<IconMappings type=\"dali\"><map iBegin=\"0\" iEnd=\"99999\" "
                                                           "icon=\"X\"/></IconMappings>%1")
                                                .arg(group.arg(QString())))
                                    << QStringLiteral("Numbers 0 to 99999 of <map> do not fit the command numbers.");
        // Both ends are valid command numbers, unlike in the row before, so the size of the range
        // is what gets refused.
        QTest::newRow("map range") << Wrap(QStringLiteral("<IconMappings type=\"dali\"><map iBegin=\"0\" iEnd=\"65535\" "
                                                          "icon=\"X\"/></IconMappings>%1")
                                               .arg(group.arg(QString())))
                                   << QStringLiteral("Range 0 to 65535 of <map> holds 65536 numbers, more than 256.");
        QTest::newRow("map byte") << Wrap(QStringLiteral("<IconMappings type=\"103\"><map cBegin=\"0\" cEnd=\"70000\" "
                                                         "icon=\"X\"/></IconMappings>%1")
                                              .arg(group.arg(QString())))
                                  << QStringLiteral("A byte value of <map> X does not fit a byte.");
        QTest::newRow("event key")
            << Wrap(QStringLiteral("<DaliCommands type=\"103\"><Events><event name=\"E\" instanceType=\"4096\"/>"
                                   "</Events></DaliCommands>%1")
                        .arg(group.arg(QString())))
            << QStringLiteral("Instance type 4096 of <event> E does not fit an event key.");
        // Event information in DALI-2 has ten bits, so 1023 is the largest value and 1024 the
        // first that does not fit.
        QTest::newRow("event information")
            << Wrap(QStringLiteral("<DaliCommands type=\"103\"><Events><event name=\"E\" instanceType=\"1\" "
                                   "eventInfo=\"1024\"/></Events></DaliCommands>%1")
                        .arg(group.arg(QString())))
            << QStringLiteral("Event information 1024 of <event> E does not fit an event of an instance type.");
        // the generic event has no instance type to name values of
        QTest::newRow("generic event information")
            << Wrap(QStringLiteral("<DaliCommands type=\"103\"><Events><event name=\"G\" eventInfo=\"3\"/>"
                                   "</Events></DaliCommands>%1")
                        .arg(group.arg(QString())))
            << QStringLiteral("Event information 3 of <event> G does not fit an event of an instance type.");
        // Device types are kept as bytes, where 300 would turn into 44. The commands of a refused
        // group must not fall through to the DALI table either, so command 2 is expected to be
        // absent.
        QTest::newRow("device type")
            << Wrap(QStringLiteral("<DaliCommands><CommandGroup name=\"dt\" deviceType=\"300\" address=\"YAAAAAA1\">"
                                   "<dc c=\"2\" name=\"DT\"/></CommandGroup></DaliCommands>%1")
                        .arg(group.arg(QString())))
            << QStringLiteral("Device type 300 of <CommandGroup> dt does not fit a device type.");
    }

    // The same checks run for all rows: exactly one error, NEXT present, and no trace of the
    // refused element among the DALI commands, custom commands or events. For a given row some of
    // these hold simply because its text contains nothing of that kind.
    void refusedInputs()
    {
        QFETCH(QString, content);
        QFETCH(QString, error);
        DaliParser parser;
        QSignalSpy spy(&parser, &DaliParser::LoadError);
        Read(parser, content);
        QCOMPARE(Messages(spy), QStringList{error});
        QCOMPARE(Find(parser.DaliTable(), 1)->name, QStringLiteral("NEXT"));
        QVERIFY(!Find(parser.DaliTable(), 2));
        QVERIFY(parser.CustomCommands().isEmpty());
        QVERIFY(parser.Dali2Table(3).commands.isEmpty());
    }

    // Built-in files with attributes set to hostile values load with errors at worst, in bounded time, and
    // the tables still decode.
    void mutatedFilesAreSafe()
    {
        // The resource paths give the built-in XML files as they are; they serve as realistic
        // starting points, since random text would be turned away at the root.
        const QStringList files = {QStringLiteral(":/Definitions/DaliCommands.xml"),
                                   QStringLiteral(":/Definitions/Dali103Commands.xml"),
                                   QStringLiteral(":/Definitions/Dali105Commands.xml"),
                                   QStringLiteral(":/Definitions/AppExtCommands.xml"),
                                   QStringLiteral(":/Definitions/IconMappings.xml"),
                                   QStringLiteral(":/Definitions/MemoryBanks.xml")};
        const QStringList attributes = {"a", "c", "i", "op2", "param1", "param1Count", "v", "pattern", "value1",
                                        "valueName1", "iBegin", "iEnd", "cBegin", "cEnd", "n", "aBegin", "instanceType",
                                        "deviceType", "type", "instance", "name", "formatName", "params", "at",
                                        "length", "number", "class", "namespace", "version", "var"};
        // Mixes empty, negative, overflowing and overlong values with fragments of valid syntax,
        // such as "65534+X" for a range that crosses the 16-bit end and "%1 %i %2" for names that
        // are later used as formats.
        const QStringList values = {QString(), "-1", "99999999999999999999", QString(40, QLatin1Char('X')), "0+X",
                                    "1+Y", "65534+X", "%1 %i %2", "no", "255", "256", "abc", "YAAAAAA0", "YAAAAAA1",
                                    "0", "7fffffff", "1:2:3:4:5", ",,,", "dtr1", QString(300, QLatin1Char('a'))};
        // The fixed seed lets a failing round come up again on the next run.
        QRandomGenerator random(20261218);
        // Sixty rounds over six files give ten different mutations of each file.
        for (int round = 0; round < 60; ++round) {
            QFile source(files.at(round % files.size()));
            QVERIFY(source.open(QIODevice::ReadOnly));
            QDomDocument document;
            QVERIFY(document.setContent(&source));
            QList<QDomElement> elements;
            // Collects the elements level by level through a queue, so that the changes can pick
            // from the whole document with equal chance, whatever the depth.
            QList<QDomElement> pending = {document.documentElement()};
            while (!pending.isEmpty()) {
                const QDomElement element = pending.takeFirst();
                elements.append(element);
                for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
                    pending.append(child);
            }
            for (int change = 0; change < 25; ++change) {
                // QDomElement is a handle to shared data, so setting an attribute on this copy
                // changes the document that is written out below. An attribute that the element
                // did not have is added.
                QDomElement element = elements.at(int(random.bounded(elements.size())));
                element.setAttribute(attributes.at(int(random.bounded(attributes.size()))),
                                     values.at(int(random.bounded(values.size()))));
            }
            DaliParser parser;
            QElapsedTimer timer;
            timer.start();
            Read(parser, document.toString());
            // The limit catches ranges that expand without bound. The round number in the message
            // leads to the file through the same remainder as above.
            QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(round)));
            // Decodes 16-bit and 24-bit values under all three frame types, so values also meet
            // tables they were not made for. 0xFE80 is arc power level 128 and 0xFF05 is command
            // 5, both sent to everyone.
            for (quint32 value : {0xFE80u, 0xFF05u, 0xA305u, 0xC13005u, 0xFFFE00u, 0x020402u})
                for (int frameType : {int(DaliForward), int(Dali2Forward), int(DaliFwForward)}) {
                    DaliCommandEntry entry(value, frameType, QDateTime::currentDateTime());
                    parser.Decode(&entry);
                    // A frame may stay without a definition after the mutations. Where there is
                    // one, both names and the bit pattern are built just to run that code on the
                    // changed values; the results are not compared.
                    if (entry.definition) {
                        entry.definition->DisplayName(false);
                        entry.definition->DisplayName(true);
                        entry.definition->BitPattern();
                    }
                }
        }
    }

    // Checks icon lookup with the built-in mappings. Comparing addresses shows that the query
    // functions return a reference to the icon stored in a mapping, not a copy.
    void iconMappings()
    {
        DaliParser parser;
        parser.LoadDefinitions();
        const CommandTable& dali = parser.DaliTable();
        // Numbers before names: OFF has no number mapping and takes its name mapping, as does DAPC.
        QCOMPARE(dali.IconMappingFor(Find(dali, 1))->path, QStringLiteral(":/Entries/CmdUp"));
        QCOMPARE(dali.IconMappingFor(Find(dali, 0))->path, QStringLiteral(":/Entries/CmdOff"));
        QCOMPARE(dali.IconMappingFor(&parser.DapcCommand(false))->path, QStringLiteral(":/Entries/CmdDapc"));
        QVERIFY(!dali.IconMappingFor(Find(dali, 1))->icon.isNull());
        QVERIFY(!dali.IconMappingFor(nullptr));
        QCOMPARE(&parser.DaliCommandIcon(1), &dali.IconMappingFor(Find(dali, 1))->icon);
        QVERIFY(parser.DaliCommandIcon(0).isNull()); // the number queries ignore names
        QVERIFY(!parser.DeviceTypeCommandIcon(227, 1).isNull());
        QCOMPARE(&parser.DeviceTypeCommandIcon(227, 1), &parser.DeviceTypeTable(1)->iconsByNumber.find(227)->icon);
        // There are no definitions for device type 3, so command 5 gets the icon of the DALI
        // table.
        QCOMPARE(&parser.DeviceTypeCommandIcon(5, 3), &parser.DaliCommandIcon(5));
        // No definition gives an empty icon, so callers need no null check of their own.
        QVERIFY(parser.CommandIcon(nullptr).isNull());
        // Mappings for eDALI type 15 are found by number although that table holds no commands;
        // type 3 has none for number 0 and gives an empty icon.
        QCOMPARE(&parser.EDaliCommandIcon(0, 15), &parser.EDaliTable(15).iconsByNumber.find(0)->icon);
        QVERIFY(parser.EDaliCommandIcon(0, 3).isNull());
        QVERIFY(!parser.EDaliCommandIcon(100, 0).isNull());

        // DALI-2: INITIALISE (a 193, instance 1, command text "A") takes the a 193 n 1 range mapping; a
        // device command with a numeric command text is not matched by a mapping without c.
        const CommandTable& device = parser.Dali2Table(0);
        const DaliCommand* initialise = Find(device, CommandKey(193, -1, 1));
        QVERIFY(initialise);
        QCOMPARE(initialise->command, QStringLiteral("A"));
        QCOMPARE(device.IconMappingFor(initialise)->path, QStringLiteral(":/Entries/CmdSearch"));
        QCOMPARE(&parser.CommandIcon(initialise), &device.IconMappingFor(initialise)->icon);
        IconMapping special;
        special.a = 193;
        special.n = 1;
        QVERIFY(special.Matches(*initialise));
        QVERIFY(!special.Matches(*Find(device, CommandKey(-1, 0, 254))));
        QCOMPARE(device.IconMappingFor(Find(device, CommandKey(-1, 0x30, 254)))->path, QStringLiteral(":/Entries/CmdQuery"));
        QCOMPARE(parser.DaliFwTable().IconMappingFor(Find(parser.DaliFwTable(), CommandKey(203, -1, -1)))->path,
                 QStringLiteral(":/Entries/CmdFirmware"));
    }

    // Covers the ways to write a mapping: single values, ranges in one or several attributes,
    // incomplete and reversed ranges, and the choice between number and name.
    void iconMappingForms()
    {
        DaliParser parser;
        QSignalSpy errors(&parser, &DaliParser::LoadError);
        Read(parser, Wrap(QStringLiteral(
                         "<DaliCommands><CommandGroup address=\"YAAAAAA1\" type=\"normal\">"
                         " <dc c=\"3\" name=\"THREE\"/><dc c=\"4\" name=\"FOUR\"/>"
                         "</CommandGroup></DaliCommands>"
                         "<IconMappings type=\"103\" namespace=\"device\">"
                         " <map cBegin=\"48\" cEnd=\"59\" n=\"254\" icon=\"Q\"/>"
                         " <map aBegin=\"3\" c=\"1\" icon=\"R\"/>"
                         " <map a=\"1\" cBegin=\"2\" cEnd=\"3\" nBegin=\"5\" nEnd=\"6\" icon=\"S\"/>"
                         " <map cBegin=\"9\" cEnd=\"8\" icon=\"E\"/>"
                         "</IconMappings>"
                         "<IconMappings type=\"dali\" deviceType=\"42\">"
                         " <map name=\"DAPC\" icon=\"First\" param1=\"level\"/>"
                         " <map name=\"DAPC\" icon=\"Second\"/>"
                         " <map name=\"THREE\" icon=\"Three\"/>"
                         " <map i=\"3\" icon=\"Number\"/>"
                         " <map a=\"3\" icon=\"Range\"/>"
                         "</IconMappings>"
                         "<IconMappings type=\"105\"><map a=\"1\" c=\"2\" op2Begin=\"3\" op2End=\"4\" op3=\"5\" icon=\"F\"/>"
                         "</IconMappings>")));
        // A half-given or reversed byte range is passed over silently, whereas iBegin without iEnd
        // is reported, as the sections row of fileErrors shows.
        QVERIFY(errors.isEmpty());
        const QList<IconMapping>& ranges = parser.Dali2Table(0).rangeMappings;
        // Twelve for c 48 to 59, one for the mapping with a lone aBegin, and four from two c
        // values times two n values. The reversed range 9 to 8 adds none.
        QCOMPARE(ranges.size(), 12 + 1 + 4);
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(ranges.at(i).c, 48 + i);
            QCOMPARE(ranges.at(i).n, 254);
            QCOMPARE(ranges.at(i).a, -1);
        }
        QCOMPARE(ranges.at(12).a, -1); // aBegin without aEnd
        QCOMPARE(ranges.at(12).c, 1);
        // The last attribute varies fastest.
        QCOMPARE(ranges.at(13).c, 2);
        QCOMPARE(ranges.at(13).n, 5);
        QCOMPARE(ranges.at(14).c, 2);
        QCOMPARE(ranges.at(14).n, 6);
        QCOMPARE(ranges.at(15).c, 3);
        // The op2 range 3 to 4 gives two mappings, both with the same op3.
        QCOMPARE(parser.DaliFwTable().rangeMappings.size(), 2);
        QCOMPARE(parser.DaliFwTable().rangeMappings.at(1).op2, 4);
        QCOMPARE(parser.DaliFwTable().rangeMappings.at(1).op3, 5);

        // No table for device type 42: the section fills the DALI table; the second "DAPC" wins; range
        // mappings are not tried for DALI definitions.
        const CommandTable& dali = parser.DaliTable();
        QVERIFY(!parser.DeviceTypeTable(42));
        QCOMPARE(dali.iconsByName.value(QStringLiteral("DAPC")).path, QStringLiteral(":/Entries/Second"));
        QVERIFY(dali.rangeMappings.isEmpty());
        // Command 3 has a mapping by name and one by number; the number is tried first.
        QCOMPARE(dali.IconMappingFor(Find(dali, 3))->path, QStringLiteral(":/Entries/Number"));
        QVERIFY(!dali.IconMappingFor(Find(dali, 4)));
    }

    // Reads the built-in banks first, then a file of its own with missing and unreadable
    // attributes to show which defaults take their place.
    void memoryBanks()
    {
        DaliParser parser;
        parser.LoadDefinitions();
        QCOMPARE(parser.MemoryBanks(-1).size(), 1);
        QCOMPARE(parser.MemoryBanks(-1).first()->name, QStringLiteral("Default layout"));
        QVERIFY(parser.MemoryBanks(5).isEmpty());
        // QList::value gives a null pointer for an empty list, so a missing bank fails the next
        // check instead of reading past the end.
        const MemoryBank* bank0 = parser.MemoryBanks(0).value(0);
        QVERIFY(bank0);
        const MemoryBankValueDefinition* reserved = bank0->ValueAt(0x1B);
        QVERIFY(reserved);
        // The value starts at 0x1B, which is 27, and takes 100 locations, so it ends at 126, or
        // 0x7E. Location 0x7F is the first one behind it.
        QCOMPARE(reserved->length, 100);
        QCOMPARE(bank0->ValueAt(0x7E), reserved);
        QVERIFY(!bank0->ValueAt(0x7F));
        QCOMPARE(bank0->ValueAt(0x04)->type, int(MemoryBankValueDefinition::Code));
        QVERIFY(parser.MemoryBanks(1).value(0));

        const MemoryBankValueDefinition* undefined = MemoryBankValueDefinition::Undefined();
        // The placeholder for unknown locations is one shared object, so callers can recognise it
        // by its address.
        QCOMPARE(undefined, MemoryBankValueDefinition::Undefined());
        QCOMPARE(undefined->memory, int(MemoryBankValueDefinition::AnyMemory));
        QCOMPARE(undefined->length, 1);
        QCOMPARE(undefined->at, 0);

        DaliParser custom;
        Read(custom, Wrap(QStringLiteral(
                         "<MemoryBanks><MemoryBank number=\"7\" type=\"dali2\">"
                         " <Value at=\"1F\" length=\"4\" type=\"string\" memory=\"NVM\" default=\"x\" description=\"first\"/>"
                         " <Value at=\"20\" type=\"version\" memory=\"nothing\" description=\"second\"/>"
                         " <Value at=\"zz\"/>"
                         " <Other/>"
                         "</MemoryBank><MemoryBank number=\"seven\" name=\"Named\"/></MemoryBanks>")));
        const MemoryBank* seven = custom.MemoryBanks(7).value(0);
        QVERIFY(seven);
        // A bank without a name gets one made from its number.
        QCOMPARE(seven->name, QStringLiteral("Custom Memory Bank 7"));
        QCOMPARE(seven->type, int(MemoryBank::Dali2));
        // Three Value elements count, the unreadable one included; the element with another name
        // is skipped.
        QCOMPARE(seven->values.size(), 3);
        // Locations are hexadecimal: four bytes from 0x1F reach 0x22 and so cover 0x20, where the
        // second value starts.
        QCOMPARE(seven->ValueAt(0x20)->description, QStringLiteral("first")); // the earlier one wins
        QCOMPARE(seven->ValueAt(0x1F)->type, int(MemoryBankValueDefinition::String));
        QCOMPARE(seven->ValueAt(0x1F)->memory, int(MemoryBankValueDefinition::Nvm));
        QCOMPARE(seven->ValueAt(0x1F)->defaultValue, QStringLiteral("x"));
        // An unknown memory name falls back to ROM.
        QCOMPARE(seven->values.at(1)->memory, int(MemoryBankValueDefinition::Rom));
        // The location "zz" is not a hexadecimal number and becomes 0. In the same way, the bank
        // number "seven" below becomes bank 0.
        QCOMPARE(seven->ValueAt(0)->at, 0);
        QCOMPARE(custom.MemoryBanks(0).value(0)->name, QStringLiteral("Named"));
    }

    // A value must lie within the 256 locations of its bank; one that does not is refused with an error and
    // the others of the bank still load.
    void memoryBankLimits()
    {
        DaliParser parser;
        QSignalSpy spy(&parser, &DaliParser::LoadError);
        // The accepted values sit right at the limit: FF with length 1 ends at 256, and so does 0
        // with length 256. F0 with length 17 reaches 257. The huge length plus its start would
        // exceed a signed 32-bit integer, so a plain int sum could wrap and pass.
        Read(parser, Wrap(QStringLiteral(
                         "<MemoryBanks><MemoryBank number=\"9\">"
                         " <Value at=\"FF\" description=\"last\"/>"
                         " <Value at=\"100\" description=\"past the end\"/>"
                         " <Value at=\"-1\" description=\"negative\"/>"
                         " <Value at=\"F0\" length=\"17\" description=\"too long\"/>"
                         " <Value at=\"10\" length=\"2147483647\" description=\"huge\"/>"
                         " <Value at=\"20\" length=\"0\" description=\"empty\"/>"
                         " <Value at=\"30\" length=\"-5\" description=\"negative length\"/>"
                         " <Value at=\"0\" length=\"256\" description=\"whole bank\"/>"
                         "</MemoryBank></MemoryBanks>")));
        QCOMPARE(Messages(spy),
                 (QStringList{
                     QStringLiteral("Value at 100 with length 1 of <MemoryBank> 9 does not fit the 256 locations of a memory bank."),
                     QStringLiteral("Value at -1 with length 1 of <MemoryBank> 9 does not fit the 256 locations of a memory bank."),
                     QStringLiteral("Value at F0 with length 17 of <MemoryBank> 9 does not fit the 256 locations of a memory bank."),
                     QStringLiteral("Value at 10 with length 2147483647 of <MemoryBank> 9 does not fit the 256 locations of a memory bank."),
                     QStringLiteral("Value at 20 with length 0 of <MemoryBank> 9 does not fit the 256 locations of a memory bank."),
                     QStringLiteral("Value at 30 with length -5 of <MemoryBank> 9 does not fit the 256 locations of a memory bank."),
                 }));
        const MemoryBank* bank = parser.MemoryBanks(9).value(0);
        QVERIFY(bank);
        QCOMPARE(bank->values.size(), 2);
        // Location 0xFF belongs to two accepted values, and the earlier one answers. Overlap by
        // itself is not an error.
        QCOMPARE(bank->ValueAt(0xFF)->description, QStringLiteral("last"));
        // Had the refused value with the huge length been kept, it would answer here, as it comes
        // earlier in the file.
        QCOMPARE(bank->ValueAt(0x10)->description, QStringLiteral("whole bank"));
    }
};

// Provides main and the application object, which the icons need and which owns the parser in
// builtInDefinitions. The moc include after it is required because the class with Q_OBJECT is
// declared in a source file rather than a header.
QTEST_MAIN(TestDefinitions)
#include "tst_definitions.moc"
