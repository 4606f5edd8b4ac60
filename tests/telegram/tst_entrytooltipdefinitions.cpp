/*
 * Decodes frames with the loaded definitions and compares the tooltips, icon paths and pixmaps
 * that the entries give per column. An entry answers in two ways: the column operations look at
 * the entry and its children, while ToolTip and Pixmap take a model index and, for a query in
 * column 4, also ask the navigator for the next entry. The definitions must be loaded before the
 * first entry is decoded. The last test joins a forward and a backward frame into a query sequence
 * and checks the answer column of the result.
 */
#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliParser.h"
#include "telegram/DaliQuerySequenceEntry.h"
#include "telegram/IEntryNavigator.h"
#include "telegram/IconProvider.h"

#include <QDateTime>
#include <QPixmap>
#include <QStandardItemModel>
#include <QtTest>

namespace {

// Answers every question about the next entry with one fixed entry.
class FixedNavigator : public IEntryNavigator
{
public:
    // Not owned: the test that sets it keeps the entry alive. Null stands for a query with nothing
    // after it.
    DaliLogEntry* next = nullptr;
    DaliLogEntry* NextEntry(const QModelIndex&, const DaliLogEntry*) override { return next; }
};

// A frame that came 5 ms after the previous one, inside the answer window.
class EarlyEntry : public DaliCommandEntry
{
public:
    using DaliCommandEntry::DaliCommandEntry;
    // The value is in microseconds, so 5000 is the 5 ms named above. The override lets a test
    // place a frame inside the answer window without building a real predecessor.
    int SettlingTime() const override { return 5000; }
};

// A constant time keeps the results independent of the clock. Entries share it, so their stamps
// say nothing about which frame came first.
QDateTime Stamp()
{
    return QDateTime(QDate(2024, 5, 17), QTime(14, 3, 9, 7));
}

} // namespace

// Tooltips and icons of decoded frames: the answer state of queries, repeated commands, the icons of
// the icon mappings, the timing quality and the answer of a query sequence.
class TestEntryToolTipDefinitions : public QObject
{
    Q_OBJECT

    DaliParser m_parser;
    // Only a source of valid indexes: one row and columns 0 to 7. The cells stay empty, because
    // the entries are asked directly and not through the model.
    QStandardItemModel m_model{1, 8};

    // The tests ignore the returned pointer and use what decoding leaves in the entry itself, such
    // as definition, iconPixmap and iconPath.
    DaliCommandEntry* Decoded(DaliCommandEntry* entry) { return m_parser.Decode(entry); }

private slots:
    // Qt Test runs this once before the other test functions, so each of them finds the parser
    // ready.
    void initTestCase() { m_parser.LoadDefinitions(); }

    void answerState_data()
    {
        QTest::addColumn<quint32>("query");
        QTest::addColumn<int>("next"); // frame type of the next entry, -1 for none, -2 for an early error
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("icon");
        QTest::newRow("answer follows") << 0x0190u << 2 << "BWF follows" << "BackwardLater";
        QTest::newRow("early invalid frame") << 0x0190u << -2 << "Invalid BWF" << "DaliError";
        // The same frame type 5 as in the row above, but as a plain DaliCommandEntry without the 5
        // ms settling time. It then counts as no answer instead of a damaged one.
        QTest::newRow("late invalid frame") << 0x0190u << 5 << "Dali NO" << "DaliNo";
        QTest::newRow("forward frame") << 0x0190u << 0 << "Dali NO" << "DaliNo";
        QTest::newRow("no neighbour") << 0x0190u << -1 << "Dali NO" << "DaliNo";
        // This query words its No in its own way. That holds for the tooltip by index only;
        // ColumnToolTip(4) still gives the general "Dali NO", which the test checks for this row
        // too.
        QTest::newRow("compare") << 0xA900u << 0 << QString::fromUtf8("randomAddress ≤ searchAddress: No")
                                 << "DaliNo";
    }

