/*
 * Checks the helpers that split telegram bytes into fields and build them again, by comparing them
 * with literal bytes and numbers. The first tests cover address, instance, class and event fields,
 * followed by the conversion between dimming percent and level. The last ones cover bit patterns,
 * in which letters stand for variable bits and digits for fixed ones. The helpers are called
 * directly with values, so the tests share no state and can run in any order.
 */
#include "telegram/AddressByte.h"
#include "telegram/ArcPower.h"
#include "telegram/BitPattern.h"
#include "telegram/EDaliClassByte.h"
#include "telegram/EventFrame.h"
#include "telegram/InstanceByte.h"

#include <QtTest>
#include <cmath>

// Makes the list type known to the meta-type system, through which addColumn and QFETCH carry the
// expected bytes of expandPattern.
Q_DECLARE_METATYPE(QList<quint8>)

class TestFrameBytes : public QObject
{
    Q_OBJECT

private slots:
    void buildAddressByte()
    {
        // The number is shifted left by one, and false as the third argument sets the lowest bit:
        // 0x80 | 3 << 1 | 1 = 0x87. With true the bit stays clear, so 63 << 1 = 0x7E.
        QCOMPARE(AddressByte(AddressByte::Group, 3, false).value, quint8(0x87));
        QCOMPARE(AddressByte(AddressByte::ShortAddress, 63, true).value, quint8(0x7E));
        // A short address keeps six bits, so 69 wraps to 5 and gives 5 << 1 | 1 = 0x0B.
        QCOMPARE(AddressByte(AddressByte::ShortAddress, 64 + 5, false).value, quint8(0x0B));
        // The number given for a special byte is its upper seven bits, 0x50 for 0xA1. It is not
        // the command number, which SpecialCommandNumber reports as 16 for the same byte.
        QCOMPARE(AddressByte(AddressByte::Special, 0x50, false).value, quint8(0xA1));
        QCOMPARE(AddressByte(AddressByte::Broadcast, 0, true).value, quint8(0xFE));
        QCOMPARE(AddressByte(AddressByte::Broadcast, 0, false).value, quint8(0xFF));
        QCOMPARE(AddressByte(AddressByte::BroadcastUnaddressed, 0, true).value, quint8(0xFC));
        QCOMPARE(AddressByte(AddressByte::BroadcastUnaddressed, 0, false).value, quint8(0xFD));
        // An invalid address gives 0 whatever number is passed.
        QCOMPARE(AddressByte(AddressByte::Invalid, 7, false).value, quint8(0));
    }

