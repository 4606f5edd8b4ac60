/*
 * Checks how typed memory bank values are shown and stored, how a read of a bank becomes rows, and
 * how the end of a read is put into words, all without a bus. The value tests run tables of hex
 * bytes and texts through a value and the window's store methods. The row tests build a read by
 * hand, give the contents their layouts with SetLayouts and the bytes with TakeRead, and look at
 * the rows after BuildValues has made them from both. The last tests fill in result structures
 * directly and compare the sentences the window makes of them.
 */
#include "MemoryBankTestSupport.h"

#include "../telegram/BuiltInDefinitions.h"

#include "tools/DaliMemoryBanksWindow.h"
#include "tools/MemoryBankContents.h"
#include "tools/MemoryBankProcedures.h"

#include <QtTest>

using Definitions::MemoryBankValueDefinition;

namespace {

// Builds a read that covers one location per byte, of which the first `answered` ones count as
// answered. The rest are appended all the same, so ReadOf(sixteen bytes, 3) is a read of 16
// locations with 13 gaps, not a read of three.
MemoryBankRead ReadOf(const QByteArray& bytes, int answered)
{
    MemoryBankRead read;
    for (int i = 0; i < bytes.size(); ++i)
        read.Append(quint8(bytes.at(i)), i < answered);
    return read;
}

// Finds a reason by the words ReasonName gives it, so the tables below can use plain text. The
// search counts from 0 up to Disturbed, so it covers reasons numbered without gaps and no higher
// than that one. A misspelt name in a table stops the whole program through qFatal, which is why
// nothing is returned after the loop.
MemoryBankRead::Reason ReasonNamed(const QString& name)
{
    for (int i = 0; i <= int(MemoryBankRead::Reason::Disturbed); ++i)
        if (ReasonName(MemoryBankRead::Reason(i)) == name)
            return MemoryBankRead::Reason(i);
    qFatal("no reason named %s", qPrintable(name));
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
        // The leading ff lies more than eight bytes from the end and drops out: the low 64 bits
        // hold 0x0102, which is 1 * 256 + 2 = 258.
        QTest::newRow("number past 8 bytes") << int(D::Number) << QByteArray("ff00000000000000000102") << "258";
        // The bytes 43 44 behind the zero are not shown, though they still belong to the raw text.
        QTest::newRow("string to its zero") << int(D::String) << QByteArray("4142004344") << "AB";
        QTest::newRow("version 2 bytes") << int(D::Version) << QByteArray("0102") << "1.2";
        // A version in one byte has the major number in its upper six bits and the minor in its
        // lower two: c4 is 110001 00, so 49 and 0.
        QTest::newRow("version byte") << int(D::Version) << QByteArray("c4") << "49.0";
        QTest::newRow("version byte 1.2") << int(D::Version) << QByteArray("06") << "1.2";
        // Split like the other bytes, ff would read 63.3, but this one value is set apart.
        QTest::newRow("version not implemented") << int(D::Version) << QByteArray("ff") << "Not implemented.";
        // Three bytes fit neither version form, so the value is shown as plain hex.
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
        // The hex column is both the input and the expected raw text, so its rows have to be
        // written in lower case and without blanks.
        QCOMPARE(value.RawText(), QString::fromLatin1(hex));
    }

