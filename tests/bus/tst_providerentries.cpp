/*
 * Checks that a log entry carrying provider data asks that data first and falls back to the plain
 * DALI entry for whatever the data leaves open. TimingData plays the provider: tests write its
 * fields through entry.data after construction and read the effect back through the entry's text
 * and settling time. The same data is followed into query sequences and clones, where it is either
 * copied or dropped. Plain entries built from the same frame bytes supply expected values.
 */
#include "bus/ProviderSpecificEntries.h"
#include "telegram/DaliSettlingTimeClass.h"
#include "telegram/TextCharacters.h"

#include <QtTest>

#include <memory>

namespace {

// Provider data that answers only column 7 and reports a settling time with timings.
class TimingData : public ProviderSpecificData
{
public:
    // A null string means no answer for that column, and the entry then uses its own text.
    QString Text(const DaliCommandEntry* entry, int column) const override
    {
        Q_UNUSED(entry)
        return column == 7 ? QStringLiteral("measured") : QString();
    }
    bool GetBitTimings(DaliBitTimings* timings) const override
    {
        // Zero stands for no timings: the struct is left untouched, so a caller must go by the
        // return value.
        if (settlingTime == 0)
            return false;
        timings->settlingTime = settlingTime;
        timings->timings = halfBits;
        return true;
    }
    QString ProviderName() const override { return QStringLiteral("pebra"); }

    int settlingTime = 0;
    QVector<quint16> halfBits;
};

using Entry = ProviderSpecificDaliCommandEntry<TimingData>;
using Sequence = ProviderSpecificDaliQuerySequenceEntry<TimingData>;

} // namespace

class TestProviderEntries : public QObject
{
    Q_OBJECT

private slots:
    void dataWithoutAnswerFallsThrough()
    {
        // One timestamp for both entries, so a column that depends on the time cannot differ.
        const QDateTime now = QDateTime::currentDateTime();
        Entry entry(quint8(0xFF), quint8(0x90), now);
        DaliCommandEntry plain(quint8(0xFF), quint8(0x90), now);
        for (int column = 0; column < 7; ++column) {
            QCOMPARE(entry.ColumnText(column), plain.ColumnText(column));
            QCOMPARE(entry.ColumnToolTip(column), plain.ColumnToolTip(column));
            QCOMPARE(entry.ColumnIconPath(column), plain.ColumnIconPath(column));
            // Cache keys match only if both pixmaps share the same data or both are null, so
            // equal-looking copies would fail here.
            QCOMPARE(entry.ColumnPixmap(column).cacheKey(), plain.ColumnPixmap(column).cacheKey());
        }
        QCOMPARE(entry.ColumnText(7), QString("measured"));
    }

    void settlingTimeComesFromData()
    {
        Entry entry(quint32(0xFF90), DaliForward, QDateTime::currentDateTime());
        QCOMPARE(entry.SettlingTime(), 0);
        QCOMPARE(entry.SettlingTimeClass(), int(NoSettlingTime));
        // Set after the first queries: the entry has to work out time and class on each call, as
        // values kept from construction would still be 0.
        entry.data.settlingTime = 9000;
        QCOMPARE(entry.SettlingTime(), 9000);
        QCOMPARE(entry.SettlingTimeClass(), int(Bwf));
        // The entry hands out its own member, so the pointer is valid only as long as the entry
        // lives.
        QCOMPARE(entry.ProviderData(), static_cast<ProviderSpecificData*>(&entry.data));
        // The base data without timings gives no settling time.
        QCOMPARE(ProviderSpecificData().SettlingTime(), 0);
    }

    void querySequenceCopiesData()
    {
        Entry forward(quint8(0x01), quint8(0x90), QDateTime::currentDateTime());
        forward.data.settlingTime = 22000;
        forward.data.halfBits = {416, 417, 833};
        DaliCommandEntry answer(0xFF, BackwardFrame, QDateTime::currentDateTime());
        std::unique_ptr<DaliQuerySequenceEntry> sequence = forward.CreateQuerySequence(&answer);
        auto* typed = dynamic_cast<Sequence*>(sequence.get());
        QVERIFY(typed);
        QCOMPARE(typed->data.settlingTime, 22000);
        QCOMPARE(typed->data.halfBits, forward.data.halfBits);
        QCOMPARE(sequence->SettlingTime(), 22000);
        QCOMPARE(sequence->ColumnText(7), QString("measured"));
        // The data is silent on column 4, so a plain sequence gives the expected text; its null
        // time shows that this column does not depend on the time.
        QCOMPARE(sequence->ColumnText(4), DaliQuerySequenceEntry(forward, &answer, QDateTime()).ColumnText(4));
        QCOMPARE(sequence->children.size(), 1);
    }

