/*
 * Checks which log entries a set of rule conditions accepts, by standard, address, command kind,
 * eDALI class, instance, feature, line and text. Frame matching runs from one table: the lambda of
 * a row changes a default condition object, which then judges an entry built from the row's type
 * and value. Separate tests cover decoded command types, entries that are not commands, parsing of
 * line lists, and the generated sentences and choice lists. The test entries count how often their
 * column texts are asked for, and one test reads that counter to show that texts are built late
 * and shared.
 */
#include "RuleTestEntries.h"

#include "log/DaliRuleConditions.h"
#include "telegram/DaliCommand.h"

#include <QtTest>

#include <functional>

using C = DaliRuleConditions;

namespace {

// Frames used by the match table, named by what they carry.
enum : quint32 {
    // The address byte is 5 << 1 | 1 = 0x0B; the set low bit says that a command byte follows.
    DaliShort5 = 0x0B10,       // short address 5, command 0x10
    // With the low bit clear, 5 << 1 = 0x0A, the second byte is a level and not a command.
    DaliShort5Dapc = 0x0AFE,   // short address 5, direct arc power
    // The address byte is 0x80 | 3 << 1 | 1 = 0x87.
    DaliGroup3 = 0x8710,       // group 3
    DaliBroadcast = 0xFF10,
    DaliUnaddressed = 0xFD10,
    // Bits 6..1 of 0xA1 hold 16, the number that the special-address rows compare with.
    DaliSpecial16 = 0xA100,    // special command number 16
    // Three bytes: address 0x0B, instance 0x03, command 0x10. The odd address byte marks a
    // command; the event values below have an even one.
    Dali2Short5Inst3 = 0x0B0310, // 24-bit command: short address 5, instance 3
    // The top three bits of the instance byte choose the kind and the low five the number: 0x82 is
    // 100 00010, so group 2. In the same way 0xC1 is 110 00001, type 1, and 0x23 is 001 00011, a
    // feature on instance 3.
    Dali2InstGroup2 = 0x0B8210,
    Dali2InstType1 = 0x0BC110,
    Dali2Device = 0x0BFE10,
    Dali2Broadcast = 0x0BFF10,
    Dali2Feature3 = 0x0B2310,  // feature on instance 3
    // The instance byte 0x45 is 010 00101, a kind that no other value here uses. The table expects
    // a Feature condition to accept it all the same.
    Dali2Reserved = 0x0B4510,
    Dali2FeatureDevice = 0x0BFC10,
    // Bits 22..17 give the short address 5. Bit 15 is set, so bits 14..10 are an instance number:
    // 0x88 is 1 00010 00, which gives 2. With bit 15 clear those five bits are an instance type,
    // as in the next value.
    EventShort5Inst2 = 0x0A8801,    // event: short address 5, instance number 2
    // The top bits 10 with bit 15 clear make bits 21..17 a device group: 0x88 is 10 00100 0, so
    // group 4. The byte 0x04 is 0 00001 00, so instance type 1.
    EventGroup4Type1 = 0x880401,    // event: device group 4, instance type 1
    // The top bits 11 make bits 21..17 an instance group: 0xCE is 11 00111 0, so 7.
    EventInstGroup7 = 0xCE0C01,     // event: instance group 7, instance type 3
    // The top bits are 10 as in the device-group event, but bit 15 is set, and that turns bits
    // 21..17 into an instance type: 0x8C is 10 00110 0, so 6.
    EventType6Inst2 = 0x8C8801,     // event: instance type 6, instance number 2
    // The low byte 0x33 is there to be missed: a rule for command 0x33 must not match, although
    // the byte occurs in the frame.
    FwShort0Cmd10 = 0x01102233,     // DALI-FW: command byte 0x10 in bits 23..16
    // The low four bits of the top byte are the class: 3 here, 0 for no class and 15 for all
    // classes in the next two values.
    EDaliClass3 = 0x230B10,
    EDaliNoClass = 0x200B10,
    EDaliAllClasses = 0x2F0B10,
};

// One frame, one change to default conditions, and the verdict expected from Matches. Whatever the
// change does not mention keeps its default and restricts nothing, which the first two rows of the
// table check.
struct MatchRow {
    const char* name;
    // The rows use these numbers: 0 forward, 1 eDALI, 2 backward, 3 DSI, 4 24-bit, 5 invalid, 6
    // raw bits, 7 firmware.
    int frameType;
    quint32 value;
    // Takes the conditions by reference. A lambda with a by-value parameter would also fit this
    // type, but its changes would be lost and the row would test the defaults.
    std::function<void(C&)> set;
    bool expected;
};

// The table behind matchesFrames. A type set without its number stands for any number of that
// type: ShortAddress alone accepts address 5 but not group 3. Some rows pin results that are easy
// to lose in a change: the Dali standard lets DSI, invalid and raw-bit frames through but not a
// backward frame, and for a 16-bit frame NoFeature matches while NoClass does not.
const QList<MatchRow>& MatchRows()
{
    // Built on the first call and kept, because the data slot and the test slot both look rows up
    // by index and have to see the same order.
    static const QList<MatchRow> rows = {
        {"default matches a forward frame", 0, DaliShort5, [](C&) {}, true},
        {"default matches a backward frame", 2, 0xFF, [](C&) {}, true},
        // standards
        {"Dali: forward frame", 0, DaliShort5, [](C& c) { c.standards = C::Standard::Dali; }, true},
        {"Dali: eDALI frame", 1, EDaliClass3, [](C& c) { c.standards = C::Standard::Dali; }, false},
        {"Dali: DSI passes", 3, 0xFE80, [](C& c) { c.standards = C::Standard::Dali; }, true},
        {"Dali: invalid passes", 5, 0x1234, [](C& c) { c.standards = C::Standard::Dali; }, true},
        {"Dali: raw bits pass", 6, 0, [](C& c) { c.standards = C::Standard::Dali; }, true},
        {"Dali: backward frame", 2, 0xFF, [](C& c) { c.standards = C::Standard::Dali; }, false},
        {"BackwardFrame bit: backward frame", 2, 0xFF, [](C& c) { c.standards = C::Standard::BackwardFrame; }, true},
        {"Dali103: 24-bit frame", 4, Dali2Short5Inst3, [](C& c) { c.standards = C::Standard::Dali103; }, true},
        {"Dali103: 16-bit frame", 0, DaliShort5, [](C& c) { c.standards = C::Standard::Dali103; }, false},
        {"Dali105: firmware frame", 7, FwShort0Cmd10, [](C& c) { c.standards = C::Standard::Dali105; }, true},
        {"EDali: eDALI frame", 1, EDaliClass3, [](C& c) { c.standards = C::Standard::EDali; }, true},
        {"Dali|Dali103: 24-bit frame", 4, Dali2Short5Inst3,
         [](C& c) { c.standards = C::Standard::Dali | C::Standard::Dali103; }, true},
        // address
        {"any SA: short address", 0, DaliShort5, [](C& c) { c.addressType = C::AddressType::ShortAddress; }, true},
        {"any SA: DAPC frame", 0, DaliShort5Dapc, [](C& c) { c.addressType = C::AddressType::ShortAddress; }, true},
        {"any SA: group", 0, DaliGroup3, [](C& c) { c.addressType = C::AddressType::ShortAddress; }, false},
        {"any SA: backward frame", 2, 0x0B, [](C& c) { c.addressType = C::AddressType::ShortAddress; }, false},
        {"SA 5: short address 5", 0, DaliShort5,
         [](C& c) { c.addressType = C::AddressType::ShortAddress; c.address = 5; }, true},
        {"SA 6: short address 5", 0, DaliShort5,
         [](C& c) { c.addressType = C::AddressType::ShortAddress; c.address = 6; }, false},
        {"group 3: group 3", 0, DaliGroup3, [](C& c) { c.addressType = C::AddressType::Group; c.address = 3; }, true},
        {"group 4: group 3", 0, DaliGroup3, [](C& c) { c.addressType = C::AddressType::Group; c.address = 4; }, false},
        {"broadcast", 0, DaliBroadcast, [](C& c) { c.addressType = C::AddressType::Broadcast; }, true},
        {"broadcast: short address", 0, DaliShort5, [](C& c) { c.addressType = C::AddressType::Broadcast; }, false},
        {"unaddressed", 0, DaliUnaddressed, [](C& c) { c.addressType = C::AddressType::BroadcastUnaddressed; }, true},
        {"special 16", 0, DaliSpecial16, [](C& c) { c.addressType = C::AddressType::Special; c.address = 16; }, true},
        {"special 17", 0, DaliSpecial16, [](C& c) { c.addressType = C::AddressType::Special; c.address = 17; }, false},
        {"SA 5: event of short address 5", 4, EventShort5Inst2,
         [](C& c) { c.addressType = C::AddressType::ShortAddress; c.address = 5; }, true},
        {"SA 4: event of short address 5", 4, EventShort5Inst2,
         [](C& c) { c.addressType = C::AddressType::ShortAddress; c.address = 4; }, false},
        {"group: event of short address 5", 4, EventShort5Inst2,
         [](C& c) { c.addressType = C::AddressType::Group; }, false},
        {"group 4: event of device group 4", 4, EventGroup4Type1,
         [](C& c) { c.addressType = C::AddressType::Group; c.address = 4; }, true},
        {"SA: event of device group 4", 4, EventGroup4Type1,
         [](C& c) { c.addressType = C::AddressType::ShortAddress; }, false},
        // command
        {"command 16: command byte 16", 0, DaliShort5, [](C& c) { c.commandType = C::CommandType::Command; c.command = 16; }, true},
        {"command 17: command byte 16", 0, DaliShort5, [](C& c) { c.commandType = C::CommandType::Command; c.command = 17; }, false},
        {"command -1: anything", 2, 0xFF, [](C& c) { c.commandType = C::CommandType::Command; }, true},
        {"command group: anything", 3, 0xFE80, [](C& c) { c.commandType = C::CommandType::CommandGroup; c.command = 99; }, true},
        {"command 16: firmware bits 23..16", 7, FwShort0Cmd10, [](C& c) { c.commandType = C::CommandType::Command; c.command = 0x10; }, true},
        {"command 0x33: firmware low byte", 7, FwShort0Cmd10, [](C& c) { c.commandType = C::CommandType::Command; c.command = 0x33; }, false},
        {"special command", 0, DaliSpecial16, [](C& c) { c.commandType = C::CommandType::Special; }, true},
        {"special command: short address", 0, DaliShort5, [](C& c) { c.commandType = C::CommandType::Special; }, false},
        {"event: event frame", 4, EventShort5Inst2, [](C& c) { c.commandType = C::CommandType::Event; }, true},
        {"event: 24-bit command", 4, Dali2Short5Inst3, [](C& c) { c.commandType = C::CommandType::Event; }, false},
        {"backward frame kind", 2, 0xFF, [](C& c) { c.commandType = C::CommandType::BackwardFrame; }, true},
        {"backward frame kind: forward", 0, DaliShort5, [](C& c) { c.commandType = C::CommandType::BackwardFrame; }, false},
        {"query: undecoded frame", 0, DaliShort5, [](C& c) { c.commandType = C::CommandType::Query; }, false},
        // eDALI class
        {"class 3", 1, EDaliClass3, [](C& c) { c.eDaliClassType = C::EDaliClassType::Class; c.eDaliClass = 3; }, true},
        {"class 4: class 3", 1, EDaliClass3, [](C& c) { c.eDaliClassType = C::EDaliClassType::Class; c.eDaliClass = 4; }, false},
        {"any class: class 3", 1, EDaliClass3, [](C& c) { c.eDaliClassType = C::EDaliClassType::Class; }, true},
        {"any class: no class", 1, EDaliNoClass, [](C& c) { c.eDaliClassType = C::EDaliClassType::Class; }, false},
        {"any class: all classes", 1, EDaliAllClasses, [](C& c) { c.eDaliClassType = C::EDaliClassType::Class; }, false},
        {"no class", 1, EDaliNoClass, [](C& c) { c.eDaliClassType = C::EDaliClassType::NoClass; }, true},
        {"all classes", 1, EDaliAllClasses, [](C& c) { c.eDaliClassType = C::EDaliClassType::AllClasses; }, true},
        {"class: 16-bit frame", 0, DaliShort5, [](C& c) { c.eDaliClassType = C::EDaliClassType::NoClass; }, false},
        // instance, 24-bit commands
        {"instance 3", 4, Dali2Short5Inst3, [](C& c) { c.instanceType = C::InstanceAddressType::Instance; c.instance = 3; }, true},
        {"instance 4: instance 3", 4, Dali2Short5Inst3, [](C& c) { c.instanceType = C::InstanceAddressType::Instance; c.instance = 4; }, false},
        {"instance: feature on instance 3", 4, Dali2Feature3, [](C& c) { c.instanceType = C::InstanceAddressType::Instance; c.instance = 3; }, true},
        {"instance: 16-bit frame", 0, DaliShort5, [](C& c) { c.instanceType = C::InstanceAddressType::Instance; }, false},
        {"instance group 2", 4, Dali2InstGroup2, [](C& c) { c.instanceType = C::InstanceAddressType::InstanceGroup; c.instance = 2; }, true},
        {"instance type 1", 4, Dali2InstType1, [](C& c) { c.instanceType = C::InstanceAddressType::InstanceType; c.instance = 1; }, true},
        {"instance type: instance", 4, Dali2Short5Inst3, [](C& c) { c.instanceType = C::InstanceAddressType::InstanceType; }, false},
        {"device", 4, Dali2Device, [](C& c) { c.instanceType = C::InstanceAddressType::Device; }, true},
        {"device: feature on device", 4, Dali2FeatureDevice, [](C& c) { c.instanceType = C::InstanceAddressType::Device; }, true},
        {"broadcast instance", 4, Dali2Broadcast, [](C& c) { c.instanceType = C::InstanceAddressType::Broadcast; }, true},
        {"broadcast instance: device", 4, Dali2Device, [](C& c) { c.instanceType = C::InstanceAddressType::Broadcast; }, false},
        // instance, events
        {"event instance 2", 4, EventShort5Inst2, [](C& c) { c.instanceType = C::InstanceAddressType::Instance; c.instance = 2; }, true},
        {"event instance 3", 4, EventShort5Inst2, [](C& c) { c.instanceType = C::InstanceAddressType::Instance; c.instance = 3; }, false},
        {"event instance: instance-type scheme", 4, EventGroup4Type1, [](C& c) { c.instanceType = C::InstanceAddressType::Instance; }, false},
        {"event instance group 7", 4, EventInstGroup7, [](C& c) { c.instanceType = C::InstanceAddressType::InstanceGroup; c.instance = 7; }, true},
        {"event instance group 6", 4, EventInstGroup7, [](C& c) { c.instanceType = C::InstanceAddressType::InstanceGroup; c.instance = 6; }, false},
        {"event instance type 6 by address scheme", 4, EventType6Inst2, [](C& c) { c.instanceType = C::InstanceAddressType::InstanceType; c.instance = 6; }, true},
        {"event instance type 1 by instance scheme", 4, EventGroup4Type1, [](C& c) { c.instanceType = C::InstanceAddressType::InstanceType; c.instance = 1; }, true},
        {"event instance type 2 by instance scheme", 4, EventGroup4Type1, [](C& c) { c.instanceType = C::InstanceAddressType::InstanceType; c.instance = 2; }, false},
        {"event instance type: instance number scheme only", 4, EventShort5Inst2, [](C& c) { c.instanceType = C::InstanceAddressType::InstanceType; }, false},
        {"event device", 4, EventShort5Inst2, [](C& c) { c.instanceType = C::InstanceAddressType::Device; }, false},
        {"event broadcast", 4, EventShort5Inst2, [](C& c) { c.instanceType = C::InstanceAddressType::Broadcast; }, false},
        // feature
        {"feature: feature on instance", 4, Dali2Feature3, [](C& c) { c.featureType = C::InstanceFeatureType::Feature; }, true},
        {"feature: reserved instance byte", 4, Dali2Reserved, [](C& c) { c.featureType = C::InstanceFeatureType::Feature; }, true},
        {"feature: instance", 4, Dali2Short5Inst3, [](C& c) { c.featureType = C::InstanceFeatureType::Feature; }, false},
        {"feature: 16-bit frame", 0, DaliShort5, [](C& c) { c.featureType = C::InstanceFeatureType::Feature; }, false},
        {"no feature: 16-bit frame", 0, DaliShort5, [](C& c) { c.featureType = C::InstanceFeatureType::NoFeature; }, true},
        {"no feature: instance", 4, Dali2Short5Inst3, [](C& c) { c.featureType = C::InstanceFeatureType::NoFeature; }, true},
        {"no feature: feature on device", 4, Dali2FeatureDevice, [](C& c) { c.featureType = C::InstanceFeatureType::NoFeature; }, false},
        // conditions together: the first failing one decides
        {"SA 5 and instance 3", 4, Dali2Short5Inst3,
         [](C& c) {
             // All three conditions hold: 0x0B gives address 5, the instance byte 0x03 gives
             // instance 3, and frame type 4 belongs to Dali103.
             c.addressType = C::AddressType::ShortAddress;
             c.address = 5;
             c.instanceType = C::InstanceAddressType::Instance;
             c.instance = 3;
             c.standards = C::Standard::Dali103;
         },
         true},
        {"SA 5 but DALI standard", 4, Dali2Short5Inst3,
         [](C& c) {
             c.addressType = C::AddressType::ShortAddress;
             c.address = 5;
             // The address still fits, but a type 4 frame is outside the Dali standard, and one
             // failing condition is enough to reject it.
             c.standards = C::Standard::Dali;
         },
         false},
    };
    return rows;
}

} // namespace

