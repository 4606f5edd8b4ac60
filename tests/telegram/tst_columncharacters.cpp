// The characters an entry says a column may hold must cover every text the column gives: a search
// passes over a column on that word alone. A plain command entry names them exactly, so that a search
// makes no text it could have ruled out.

#include "BuiltInDefinitions.h"

#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliParser.h"
#include "telegram/DaliQuerySequenceEntry.h"
#include "telegram/DaliStatusEntry.h"
#include "telegram/FakeEntry.h"
#include "telegram/TextCharacters.h"

#include <QRandomGenerator>
#include <QtTest>

#include <memory>

namespace {

// The first searched column whose text holds a character outside what the entry claims; -1 for none.
int UncoveredColumn(const DaliLogEntry& entry)
{
    for (int column = 0; column <= DaliEntryColumn::AdditionalData; ++column) {
        const quint64 text = TextCharacters::Of(entry.ColumnText(column));
        if (text & ~entry.ColumnCharacters(column))
            return column;
    }
    return -1;
}

// The first searched column whose claimed characters are neither every character nor exactly those of
// its text; -1 for none.
int InexactColumn(const DaliLogEntry& entry)
{
    for (int column = 0; column <= DaliEntryColumn::AdditionalData; ++column) {
        const quint64 claimed = entry.ColumnCharacters(column);
        if (claimed != TextCharacters::Any && claimed != TextCharacters::Of(entry.ColumnText(column)))
            return column;
    }
    return -1;
}

quint32 ValueOfType(int type, QRandomGenerator& random)
{
    switch (type) {
    case DaliForward:
        return random.bounded(0x10000u);
    case BackwardFrame:
        return random.bounded(0x100u);
    case DsiFrame:
        return random.bounded(0x100u);
    case DaliFwForward:
    case InvalidFrame:
        return random.generate();
    default:
        return random.bounded(0x1000000u);
    }
}

} // namespace

class TestColumnCharacters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { BuiltIn(); }

    void coverTheTextsOfEveryFrameType_data()
    {
        QTest::addColumn<int>("type");
        for (int type : {DaliForward, EDaliForward, BackwardFrame, DsiFrame, Dali2Forward, InvalidFrame, DaliFwForward})
            QTest::addRow("%s", qPrintable(DaliCommandEntry::FrameTypeName(type))) << type;
    }

    void coverTheTextsOfEveryFrameType()
    {
        QFETCH(int, type);
        QRandomGenerator random(quint32(type) * 7919u + 1);
        for (int i = 0; i < 4000; ++i) {
            DaliCommandEntry entry(ValueOfType(type, random), type, QDateTime());
            if (i % 2)
                BuiltIn().Decode(&entry);
            QVERIFY2(UncoveredColumn(entry) < 0, qPrintable(QString::number(entry.frameValue, 16)));
            QVERIFY2(InexactColumn(entry) < 0, qPrintable(QString::number(entry.frameValue, 16)));
            for (int column = 0; column <= DaliEntryColumn::AdditionalData; ++column)
                QVERIFY(entry.ColumnCharacters(column) != TextCharacters::Any);

            DaliCommandEntry answer(random.bounded(0x100u), BackwardFrame, QDateTime());
            const DaliQuerySequenceEntry sequence(entry, &answer, QDateTime());
            QVERIFY2(UncoveredColumn(sequence) < 0, qPrintable(QString::number(entry.frameValue, 16)));
            QVERIFY2(InexactColumn(sequence) < 0, qPrintable(QString::number(entry.frameValue, 16)));
        }
    }

    void kindsWithTextsOfTheirOwnClaimEveryCharacter()
    {
        // A fake entry shows fixed sample texts in columns 0 to 3, which no frame form describes.
        const FakeEntry fake;
        for (int column = 0; column <= DaliEntryColumn::AdditionalData; ++column)
            QCOMPARE(fake.ColumnCharacters(column), TextCharacters::Any);
        QCOMPARE(UncoveredColumn(fake), -1);

        const quint8 bits[5] = {0xA5, 0x5A, 0, 0, 0};
        const DaliCommandEntry raw(bits, 17, QDateTime());
        QCOMPARE(raw.ColumnCharacters(DaliEntryColumn::Entry), TextCharacters::Any);
    }

    // A status change shows only its name among the searched columns.
    void statusEntriesHoldOnlyTheirName()
    {
        for (int code = BusDown; code <= BusSystemFailure; ++code) {
            const DaliStatusEntry status(QDateTime(), code);
            QCOMPARE(UncoveredColumn(status), -1);
            QCOMPARE(InexactColumn(status), -1);
            QCOMPARE(status.ColumnCharacters(DaliEntryColumn::Address), quint64(0));
            QCOMPARE(status.ColumnCharacters(DaliEntryColumn::Name), TextCharacters::Any);
        }
    }

    void frameColumnsRuleOutWords()
    {
        const auto covers = [](quint64 characters, const char* word) {
            const quint64 needed = TextCharacters::OfSearchText(QLatin1String(word));
            return (characters & needed) == needed;
        };
        const DaliCommandEntry forward(quint32(0x2A05), DaliForward, QDateTime());
        QVERIFY(!covers(forward.ColumnCharacters(DaliEntryColumn::Entry), "recall"));
        QVERIFY(!covers(forward.ColumnCharacters(DaliEntryColumn::Address), "recall"));
        QCOMPARE(forward.ColumnCharacters(DaliEntryColumn::Instance), quint64(0));
        QVERIFY(!covers(forward.ColumnCharacters(DaliEntryColumn::Name), "recall"));
        QVERIFY(covers(forward.ColumnCharacters(DaliEntryColumn::Name), "0x05"));

        // Digits and letters have bits of their own: "0x8" is not in "0x2A05", "r" not in "2".
        QVERIFY(!covers(forward.ColumnCharacters(DaliEntryColumn::Entry), "0x8"));
        QVERIFY(covers(forward.ColumnCharacters(DaliEntryColumn::Entry), "0X2a"));
        QVERIFY(!covers(TextCharacters::Of(QStringLiteral("DAPC (12.50%)")), "recall"));

        DaliCommandEntry recall(quint32(0xFF05), DaliForward, QDateTime());
        BuiltIn().Decode(&recall);
        QVERIFY(covers(recall.ColumnCharacters(DaliEntryColumn::Name), "recall"));
        QVERIFY(!covers(recall.ColumnCharacters(DaliEntryColumn::Name), "scene"));
    }
};

QTEST_MAIN(TestColumnCharacters)
#include "tst_columncharacters.moc"
