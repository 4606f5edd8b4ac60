/*
 * Checks how log entries store frames and turn them into column texts, tooltips and pixmaps, with
 * no parser involved. The slots build entries from plain numbers, attach definitions made on the
 * stack and compare the results, from frame values and raw bits through copies and repeated
 * commands to queries joined with their answers. An entry refers to its definition by pointer, so
 * the records are declared before the entries that use them and outlive them. Child entries are
 * made with new and handed to the parent's list, and a clone belongs to the caller.
 */
#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliQuerySequenceEntry.h"
#include "telegram/DaliSettlingTimeClass.h"
#include "telegram/DaliStatusEntry.h"
#include "telegram/FakeEntry.h"
#include "telegram/IconProvider.h"

#include <QtTest>

using namespace Definitions;

namespace {

const QDateTime someTime(QDate(2026, 3, 4), QTime(8, 15, 30, 250));

// A command entry whose provider measured a settling time.
class TimedEntry : public DaliCommandEntry
{
public:
    // The two bytes form an ordinary forward frame, 0xFF90; only the time differs between the
    // entries under test.
    TimedEntry(int microseconds) : DaliCommandEntry(quint8(0xFF), quint8(0x90), someTime), time(microseconds) {}
    // The base class gets the time through this virtual method, so its classification works on the
    // number given here.
    int SettlingTime() const override { return time; }
    int time;
};

// Sets the type alone and leaves the rest of the record at its defaults, which is enough where
// only the type decides.
DaliCommand TypedRecord(int type)
{
    DaliCommand record;
    record.type = type;
    return record;
}

} // namespace

class TestCommandEntry : public QObject
{
    Q_OBJECT

private slots:
    void constructors()
    {
        // The frame type decides where a single number is placed. A backward frame's byte moves to
        // the top of the 32 bits, 0x12 becoming 0x12000000; a DSI byte gets 0xFE in front, 0x80
        // becoming 0xFE80; the other types here keep the number as it is.
        QCOMPARE(DaliCommandEntry(quint32(0x12), BackwardFrame, someTime).frameValue, 0x12000000u);
        QCOMPARE(DaliCommandEntry(quint32(0x80), DsiFrame, someTime).frameValue, 0xFE80u);
        QCOMPARE(DaliCommandEntry(quint32(0x1234), DaliForward, someTime).frameValue, 0x1234u);
        QCOMPARE(DaliCommandEntry(quint32(0xABCDEF), InvalidFrame, someTime).frameValue, 0xABCDEFu);

        const DaliCommandEntry dali(quint8(0xA3), quint8(0x55), someTime);
        QCOMPARE(dali.frameType, int(DaliForward));
        QCOMPARE(dali.frameValue, 0xA355u);
        QCOMPARE(dali.timestamp, someTime);
        // What the constructor is not given starts out empty, so code that uses an entry before it
        // is decoded must expect null pointers.
        QVERIFY(!dali.definition && !dali.customCommand && !dali.iconPixmap && dali.iconPath.isEmpty());
        QCOMPARE(dali.bitCount, quint8(0));
        QCOMPARE(dali.timingQuality, int(QualityNone));
        QVERIFY(dali.IsCommand());

        // The third byte goes on top, not at the end: 0x1F, 0xA5 and 0x01 give 0x1FA501.
        const DaliCommandEntry eDali(quint8(0xA5), quint8(0x01), quint8(0x1F), someTime);
        QCOMPARE(eDali.frameType, int(EDaliForward));
        QCOMPARE(eDali.frameValue, 0x1FA501u);
        QVERIFY(eDali.IsEDaliControlTypeBroadcast());
        QVERIFY(!DaliCommandEntry(quint8(0xA5), quint8(0x01), quint8(0x2F), someTime).IsEDaliControlTypeBroadcast());
        // The same value that counts as a broadcast above does not count under another frame type,
        // so both type and top byte matter.
        QVERIFY(!DaliCommandEntry(quint32(0x1FA501), Dali2Forward, someTime).IsEDaliControlTypeBroadcast());
    }

