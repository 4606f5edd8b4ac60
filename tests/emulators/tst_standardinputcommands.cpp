/*
 * Checks how StandardInputCommands turns bytes on standard input into commands and reports the end
 * of input. Every test gets a fresh pipe whose reading end replaces standard input, writes to the
 * other end and counts signals with spies. The waits run the event loop, which lets signals arrive
 * between writes.
 */
#include "emulators/dalisim/StandardInputCommands.h"

#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

// The command lines of the emulator programs, fed through a pipe put in place of standard input.
class TestStandardInputCommands : public QObject
{
    Q_OBJECT

    int writeEnd = -1;

    void Write(const QByteArray& bytes) { QCOMPARE(::write(writeEnd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size())); }

private slots:
    void init()
    {
        int ends[2];
        QCOMPARE(::pipe(ends), 0);
        // Standard input now refers to the pipe itself, so the original descriptor can be closed.
        QVERIFY(::dup2(ends[0], STDIN_FILENO) >= 0);
        ::close(ends[0]);
        writeEnd = ends[1];
    }

    void cleanup()
    {
        if (writeEnd >= 0)
            ::close(writeEnd);
        writeEnd = -1;
    }

    // A read that ends inside a line keeps the start of it for the next read.
    void linesSplitAcrossReadsStayWhole()
    {
        StandardInputCommands input;
        QSignalSpy commands(&input, &StandardInputCommands::commandReceived);
        Write("sta");
        QVERIFY(!commands.wait(200));
        // Completes "stats", skips the blank line, trims "busdown" and leaves "traf" waiting: two
        // commands.
        Write("ts\n  \n busdown \ntraf");
        QTRY_COMPARE(commands.count(), 2);
        Write("fic\n");
        QTRY_COMPARE(commands.count(), 3);
        QStringList received;
        for (const QList<QVariant>& arguments : commands)
            received << arguments.at(0).toString();
        QCOMPARE(received, (QStringList{"stats", "busdown", "traffic"}));
    }

    void closingTheInputEndsIt()
    {
        StandardInputCommands input;
        QSignalSpy commands(&input, &StandardInputCommands::commandReceived);
        QSignalSpy ended(&input, &StandardInputCommands::ended);
        Write("stats\nunfinished");
        ::close(writeEnd);
        // Keeps cleanup from closing the same descriptor number twice.
        writeEnd = -1;
        QVERIFY(ended.wait(5000));
        // "unfinished" has no line end, so it is not delivered as a command.
        QCOMPARE(commands.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestStandardInputCommands)
#include "tst_standardinputcommands.moc"