    void classifyAddressByte_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<bool>("format16");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("special");
        // The same byte can mean different things in the two formats: 0xBF is special command 31
        // with format16 and group 31 without it. The even broadcast bytes 0xFE and 0xFC are valid
        // only with format16. Number and special are -1 where they do not apply, so no row has
        // both.
        const struct {
            int byte;
            bool format16;
            int type;
            int number;
            int special;
        } rows[] = {
            {0xFE, true, AddressByte::Broadcast, -1, -1},
            {0xFF, true, AddressByte::Broadcast, -1, -1},
            {0xFF, false, AddressByte::Broadcast, -1, -1},
            {0xFE, false, AddressByte::Invalid, -1, -1},
            {0xFC, true, AddressByte::BroadcastUnaddressed, -1, -1},
            {0xFD, false, AddressByte::BroadcastUnaddressed, -1, -1},
            {0xFC, false, AddressByte::Invalid, -1, -1},
            {0x87, true, AddressByte::Group, 3, -1},
            {0x9F, true, AddressByte::Group, 15, -1},
            {0xBF, false, AddressByte::Group, 31, -1},
            {0xBF, true, AddressByte::Special, -1, 31},
            {0xA1, true, AddressByte::Special, -1, 16},
            {0xC1, true, AddressByte::Special, -1, 32},
            {0xA0, true, AddressByte::Invalid, -1, -1},
            {0xC0, false, AddressByte::Special, -1, 0},
            {0xC7, false, AddressByte::Special, -1, 3},
            {0x19, true, AddressByte::ShortAddress, 12, -1},
            {0x7F, false, AddressByte::ShortAddress, 63, -1},
            {0xE0, false, AddressByte::Invalid, -1, -1},
        };
        // The row name joins byte and format, as in "BF/1", because the byte alone occurs more
        // than once.
        for (const auto& r : rows)
            QTest::addRow("%02X/%d", r.byte, r.format16) << r.byte << r.format16 << r.type << r.number << r.special;
    }

    void classifyAddressByte()
    {
        QFETCH(int, byte);
        QFETCH(bool, format16);
        QFETCH(int, type);
        QFETCH(int, number);
        QFETCH(int, special);
        const AddressByte address(quint8(byte), format16);
        QCOMPARE(int(address.GetType()), type);
        QCOMPARE(address.Number(), number);
        QCOMPARE(address.SpecialCommandNumber(), special);
    }

    void instanceByte()
    {
        // Below 0xE0 the upper three bits choose the type and the lower five are free: 0x85 is 100
        // 00101, an instance group, and 0xA0 is 101 00000, a feature on a group. From 0xE0 on
        // single values count, so the neighbours of 0xF9 and 0xFC are tested too.
        const struct {
            int byte;
            int type;
            bool feature;
        } rows[] = {
            {0x00, InstanceByte::InstanceNumber, false},  {0x3F, InstanceByte::FeatureOnInstanceNumber, true},
            {0x40, InstanceByte::Reserved, false},        {0x61, InstanceByte::FeatureOnInstanceType, true},
            {0x85, InstanceByte::InstanceGroup, false},   {0xA0, InstanceByte::FeatureOnInstanceGroup, true},
            {0xDF, InstanceByte::InstanceType, false},    {0xE0, InstanceByte::Reserved, false},
            {0xF8, InstanceByte::Reserved, false},        {0xF9, InstanceByte::FeatureBroadcast, true},
            {0xFA, InstanceByte::Reserved, false},        {0xFB, InstanceByte::Reserved, false},
            {0xFC, InstanceByte::FeatureOnDevice, true},  {0xFD, InstanceByte::FeatureOnInstanceBroadcast, true},
            {0xFE, InstanceByte::Device, false},          {0xFF, InstanceByte::InstanceBroadcast, false},
        };
        for (const auto& r : rows) {
            QCOMPARE(int(InstanceByte::GetType(quint8(r.byte))), r.type);
            QCOMPARE(InstanceByte::IsFeature(quint8(r.byte)), r.feature);
        }
    }

    void classByte()
    {
        // The upper four bits give the kind, with 4 expected for both 0x43 and 0xF0. The lower
        // four bits are the class number, so 0x43 has number 3.
        QCOMPARE(EDaliClassByte::ClassKind(0x0F), 0);
        QCOMPARE(EDaliClassByte::ClassKind(0x1F), 1);
        QCOMPARE(EDaliClassByte::ClassKind(0x23), 2);
        QCOMPARE(EDaliClassByte::ClassKind(0x3A), 3);
        QCOMPARE(EDaliClassByte::ClassKind(0x43), 4);
        QCOMPARE(EDaliClassByte::ClassKind(0xF0), 4);
        QCOMPARE(EDaliClassByte::ClassNumber(0x43), 3);
    }

    void eventSchemes()
    {
        // Bits 23, 22 and 15 tell the ordinary schemes apart. With bit 23 clear the address scheme
        // stays 0, and bit 15 moves the instance scheme from 2 (0x120400) to 4 (0x128400). The
        // first two rows have these three bits set just like 0xC08000, so their longer prefixes
        // must be recognised before the general rule, which would give 7 and 7.
        const struct {
            quint32 value;
            int address;
            int instance;
        } rows[] = {
            {0xFEE123, 5, 5}, // power notification although bit 23 is set
            {0xE08000, 6, 4}, // manual configuration
            {0x120400, 0, 2}, {0x128400, 0, 4}, {0x800000, 1, 2},
            {0x808000, 2, 4}, {0xC00000, 3, 2}, {0xC08000, 7, 7},
        };
        for (const auto& r : rows) {
            QCOMPARE(EventFrame::AddressScheme(r.value), r.address);
            QCOMPARE(EventFrame::InstanceScheme(r.value), r.instance);
        }
    }

    void manualConfigurationFields()
    {
        // The type code sits at bit 17, but the reported type is not always that code: code 5 is
        // reported as 4. The first row is 0xE2D480, with type 1, bit number 5 at bit 12 and field
        // 9 at bit 7. For code 5 the field is wider and reaches bit 12, so 33 fits. With code 3,
        // setting 0x2000 means there is no field value, which is reported as -1.
        const struct {
            quint32 value;
            int type;
            int bitNumber;
            int field;
        } rows[] = {
            {0xE08000 | (1 << 17) | (5 << 12) | (9 << 7), 1, 5, 9},
            {0xE08000 | (2 << 17) | (3 << 12), 2, 3, 0},
            {0xE08000 | (3 << 17) | (21 << 7), 3, 6, 21},
            {0xE08000 | (3 << 17) | 0x2000, 3, 6, -1},
            {0xE08000 | (5 << 17) | (2 << 13) | (33 << 7), 4, 6, 33},
            {0xE08000 | (6 << 17) | (3 << 13), 6, 3, 0},
        };
        for (const auto& r : rows) {
            QCOMPARE(EventFrame::ManualConfigurationType(r.value), r.type);
            QCOMPARE(EventFrame::ManualConfigurationBitNumber(r.value), r.bitNumber);
            QCOMPARE(EventFrame::ManualConfigurationValue(r.value), r.field);
        }
    }

    void arcPower()
    {
        // On the logarithmic DALI curve, levels 1 to 254 span 0.1 to 100 percent. 50 percent lies
        // between level 228 (about 49.2) and level 229 (about 50.5), and the lower one is
        // expected.
        QCOMPARE(int(ArcPowerLevelFromPercent(100)), 254);
        QCOMPARE(int(ArcPowerLevelFromPercent(0.1)), 1);
        QCOMPARE(int(ArcPowerLevelFromPercent(50)), 228);
        // outside the curve the input is clamped instead of wrapping within the byte
        QCOMPARE(int(ArcPowerLevelFromPercent(0)), 1);
        // Zero and negative numbers have no logarithm, so they must be caught before the curve is
        // applied.
        QCOMPARE(int(ArcPowerLevelFromPercent(-3)), 1);
        QCOMPARE(int(ArcPowerLevelFromPercent(0.01)), 1);
        QCOMPARE(int(ArcPowerLevelFromPercent(250)), 254);
        // Comparisons with NaN are false, so a clamp made of plain comparisons could let it
        // through. The lowest level is expected.
        QCOMPARE(int(ArcPowerLevelFromPercent(std::nan(""))), 1);
        // QCOMPARE compares doubles with a small relative tolerance, so the results need not match
        // to the last bit.
        QCOMPARE(PercentFromArcPowerLevel(254), 100.0);
        QCOMPARE(PercentFromArcPowerLevel(1), 0.1);
        // One step of difference is allowed, since a percentage that falls just short of its level
        // may come back as the level below. The cast to int keeps the subtraction signed.
        for (int level = 1; level <= 254; ++level) {
            const double percent = PercentFromArcPowerLevel(quint8(level));
            QVERIFY(qAbs(int(ArcPowerLevelFromPercent(percent)) - level) <= 1);
        }
    }

    void variableMaximum()
    {
        // Six letters hold up to 2^6 - 1 = 63. A pattern of one lone letter stands for the whole
        // byte, so its maximum is 255 and not 1, and a letter that does not occur gives -1.
        QCOMPARE(VariableMaximum("YAAAAAA1", "A"), 63);
        QCOMPARE(VariableMaximum("YAAAAAA1", "Y"), 1);
        QCOMPARE(VariableMaximum("X", "X"), 255);
        QCOMPARE(VariableMaximum("0101", "X"), -1);
        QCOMPARE(VariableMaximum("0100XXXX", "X"), 15);
        QCOMPARE(VariableMaximum("11XXXXXX", "X"), 63);
    }

    void applyVariable()
    {
        // The value goes into the places of its letter and the digits stay: 0001 0000 | 5 = 0x15.
        // In "01AAAAA1" the letter ends one place above the lowest bit, so 0x41 | 3 << 1 = 0x47.
        QCOMPARE(int(ApplyVariable("0001XXXX", "X", 5)), 0x15);
        QCOMPARE(int(ApplyVariable("0010XXXX", "X", 0)), 0x20);
        QCOMPARE(int(ApplyVariable("X", "X", 200)), 200);
        QCOMPARE(int(ApplyVariable("01AAAAA1", "A", 3)), 0x47);
        // A pattern without the letter gives 0xFF. That is also a possible result, so callers can
        // ask VariableMaximum first, which gives -1 here.
        QCOMPARE(int(ApplyVariable("0101", "X", 1)), 0xFF);
    }

    void expandPattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QList<quint8>>("bytes");
        // The lists are built in ascending order, and QCOMPARE on lists checks order as well as
        // content. "0XXXXXX1" fixes the top bit to 0 and the lowest to 1, which leaves the 64 odd
        // values from 1 to 127.
        QList<quint8> odd, all, low;
        for (int v = 1; v < 128; v += 2)
            odd << quint8(v);
        for (int v = 0; v < 256; ++v)
            all << quint8(v);
        for (int v = 0; v < 16; ++v)
            low << quint8(v);
        QTest::newRow("0XXXXXX1") << "0XXXXXX1" << odd;
        QTest::newRow("XXXXXXXX") << "XXXXXXXX" << all;
        QTest::newRow("X") << "X" << all;
        QTest::newRow("0000XXXX") << "0000XXXX" << low;
        // A short text of digits alone is a decimal number, so "163" is the byte 163 and not a bit
        // pattern.
        QTest::newRow("163") << "163" << QList<quint8>{163};
        QTest::newRow("1") << "1" << QList<quint8>{1};
        // The two free bits sit at place value 8, so the bytes run from 0xA0 in steps of 8.
        QTest::newRow("101XX000") << "101XX000" << QList<quint8>{0xA0, 0xA8, 0xB0, 0xB8};
        // Eight digits without a letter give no byte, neither as a decimal number nor as bits. The
        // eleven places of the next row exceed a byte and give none either.
        QTest::newRow("eight digits") << "00000001" << QList<quint8>{};
        QTest::newRow("run beyond a byte") << "000000000XX" << QList<quint8>{};
    }

    void expandPattern()
    {
        QFETCH(QString, pattern);
        QFETCH(QList<quint8>, bytes);
        QCOMPARE(ExpandPattern(pattern), bytes);
    }

    void variableRuns()
    {
        // The start is counted from the left end of the pattern, not from the lowest bit. The last
        // four places of 0x47 hold 7.
        QList<VariableRun> runs = VariableRuns("0100XXXX", 0x47);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].letter, QString("X"));
        QCOMPARE(runs[0].value, 7u);
        QCOMPARE(runs[0].length, 4);
        QCOMPARE(runs[0].start, 4);

        // 0x85 is 1 000010 1: Y takes the first bit, A the next six with value 2, and the fixed
        // last digit belongs to no run.
        runs = VariableRuns("YAAAAAA1", 0x85);
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs[0].letter, QString("Y"));
        QCOMPARE(runs[0].value, 1u);
        QCOMPARE(runs[0].length, 1);
        QCOMPARE(runs[0].start, 0);
        QCOMPARE(runs[1].letter, QString("A"));
        QCOMPARE(runs[1].value, 2u);
        QCOMPARE(runs[1].length, 6);
        QCOMPARE(runs[1].start, 1);

        // a letter in two places gives two runs
        runs = VariableRuns("XX00YYXX", 0xC3);
        QCOMPARE(runs.size(), 3);
        QCOMPARE(runs[0].value, 3u);
        QCOMPARE(runs[1].letter, QString("Y"));
        QCOMPARE(runs[1].value, 0u);
        QCOMPARE(runs[2].start, 6);
        QCOMPARE(runs[2].value, 3u);

        // A lone letter has the length of a byte, yet its value is not cut to eight bits.
        runs = VariableRuns("X", 0x1234);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].value, 0x1234u);
        QCOMPARE(runs[0].length, 8);

        QVERIFY(VariableRuns("163", 0xFF).isEmpty());
    }

    // The runs found once give every value as VariableRuns does, also for runs wider than the 32 bits a
    // run value holds and for patterns longer than the 64 bits of a value.
    void patternRunsTakeValuesApartAsVariableRuns()
    {
        // A run of 40 places exceeds a 32-bit run value, and one of 70 exceeds the 64-bit input.
        // In the last pattern the first run begins above the top bit of the value while the second
        // lies at its low end. "163" and the empty pattern have no runs.
        const QString patterns[] = {"0100XXXX", "YAAAAAA1", "XX00YYXX", "X", "163", "", "AB", "XXXXXXXXXXXXX",
                                    QString(40, 'R'), QString(70, 'W'), QString(60, 'Q') + "0000" + QString(6, 'Z')};
        // The values set the top and bottom bits alone, then all bits, then a mixed sequence, so a
        // wrong shift or a lost end bit shows up.
        const quint64 values[] = {0, 1, 0xC3, 0x1234, 0x8000000000000001ull, ~quint64(0), 0x0123456789ABCDEFull};
        for (const QString& pattern : patterns) {
            // The pattern is taken apart once and then used for the whole list of values, while
            // VariableRuns starts afresh for each value and serves as the reference.
            const PatternRuns runs(pattern);
            for (quint64 value : values) {
                const QList<VariableRun> expected = VariableRuns(pattern, value);
                // The counts must agree first, because the loop below uses the index of one result
                // in the other. QCOMPARE leaves the test on a mismatch.
                QCOMPARE(runs.Count(), expected.size());
                for (int run = 0; run < runs.Count(); ++run) {
                    QCOMPARE(runs.Letter(run), expected[run].letter);
                    QCOMPARE(runs.Length(run), expected[run].length);
                    QVERIFY2(runs.Value(run, value) == expected[run].value,
                             qPrintable(QStringLiteral("%1 run %2 of %3").arg(pattern).arg(run).arg(value, 0, 16)));
                }
            }
        }
    }
};

// The helpers need no window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestFrameBytes)
#include "tst_framebytes.moc"