// QTest runs the private slots as tests; a slot ending in _data supplies the rows for the slot
// whose name it extends. Each test slot builds its own conditions and entries, so the order of the
// slots does not matter.
class TestRuleConditions : public QObject
{
    Q_OBJECT

private slots:
    void matchesFrames_data()
    {
        // Only the index travels through QTest, which keeps the row struct and its lambda out of
        // the typed test data.
        QTest::addColumn<int>("row");
        for (int i = 0; i < MatchRows().size(); ++i)
            QTest::newRow(MatchRows().at(i).name) << i;
    }

    void matchesFrames()
    {
        QFETCH(int, row);
        const MatchRow& r = MatchRows().at(row);
        // The value comes before the frame type here, the reverse of the field order in MatchRow.
        // Both are integers, so a swap would compile.
        const TextCommandEntry entry(r.value, r.frameType);
        C conditions;
        r.set(conditions);
        QCOMPARE(conditions.Matches(&entry), r.expected);
        // A copy decides the same.
        const C copy = conditions;
        QCOMPARE(copy.Matches(&entry), r.expected);
    }

    // Query and Configuration depend on the decoded definition of an entry and not on its bits, so
    // the same frame is judged three times with different definitions. The table has the case
    // without a definition, which does not count as a query.
    void matchesDecodedCommandTypes()
    {
        Definitions::DaliCommand query;
        query.type = Definitions::Query;
        Definitions::DaliCommand twice;
        twice.type = Definitions::Twice;
        Definitions::CommandGroup queryGroup;
        queryGroup.type = Definitions::Query;
        Definitions::DaliCommand groupQuery; // type Unknown, takes its group's type
        // Stores a pointer to a local, as does entry.definition below, so the definitions and the
        // group have to live until the last Matches call.
        groupQuery.group = &queryGroup;

        TextCommandEntry entry(DaliShort5, 0);
        C isQuery;
        isQuery.commandType = C::CommandType::Query;
        C isConfiguration;
        isConfiguration.commandType = C::CommandType::Configuration;

        entry.definition = &query;
        QVERIFY(isQuery.Matches(&entry));
        QVERIFY(!isConfiguration.Matches(&entry));
        // A command of type Twice, one that has to be sent twice, is what the Configuration choice
        // stands for.
        entry.definition = &twice;
        QVERIFY(!isQuery.Matches(&entry));
        QVERIFY(isConfiguration.Matches(&entry));
        entry.definition = &groupQuery;
        QVERIFY(isQuery.Matches(&entry));
    }

