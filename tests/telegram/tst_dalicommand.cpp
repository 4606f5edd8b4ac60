/*
 * Pins how a DaliCommand record turns its plain fields into what other code reads: display names,
 * parsed parameter references, bit patterns, lookup keys and a resolved type. Records are either
 * default-built and filled field by field, or made by the Record helper, whose constructor call
 * also parses the parameter string. Byte patterns, parameters and groups are locals that a record
 * refers to by pointer, so each test declares them before the record and they outlive it. The
 * tests share no state, so their order does not matter.
 */
#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandTexts.h"

#include <QtTest>

#include <thread>
#include <vector>

using namespace Definitions;

namespace {

// A record built through the loader's constructor from the parts a test names.
DaliCommand Record(const QString& params, BytePattern* commandPattern, BytePattern* addressPattern = nullptr,
                   BytePattern* dtrPattern = nullptr, int standard = Standard::Dali)
{
    // The arguments are positional and many neighbours share a type, so a shifted one can still
    // compile. The pattern pointers are kept as given: the caller's patterns must live as long as
    // the record and its copies.
    return DaliCommand("NAME", QString(), QString(), QString(), "163", "XXXXXXXX", 1, QString(), 0, QString(),
                       nullptr, Normal, -1, standard, nullptr, dtrPattern, nullptr, nullptr, commandPattern,
                       addressPattern, nullptr, nullptr, params, QString(), QString());
}

} // namespace

class TestDaliCommand : public QObject
{
    Q_OBJECT

private slots:
    void commandTypeWords()
    {
        QCOMPARE(CommandTypeFromText("normal"), Normal);
        QCOMPARE(CommandTypeFromText("dapc"), Dapc);
        QCOMPARE(CommandTypeFromText("iapc"), Iapc);
        QCOMPARE(CommandTypeFromText("query"), Query);
        QCOMPARE(CommandTypeFromText("twice"), Twice);
        QCOMPARE(CommandTypeFromText("doublequery"), DoubleQuery);
        QCOMPARE(CommandTypeFromText("unknown"), Unknown);
        // Matching is exact and in lower case, so a capital letter gives Unknown just as a foreign
        // word does.
        QCOMPARE(CommandTypeFromText("Query"), Unknown);
        QCOMPARE(CommandTypeFromText(""), Unknown);
    }

    void defaults()
    {
        const DaliCommand record;
        QCOMPARE(record.number, 65535);
        QCOMPARE(record.base, -1);
        QCOMPARE(record.type, int(Unknown));
        QCOMPARE(record.standard, int(Standard::Dali));
        QVERIFY(!record.group && !record.commandPattern && !record.parameterList && !record.table);
        // With no type of its own and no group to fall back on, the result stays Unknown.
        QCOMPARE(record.ResolvedType(), Unknown);
    }

    void displayName()
    {
        DaliCommand scene;
        scene.name = "SET SCENE";
        scene.formatName = "SET SCENE %1";
        scene.formatName2 = "STORE THE DTR AS SCENE %1";
        scene.number = 67;
        scene.base = 64;
        // %1 is filled with number minus base: 67 - 64 = 3. The flag picks formatName2 over
        // formatName, and asking both ways and back shows that one answer does not stick for the
        // other.
        QCOMPARE(scene.DisplayName(true), QString("STORE THE DTR AS SCENE 3"));
        QCOMPARE(scene.DisplayName(false), QString("SET SCENE 3"));
        QCOMPARE(scene.DisplayName(true), QString("STORE THE DTR AS SCENE 3"));

        DaliCommand goTo;
        goTo.formatName = "GO TO SCENE %1";
        goTo.number = 21;
        goTo.base = 16;
        QCOMPARE(goTo.DisplayName(), QString("GO TO SCENE 5"));
        // Without a formatName2 the flag falls back to formatName, here with 21 - 16 = 5.
        QCOMPARE(goTo.DisplayName(true), QString("GO TO SCENE 5"));

        DaliCommand extended;
        // %i takes the number itself and ignores the base: 200 stays 200, where %1 would give 100.
        extended.formatName = "Application Extended %i";
        extended.number = 200;
        extended.base = 100;
        QCOMPARE(extended.DisplayName(), QString("Application Extended 200"));

        DaliCommand plain;
        plain.name = "OFF";
        QCOMPARE(plain.DisplayName(true), QString("OFF"));
        // Set after the first call and visible at once: DisplayName follows the fields as they are
        // now, unlike the kept result of Texts().
        plain.name2 = "IMMEDIATE OFF";
        QCOMPARE(plain.DisplayName(true), QString("IMMEDIATE OFF"));
        QCOMPARE(plain.DisplayName(false), QString("OFF"));
    }