    void typeNamesAndTheUndefinedLocation()
    {
        using D = MemoryBankValueDefinition;
        // Indexed by the number of the type, so the order must follow the enum. The empty entries
        // are types that have no name to show.
        const QStringList names{"Number", "String", "", "Version", ""};
        for (int type = D::Number; type <= D::Reserved; ++type) {
            const auto definition = Definition(0, 1, type);
            QCOMPARE(Value(definition.get(), QByteArray(1, 0)).TypeName(), names.at(type));
        }
        // The undefined location is a real definition: a nameless, writable number. BuildValues
        // falls back on it where no layout applies.
        const MemoryBankValue undefined = Value(D::Undefined(), QByteArray(1, 0));
        QCOMPARE(undefined.TypeName(), QStringLiteral("Number"));
        QVERIFY(undefined.Name().isEmpty());
        QVERIFY(!undefined.IsReadOnly());
        // Without any definition the length comes from the bytes themselves, and the value is
        // shown as hex.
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
        // Twenty nines exceed 18446744073709551615, the largest 64-bit number, so the text is no
        // number at all and the six bytes keep what they held.
        QTest::newRow("number beyond 64 bits") << int(D::Number) << 6 << false << QString(20, '9') << QByteArray();
        // A number that can be read but does not fit is limited to the field's largest value: 300
        // becomes 255, not the 2c its low byte would give.
        QTest::newRow("number limited to a byte") << int(D::Number) << 1 << false << "300" << QByteArray("ff");
        // The largest 64-bit number fills eight bytes exactly, so the limit for this width must
        // let it through unchanged.
        QTest::newRow("number 8 bytes") << int(D::Number) << 8 << false << "18446744073709551615"
                                        << QByteArray("ffffffffffffffff");
        QTest::newRow("number not a number") << int(D::Number) << 2 << false << "abc" << QByteArray();
        QTest::newRow("version 2 bytes") << int(D::Version) << 2 << false << "1.2" << QByteArray("0102");
        // 1.2 packs into one byte as 1 * 4 + 2 = 6, the reverse of the split that valueTexts
        // checks.
        QTest::newRow("version byte") << int(D::Version) << 1 << false << "1.2" << QByteArray("06");
        // In a single byte, text that is not a version stores ff, the value shown as "Not
        // implemented.", so storing the shown text back gives the same byte. Two bytes have no
        // such value, and there unreadable text changes nothing.
        QTest::newRow("version byte unreadable") << int(D::Version) << 1 << false << "abc.d" << QByteArray("ff");
        QTest::newRow("version byte as shown") << int(D::Version) << 1 << false << "Not implemented." << QByteArray("ff");
        QTest::newRow("version 2 bytes unreadable") << int(D::Version) << 2 << false << "a.b" << QByteArray();
        // Without a dot the text is no version, but it is valid hex for the field.
        QTest::newRow("version falls back to hex") << int(D::Version) << 2 << false << "0304" << QByteArray("0304");
        // a short string ends at its first zero byte, so the padding goes behind it
        QTest::newRow("string shorter than its field") << int(D::String) << 6 << false << "AB"
                                                       << QByteArray("414200000000");
        // A string that fills its field has no closing zero; what does not fit is cut off at the
        // end.
        QTest::newRow("string longer than its field") << int(D::String) << 2 << false << "ABCD" << QByteArray("4142");
        // An odd number of hex digits gets a leading zero, so abc is read as 0a bc and not as ab
        // c0.
        QTest::newRow("code as hex") << int(D::Code) << 2 << false << "abc" << QByteArray("0abc");
        QTest::newRow("raw odd length") << int(D::Number) << 2 << true << "abc" << QByteArray("0abc");
        // One character that is not a hex digit makes the whole text ignored; the digits around it
        // are not used.
        QTest::newRow("raw with a blank") << int(D::Number) << 2 << true << "1 2" << QByteArray();
        // Raw text that is too long keeps its first bytes, while raw text too short for a number
        // is filled with zeros in front, so 12 in four bytes stays the number 0x12.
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
        // The filler 77 appears in no expected result, so a text that was ignored can be told from
        // one that stored zeros or ff.
        const QByteArray before(length, char(0x77));
        MemoryBankValue value = Value(definition.get(), before);
        DaliMemoryBanksWindow window;
        if (raw)
            window.storeRawValue(text, value);
        else
            window.storeValue(text, value);
        // An empty `stored` stands for unchanged bytes and is compared with the filler instead.
        QCOMPARE(value.bytes.toHex(), stored.isEmpty() ? before.toHex() : stored);
    }

    // Stores a short text over a field full of x and reads it back. If the four bytes behind
    // "Lamp" were left alone, the value would show as "Lampxxxx"; the zeros written there end it.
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
        // Location 0 holds the number of the last location, so a bank that ends at 0x1A takes 0x1B
        // bytes.
        QByteArray bank(0x1B, '\0');
        bank[0] = 0x1A;
        bank[9] = 1;
        bank[10] = 2;
        contents.TakeRead(ReadOf(bank, bank.size()));
        contents.BuildValues();
        QList<int> locations;
        for (const auto& value : contents.values)
            locations << value->location;
        // A row starts where the one before it ends, so the steps are the lengths: the row at 9
        // takes locations 9 and 0x0A, the bytes 1 and 2 set above, and shows them as 1.2.
        QCOMPARE(locations, (QList<int>{0, 1, 2, 3, 9, 0x0B, 0x13, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A}));
        QCOMPARE(contents.values[4]->ValueText(), QStringLiteral("1.2"));
        QCOMPARE(contents.values[4]->Name(), QStringLiteral("Firmware version (major, minor)"));
        QVERIFY(contents.values[4]->IsReadOnly());