    // Covers the line restriction and the entries that are not commands. Matches judges command
    // entries, MatchesText judges other entries by their text, and MatchesLine looks at the line
    // alone.
    void linesAndOtherEntries()
    {
        C onLine3;
        onLine3.lines = {3};
        const TextCommandEntry noLine(DaliShort5, 0);
        const TextCommandEntry line3(DaliShort5, 0, {}, BusLine(3));
        const TextCommandEntry line4(DaliShort5, 0, {}, BusLine(4));
        const TextCommandEntry tagC(DaliShort5, 0, {}, 0x8003);
        // An entry without a line tag passes a line rule: the rule rejects only entries known to
        // come from another line.
        QVERIFY(onLine3.Matches(&noLine));
        QVERIFY(onLine3.Matches(&line3));
        QVERIFY(!onLine3.Matches(&line4));
        // 0x8003 has bit 15 set but bit 14 clear, so its 3 is not read as a bus line and the entry
        // passes like one without a line.
        QVERIFY(onLine3.Matches(&tagC)); // only tags with both top bits carry a bus line

        // A status entry on line 5 passes a line-only rule: the text test does not look at lines.
        const TextLogEntry status({}, BusLine(5));
        QVERIFY(onLine3.MatchesText(&status, false));
        // The same status entry that just passed the text test fails here, so a caller that wants
        // both restrictions has to make both calls.
        QVERIFY(!onLine3.MatchesLine(&status));
        QVERIFY(onLine3.MatchesLine(&line3));
        // An empty line list means no restriction.
        QVERIFY(C().MatchesLine(&status));

        // Any condition about commands keeps every other entry out.
        const std::function<void(C&)> commandConditions[] = {
            [](C& c) { c.standards = C::Standard::Dali; },
            [](C& c) { c.addressType = C::AddressType::Broadcast; },
            [](C& c) { c.commandType = C::CommandType::CommandGroup; },
            [](C& c) { c.eDaliClassType = C::EDaliClassType::NoClass; },
            [](C& c) { c.instanceType = C::InstanceAddressType::Device; },
            [](C& c) { c.featureType = C::InstanceFeatureType::NoFeature; },
            [](C& c) { c.mode = 1; },
        };
        for (const auto& set : commandConditions) {
            // A fresh object for each setter, so that a rejection can come only from the one
            // condition just set. Even CommandGroup and NoFeature reject the status entry, though
            // the table shows them accepting frames without any closer test.
            C c;
            set(c);
            QVERIFY(!c.MatchesText(&status, false));
        }
        // The counterpart to the loop: without a command condition the same entry passes, so the
        // rejections above are not caused by the entry.
        QVERIFY(C().MatchesText(&status, false));
        // A null entry is a plain mismatch for both functions, even with conditions that accept
        // everything else here.
        QVERIFY(!C().MatchesText(nullptr, false));
        QVERIFY(!C().Matches(nullptr));
    }

