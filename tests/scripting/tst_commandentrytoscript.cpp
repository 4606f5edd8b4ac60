/*
 * Checks the line of script that CommandEntryToScript() builds from a bus telegram, given as a raw
 * frame and a type number. An entry without a definition gives the bare call. Once the built-in
 * definitions have decoded the entry, or a test has set a definition by hand, the command's name
 * follows the call as a script comment.
 */
#include "../telegram/BuiltInDefinitions.h"

#include "scripting/CommandEntryToScript.h"
#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntry.h"

#include <QtTest>

#include <memory>

namespace {

std::unique_ptr<DaliCommandEntry> Entry(quint32 frame, int type)
{
    return std::make_unique<DaliCommandEntry>(frame, type, QDateTime::currentDateTime());
}

} // namespace

// A bus command as one line of script, as the log's "Add to script" and the insert button write it.
class TestCommandEntryToScript : public QObject
{
    Q_OBJECT

private slots:
    void lineOfAFrame_data()
    {
        QTest::addColumn<quint32>("frame");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("twice");
        QTest::addColumn<QString>("line");
        // 0x0B is 2 * 5 + 1, so the address byte becomes sa(5); broadcast and group bytes stay as
        // two hexadecimal digits.
        QTest::newRow("short address") << 0x0B90u << 0 << false << "dali(sa(5), 0x90);";
        QTest::newRow("broadcast, lower-case digits") << 0xFE80u << 0 << false << "dali(0xfe, 0x80);";
        QTest::newRow("group in hexadecimal") << 0x8105u << 0 << false << "dali(0x81, 0x05);";
        QTest::newRow("DAPC of a short address") << 0x0AFEu << 0 << false << "dali(sa(5), 0xfe);";
        QTest::newRow("twice") << 0xA300u << 0 << true << "dali(0xa3, 0x00, twice);";
        // The frame holds 0x0B, 0xFE, 0x30 from the top, and the call swaps the last two. In the
        // next row the lowest address bit is clear, so 0x0a is not turned into sa(5).
        QTest::newRow("DALI-2: opcode before instance") << 0x0BFE30u << 4 << false << "d3(sa(5), 0x30, 0xfe);";
        QTest::newRow("DALI-2 event address in hexadecimal") << 0x0AFE30u << 4 << false << "d3(0x0a, 0x30, 0xfe);";
        // The class leads in the frame and comes last in the call: 0x05, 0xFF, 0x10 is written as
        // 0xff, 0x10, 0x05.
        QTest::newRow("eDALI broadcast with class, twice") << 0x05FF10u << 1 << true << "ed(0xff, 0x10, 0x05, twice);";
        QTest::newRow("eDALI short address") << 0x052110u << 1 << true << "ed(sa(16), 0x10, 0x05, twice);";
        QTest::newRow("eDALI writes class 0") << 0x002110u << 1 << false << "ed(sa(16), 0x10, 0x00);";
        QTest::newRow("firmware transfer") << 0xFF010203u << 7 << false << "d4(0xff, 0x01, 0x02, 0x03);";
        // The types from here on have no script call and give an empty line.
        QTest::newRow("backward frame") << 0x42u << 2 << false << "";
        QTest::newRow("DSI") << 0x10u << 3 << false << "";
        QTest::newRow("error") << 0u << 5 << false << "";
        QTest::newRow("raw bits") << 0x1234u << 6 << false << "";
    }
    void lineOfAFrame()
    {
        QFETCH(quint32, frame);
        QFETCH(int, type);
        QFETCH(bool, twice);
        QFETCH(QString, line);
        QCOMPARE(CommandEntryToScript(Entry(frame, type).get(), twice), line);
        QCOMPARE(CommandEntryToScript(nullptr, twice), QString());
    }

    void decodedCommandIsNamed()
    {
        auto entry = Entry(0x0B90u, DaliForward);
        BuiltIn().Decode(entry.get());
        QVERIFY(entry->definition);
        QCOMPARE(CommandEntryToScript(entry.get(), false), QStringLiteral("dali(sa(5), 0x90); // QUERY STATUS"));
    }

    void percentInANameStaysAsItIs()
    {
        // Declared before the entry that points to it, so it is destroyed after the entry. Its
        // name holds %1 and %2, which a later arg() on the finished text would replace.
        Definitions::DaliCommand named;
        named.name = QStringLiteral("LEVEL %1 %2");
        auto entry = Entry(0x0B90u, DaliForward);
        entry->definition = &named;
        QCOMPARE(CommandEntryToScript(entry.get(), false),
                 QStringLiteral("dali(sa(5), 0x90); // ") + named.DisplayName(false));
    }

    void commandReceivedTwiceIsWrittenTwice()
    {
        auto reset = std::make_unique<DaliCommandEntry>(0xFF20u, DaliForward, QDateTime::currentDateTime());
        BuiltIn().Decode(reset.get());
        QVERIFY(reset->definition);
        // The repeat hangs as a child under the first telegram, which makes IsReceivedTwice()
        // true.
        reset->children.append(new DaliCommandEntry(0xFF20u, DaliForward, QDateTime::currentDateTime()));
        QVERIFY(reset->IsReceivedTwice());
        // as "Add to script" writes a telegram of the log
        const QString line = CommandEntryToScript(reset.get(), reset->IsReceivedTwice());
        QVERIFY2(line.startsWith(QStringLiteral("dali(0xff, 0x20, twice); // ")), qPrintable(line));
    }
};

QTEST_MAIN(TestCommandEntryToScript)
#include "tst_commandentrytoscript.moc"