    // An entry's clone keeps type and data, while a sequence's clone shrinks to a command with the
    // forward frame value, no provider data and no children.
    void clonesKeepOrDropData()
    {
        Entry entry(quint8(0x01), quint8(0x90), QDateTime::currentDateTime());
        entry.data.settlingTime = 500;
        std::unique_ptr<DaliLogEntry> clone(entry.Clone());
        auto* typed = dynamic_cast<Entry*>(clone.get());
        QVERIFY(typed);
        QCOMPARE(typed->data.settlingTime, 500);

        DaliCommandEntry answer(0x00, BackwardFrame, QDateTime::currentDateTime());
        std::unique_ptr<DaliQuerySequenceEntry> sequence = entry.CreateQuerySequence(&answer);
        std::unique_ptr<DaliLogEntry> sequenceClone(sequence->Clone());
        auto* command = dynamic_cast<DaliCommandEntry*>(sequenceClone.get());
        QVERIFY(command);
        QVERIFY(!command->ProviderData());
        QVERIFY(command->children.isEmpty());
        QCOMPARE(command->frameValue, entry.frameValue);
    }

    void columnCharactersFollowTheData()
    {
        // The data answers column 7 only: the frame columns keep the entry's own characters.
        Entry entry(quint8(0x05), quint8(0x2A), QDateTime::currentDateTime());
        const DaliCommandEntry plain(quint8(0x05), quint8(0x2A), QDateTime::currentDateTime());
        for (int column = 0; column <= 4; ++column)
            QCOMPARE(entry.ColumnCharacters(column), plain.ColumnCharacters(column));
        // Guards the loop above: if the plain set were Any as well, equality would prove little.
        QVERIFY(entry.ColumnCharacters(DaliEntryColumn::Entry) != TextCharacters::Any);

        // Data that answers a column makes it any text.
        struct Answering : TimingData {
            QString Text(const DaliCommandEntry*, int column) const override
            {
                return column == 0 ? QStringLiteral("Error") : QString();
            }
        };
        ProviderSpecificDaliCommandEntry<Answering> rejected(quint8(0x05), quint8(0x2A), QDateTime::currentDateTime());
        QCOMPARE(rejected.ColumnCharacters(DaliEntryColumn::Entry), TextCharacters::Any);
        QCOMPARE(rejected.ColumnCharacters(DaliEntryColumn::Address), plain.ColumnCharacters(DaliEntryColumn::Address));

        DaliCommandEntry answer(0x12, BackwardFrame, QDateTime::currentDateTime());
        const std::unique_ptr<DaliQuerySequenceEntry> sequence = entry.CreateQuerySequence(&answer);
        QCOMPARE(sequence->ColumnCharacters(DaliEntryColumn::Entry), plain.ColumnCharacters(DaliEntryColumn::Entry));
        QCOMPARE(sequence->ColumnCharacters(DaliEntryColumn::AdditionalData),
                 TextCharacters::Of(sequence->ColumnText(DaliEntryColumn::AdditionalData)));
    }

    void rawBitsConstructor()
    {
        // Bits are taken from the top of the first byte: 12 bits of 0xABC0 leave out the low four,
        // giving 0xABC.
        const quint8 bytes[] = {0xAB, 0xC0};
        Entry entry(bytes, 12, DaliForward, QDateTime::currentDateTime());
        QCOMPARE(entry.frameType, int(RawBits));
        QCOMPARE(entry.RawBitsValue(), quint64(0xABC));
    }
};

// Pixmaps need a GUI application object, which the guiless variant of this macro would not create.
QTEST_MAIN(TestProviderEntries)
#include "tst_providerentries.moc"