    // Plain text is searched in several columns and ignores case; a regular expression is tried on
    // the command name in column 3. The columns are numbered from 0, so "DAPC" is column 3 and
    // "level 0x10" column 4.
    void textTests()
    {
        const QStringList columns{"0x0B10", "5", "", "DAPC", "level 0x10", "12:00:00.000"};
        C plain;
        plain.SetText("dapc");
        C address;
        address.SetText("5");
        C notShown;
        notShown.SetText("12:00"); // the time column is not searched
        C regex;
        // Anchored at both ends, so it has to cover the whole name; the lower-case letters match
        // "DAPC" because the expression ignores case.
        regex.SetText("^da.c$");
        regex.SetUseRegularExpression(true);
        C regexOtherColumn;
        // Column 4 contains this word, but the regular expression does not look there. The plain
        // search for "LEVEL" below does find it.
        regexOtherColumn.SetText("level");
        regexOtherColumn.SetUseRegularExpression(true);
        C invalidRegex;
        // An unclosed group is not a valid expression; such a rule matches nothing instead of
        // everything.
        invalidRegex.SetText("(");
        invalidRegex.SetUseRegularExpression(true);

        const TextCommandEntry command(DaliShort5, 0, columns);
        QVERIFY(plain.Matches(&command));
        QVERIFY(address.Matches(&command));
        QVERIFY(!notShown.Matches(&command));
        QVERIFY(regex.Matches(&command));
        QVERIFY(!regexOtherColumn.Matches(&command));
        QVERIFY(!invalidRegex.Matches(&command));

        C plainLevel;
        plainLevel.SetText("LEVEL");
        QVERIFY(plainLevel.Matches(&command));
        // The same columns in an entry that is not a command, to show that both kinds of search
        // treat it like a command entry.
        const TextLogEntry text(columns);
        QVERIFY(plainLevel.MatchesText(&text, false));
        QVERIFY(regex.MatchesText(&text, false));
    }

