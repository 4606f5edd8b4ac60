/*
 * Checks the HTML that ParameterBlockHtml builds from a number, a bit pattern and a leading text.
 * A pattern has one character per bit, highest bit first; a run of one letter is a field,
 * described by the parameter with that letter. The patterns in the test functions point to
 * parameters and value names held by the test object, so one set serves patterns of 8, 14 and 40
 * bits.
 */
#include "telegram/DefinitionTypes.h"
#include "telegram/ParameterBlockHtml.h"

#include <QtTest>

// The HTML block that describes the variables of a byte pattern in the data and answer tooltips.
class TestEntryToolTipBlock : public QObject
{
    Q_OBJECT

    Definitions::ParameterValue m_off{0, QStringLiteral("Off"), false};
    // The name belongs to the exact number, not to a field with all bits set: 255 in eight X bits
    // prints MASK, but 15 in the four X bits of widths() prints 15 (0xF).
    Definitions::ParameterValue m_mask{255, QStringLiteral("MASK"), false};
    Definitions::ParameterValue m_no{0, QStringLiteral("No"), true};
    Definitions::Parameter m_level{QStringLiteral("Level"), QStringLiteral("X"), {&m_off, &m_mask}};
    Definitions::Parameter m_group{QStringLiteral("Group"), QStringLiteral("G"), {}};
    Definitions::Parameter m_answer{QStringLiteral("Answer"), QStringLiteral("A"), {&m_no}};

private slots:
    void singleLetterPattern()
    {
        const Definitions::BytePattern pattern{QStringLiteral("X"), QStringLiteral("Level"), {&m_level}};
        QCOMPARE(ParameterBlockHtml(quint8(255), &pattern, QString()),
                 QStringLiteral("<b>Level</b>:<br/>Level: MASK (255)<br/>"));
        QCOMPARE(ParameterBlockHtml(quint8(0), &pattern, QStringLiteral("<b>Backward frame</b><br/>")),
                 QStringLiteral("<b>Backward frame</b><br/><b>Level</b>:<br/>Level: Off (0)<br/>"));
        // a value without a name shows its number and its hexadecimal form without leading zeros
        QCOMPARE(ParameterBlockHtml(quint8(0x0A), &pattern, QString()),
                 QStringLiteral("<b>Level</b>:<br/>Level: 10 (0xA)<br/>"));
    }

    void runsInPatternOrder()
    {
        // the run of "1" is fixed; A has a parameter, B has none and adds nothing
        const Definitions::BytePattern pattern{QStringLiteral("1GGGBBAA"), QString(), {&m_answer, &m_group}};
        // 0xD0 is 1101 0000: the fixed 1, GGG = 101 = 5, BB = 00 and AA = 00, which is named No.
        // Group prints first although the list holds Answer first.
        QCOMPARE(ParameterBlockHtml(quint8(0xD0), &pattern, QString()),
                 QStringLiteral("Group: 5 (0x5)<br/>Answer: No (0)<br/>"));
        QCOMPARE(ParameterBlockHtml(quint8(0x83), &pattern, QString()),
                 QStringLiteral("Group: 0 (0x0)<br/>Answer: 3 (0x3)<br/>"));
    }

    void widths()
    {
        const Definitions::BytePattern info{QStringLiteral("GGGGGGGGGGXXXX"), QString(), {&m_group, &m_level}};
        QCOMPARE(ParameterBlockHtml(quint16(0x3FFF), &info, QString()),
                 QStringLiteral("Group: 1023 (0x3FF)<br/>Level: 15 (0xF)<br/>"));
        // a 40-bit raw frame keeps the bits above 32
        const Definitions::BytePattern raw{QStringLiteral("GGGGGGGGXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"), QString(),
                                           {&m_group, &m_level}};
        QCOMPARE(ParameterBlockHtml(quint64(0xAB00000001ull), &raw, QString()),
                 QStringLiteral("Group: 171 (0xAB)<br/>Level: 1 (0x1)<br/>"));
        // The G bits lie above bit 31 of this value and must read as 0. Shifting a 32-bit integer
        // by 32 or more is undefined in C++, so the value has to be widened first.
        QCOMPARE(ParameterBlockHtml(quint32(0x01), &raw, QString()),
                 QStringLiteral("Group: 0 (0x0)<br/>Level: 1 (0x1)<br/>"));
    }

    void withoutPattern()
    {
        // A null pattern drops the leading text too, while a pattern of fixed digits returns it
        // unchanged, even though 1 does not match 10100011.
        QCOMPARE(ParameterBlockHtml(quint8(1), nullptr, QStringLiteral("prefix")), QString());
        const Definitions::BytePattern fixed{QStringLiteral("10100011"), QString(), {}};
        QCOMPARE(ParameterBlockHtml(quint8(1), &fixed, QStringLiteral("p")), QStringLiteral("p"));
    }
};

QTEST_GUILESS_MAIN(TestEntryToolTipBlock)
#include "tst_entrytooltipblock.moc"