    // The shared texts are made once per record, whichever threads ask first; a copy, which may still
    // be changed, makes its own.
    void textsAreMadeOncePerRecord()
    {
        DaliCommand scene;
        scene.formatName = "GO TO SCENE %1";
        scene.number = 21;
        scene.base = 16;
        // Sized up front, so each thread writes its own element and needs no lock.
        std::vector<const DaliCommandTexts*> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&scene, &seen, i] { seen[i] = &scene.Texts(); });
        // Joining first makes the writes to seen visible here, and a std::thread destroyed while
        // still joinable would end the program.
        for (std::thread& thread : threads)
            thread.join();
        // Addresses are compared, not contents: equal texts made twice would fail.
        for (const DaliCommandTexts* texts : seen)
            QCOMPARE(texts, &scene.Texts());
        QCOMPARE(scene.Texts().name, QString("GO TO SCENE 5"));

        DaliCommand copy = scene;
        // Changed before the copy's first Texts() call, because texts once made are kept. The new
        // name ends in 22 - 16 = 6.
        copy.number = 22;
        QCOMPARE(copy.Texts().name, QString("GO TO SCENE 6"));
        QCOMPARE(scene.Texts().name, QString("GO TO SCENE 5"));
        // Assignment has to drop the texts the target already made, or its name would still end in
        // 6.
        copy = scene;
        QCOMPARE(copy.Texts().name, QString("GO TO SCENE 5"));
    }

    void separateParameters()
    {
        Parameter data{"data", "X", {}};
        BytePattern commandByte{"XXXXXXXX", QString(), {&data}};
        Parameter dtrValue{"level", "X", {}};
        BytePattern dtr{"XXXXXXXX", QString(), {&dtrValue}};
        // Commas give a separate list, in which each token is resolved on its own: DTR tokens to
        // the record's DTR patterns, other tokens by parameter or pattern name.
        const DaliCommand record = Record("DTR1,DTR0,data", &commandByte, nullptr, &dtr);
        QVERIFY(record.parameterList);
        QVERIFY(record.parameterList->separate);
        const QList<ParameterReference>& refs = record.parameterList->references;
        QCOMPARE(refs.size(), 3);
        QCOMPARE(refs[0].token, QString("DTR1"));
        QVERIFY(!refs[0].pattern);
        QCOMPARE(refs[0].label, QString()); // the record has no dtr1 element
        QCOMPARE(refs[1].pattern, &dtr);
        QCOMPARE(refs[1].label, QString("level"));
        QCOMPARE(refs[2].pattern, &commandByte);
        QCOMPARE(refs[2].parameter, &data);
        QCOMPARE(refs[2].byteLabel, QString("Command byte"));
        QCOMPARE(refs[2].label, QString("data"));
        const quint8 dtrs[3] = {0x11, 0x22, 0x33};
        // Separate parameters do not form one number, which -1 reports.
        QCOMPARE(record.parameterList->JoinedValue(&record, 0xA355, 0, dtrs), -1);
        // The DTR0 token reads dtrs[0], not a byte of the frame.
        QCOMPARE(int(refs[1].ByteValue(&record, 0xA355, 0, dtrs)), 0x11);
        QCOMPARE(int(refs[2].ByteValue(&record, 0xA355, 0, dtrs)), 0x55);
        // The low 16 bits are unchanged, yet the result is 0x00 and not 0x55: the frame type has a
        // say in which byte is read.
        QCOMPARE(int(refs[2].ByteValue(&record, 0x7700A355, 7, dtrs)), 0x00);
        QCOMPARE(int(refs[2].ByteValue(nullptr, 0xA355, 0, dtrs)), 0);
        QCOMPARE(record.NameWithParameters(false), QString("NAME (DTR1, DTR0, data)"));
        QCOMPARE(record.NameWithParameters(true), QString("<b>NAME</b> (<i>DTR1, DTR0, data</i>)"));

        // a copy shares the parsed list
        const DaliCommand copy = record;
        QCOMPARE(copy.parameterList.get(), record.parameterList.get());
    }

    void joinedParameters()
    {
        Parameter data1{"data1", "X", {}};
        Parameter data2{"data2", "X", {}};
        BytePattern commandByte{"XXXXXXXX", QString(), {&data1}};
        BytePattern instanceByte{"XXXXXXXX", "Instance", {&data2}};
        const DaliCommand record = Record("data2:data1", &commandByte, &instanceByte, nullptr, Standard::Dali103);
        QVERIFY(!record.parameterList->separate);
        QCOMPARE(record.parameterList->references[0].byteLabel, QString("Instance byte"));
        QCOMPARE(record.parameterList->references[1].byteLabel, QString("OpCode byte"));
        // A colon joins the bytes with the first token highest: data2 is 0xAB from the instance
        // byte, data1 is 0xCD from the opcode byte, together 0xABCD.
        QCOMPARE(record.parameterList->JoinedValue(&record, 0xC7ABCD, 4, nullptr), 0xABCD);
        QCOMPARE(record.NameWithParameters(false), QString("NAME (data2:data1)"));
    }

    void referenceByPatternName()
    {
        Parameter scene{"Scene", "X", {}};
        BytePattern commandByte{"0001XXXX", "scene byte", {&scene}};
        // The first token differs from the parameter "Scene" in case and so finds nothing; the
        // second matches the pattern's own name, which sets a pattern but no parameter.
        const DaliCommand record = Record("scene,scene byte,", &commandByte);
        const QList<ParameterReference>& refs = record.parameterList->references;
        QCOMPARE(refs.size(), 3); // the empty part is kept
        // a token that names nothing keeps only its token
        QVERIFY(!refs[0].pattern && !refs[0].parameter);
        QCOMPARE(refs[0].byteLabel, QString("scene"));
        QCOMPARE(int(refs[0].ByteValue(&record, 0xA315, 0, nullptr)), 0);
        QCOMPARE(refs[1].pattern, &commandByte);
        QVERIFY(!refs[1].parameter);
        QCOMPARE(refs[1].byteLabel, QString("scene byte"));
        QCOMPARE(refs[2].token, QString());
        QVERIFY(!Record(QString(), &commandByte).parameterList);
    }

    void bytePatternNames()
    {
        Parameter named{"level", "X", {}};
        Parameter unnamed{QString(), "X", {}};
        QCOMPARE(BytePattern({"X", "element", {&named}}).DisplayName(), QString("element"));
        QCOMPARE(BytePattern({"X", QString(), {}}).DisplayName(), QString());
        // The name falls back in steps: the pattern's own name, then a parameter's name, then the
        // bit string. A pattern with no parameters stops at an empty name.
        QCOMPARE(BytePattern({"X", QString(), {&named}}).DisplayName(), QString("level"));
        QCOMPARE(BytePattern({"0XXX", QString(), {&unnamed}}).DisplayName(), QString("0XXX"));
        QCOMPARE(BytePattern({"X", QString(), {&named}}).Label(), QString("level"));
        // Label gives a parameter's name when it stands alone; with a second parameter it stays
        // empty.
        QCOMPARE(BytePattern({"X", QString(), {&named, &unnamed}}).Label(), QString());
        QCOMPARE(BytePattern::Label(nullptr), QString());
        QCOMPARE(BytePattern::DisplayName(nullptr), QString());
        QCOMPARE(BytePattern({"X", QString(), {&named}}).FindParameter("Level"), nullptr);
    }

    void bitPattern()
    {
        DaliCommand dtr0;
        dtr0.address = "163";
        dtr0.command = "XXXXXXXX";
        // A decimal number is written out as eight bits, 163 being 10100011, while a bit string is
        // taken as it stands. Each byte ends with a space, the last one too.
        QCOMPARE(dtr0.BitPattern(), QString("10100011 XXXXXXXX "));

        DaliCommand dali2;
        dali2.standard = Standard::Dali103;
        dali2.address = "YAAAAAA1";
        dali2.instance = "instance";
        dali2.command = "X";
        // A single letter is widened to a full byte, and the word "instance" becomes eight I's.
        QCOMPARE(dali2.BitPattern(), QString("YAAAAAA1 IIIIIIII XXXXXXXX "));

        CommandGroup group;
        group.classOrInstance = "2";
        DaliCommand eDali;
        eDali.standard = Standard::EDali;
        eDali.group = &group;
        eDali.address = "A";
        eDali.command = "5";
        // The group supplies the low half of the first byte: 2 gives 0010, "all" gives 1111, and
        // text that is neither gives CCCC.
        QCOMPARE(eDali.BitPattern(), QString("EEEE0010 AAAAAAAA R 00000101 "));
        group.classOrInstance = "all";
        QVERIFY(eDali.BitPattern().startsWith("EEEE1111 "));
        group.classOrInstance = "x";
        QVERIFY(eDali.BitPattern().startsWith("EEEECCCC "));

        DaliCommand fw;
        fw.standard = Standard::Dali105;
        fw.address = "255";
        fw.command = "1";
        fw.op2 = "2";
        fw.op3 = "XXXX0000";
        QCOMPARE(fw.BitPattern(), QString("11111111 00000001 00000010 XXXX0000 "));
        QCOMPARE(fw.Op2Value(), 2);
        // A bit string is not a number, so it gives -1, as an empty field does.
        QCOMPARE(fw.Op3Value(), -1);
        QCOMPARE(DaliCommand().Op2Value(), -1);
    }

    void keysAndNamespaces()
    {
        // The arguments are address, command and instance. Of the top byte, 0x80 is set in all
        // three keys, and 0x40, 0x20 and 0x10 mark which parts are present: command and instance
        // give 0xB0. An absent part fills its byte with FF.
        QCOMPARE(quint32(CommandKey(-1, 0, 254)), 0xB0FF00FEu);
        QCOMPARE(quint32(CommandKey(193, -1, 48)), 0xD0C1FF30u);
        QCOMPARE(quint32(CommandKey(203, -1, -1)), 0xC0CBFFFFu);

        DaliCommand dali2;
        dali2.standard = Standard::Dali103;
        dali2.type = Normal;
        dali2.address = "YAAAAAA1";
        dali2.command = "0";
        dali2.instance = "254";
        QCOMPARE(dali2.Key(), 0xB0FF00FEu);
        QCOMPARE(dali2.Namespace(), 0);
        dali2.command = "99999999999"; // too large for a number: absent
        // Losing the command clears 0x20, so 0xB0 turns into 0x90 and the command byte into FF.
        QCOMPARE(dali2.Key(), 0x90FFFFFEu);
        dali2.instance = "instance";
        QCOMPARE(dali2.Namespace(), 1);
        dali2.instance = "feature";
        QCOMPARE(dali2.Namespace(), 2);

        CommandGroup events;
        events.type = Event;
        const DaliCommand event("EVENT", QString(), &events, nullptr, 3);
        // Events have their own key range, with the event information 3 in the low bits, apart
        // from the command keys above.
        QCOMPARE(event.Key(), 0x08000003u);
        QCOMPARE(event.Namespace(), 3);
        QCOMPARE(event.standard, int(Standard::Dali103));
        QCOMPARE(event.ResolvedType(), Event);

        DaliCommand fw;
        fw.standard = Standard::Dali105;
        fw.address = "203";
        fw.command = "X";
        QCOMPARE(fw.Key(), 0xC0CBFFFFu);

        DaliCommand dali;
        dali.number = 144;
        QCOMPARE(dali.Key(), 144u);
    }

    void resolvedType()
    {
        CommandGroup group;
        group.type = Query;
        DaliCommand record;
        record.group = &group;
        QCOMPARE(record.ResolvedType(), Query);
        record.type = Twice;
        // The record's own type wins over the group's, which counts only while the own type is
        // Unknown.
        QCOMPARE(record.ResolvedType(), Twice);
    }

    void metatype()
    {
        DaliCommand record;
        const QVariant variant = QVariant::fromValue(&record);
        // The name must carry the namespace, since code that looks the type up by name has to
        // spell it the same way.
        QCOMPARE(QByteArray(variant.typeName()), QByteArray("Definitions::DaliCommand*"));
        QCOMPARE(variant.value<DaliCommand*>(), &record);
    }
};

// No pixmap is made here, so a QCoreApplication is enough. The moc include below is needed because
// the Q_OBJECT class lives in a .cpp file.
QTEST_GUILESS_MAIN(TestDaliCommand)
#include "tst_dalicommand.moc"