    // Supplies pairs whose case rules go beyond ASCII. The rows hold no expected result, since the
    // test asks QString::contains for it.
    void textSearchIgnoresCaseAsQtDoes_data()
    {
        QTest::addColumn<QString>("haystack");
        QTest::addColumn<QString>("needle");
        // Deseret letters lie above U+FFFF and take two UTF-16 units each. U+10400 is D801 DC00
        // and U+10428 is D801 DC28, so a comparison that folds one unit at a time would miss that
        // they are the same letter.
        const QString deseretCapital = QString::fromUcs4(U"\U00010400");
        const QString deseretSmall = QString::fromUcs4(U"\U00010428");
        // Apart from plain ASCII, the rows have single letters that fold across blocks, such as
        // the Kelvin sign to k, and two forms of sigma that fold to a third. The last row puts the
        // match at index 2000, where a search that gives up early would miss it.
        const struct {
            const char* name;
            QString haystack;
            QString needle;
        } rows[] = {
            {"ascii", "RECALL MAX LEVEL", "max le"},
            {"no match", "RECALL MAX LEVEL", "min"},
            {"at the end", "QUERY STATUS", "TUS"},
            {"longer needle", "DAPC", "DAPC (1)"},
            {"kelvin sign", QString::fromUtf8("\u212A"), "k"},
            {"long s", QString::fromUtf8("\u017F"), "S"},
            {"sharp s", QString::fromUtf8("Stra\u00DFe"), QString::fromUtf8("STRA\u1E9E")},
            {"greek sigma", QString::fromUtf8("\u03A3\u03C2"), QString::fromUtf8("\u03C3\u03C3")},
            {"umlaut", QString::fromUtf8("\u00C4nderung"), QString::fromUtf8("\u00E4ND")},
            {"surrogate pair needle", "x" + deseretCapital, deseretSmall},
            {"surrogate pair haystack", deseretCapital + "ab", "AB"},
            {"long haystack", QString(2000, 'a') + "Needle", "NEEDLE"},
        };
        for (const auto& row : rows)
            QTest::newRow(row.name) << row.haystack << row.needle;
    }

