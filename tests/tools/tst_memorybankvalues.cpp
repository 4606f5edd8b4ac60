#include "MemoryBankTestSupport.h"

#include "../telegram/BuiltInDefinitions.h"

#include "tools/DaliMemoryBanksWindow.h"
#include "tools/MemoryBankContents.h"
#include "tools/MemoryBankProcedures.h"

#include <QtTest>

using Definitions::MemoryBankValueDefinition;

namespace {

MemoryBankRead ReadOf(const QByteArray& bytes, int answered)
{
    MemoryBankRead read;
    read.bytes = bytes;
    read.answered = QBitArray(bytes.size());
    for (int i = 0; i < answered && i < bytes.size(); ++i)
        read.answered.setBit(i);
    return read;
}

} // namespace

// How the memory bank window shows and stores typed values, and how a bank's bytes become its rows.
class TestMemoryBankValues : public QObject
{
    Q_OBJECT

private slots:
    void valueTexts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<QString>("text");
        using D = MemoryBankValueDefinition;
        QTest::newRow("number byte") << int(D::Number) << QByteArray("c4") << "196";
        QTest::newRow("number 6 bytes") << int(D::Number) << QByteArray("00000000012c") << "300";
        QTest::newRow("number past 8 bytes") << int(D::Number) << QByteArray("ff00000000000000000102") << "258";
        QTest::newRow("string to its zero") << int(D::String) << QByteArray("4142004344") << "AB";
        QTest::newRow("version 2 bytes") << int(D::Version) << QByteArray("0102") << "1.2";
        QTest::newRow("version byte") << int(D::Version) << QByteArray("c4") << "49.0";
        QTest::newRow("version byte 1.2") << int(D::Version) << QByteArray("06") << "1.2";
        QTest::newRow("version not implemented") << int(D::Version) << QByteArray("ff") << "Not implemented.";
        QTest::newRow("version 3 bytes") << int(D::Version) << QByteArray("010203") << "010203";
        QTest::newRow("code") << int(D::Code) << QByteArray("0abc") << "0abc";
        QTest::newRow("reserved") << int(D::Reserved) << QByteArray("ff") << "ff";
    }

    void valueTexts()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, hex);
        QFETCH(QString, text);
        const QByteArray bytes = QByteArray::fromHex(hex);
        const auto definition = Definition(0, int(bytes.size()), type);
        const MemoryBankValue value = Value(definition.get(), bytes);
        QCOMPARE(value.ValueText(), text);
        QCOMPARE(value.RawText(), QString::fromLatin1(hex));
    }

    void typeNamesAndTheUndefinedLocation()
    {
        using D = MemoryBankValueDefinition;
        const QStringList names{"Number", "String", "", "Version", ""};
        for (int type = D::Number; type <= D::Reserved; ++type) {
            const auto definition = Definition(0, 1, type);
            QCOMPARE(Value(definition.get(), QByteArray(1, 0)).TypeName(), names.at(type));
        }
        const MemoryBankValue undefined = Value(D::Undefined(), QByteArray(1, 0));
        QCOMPARE(undefined.TypeName(), QStringLiteral("Number"));
        QVERIFY(undefined.Name().isEmpty());
        QVERIFY(!undefined.IsReadOnly());
        const MemoryBankValue none = Value(nullptr, QByteArray::fromHex("0a0b"));
        QCOMPARE(none.Length(), 2);
        QVERIFY(none.TypeName().isEmpty());
        QCOMPARE(none.ValueText(), QStringLiteral("0a0b"));
    }

    void storedTexts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("stored"); // hex; empty: the text is ignored
        using D = MemoryBankValueDefinition;
        QTest::newRow("number 6 bytes") << int(D::Number) << 6 << false << "300" << QByteArray("00000000012c");
        QTest::newRow("number beyond 64 bits") << int(D::Number) << 6 << false << QString(20, '9') << QByteArray();
        QTest::newRow("number limited to a byte") << int(D::Number) << 1 << false << "300" << QByteArray("ff");
        QTest::newRow("number 8 bytes") << int(D::Number) << 8 << false << "18446744073709551615"
                                        << QByteArray("ffffffffffffffff");
        QTest::newRow("number not a number") << int(D::Number) << 2 << false << "abc" << QByteArray();
        QTest::newRow("version 2 bytes") << int(D::Version) << 2 << false << "1.2" << QByteArray("0102");
        QTest::newRow("version byte") << int(D::Version) << 1 << false << "1.2" << QByteArray("06");
        QTest::newRow("version byte unreadable") << int(D::Version) << 1 << false << "abc.d" << QByteArray("ff");
        QTest::newRow("version byte as shown") << int(D::Version) << 1 << false << "Not implemented." << QByteArray("ff");
        QTest::newRow("version 2 bytes unreadable") << int(D::Version) << 2 << false << "a.b" << QByteArray();
        QTest::newRow("version falls back to hex") << int(D::Version) << 2 << false << "0304" << QByteArray("0304");
        // a short string ends at its first zero byte, so the padding goes behind it
        QTest::newRow("string shorter than its field") << int(D::String) << 6 << false << "AB"
                                                       << QByteArray("414200000000");
        QTest::newRow("string longer than its field") << int(D::String) << 2 << false << "ABCD" << QByteArray("4142");
        QTest::newRow("code as hex") << int(D::Code) << 2 << false << "abc" << QByteArray("0abc");
        QTest::newRow("raw odd length") << int(D::Number) << 2 << true << "abc" << QByteArray("0abc");
        QTest::newRow("raw with a blank") << int(D::Number) << 2 << true << "1 2" << QByteArray();
        QTest::newRow("raw too long") << int(D::Number) << 2 << true << "0102030405" << QByteArray("0102");
        QTest::newRow("raw short number") << int(D::Number) << 4 << true << "12" << QByteArray("00000012");
        QTest::newRow("raw empty") << int(D::Number) << 2 << true << "" << QByteArray();
    }

    void storedTexts()
    {
        QFETCH(int, type);
        QFETCH(int, length);
        QFETCH(bool, raw);
        QFETCH(QString, text);
        QFETCH(QByteArray, stored);
        const auto definition = Definition(0, length, type);
        const QByteArray before(length, char(0x77));
        MemoryBankValue value = Value(definition.get(), before);
        DaliMemoryBanksWindow window;
        if (raw)
            window.storeRawValue(text, value);
        else
            window.storeValue(text, value);
        QCOMPARE(value.bytes.toHex(), stored.isEmpty() ? before.toHex() : stored);
    }

    void storedStringShowsAgain()
    {
        const auto definition = Definition(0, 8, MemoryBankValueDefinition::String);
        MemoryBankValue value = Value(definition.get(), QByteArray(8, 'x'));
        DaliMemoryBanksWindow window;
        window.storeValue(QStringLiteral("Lamp"), value);
        QCOMPARE(value.ValueText(), QStringLiteral("Lamp"));
    }

    void rowsFollowTheLayout()
    {
        const QList<const Definitions::MemoryBank*> banks = BuiltIn().MemoryBanks(0);
        QCOMPARE(banks.size(), 1);
        MemoryBankContents contents;
        contents.SetLayouts(banks.first(), BuiltIn().MemoryBanks(-1).first());
        QByteArray bank(0x1B, '\0');
        bank[0] = 0x1A;
        bank[9] = 1;
        bank[10] = 2;
        contents.TakeRead(ReadOf(bank, bank.size()));
        contents.BuildValues();
        QList<int> locations;
        for (const auto& value : contents.values)
            locations << value->location;
        QCOMPARE(locations, (QList<int>{0, 1, 2, 3, 9, 0x0B, 0x13, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A}));
        QCOMPARE(contents.values[4]->ValueText(), QStringLiteral("1.2"));
        QCOMPARE(contents.values[4]->Name(), QStringLiteral("Firmware version (major, minor)"));
        QVERIFY(contents.values[4]->IsReadOnly());

        // without a layout of its own the layout for every bank applies; past it, the undefined location
        contents.SetLayouts(nullptr, BuiltIn().MemoryBanks(-1).first());
        contents.BuildValues();
        QCOMPARE(int(contents.values.size()), 4);
        QCOMPARE(contents.values[3]->Length(), 252);
        QVERIFY(!contents.values[3]->known); // it runs past the bank's last location: never read in full
        QVERIFY(contents.values[2]->known);
        contents.SetLayouts(nullptr, nullptr);
        contents.BuildValues();
        QCOMPARE(int(contents.values.size()), 0x1B);
        QCOMPARE(contents.values[5]->definition, MemoryBankValueDefinition::Undefined());
    }

    void aDefinitionWithoutLengthStillMovesOn()
    {
        Definitions::MemoryBank layout;
        auto empty = Definition(1, 0, MemoryBankValueDefinition::Number);
        layout.values << empty.get();
        MemoryBankContents contents;
        contents.SetLayouts(&layout, nullptr);
        contents.TakeRead(ReadOf(QByteArray::fromHex("03000000"), 4));
        contents.BuildValues();
        QCOMPARE(int(contents.values.size()), 4);
    }

    void aShortReadLeavesNothingOfTheReadBefore()
    {
        MemoryBankContents contents;
        contents.SetLayouts(nullptr, nullptr);
        QByteArray unitA(0x10, char(0x5A));
        unitA[0] = 0x0F;
        contents.TakeRead(ReadOf(unitA, unitA.size()));
        contents.BuildValues();
        QCOMPARE(int(contents.values.size()), 0x10);

        // another unit answers locations 0 to 2 and then nothing
        QByteArray unitB(0x10, '\0');
        unitB[0] = 0x0F;
        contents.TakeRead(ReadOf(unitB, 3));
        contents.BuildValues();
        QCOMPARE(int(contents.values.size()), 0x10);
        QCOMPARE(contents.data.mid(3, 13), QByteArray(13, '\0'));
        for (int i = 0; i < 0x10; ++i)
            QCOMPARE(contents.values[size_t(i)]->known, i < 3);
        QList<MemoryBankValue*> all;
        for (const auto& value : contents.values)
            all << value.get();
        QCOMPARE(contents.Writable(all).size(), 3);

        // location 0 never came: no rows at all
        contents.TakeRead(ReadOf(QByteArray(3, '\0'), 0));
        contents.BuildValues();
        QCOMPARE(contents.lastLocation, -1);
        QVERIFY(contents.values.empty());
        QCOMPARE(contents.data, QByteArray(MemoryBankContents::BankSize, '\0'));
    }

    void aValueIsKnownOnlyWithAllItsBytes()
    {
        Definitions::MemoryBank layout;
        auto wide = Definition(1, 4, MemoryBankValueDefinition::Number);
        layout.values << wide.get();
        MemoryBankContents contents;
        contents.SetLayouts(&layout, nullptr);
        MemoryBankRead read = ReadOf(QByteArray::fromHex("0601020304050607"), 8);
        read.answered.clearBit(3); // a location inside the value did not answer
        contents.TakeRead(read);
        contents.BuildValues();
        QCOMPARE(contents.values[1]->Length(), 4);
        QVERIFY(!contents.values[1]->known);
        QVERIFY(contents.values[0]->known && contents.values[2]->known);
    }

    // The window's line on how a read of a bank of locations 0 to 26 ended.
    void readOutcomeTexts_data()
    {
        QTest::addColumn<int>("answered");  // locations 0 to answered-1 were read
        QTest::addColumn<QList<int>>("gaps"); // and these were not
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("rereads");
        QTest::addColumn<QString>("text");
        const QList<int> none;
        QTest::newRow("whole") << 27 << none << int(SendResult::Answer) << 0 << "Read whole: locations 0 to 26.";
        QTest::newRow("whole after one re-read")
            << 27 << none << int(SendResult::Answer) << 1
            << "Read whole: locations 0 to 26. Disturbed and read again once.";
        QTest::newRow("one location") << 27 << QList<int>{9} << int(SendResult::NoAnswer) << 0
                                      << "Location 9 could not be read (NoAnswer).";
        QTest::newRow("runs") << 27 << QList<int>{3, 4, 5, 20} << int(SendResult::Trash) << 3
                              << "Locations 3 to 5, 20 could not be read (Trash). Disturbed and read again 3 times.";
        QTest::newRow("moved on every try") << 19 << none << int(SendResult::Answer) << 3
                                            << "Locations 19 to 26 could not be read (DTR0 was moved on every try)."
                                               " Disturbed and read again 3 times.";
        QTest::newRow("ended part way") << 19 << none << int(SendResult::NotSent) << 0
                                        << "Locations 19 to 26 could not be read (NotSent).";
    }

    void readOutcomeTexts()
    {
        QFETCH(int, answered);
        QFETCH(QList<int>, gaps);
        QFETCH(int, status);
        QFETCH(int, rereads);
        QFETCH(QString, text);
        QByteArray bytes(answered, '\x01');
        bytes[0] = char(26);
        MemoryBankRead read = ReadOf(bytes, answered);
        for (int gap : gaps)
            read.answered.clearBit(gap);
        read.lastLocation = 26;
        read.status = status;
        read.rereads = rereads;
        QCOMPARE(DaliMemoryBanksWindow::ReadOutcomeText(read), text);

        read.cancelled = true;
        QCOMPARE(DaliMemoryBanksWindow::ReadOutcomeText(read), QStringLiteral("Read cancelled."));
    }
};

QTEST_MAIN(TestMemoryBankValues)
#include "tst_memorybankvalues.moc"