    void answerState()
    {
        QFETCH(quint32, query);
        QFETCH(int, next);
        QFETCH(QString, toolTip);
        QFETCH(QString, icon);
        DaliCommandEntry entry(query, 0, Stamp());
        Decoded(&entry);
        FixedNavigator navigator;
        entry.navigator = &navigator;
        std::unique_ptr<DaliCommandEntry> following;
        if (next == -2)
            following = std::make_unique<EarlyEntry>(0x1234u, 5, Stamp());
        else if (next >= 0)
            following = std::make_unique<DaliCommandEntry>(0x12u, next, Stamp());
        // Stays null for the row with -1, since neither branch above created an entry.
        navigator.next = following.get();

        const QModelIndex index = m_model.index(0, 4);
        QCOMPARE(entry.ToolTip(index), toolTip);
        // Pixmaps that share their data have the same cacheKey, so this shows that the entry hands
        // out the provider's own pixmap without comparing pixels.
        QCOMPARE(entry.Pixmap(index).cacheKey(),
                 IconProvider::Instance().Pixmap(QStringLiteral(":/Entries/") + icon).cacheKey());
        // Needed beside the key comparison: null pixmaps have the key 0, so an icon missing on
        // both sides would compare as equal.
        QVERIFY(!entry.Pixmap(index).isNull());
        // the column's own forms: the path names DaliNo, the pixmap comes only from the answer state
        QCOMPARE(entry.ColumnIconPath(4), QStringLiteral(":/Entries/DaliNo"));
        QVERIFY(entry.ColumnPixmap(4).isNull());
        QCOMPARE(entry.ColumnToolTip(4), QStringLiteral("Dali NO"));
        // other columns answer as the column operations
        QCOMPARE(entry.ToolTip(m_model.index(0, 3)), entry.ColumnToolTip(3));
        // The navigator is declared after the entry and is destroyed before it, so the pointer is
        // cleared while both still exist.
        entry.navigator = nullptr;
    }

    void notAQuery()
    {
        DaliCommandEntry entry(0x0105u, 0, Stamp());
        Decoded(&entry);
        // Without this check an unknown frame could pass the test as well, since it would have no
        // answer state either.
        QVERIFY(entry.definition);
        FixedNavigator navigator;
        DaliCommandEntry answer(0x12u, 2, Stamp());
        navigator.next = &answer;
        entry.navigator = &navigator;
        // A backward frame follows here, yet the index form gives the same as the column form: the
        // next entry matters only when the command is a query.
        QCOMPARE(entry.ToolTip(m_model.index(0, 4)), entry.ColumnToolTip(4));
        QVERIFY(entry.Pixmap(m_model.index(0, 4)).isNull());
        QCOMPARE(entry.ColumnIconPath(4), QString());
    }

    void receivedTwice_data()
    {
        QTest::addColumn<int>("frameType");
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QString>("single");
        QTest::addColumn<QString>("twice");
        QTest::addColumn<QString>("standard");
        QTest::newRow("DALI") << 0 << 0x0120u << "Forward" << "Double" << "Dali";
        QTest::newRow("DALI 2") << 4 << 0x01FE00u << "Forward103" << "Double103" << "Dali 2";
        // Type 7 has its own pair of icons, but its tooltip heading calls the frame an unknown
        // command.
        QTest::newRow("DALI FW") << 7 << 0x01FB0000u << "Forward105" << "Double105" << "Unknown";
    }

    void receivedTwice()
    {
        QFETCH(int, frameType);
        QFETCH(quint32, value);
        QFETCH(QString, single);
        QFETCH(QString, twice);
        QFETCH(QString, standard);
        DaliCommandEntry entry(value, frameType, Stamp());
        Decoded(&entry);
        QVERIFY(entry.definition);
        QCOMPARE(entry.ColumnIconPath(0), QStringLiteral(":/Entries/") + single);
        QVERIFY(entry.ColumnToolTip(0).startsWith(standard + QStringLiteral(" command\nBinary: ")));

        // The repetition is a child with the same frame type as its parent. The icon and the
        // heading change as soon as it is appended, with no further decoding, so they are worked
        // out from the children on each call.
        auto* repeat = new DaliCommandEntry(entry);
        repeat->parent = &entry;
        entry.children.append(repeat);
        QCOMPARE(entry.ColumnIconPath(0), QStringLiteral(":/Entries/") + twice);
        QCOMPARE(entry.ColumnPixmap(0).cacheKey(),
                 IconProvider::Instance().Pixmap(QStringLiteral(":/Entries/") + twice).cacheKey());
        QVERIFY(entry.ColumnToolTip(0).startsWith(standard + QStringLiteral(" command (received twice)\n")));

        // a first child of another frame type is no repetition
        repeat->frameType = 5;
        QCOMPARE(entry.ColumnIconPath(0), QStringLiteral(":/Entries/") + single);
    }