    void rawBits()
    {
        // Raw bits are aligned to the left: twelve bits fill the first byte and the upper half of
        // the second. The value drops the four unused bits, so 0xABC0 becomes 0xABC.
        const quint8 twelve[] = {0xAB, 0xC0};
        const DaliCommandEntry raw(twelve, 12, someTime);
        QCOMPARE(raw.frameType, int(RawBits));
        QCOMPARE(raw.bitCount, quint8(12));
        QCOMPARE(raw.RawBitsValue(), quint64(0xABC));
        QCOMPARE(raw.RawByte(0), quint8(0xAB));
        QCOMPARE(raw.RawByte(1), quint8(0xC0));

        const quint8 forty[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
        const DaliCommandEntry full(forty, 40, someTime);
        // The first four bytes fill 32 bits, so the fifth has a field of its own.
        QCOMPARE(full.extraByte, quint8(0x9A));
        QCOMPARE(full.RawBitsValue(), quint64(0x123456789A));
        QCOMPARE(DaliCommandEntry(forty, 0, someTime).RawBitsValue(), quint64(0));
        // With no bits or a null pointer nothing is read and the value is 0, even if a count of 16
        // is given.
        QCOMPARE(DaliCommandEntry(nullptr, 16, someTime).RawBitsValue(), quint64(0));
    }

    void rawBitCountIsClampedToTheFrame()
    {
        // a log record may name up to 255 bits; only 40 fit into an entry
        quint8 many[32];
        // The bytes count up from 0xF0, so the expected value shows that exactly the first five,
        // 0xF0 to 0xF4, were taken.
        for (int i = 0; i < 32; ++i)
            many[i] = quint8(0xF0 + i);
        const DaliCommandEntry raw(many, 255, someTime);
        QCOMPARE(int(raw.bitCount), DaliCommandEntry::MaxRawBits);
        QCOMPARE(raw.extraByte, quint8(0xF4));
        QCOMPARE(raw.RawBitsValue(), quint64(0xF0F1F2F3F4));
        // Index 5 is the first past the five stored bytes and gives 0.
        QCOMPARE(raw.RawByte(5), quint8(0));

        // a reader that sets the count directly still reads no further than the frame
        DaliCommandEntry patched(many, 8, someTime);
        // The field itself accepts 200, so the limit has to be applied again on reading;
        // RawBitCount gives 40.
        patched.bitCount = 200;
        QCOMPARE(patched.RawBitCount(), 40);
        // Only eight bits were copied in, so the other four bytes are zero and 0xF0 stands at the
        // top of the 40 bits.
        QCOMPARE(patched.RawBitsValue(), quint64(0xF0) << 32);
    }

    void addressBytes()
    {
        // One value serves all types, and its bytes differ so that the result tells which one was
        // picked: 0x00 is the top byte, 0xFF the next and 0x12 the one after it.
        const quint32 value = 0x00FF1234;
        const struct {
            int type;
            quint8 byte;
            // Among these types only Dali2Forward has format16 off.
            bool format16;
        } rows[] = {{Dali2Forward, 0xFF, false}, {DaliFwForward, 0x00, true}, {DaliForward, 0x12, true},
                    {EDaliForward, 0x12, true},  {InvalidFrame, 0x12, true}};
        for (const auto& r : rows) {
            const AddressByte address = DaliCommandEntry(value, r.type, someTime).GetAddressByte();
            QCOMPARE(address.value, r.byte);
            QCOMPARE(address.format16, r.format16);
        }
    }

    void events()
    {
        // 0xFE and 0xFF differ in bit 16 alone: clear means an event, set means a command. The
        // rule applies to Dali2Forward and not to the other two types tried with the same value.
        QVERIFY(DaliCommandEntry(quint32(0xFE1234), Dali2Forward, someTime).IsEvent());
        QVERIFY(!DaliCommandEntry(quint32(0xFF1234), Dali2Forward, someTime).IsEvent());
        QVERIFY(!DaliCommandEntry(quint32(0xFE1234), EDaliForward, someTime).IsEvent());
        QVERIFY(!DaliCommandEntry(quint32(0xFE1234), DaliFwForward, someTime).IsEvent());
    }

    void settlingTimes()
    {
        const DaliCommandEntry plain(quint8(0xFF), quint8(0x90), someTime);
        // Without measured data the time is 0, which has a class of its own and must not pass for
        // a very short answer time.
        QVERIFY(!plain.ProviderData());
        QCOMPARE(plain.SettlingTime(), 0);
        QCOMPARE(plain.SettlingTimeClass(), int(NoSettlingTime));
        QVERIFY(!plain.IsAnswerWindowError());
        // The times are in microseconds. 10500 still belongs to Bwf and 10501 is the first of
        // BelowFwf; the answer window error ends at the same step.
        QCOMPARE(TimedEntry(10500).SettlingTimeClass(), int(Bwf));
        QVERIFY(TimedEntry(10500).IsAnswerWindowError());
        QCOMPARE(TimedEntry(10501).SettlingTimeClass(), int(BelowFwf));
        QVERIFY(!TimedEntry(10501).IsAnswerWindowError());
        QVERIFY(TimedEntry(5000).IsAnswerWindowError());
        QVERIFY(!TimedEntry(15000).IsAnswerWindowError());
    }

    void copies()
    {
        // These objects only lend their addresses: the copy must point at the same ones and not at
        // duplicates.
        const DaliCommand record;
        const CustomCommand custom;
        const QPixmap icon;
        DaliCommandEntry entry(quint32(0x1234), Dali2Forward, someTime);
        entry.definition = &record;
        entry.customCommand = &custom;
        entry.iconPixmap = &icon;
        // Set so that the check below can show that a clone leaves the path behind, while it takes
        // the pixmap pointer along.
        entry.iconPath = ":/Entries/Forward";
        entry.dtrValues[0] = 1;
        entry.dtrValues[2] = 3;
        entry.timingQuality = QualityBad;
        entry.lineTag = 0xC002;
        // The child is built before it is appended, so it copies an entry that has no children
        // yet.
        entry.children.append(new DaliCommandEntry(entry));
        // Clone returns a new object through a base pointer, and the unique_ptr takes ownership of
        // it.
        const std::unique_ptr<DaliLogEntry> clone(entry.Clone());
        const auto* copy = dynamic_cast<const DaliCommandEntry*>(clone.get());
        QVERIFY(copy);
        QCOMPARE(copy->frameValue, 0x1234u);
        QCOMPARE(copy->frameType, int(Dali2Forward));
        QCOMPARE(copy->definition, &record);
        QCOMPARE(copy->customCommand, &custom);
        QCOMPARE(copy->iconPixmap, &icon);
        QVERIFY(copy->iconPath.isEmpty());
        QCOMPARE(copy->dtrValues[0], quint8(1));
        QCOMPARE(copy->dtrValues[2], quint8(3));
        QCOMPARE(copy->timingQuality, int(QualityBad));
        QCOMPARE(copy->lineTag, quint16(0xC002));
        // Children stay with the original; if the list were copied as it is, two entries would
        // hold the same child pointers.
        QVERIFY(copy->children.isEmpty());
    }

    void receivedTwice()
    {
        const DaliCommand twice = TypedRecord(Twice);
        const DaliCommand doubleQuery = TypedRecord(DoubleQuery);
        const DaliCommand normal = TypedRecord(Normal);
        CommandGroup twiceGroup;
        twiceGroup.type = Twice;
        // The record's own type says nothing here, so the answer has to come from its group.
        DaliCommand fromGroup = TypedRecord(Unknown);
        fromGroup.group = &twiceGroup;

        // The steps below meet one condition after another. An entry counts as received twice when
        // its definition, or the definition's group, asks for a repeat and its first child is a
        // command with the same value and frame type.
        DaliCommandEntry entry(quint8(0xA3), quint8(0x21), someTime);
        QVERIFY(!entry.IsReceivedTwice()); // no definition
        entry.definition = &twice;
        QVERIFY(!entry.IsReceivedTwice()); // no child
        entry.children.append(new DaliStatusEntry(someTime, BusIdle));
        QVERIFY(!entry.IsReceivedTwice()); // first child is no command
        // The list is emptied each time so that the next child becomes the first one.
        entry.DeleteChildren();
        entry.children.append(new DaliCommandEntry(quint32(0xA321), Dali2Forward, someTime));
        QVERIFY(!entry.IsReceivedTwice()); // same value, other frame type
        entry.DeleteChildren();
        entry.children.append(new DaliCommandEntry(quint8(0xA3), quint8(0x21), someTime));
        QVERIFY(entry.IsReceivedTwice());
        entry.definition = &doubleQuery;
        QVERIFY(entry.IsReceivedTwice());
        entry.definition = &fromGroup;
        QVERIFY(entry.IsReceivedTwice());
        entry.definition = &normal;
        // The matching child is still there, so only the normal type makes the result false.
        QVERIFY(!entry.IsReceivedTwice());
    }

    void frameTypeNames()
    {
        // The place in the array is the frame type number. Type 6 has an empty name, the same text
        // that numbers outside the table give.
        const char* names[] = {"DALI", "eD", "BWF", "DSI", "DALI 2", "Error", "", "DALI FW"};
        for (int type = 0; type < 8; ++type)
            QCOMPARE(DaliCommandEntry::FrameTypeName(type), QString(names[type]));
        QVERIFY(DaliCommandEntry::FrameTypeName(8).isEmpty());
        QVERIFY(DaliCommandEntry::FrameTypeName(-1).isEmpty());
    }

    void plainColumns()
    {
        DaliCommandEntry dali(quint8(0x05), quint8(0x10), someTime);
        // The Line column shows 7 for 0xC007: the upper bits of the tag stay out of the text.
        dali.lineTag = 0xC007;
        QCOMPARE(dali.ColumnText(DaliEntryColumn::Entry), QString("0x0510"));
        QCOMPARE(dali.ColumnText(DaliEntryColumn::Timestamp), QString("08:15:30.250"));
        QCOMPARE(dali.ColumnText(DaliEntryColumn::Line), QString("7"));
        QCOMPARE(dali.ColumnText(DaliEntryColumn::Extended), QString("---"));
        // The columns run from 0 to 8, and a number past them gives an empty text.
        QVERIFY(dali.ColumnText(9).isEmpty());
        QCOMPARE(DaliCommandEntry(quint32(0x12), BackwardFrame, someTime).ColumnText(0), QString("0x12"));
        // The stored value is 0xFE00, but the text shows only the byte that was sent, with both
        // digits.
        QCOMPARE(DaliCommandEntry(quint32(0), DsiFrame, someTime).ColumnText(0), QString("0x00"));
        QCOMPARE(DaliCommandEntry(quint32(0x1FA501), EDaliForward, someTime).ColumnText(0), QString("0x1FA501"));
        // This type is written without leading zeros, so 0x01020304 has seven digits.
        QCOMPARE(DaliCommandEntry(quint32(0x01020304), DaliFwForward, someTime).ColumnText(0),
                 QString("0x1020304"));
        DaliCommandEntry backward(quint32(0xFE), BackwardFrame, someTime);
        backward.lineTag = 0xC001;
        backward.timingQuality = QualityGood;
        // Line tag and timing quality are set, yet their columns stay empty: a backward frame
        // shows only its value, a fixed name, and the value again in hexadecimal and decimal.
        const char* backwardTexts[] = {"0xFE", "", "", "Backward frame", "0xfe (254)", "", "", "", ""};
        for (int column = 0; column < 9; ++column)
            QCOMPARE(backward.ColumnText(column), QString(backwardTexts[column]));

        const quint8 bits[] = {0xAB, 0xC0};
        DaliCommandEntry raw(bits, 12, someTime);
        raw.lineTag = 0xC002;
        raw.timingQuality = QualityBad;
        // With no custom command attached, the bits are reported as not being a frame; time and
        // line are still shown, the bad timing is not.
        const char* rawTexts[] = {"Not DALI", "---", "---", "Invalid number of bits", "---", "08:15:30.250", "2",
                                  "---", "---"};
        for (int column = 0; column < 9; ++column)
            QCOMPARE(raw.ColumnText(column), QString(rawTexts[column]));
        // Each letter collects the bits at its places. 0xABC is 1010 1011 1100, so P is 1011 or
        // 0xB and Q is 1100 or 0xC. The space after each value belongs to the text, also after the
        // last one.
        BytePattern rawPattern{"1010PPPPQQQQ", QString(), {}};
        const CustomCommand custom{"Twelve", &rawPattern};
        raw.customCommand = &custom;
        QCOMPARE(raw.ColumnText(0), QString("(12) 0xABC"));
        QCOMPARE(raw.ColumnText(3), QString("Twelve"));
        QCOMPARE(raw.ColumnText(4), QString("P=0xB Q=0xC "));

        const char* qualities[] = {"---", "Good timing", "Grey area", "Bad", "---"};
        // Qualities 0 and 4 have no text and show dashes. The column gives no icon path for any of
        // the five, since its image is delivered by ColumnPixmap.
        for (int quality = 0; quality < 5; ++quality) {
            dali.timingQuality = quality;
            QCOMPARE(dali.ColumnText(DaliEntryColumn::Extended), QString(qualities[quality]));
            QVERIFY(dali.ColumnIconPath(DaliEntryColumn::Extended).isEmpty());
        }
        QCOMPARE(DaliCommandEntry::QualityIconPath(1), QString(":/Entries/QualityGreen"));
        QCOMPARE(DaliCommandEntry::QualityIconPath(2), QString(":/Entries/QualityOrange"));
        QCOMPARE(DaliCommandEntry::QualityIconPath(3), QString(":/Entries/QualityRed"));
        QVERIFY(DaliCommandEntry::QualityIconPath(0).isEmpty());
    }

    void qualityPixmaps()
    {
        DaliCommandEntry entry(quint8(0x05), quint8(0x10), someTime);
        QVERIFY(entry.ColumnPixmap(DaliEntryColumn::Extended).isNull());
        entry.timingQuality = QualityGreyArea;
        // The addresses are compared: for a single quality the column returns the provider's own
        // pixmap, not a copy.
        QCOMPARE(&entry.ColumnPixmap(DaliEntryColumn::Extended),
                 &IconProvider::Instance().Pixmap(":/Entries/QualityOrange"));
        // Copied while the entry has no children; the two pixmaps then appear in the order entry,
        // child.
        auto* good = new DaliCommandEntry(entry);
        good->timingQuality = QualityGood;
        entry.children.append(good);
        entry.children.append(new DaliCommandEntry(quint8(0x05), quint8(0x10), someTime)); // adds nothing
        const QPixmap& pair = entry.ColumnPixmap(DaliEntryColumn::Extended);
        // Two cells of 16 pixels: the second child has no timing quality and takes up no space.
        QCOMPARE(pair.size(), QSize(32, 16));
        QCOMPARE(&pair, &IconProvider::Instance().CompositePixmap(
                            ":/Entries/QualityOrange;:/Entries/QualityGreen", true));
        QVERIFY(entry.ColumnPixmap(DaliEntryColumn::AdditionalData).isNull());
    }

    void joinedValueOfEntry()
    {
        Parameter data1{"data1", "X", {}};
        Parameter data2{"data2", "X", {}};
        Parameter level{"level", "X", {}};
        BytePattern commandByte{"XXXXXXXX", QString(), {&data1}};
        BytePattern addressByte{"XXXXXXXX", QString(), {&data2}};
        BytePattern dtr1{"XXXXXXXX", QString(), {&level}};
        // The text "data2:data1:DTR1" sets the order of the joined value, highest byte first. Each
        // name is looked up among the patterns passed here, so a part may come from the frame or
        // from a stored DTR value.
        DaliCommand record("NAME", QString(), QString(), QString(), "X", "X", 1, QString(), 0, QString(), nullptr,
                           Normal, -1, Standard::Dali103, nullptr, nullptr, &dtr1, nullptr, &commandByte,
                           &addressByte, nullptr, nullptr, "data2:data1:DTR1", QString(), QString());
        DaliCommandEntry entry(quint32(0xC7ABCD), Dali2Forward, someTime);
        QCOMPARE(record.parameterList->JoinedValue(&entry), 0); // not decoded yet
        entry.definition = &record;
        entry.dtrValues[1] = 0x42;
        // data2 is 0xAB from the middle byte of the frame, data1 is 0xCD from the lowest and DTR1
        // is the stored 0x42, which together give 0xABCD42.
        QCOMPARE(record.parameterList->JoinedValue(&entry), 0xABCD42);
        QCOMPARE(int(record.parameterList->references[2].ByteValue(&entry)), 0x42);
        // A null entry gives -1, which differs from the 0 of an entry without a definition; a
        // single byte of a null entry is 0.
        QCOMPARE(record.parameterList->JoinedValue(nullptr), -1);
        QCOMPARE(int(record.parameterList->references[0].ByteValue(nullptr)), 0);
    }

    // Four joined bytes fill all 32 bits: the texts show the value as unsigned, never with a minus sign.
    void fourJoinedBytes()
    {
        Parameter data{"data", "X", {}};
        BytePattern commandByte{"XXXXXXXX", QString(), {&data}};
        BytePattern dtr0{"X", "Low", {}};
        BytePattern dtr1{"X", "Middle", {}};
        BytePattern dtr2{"X", "High", {}};
        DaliCommand record("NAME", QString(), QString(), QString(), "X", "X", 1, QString(), 0, QString(), nullptr,
                           Normal, -1, Standard::Dali103, nullptr, &dtr0, &dtr1, &dtr2, &commandByte, nullptr,
                           nullptr, nullptr, "DTR2:DTR1:DTR0:data", QString(), QString());
        DaliCommandEntry entry(quint32(0x03FE78), Dali2Forward, someTime);
        entry.definition = &record;
        entry.dtrValues[0] = 0x56;
        entry.dtrValues[1] = 0x34;
        // 0x92 becomes the highest byte and sets the top bit, so the joined value would be
        // negative as a signed 32-bit number.
        entry.dtrValues[2] = 0x92;
        QCOMPARE(entry.ColumnText(DaliEntryColumn::AdditionalData), QString("X=0x92345678"));
        // The tooltip lists the parts in joining order before the whole value. A DTR is labelled
        // with its pattern's name, the frame byte with its parameter's name.
        QCOMPARE(entry.ColumnToolTip(DaliEntryColumn::AdditionalData),
                 QString("High (DTR2) = 0x92 (146)<br/>Middle (DTR1) = 0x34 (52)<br/>Low (DTR0) = 0x56 (86)<br/>"
                         "data (OpCode byte) = 0x78 (120)<br/>DTR2:DTR1:DTR0:data = 0x92345678 (2452903544)"));
    }

    void parameterBlockHtml()
    {
        ParameterValue no{0, "No", true};
        ParameterValue yes{1, "Yes", false};
        Parameter flag{"Flag", "F", {&no, &yes}};
        Parameter count{"Count", "C", {}};
        // F takes the top bit and C the next three. 0xD0 is 1101 0000, so the flag is 1 and the
        // count 101, which is 5; 0x70 is 0111 0000, so the flag is 0 and the count 7.
        BytePattern pattern{"FCCC0000", "Status", {&flag, &count}};
        QCOMPARE(DaliCommandEntry::ParameterBlockHtml(0xD0, &pattern, "<i>p</i>"),
                 QString("<i>p</i><b>Status</b>:<br/>Flag: Yes (1)<br/>Count: 5 (0x5)<br/>"));
        QCOMPARE(DaliCommandEntry::ParameterBlockHtml(0x70, &pattern, QString()),
                 QString("<b>Status</b>:<br/>Flag: No (0)<br/>Count: 7 (0x7)<br/>"));
        // Without a name the heading is left out, and only parameters in the list are shown, even
        // though the pattern still has a place for F.
        pattern.name.clear();
        pattern.parameters = {&count};
        QCOMPARE(DaliCommandEntry::ParameterBlockHtml(0xD0, &pattern, QString()), QString("Count: 5 (0x5)<br/>"));
        // A null pattern gives nothing at all; the text to be put in front is dropped too.
        QVERIFY(DaliCommandEntry::ParameterBlockHtml(0xD0, nullptr, "x").isEmpty());
    }

    void querySequence()
    {
        DaliCommandEntry forward(quint8(0xA3), quint8(0x90), someTime);
        forward.lineTag = 0xC004;
        forward.timingQuality = QualityGood;
        forward.children.append(new DaliCommandEntry(quint8(0xA3), quint8(0x90), someTime)); // the repeat
        forward.children.append(new DaliStatusEntry(someTime, BusIdle));                    // not taken over
        const DaliCommandEntry answer(quint32(0xFF), BackwardFrame, someTime.addMSecs(12));

        // Builds a new entry from the forward frame and a copy of the answer. Of the two children
        // only the repeat is a command and is taken over, so the sequence ends up with the repeat
        // and then the answer.
        const std::unique_ptr<DaliQuerySequenceEntry> sequence = forward.CreateQuerySequence(&answer);
        QVERIFY(sequence);
        QVERIFY(sequence.get() != &forward);
        QCOMPARE(sequence->frameValue, 0xA390u);
        QCOMPARE(sequence->timestamp, someTime);
        QCOMPARE(sequence->lineTag, quint16(0xC004));
        QCOMPARE(sequence->timingQuality, int(QualityGood));
        QCOMPARE(sequence->children.size(), 2);
        // The children must point to the new entry and not to the forward frame they were copied
        // from.
        for (const DaliLogEntry* child : sequence->children)
            QCOMPARE(child->parent, static_cast<DaliLogEntry*>(sequence.get()));
        QCOMPARE(static_cast<DaliCommandEntry*>(sequence->children[0])->frameType, int(DaliForward));
        // The answer's byte stands at the top of the value, as in any backward frame.
        QCOMPARE(static_cast<DaliCommandEntry*>(sequence->children[1])->frameValue, 0xFF000000u);
        // The answer lives on the stack here, so the sequence has to hold a copy of its own.
        QVERIFY(sequence->children[1] != &answer);
        QCOMPARE(sequence->Answer(), sequence->children[1]);
        // forward frame and answer stay as they were
        QCOMPARE(forward.children.size(), 2);
        QVERIFY(answer.children.isEmpty());

        QCOMPARE(sequence->ColumnText(DaliEntryColumn::AdditionalData), QString("0xff (255)"));
        // An answer of 0xFF to a command without an answer pattern is shown as a yes.
        QCOMPARE(sequence->ColumnIconPath(DaliEntryColumn::AdditionalData), QString(":/Entries/DaliYes"));
        QCOMPARE(&sequence->ColumnPixmap(DaliEntryColumn::AdditionalData),
                 &IconProvider::Instance().Pixmap(":/Entries/DaliYes"));
        QCOMPARE(sequence->ColumnToolTip(DaliEntryColumn::AdditionalData), QString("Dali YES"));
        QCOMPARE(sequence->ColumnText(DaliEntryColumn::Entry), QString("0xA390"));

        // A clone is a plain command entry: it keeps the forward frame's value and time but loses
        // the answer along with the other children.
        const std::unique_ptr<DaliLogEntry> clone(sequence->Clone());
        QVERIFY(clone->IsCommand());
        QVERIFY(!dynamic_cast<DaliQuerySequenceEntry*>(clone.get()));
        QVERIFY(clone->children.isEmpty());
        QCOMPARE(static_cast<DaliCommandEntry*>(clone.get())->frameValue, 0xA390u);
        QCOMPARE(clone->timestamp, someTime);
    }

    void querySequenceWithAnswerPattern()
    {
        ParameterValue zero{0x12, "Eighteen", false};
        Parameter level{"Level", "X", {&zero}};
        BytePattern answerPattern{"XXXXXXXX", QString(), {&level}};
        DaliCommand query = TypedRecord(Query);
        query.answerPattern = &answerPattern;
        DaliCommandEntry forward(quint8(0xA3), quint8(0xA0), someTime);
        forward.definition = &query;
        const DaliCommandEntry answer(quint32(0x12), BackwardFrame, someTime);
        const DaliQuerySequenceEntry sequence(forward, &answer, QDateTime());
        // The dots after the value appear here, where the definition describes the answer; the
        // sequence without a definition at the end of this slot shows none. The tooltip then names
        // the value through the pattern, 0x12 becoming Eighteen (18).
        QCOMPARE(sequence.ColumnText(DaliEntryColumn::AdditionalData), QString("0x12 (18)..."));
        QCOMPARE(sequence.ColumnIconPath(DaliEntryColumn::AdditionalData), QString(":/Entries/Backward"));
        QCOMPARE(sequence.ColumnToolTip(DaliEntryColumn::AdditionalData),
                 QString("<b>Backward frame</b><br/>Level: Eighteen (18)<br/>"));

        // without an answer child column 4 answers as a command entry
        const DaliQuerySequenceEntry unanswered(forward, nullptr, QDateTime());
        QVERIFY(unanswered.children.isEmpty());
        QCOMPARE(unanswered.ColumnText(DaliEntryColumn::AdditionalData), forward.ColumnText(4));
        // A null answer is allowed: it adds no child, and the column shows the icon for no.
        QCOMPARE(unanswered.ColumnIconPath(DaliEntryColumn::AdditionalData), QString(":/Entries/DaliNo"));

        const DaliCommandEntry other(quint32(0x07), BackwardFrame, someTime);
        // No definition is attached and the answer is not 0xFF, so there is nothing to explain and
        // the tooltip stays empty.
        const DaliQuerySequenceEntry plain(DaliCommandEntry(quint8(1), quint8(2), someTime), &other, QDateTime());
        QVERIFY(plain.ColumnToolTip(DaliEntryColumn::AdditionalData).isEmpty());
        QCOMPARE(plain.ColumnText(DaliEntryColumn::AdditionalData), QString("0x07 (7)"));
    }

    void fakeEntry()
    {
        // Taken before the entry is made, because the entry sets its own timestamp and its exact
        // value cannot be known.
        const QDateTime before = QDateTime::currentDateTime();
        const FakeEntry fake;
        QCOMPARE(fake.frameType, int(DaliForward));
        QCOMPARE(fake.frameValue, 0xFFFFFFu);
        QVERIFY(!fake.definition);
        QVERIFY(fake.timestamp >= before);
        // The texts in columns 0 to 3 are fixed samples and do not follow from the frame value,
        // which is 0xFFFFFF.
        QCOMPARE(fake.ColumnText(0), QString("0xAAAAAA"));
        QCOMPARE(fake.ColumnText(1), QString("60  C15"));
        QCOMPARE(fake.ColumnText(2), QString("FM  32"));
        QCOMPARE(fake.ColumnText(3), QString("STORE THE DTR AS SYSTEM FAILURE LEVEL"));
        QCOMPARE(fake.ColumnText(5), DaliLogEntry::TimeText(fake.timestamp));
        const std::unique_ptr<DaliLogEntry> clone(fake.Clone());
        // Cloning gives a plain command entry without the sample texts, so column 0 goes back to
        // showing the real frame value.
        QVERIFY(!dynamic_cast<FakeEntry*>(clone.get()));
        QCOMPARE(clone->ColumnText(0), QString("0xFFFFFF"));
    }
};

QTEST_MAIN(TestCommandEntry)
#include "tst_commandentry.moc"