    void textSearchIgnoresCaseAsQtDoes()
    {
        QFETCH(QString, haystack);
        QFETCH(QString, needle);
        C c;
        c.SetText(needle);
        // The haystack goes into column 3 with empty texts before it, so a hit can come only from
        // there.
        const TextLogEntry entry({"", "", "", haystack});
        // Qt's own search is the reference, so the rule search may be written differently but must
        // agree with it for these pairs.
        QCOMPARE(c.MatchesText(&entry, false), haystack.contains(needle, Qt::CaseInsensitive));
    }

    // Counts the column texts asked of an entry, to pin that a match builds no more of them than
    // it needs.
    void textTestsBuildOnlyWhatTheyCompare()
    {
        const QStringList columns{"first", "b", "c", "d", "e"};
        C matchesFirst;
        matchesFirst.SetText("FIRST");
        TextLogEntry entry(columns);
        QVERIFY(matchesFirst.MatchesText(&entry, false));
        // The match is in column 0, so the search stops there and the other four texts are not
        // built.
        QCOMPARE(entry.asked.load(), 1);

        // Several rules on one entry share the texts built for it.
        entry.asked = 0;
        C none;
        none.SetText("zzz");
        C regex;
        regex.SetText("d");
        regex.SetUseRegularExpression(true);
        // Keeps the texts already built for this one entry, so it has to be given the same entry
        // that the calls below are given.
        C::EntryTexts texts(&entry);
        // Nothing contains "zzz", so this call goes through all five columns and fills the shared
        // texts.
        QVERIFY(!none.MatchesText(&entry, false, &texts));
        QVERIFY(!none.MatchesText(&entry, false, &texts));
        QVERIFY(regex.MatchesText(&entry, false, &texts));
        // Five in total for three calls: the second search and the regular expression reuse what
        // the first one built. Without sharing, the two failed searches alone would ask ten times.
        QCOMPARE(entry.asked.load(), 5);

        // Conditions that fail before the text test build no text at all.
        TextCommandEntry command(DaliShort5, 0, columns);
        C both;
        both.SetText("first");
        // The text would match column 0, but the frame is addressed to short address 5 and not to
        // broadcast, so the cheaper address test ends the matching first.
        both.addressType = C::AddressType::Broadcast;
        QVERIFY(!both.Matches(&command));
        QCOMPARE(command.asked.load(), 0);
    }