        // without a layout of its own the layout for every bank applies; past it, the undefined location
        contents.SetLayouts(nullptr, BuiltIn().MemoryBanks(-1).first());
        // The bytes of the last read stay in the contents, so after a change of layouts
        // BuildValues alone makes new rows from them.
        contents.BuildValues();
        QCOMPARE(int(contents.values.size()), 4);
        // The row keeps the full length of its definition, although the bank has only 27
        // locations.
        QCOMPARE(contents.values[3]->Length(), 252);
        QVERIFY(!contents.values[3]->known); // it runs past the bank's last location: never read in full
        QVERIFY(contents.values[2]->known);
        contents.SetLayouts(nullptr, nullptr);
        contents.BuildValues();
        // With neither layout each location becomes a row of its own, 0 to 0x1A.
        QCOMPARE(int(contents.values.size()), 0x1B);
        QCOMPARE(contents.values[5]->definition, MemoryBankValueDefinition::Undefined());
    }

    // A definition of length 0 at location 1 must still use up a location: stepping on by its
    // length alone would never get past it. Location 0 says the bank ends at 3, so four rows are
    // expected.
    void aDefinitionWithoutLengthStillMovesOn()
    {
        Definitions::MemoryBank layout;
        auto empty = Definition(1, 0, MemoryBankValueDefinition::Number);
        // The layout holds a plain pointer, so the definition has to outlive the layout's use
        // here.
        layout.values << empty.get();
        MemoryBankContents contents;
        contents.SetLayouts(&layout, nullptr);
        contents.TakeRead(ReadOf(QByteArray::fromHex("03000000"), 4));
        contents.BuildValues();
        QCOMPARE(int(contents.values.size()), 4);
    }

    // Uses the same contents for three reads in a row, because rows and bytes of one unit must not
    // show up under the next. The first read fills everything with 5A, the second answers three
    // locations, the third none.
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
        // The number of rows follows location 0, which did answer, and not how many locations
        // answered after it.
        QCOMPARE(int(contents.values.size()), 0x10);
        QCOMPARE(contents.data.mid(3, 13), QByteArray(13, '\0'));
        for (int i = 0; i < 0x10; ++i)
            QCOMPARE(contents.values[size_t(i)]->known, i < 3);
        QList<MemoryBankValue*> all;
        for (const auto& value : contents.values)
            all << value.get();
        // Locations that did not answer are left out of the writable ones, so 3 of the 16 remain
        // although none of the definitions is read-only.
        QCOMPARE(contents.Writable(all).size(), 3);

        // location 0 never came: no rows at all
        contents.TakeRead(ReadOf(QByteArray(3, '\0'), 0));
        contents.BuildValues();
        QCOMPARE(contents.lastLocation, -1);
        QVERIFY(contents.values.empty());
        // The whole buffer is cleared, not just the three locations this read covers.
        QCOMPARE(contents.data, QByteArray(MemoryBankContents::BankSize, '\0'));
    }

    // The layout has one value over locations 1 to 4, and location 3 is made a gap. The value
    // keeps its length and its row but is not known, while its neighbours at 0 and 5 are. One
    // missing byte is enough, as the number would otherwise be built from a byte nobody sent.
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
        QTest::addColumn<int>("size");       // the read holds locations 0 to size-1
        QTest::addColumn<QString>("gaps");   // of which these were not read, as GapsText writes them
        QTest::addColumn<QString>("endedBy"); // what ended the read before location 26, if anything
        QTest::addColumn<int>("rereads");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 27 << "" << "" << 0 << "Read whole: locations 0 to 26.";
        QTest::newRow("whole after one re-read")
            << 27 << "" << "" << 1 << "Read whole: locations 0 to 26. Disturbed and read again once.";
        QTest::newRow("one location") << 27 << "9 no answer" << "" << 0 << "Location 9 could not be read (no answer).";
        // Ranges with the same reason share one sentence, and a range of one location is written
        // as a single number.
        QTest::newRow("runs of one reason")
            << 27 << "3-5 garbled; 20 garbled" << "" << 3
            << "Locations 3 to 5, 20 could not be read (a garbled answer on every try). Disturbed and read again 3 times.";
        QTest::newRow("each range with its own reason")
            << 27 << "11-18 moved; 25 no answer" << "" << 3
            << "Locations 11 to 18 could not be read (another sender moved DTR0 on every try). "
               "Location 25 could not be read (no answer). Disturbed and read again 3 times.";
        // The reason that comes first by location leads, and later ranges with that reason join
        // its sentence: 19 to 26 is named before 12.
        QTest::newRow("a sentence per reason, in the order they came")
            << 27 << "3-10 moved; 12 no answer; 19-26 moved" << "" << 6
            << "Locations 3 to 10, 19 to 26 could not be read (another sender moved DTR0 on every try). "
               "Location 12 could not be read (no answer). Disturbed and read again 6 times.";
        QTest::newRow("disturbed in different ways")
            << 27 << "11-18 disturbed" << "" << 3
            << "Locations 11 to 18 could not be read (disturbed on every try). Disturbed and read again 3 times.";
        // A size of 19 covers locations 0 to 18, so the part named as missing starts at 19 and
        // runs to the last location, 26.
        QTest::newRow("ended part way") << 19 << "" << "not sent" << 0
                                        << "Locations 19 to 26 could not be read (not sent).";
        QTest::newRow("a block lost, then the send failed")
            << 19 << "11-18 moved" << "send failed" << 3
            << "Locations 11 to 18 could not be read (another sender moved DTR0 on every try). "
               "Locations 19 to 26 could not be read (the send failed). Disturbed and read again 3 times.";
    }

    void readOutcomeTexts()
    {
        QFETCH(int, size);
        QFETCH(QString, gaps);
        QFETCH(QString, endedBy);
        QFETCH(int, rereads);
        QFETCH(QString, text);
        QByteArray bytes(size, '\x01');
        bytes[0] = char(26);
        MemoryBankRead read = ReadOf(bytes, size);
        // Splits a run such as "11-18 moved" into 11, 18 and "moved". In "9 no answer" the second
        // number is empty, and the run is that one location.
        const QRegularExpression gap(QStringLiteral("^(\\d+)(?:-(\\d+))? (.+)$"));
        for (const QString& run : gaps.split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch match = gap.match(run);
            QVERIFY2(match.hasMatch(), qPrintable(run));
            const int first = match.captured(1).toInt();
            const int last = match.captured(2).isEmpty() ? first : match.captured(2).toInt();
            for (int location = first; location <= last; ++location) {
                // A gap takes both steps: the cleared bit marks the location as not read, and the
                // reason supplies the words for it.
                read.answered.clearBit(location);
                read.reasons[location] = ReasonNamed(match.captured(3));
            }
        }
        if (!endedBy.isEmpty())
            read.endedBy = ReasonNamed(endedBy);
        // Set to 26 even for a read of 19 locations, since the text names what is missing up to
        // here.
        read.lastLocation = 26;
        read.rereads = rereads;
        // Re-reads alone do not count as gaps: a bank that was read whole on a second try has an
        // empty gaps text.
        QCOMPARE(GapsText(read).isEmpty(), gaps.isEmpty() && endedBy.isEmpty());
        QCOMPARE(DaliMemoryBanksWindow::ReadOutcomeText(read), text);

        // A cancelled read says just that, even if gaps, an early end or re-reads are recorded in
        // it.
        read.cancelled = true;
        QCOMPARE(DaliMemoryBanksWindow::ReadOutcomeText(read), QStringLiteral("Read cancelled."));
    }

    // The same line after "Refresh memory bank layout".
    void layoutOutcomeTexts_data()
    {
        // -1 stands for no bank found; the reason then says why location 2 of bank 0 could not be
        // read. From 0 on it is the highest bank, and 0 itself gets the wording for a single bank.
        QTest::addColumn<int>("lastBank");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("rereads");
        QTest::addColumn<QString>("text");
        QTest::newRow("two banks") << 1 << "" << 0 << "Memory banks 0 to 1 found.";
        QTest::newRow("bank 0 alone") << 0 << "" << 0 << "Memory bank 0 found.";
        QTest::newRow("after a re-read") << 5 << "" << 1 << "Memory banks 0 to 5 found. Disturbed and read again once.";
        QTest::newRow("no answer") << -1 << "no answer" << 0
                                   << "No memory bank found: location 2 of bank 0 could not be read (no answer).";
        QTest::newRow("moved on every try")
            << -1 << "moved" << 3
            << "No memory bank found: location 2 of bank 0 could not be read (another sender moved DTR0 on every "
               "try). Disturbed and read again 3 times.";
        QTest::newRow("send failed") << -1 << "send failed" << 0
                                     << "No memory bank found: location 2 of bank 0 could not be read (the send failed).";
    }

    void layoutOutcomeTexts()
    {
        QFETCH(int, lastBank);
        QFETCH(QString, reason);
        QFETCH(int, rereads);
        QFETCH(QString, text);
        LastBankRead read;
        read.lastBank = lastBank;
        // An empty reason leaves the structure's own default in place, as ReasonNamed would stop
        // the program on a name it does not find.
        if (!reason.isEmpty())
            read.reason = ReasonNamed(reason);
        read.rereads = rereads;
        QCOMPARE(DaliMemoryBanksWindow::LayoutOutcomeText(read), text);
        read.cancelled = true;
        QCOMPARE(DaliMemoryBanksWindow::LayoutOutcomeText(read), QStringLiteral("Read cancelled."));
    }
};

QTEST_MAIN(TestMemoryBankValues)
#include "tst_memorybankvalues.moc"