    void mappedIcon()
    {
        DaliCommandEntry entry(0x01FE00u, 4, Stamp());
        Decoded(&entry);
        // QVERIFY leaves the function on failure, which protects the dereferences of iconPixmap
        // below.
        QVERIFY(entry.iconPixmap);
        QCOMPARE(entry.ColumnIconPath(3), entry.iconPath);
        QVERIFY(!entry.iconPath.isEmpty());
        QCOMPARE(entry.ColumnPixmap(3).cacheKey(), entry.iconPixmap->cacheKey());
        // a copy keeps the pixmap but not the path
        const DaliCommandEntry copy(entry);
        QCOMPARE(copy.ColumnPixmap(3).cacheKey(), entry.iconPixmap->cacheKey());
    }

    void qualityIcons()
    {
        DaliCommandEntry entry(0x0120u, 0, Stamp());
        QVERIFY(entry.ColumnPixmap(7).isNull());
        // A fresh entry has no grade and gives a null pixmap; grade 2 selects the orange icon.
        entry.timingQuality = 2;
        const QPixmap single = entry.ColumnPixmap(7);
        QCOMPARE(single.cacheKey(),
                 IconProvider::Instance().Pixmap(QStringLiteral(":/Entries/QualityOrange")).cacheKey());
        auto* good = new DaliCommandEntry(entry);
        good->timingQuality = 1;
        auto* ungraded = new DaliCommandEntry(entry);
        ungraded->timingQuality = 0;
        entry.children << good << ungraded;
        const QPixmap both = entry.ColumnPixmap(7);
        // The parent's grade 2 and the first child's grade 1 give one icon each, side by side. The
        // child with grade 0 adds nothing, so the width is two icons and not three.
        QCOMPARE(both.width(), 2 * single.width());
        QCOMPARE(both.height(), single.height());
        QCOMPARE(entry.ColumnIconPath(7), QString());
    }

    void querySequenceAnswer_data()
    {
        QTest::addColumn<quint32>("query");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("toolTip");
        // 0x12 is 0001 0010. Read from the highest bit, the fourth and the seventh are set, which
        // gives Yes for "Fade running" and "Lamp failure". The dots after the number appear in
        // this row, where the answer has a layout to explain.
        QTest::newRow("explained") << 0x0190u << 0x12 << "0x12 (18)..." << "Backward"
                                   << "<b>Backward frame</b><br/><b>Status</b>:<br/>Power cycle seen: No (0)<br/>"
                                      "Short address is MASK: No (0)<br/>Reset state: No (0)<br/>"
                                      "Fade running: Yes (1)<br/>Limit error: No (0)<br/>Lamp on: No (0)<br/>"
                                      "Lamp failure: Yes (1)<br/>Control gear failure: No (0)<br/>";
        // Without a layout, 0xFF reads as Yes with its own icon and tooltip. Another number, such
        // as 7 in the next row, keeps the plain backward icon and has no tooltip.
        QTest::newRow("yes without layout") << 0x01FE00u << 0xFF << "0xff (255)" << "DaliYes" << "Dali YES";
        QTest::newRow("other without layout") << 0x01FE00u << 0x07 << "0x07 (7)" << "Backward" << "";
    }

    void querySequenceAnswer()
    {
        QFETCH(quint32, query);
        QFETCH(int, answer);
        QFETCH(QString, text);
        QFETCH(QString, icon);
        QFETCH(QString, toolTip);
        // A value above 0xFFFF needs 24 bits and is sent as frame type 4; 0x0190 fits in 16 bits
        // and is type 0.
        DaliCommandEntry forward(query, query > 0xFFFF ? 4 : 0, Stamp());
        Decoded(&forward);
        const DaliCommandEntry backward(quint32(answer), 2, Stamp());
        const std::unique_ptr<DaliQuerySequenceEntry> sequence = forward.CreateQuerySequence(&backward);
        QCOMPARE(sequence->ColumnText(4), text);
        QCOMPARE(sequence->ColumnIconPath(4), QStringLiteral(":/Entries/") + icon);
        QCOMPARE(sequence->ColumnToolTip(4), toolTip);
        QCOMPARE(sequence->ColumnText(3), forward.ColumnText(3));
    }
};

// QPixmap needs a GUI application object, which this macro creates before the tests run.
QTEST_MAIN(TestEntryToolTipDefinitions)
#include "tst_entrytooltipdefinitions.moc"