    // The compiled expression is derived from the text and the flag: it has a pattern only while
    // the flag is on and the text is not empty. Both setters keep it up to date.
    void regularExpressionFollowsTextAndFlag()
    {
        C c;
        c.SetText("ab+");
        QVERIFY(c.regularExpression.pattern().isEmpty());
        c.SetUseRegularExpression(true);
        QCOMPARE(c.regularExpression.pattern(), QStringLiteral("ab+"));
        QVERIFY(c.regularExpression.patternOptions() & QRegularExpression::CaseInsensitiveOption);
        // Writing the field directly bypasses the setter, so the expression stays at "ab+" until
        // UpdateRegularExpression is called.
        c.text = "x";
        c.UpdateRegularExpression();
        QCOMPARE(c.regularExpression.pattern(), QStringLiteral("x"));
        // Empty text clears the pattern although the flag is still on.
        c.SetText(QString());
        QVERIFY(c.regularExpression.pattern().isEmpty());
        c.SetText("y");
        // The flag alone clears the pattern too; the text "y" is still set at this point.
        c.SetUseRegularExpression(false);
        QVERIFY(c.regularExpression.pattern().isEmpty());
    }

    // Inputs for SetLines: numbers and ranges from 0 to 16, separated by commas. The lines column
    // holds what Lines() returns afterwards, also for refused input.
    void setLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QList<int>>("lines");
        // Has to equal the list that setLines puts in before parsing. Refused input must leave it
        // untouched, so "1," keeps 9 and does not store the valid 1.
        const QList<int> old{9};
        // 1 is taken as it is, 3-5 expands to 3, 4, 5, and 7 follows; the space after the comma is
        // ignored.
        QTest::newRow("numbers and a range") << "1, 3-5,7" << true << QList<int>{1, 3, 4, 5, 7};
        QTest::newRow("order and duplicates kept") << "5,1,5" << true << QList<int>{5, 1, 5};
        QTest::newRow("empty clears") << "  " << true << QList<int>{};
        // Accepted but empty: both ends are valid lines, and counting up from 5 to 3 takes no
        // step. The old list is still replaced.
        QTest::newRow("descending range adds nothing") << "5-3" << true << QList<int>{};
        QTest::newRow("descending range among others") << "2, 5-3" << true << QList<int>{2};
        QTest::newRow("full range") << "0-16" << true << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        QTest::newRow("17 refused") << "17" << false << old;
        // Blank input as a whole clears the list, but a blank part after a comma is an error.
        QTest::newRow("empty last part") << "1," << false << old;
        QTest::newRow("word") << "one" << false << old;
        QTest::newRow("range beyond the lines") << "3-17" << false << old;
        // The upper end is 2^32 - 1, which does not fit a signed 32-bit int. The limits have to be
        // checked before the range is expanded, or the loop would run over billions of lines.
        QTest::newRow("huge range") << "0-4294967295" << false << old;
        // Also descending, but refused, since 20 is not a line. The limit check comes before the
        // rule that a descending range adds nothing.
        QTest::newRow("range start beyond the lines") << "20-18" << false << old;
        // Twenty nines exceed even an unsigned 64-bit number, so the conversion itself fails.
        QTest::newRow("number too big for a range") << "1-99999999999999999999" << false << old;
    }

    void setLines()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QList<int>, lines);
        C c;
        // A known starting value makes it visible whether a refused text changed the list.
        c.lines = {9};
        QCOMPARE(c.SetLines(text), ok);
        QCOMPARE(c.Lines(), lines);
    }

    // The text lists single numbers in stored order; the range 3-5 is not put together again and 1
    // is not sorted to the front.
    void linesText()
    {
        C c;
        QCOMPARE(c.LinesText(), QString());
        QVERIFY(c.SetLines("3-5,1"));
        QCOMPARE(c.LinesText(), QStringLiteral("3, 4, 5, 1"));
    }

    // Row numbers and expected sentences. Each number selects a case in the switch of
    // description(), so the two have to be changed together.
    void description_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected");
        QTest::newRow("defaults") << 0 << "Match always.";
        QTest::newRow("two standards") << 1 << "Match if it is a DALI or DALI-2 command.";
        QTest::newRow("one standard") << 2 << "Match if it is a DALI-2 command.";
        // Two standards are joined with "or", but for three the sentence leaves the standard out
        // and falls back to the default text.
        QTest::newRow("three standards give no clause") << 3 << "Match always.";
        QTest::newRow("short address 5") << 4 << "Match if the address is Short address 5.";
        QTest::newRow("any query") << 5 << "Match if the command is any Query.";
        QTest::newRow("instance and feature")
            << 6 << "Match if the instance address is Instance 3, and the feature type is Feature.";
        // One line is named directly; two or more become "any line of" with the list.
        QTest::newRow("one line") << 7 << "Match if it is received on line 4.";
        QTest::newRow("lines") << 8 << "Match if it is received on any line of 1, 2, 3.";
        QTest::newRow("text") << 9 << "Match if the command contains the text 'dapc'.";
        QTest::newRow("regex") << 10 << "Match if the command name matches the regular expression '^D'.";
        // Fixes the order of the clauses: standard, address, command, line, text. The group has no
        // number, so it reads "any Group", while command 16 is named.
        QTest::newRow("everything")
            << 11
            << "Match if it is a DALI command, and the address is any Group, and the command is Command 16, "
               "and it is received on line 2, and the command contains the text 'x'.";
        QTest::newRow("eDALI class adds nothing") << 12 << "Match always.";
        QTest::newRow("eDALI standard") << 13 << "Match if it is a eDALI command.";
    }

    void description()
    {
        QFETCH(int, row);
        QFETCH(QString, expected);
        C c;
        // Row 0 has no case and reaches default, which leaves the conditions as constructed. A new
        // data row without a case would test the defaults in the same way.
        switch (row) {
        case 1:
            c.standards = C::Standard::Dali | C::Standard::Dali103;
            break;
        case 2:
            c.standards = C::Standard::Dali103;
            break;
        case 3:
            c.standards = C::Standard::Dali | C::Standard::EDali | C::Standard::Dali103;
            break;
        case 4:
            c.addressType = C::AddressType::ShortAddress;
            c.address = 5;
            break;
        case 5:
            c.commandType = C::CommandType::Query;
            break;
        case 6:
            c.instanceType = C::InstanceAddressType::Instance;
            c.instance = 3;
            c.featureType = C::InstanceFeatureType::Feature;
            break;
        case 7:
            c.lines = {4};
            break;
        case 8:
            c.lines = {1, 2, 3};
            break;
        case 9:
            c.SetText("dapc");
            break;
        case 10:
            c.SetText("^D");
            c.SetUseRegularExpression(true);
            break;
        case 11:
            c.standards = C::Standard::Dali;
            c.addressType = C::AddressType::Group;
            c.commandType = C::CommandType::Command;
            c.command = 16;
            c.lines = {2};
            c.SetText("x");
            break;
        case 12:
            // The class is set, yet the expected text stays "Match always.", so the sentence does
            // not tell the user about this restriction.
            c.eDaliClassType = C::EDaliClassType::Class;
            c.eDaliClass = 3;
            break;
        case 13:
            c.standards = C::Standard::EDali;
            break;
        default:
            break;
        }
        QCOMPARE(c.Description(), expected);
    }

    // Pins the values and order of the choice lists, and how a text is looked up for a value.
    void choiceLists()
    {
        const auto values = [](const QList<C::TypeItem>& items) {
            QList<int> result;
            for (const auto& item : items)
                result.append(item.value);
            return result;
        };
        // The values are single standard flags with 0 for no restriction, so a combination such as
        // Dali | Dali103 has no entry of its own.
        QCOMPARE(values(C::StandardItems()), (QList<int>{0, 1, 4, 16}));
        QCOMPARE(values(C::AddressTypeItems()), (QList<int>{0, 1, 2, 3, 4, 5}));
        // 1 and 2 are missing on purpose of the expected list: some command types work in rules
        // but are not offered as a choice, Command among them.
        QCOMPARE(values(C::CommandTypeItems()), (QList<int>{0, 3, 4, 5, 6, 7}));
        QCOMPARE(values(C::InstanceAddressTypeItems()), (QList<int>{0, 1, 2, 3, 4, 5}));
        QCOMPARE(values(C::InstanceFeatureTypeItems()), (QList<int>{0, 1, 2}));
        QCOMPARE(C::StandardItems().at(2).text, QStringLiteral("DALI-2"));
        QCOMPARE(C::AddressTypeItems().at(4).text, QStringLiteral("Broadcast Unaddressed"));
        // The index is the position in the list and not the value: position 5 holds the value 7.
        QCOMPARE(C::CommandTypeItems().at(5).text, QStringLiteral("Backward frame"));

        // A value without an entry gives the first entry.
        QCOMPARE(C::FindTypeItem(C::CommandTypeItems(), C::CommandType::Command).text, QStringLiteral("Any command"));
        QCOMPARE(C::InstanceAddressTypeText(C::InstanceAddressType::InstanceGroup), QStringLiteral("Instance group"));
        QCOMPARE(C::InstanceFeatureTypeText(C::InstanceFeatureType::NoFeature), QStringLiteral("No feature"));
        // 42 belongs to no entry, so the look-up returns the first text instead of failing.
        QCOMPARE(C::InstanceFeatureTypeText(42), QStringLiteral("Any feature"));
        // The look-ups stay valid: they point into the lists kept for the program's life.
        const QString* first = &C::InstanceAddressTypeText(1);
        C::InstanceAddressTypeItems();
        QCOMPARE(first, &C::InstanceAddressTypeText(1));
    }
};

// Supplies main() and runs the slots of the class; the .moc file included after it holds the code
// that Q_OBJECT needs for a class defined in a .cpp file.
QTEST_MAIN(TestRuleConditions)
#include "tst_ruleconditions.moc"
