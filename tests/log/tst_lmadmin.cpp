// Import of LmAdmin text logs. The fixtures are written byte by byte as that tool lays its files out: an
// optional header line naming the columns, then one telegram per line.

#include "tests/log/tst_logfile_support.h"

#include "log/DaliLogFile.h"
#include "log/LmAdminLog.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliErrorEntry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Index takes column 0, so Date to RawData sit at 1 to 6, the order in which Line() writes its
// fields. The two must change together.
const QByteArray IndexHeader = "Index;Date;Time;Cnt;Line;Type;RawData\r\n";

// A line of the "Index" layout above.
QByteArray Line(const char* type, const char* raw, const char* line = "2", const char* time = "14:05:09")
{
    // With the defaults, Line("DALI", "00 FF 05 H") gives 7;2021:03:03;14:05:09;12;2;DALI;00 FF 05
    // H. The bus line, 2 here, comes back in lineTag.
    return QByteArray("7;2021:03:03;") + time + ";12;" + line + ";" + type + ";" + raw + "\r\n";
}

// A headerless line: the fixed positions, with the raw data in field 18 of 19.
QByteArray FixedLine(const char* type, const char* raw)
{
    // The literal fills fields 0 to 5 and the type is field 6. The 1 in field 5 is the bus line,
    // seen later as tag 0xC001.
    QByteArray line = QByteArray("2021:03:03,14:05:09,x,x,3,1,") + type;
    // Fields 7 to 17 are eleven fillers. With one fewer the line has 18 fields and makes no entry.
    for (int field = 7; field < 18; ++field)
        line += ",f";
    return line + "," + raw + "\n";
}

// Runs one import over a file of its own: the constructor writes the bytes into a temporary
// folder, Run() imports them, and model, errors and progress hold the outcome for the checks.
struct Import
{
    explicit Import(const QByteArray& bytes)
    {
        // The QFile closes when the constructor ends, which flushes the bytes to disk before Run()
        // has the file read.
        QFile file(dir.filePath("lmadmin.txt"));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    bool Run()
    {
        DaliLogFile file(&model);
        // Both spies must be connected before the import, or its signals are missed. They end with
        // this call, so their arguments are copied into members that outlive it.
        QSignalSpy errorSpy(&file, &DaliLogFile::ErrorOccured);
        QSignalSpy progressSpy(&file, &DaliLogFile::LoadProgressChanged);
        const bool result = file.ImportLmAdminLog(dir.filePath("lmadmin.txt"));
        for (const QList<QVariant>& signal : errorSpy)
            errors.append(signal.at(0).toString());
        for (const QList<QVariant>& signal : progressSpy)
            progress.append(signal.at(0).toInt());
        return result;
    }
    // Null when the row holds another entry type, such as DaliErrorEntry, so use it on rows that
    // must be commands.
    const DaliCommandEntry* Command(int row) const { return dynamic_cast<const DaliCommandEntry*>(model.At(row)); }

    QTemporaryDir dir;
    CollectingModel model;
    QStringList errors;
    QList<int> progress;
};

} // namespace

class TestLmAdmin : public QObject
{
    Q_OBJECT

private slots:
    void headerGivesSeparatorAndPositions_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QList<int>>("positions"); // Date, Time, Cnt, Line, Type, RawData
        QTest::newRow("Index ;") << "Index;Date;Time;Cnt;Line;Type;RawData" << ";" << QList<int>{1, 2, 3, 4, 5, 6};
        // Reversed columns with blanks around the names: RawData is column 1 and Date column 6, so
        // the positions have to come from the header and not from a fixed order.
        QTest::newRow("Index tab, blanks") << "Index\tRawData \t Type\tLine\tCnt\tTime\tDate  " << "\t"
                                           << QList<int>{6, 5, 4, 3, 2, 1};
        QTest::newRow("Date ,") << "Date,Time,Cnt,Line,Type,Extra,RawData" << "," << QList<int>{0, 1, 2, 3, 4, 6};
    }

    void headerGivesSeparatorAndPositions()
    {
        QFETCH(QString, header);
        QFETCH(QString, separator);
        QFETCH(QList<int>, positions);
        LmAdminLog::Layout layout;
        QString error;
        QVERIFY(LmAdminLog::LayoutFor(header, LmAdminLog::Classify(header), &layout, &error));
        QCOMPARE(QString(layout.separator), separator);
        // The parentheses keep the commas of the braced list from splitting the macro's arguments.
        QCOMPARE((QList<int>{layout.date, layout.time, layout.count, layout.line, layout.type, layout.rawData}),
                 positions);
    }

    // One line of each kind, and the lines that make no entry.
    void linesOfAnIndexFile()
    {
        // Nine of the fourteen lines make entries. Five are dropped without a message: raw data
        // without the closing H, raw data going on after the H, the lower-case type, DALI_X, and
        // the line with no raw field.
        Import import(IndexHeader + Line("DALI", "00 FF 05 H") + Line("eDALI", "01 A3 05 H")
                      + Line("eD_R", "00 00 7F H", "0") + Line("Receive ERROR!", "00 00 00 H")
                      + Line("Stat2", "12 34 56 H") + Line("eD", "02 03 04 H", "16383")
                      + Line("DALI", "00 FF 05") + Line("DALI", "00 FF 05 H 01") + Line("dali", "00 FF 05 H")
                      + Line("DALI_X", "00 FF 05 H") + Line("DALI_R", "00 00 33 H", "x")
                      + "7;2021:03:03;14:05:09;12;2;DALI\r\n"
                      + Line("DALI", "00 FF 06 H") + "7;2021:03:03;14:05:09;12;2;DALI;00 FF 07 H \r\n");
        QVERIFY(import.Run());
        QCOMPARE(import.errors, QStringList());
        QCOMPARE(import.model.begins, 1);
        QCOMPARE(import.model.ends, 1);
        QCOMPARE(import.model.Count(), 9);

        const DaliCommandEntry* forward = import.Command(0);
        QCOMPARE(forward->frameType, int(DaliForward));
        QCOMPARE(forward->frameValue, 0xFF05u);
        // The tag is 0xC000 with the line number in the low 14 bits: 2 gives 0xC002, and 16383
        // (0x3FFF) gives the 0xFFFF of row 5.
        QCOMPARE(forward->lineTag, quint16(0xC002));
        QCOMPARE(forward->timestamp, QDateTime(QDate(2021, 3, 3), QTime(14, 5, 9), Qt::LocalTime));
        QCOMPARE(import.Command(1)->frameType, int(EDaliForward));
        QCOMPARE(import.Command(1)->frameValue, 0x01A305u);
        QCOMPARE(import.Command(2)->frameType, int(BackwardFrame));
        // The last of the three raw bytes, 7F, lands in the top eight bits of a backward frame's
        // value.
        QCOMPARE(import.Command(2)->frameValue >> 24, 0x7Fu);
        QCOMPARE(import.Command(2)->lineTag, quint16(0xC000));
        for (int row : {3, 4}) {
            const auto* error = dynamic_cast<const DaliErrorEntry*>(import.model.At(row));
            QVERIFY(error);
            QCOMPARE(error->code, int(GenericError));
        }
        QCOMPARE(import.Command(5)->lineTag, quint16(0xFFFF));
        // A line number that is no number counts as line 0.
        QCOMPARE(import.Command(6)->lineTag, quint16(0xC000));
        QCOMPARE(import.Command(7)->frameValue, 0xFF06u);
        // A blank after the last field does not drop the line.
        QCOMPARE(import.Command(8)->frameValue, 0xFF07u);
        QCOMPARE(import.progress.last(), 100);
    }

    // Line numbers that a line tag cannot hold are refused with a message; the other lines are imported.
    void busLinesOutsideTheTagAreRefused()
    {
        Import import(IndexHeader + Line("DALI", "00 FF 05 H", "16384") + Line("DALI", "00 FF 06 H", "-1")
                      + Line("DALI", "00 FF 07 H", "16383") + Line("DALI", "00 FF 08 H", "99999999999"));
        QVERIFY(import.Run());
        QCOMPARE(import.model.Count(), 1);
        QCOMPARE(import.Command(0)->frameValue, 0xFF07u);
        QCOMPARE(import.errors.size(), 1);
        QVERIFY2(import.errors.at(0).contains("3 line") && import.errors.at(0).contains("line 2"),
                 qPrintable(import.errors.at(0)));
    }

    void headerlessFileImportsItsFirstLine()
    {
        Import import(FixedLine("DALI", "00 01 02 H") + FixedLine("DALI_R", "00 00 09 H")
                      + "2021:03:03,14:05:09,x,x,3,1,DALI,f,f,f,f,f,f,f,f,f,f,00 01 03 H\n" // 18 fields
                      + FixedLine("eD", "01 02 03 H"));
        QVERIFY(import.Run());
        QCOMPARE(import.model.Count(), 3);
        QCOMPARE(import.Command(0)->frameValue, 0x0102u);
        QCOMPARE(import.Command(0)->lineTag, quint16(0xC001));
        QCOMPARE(import.Command(2)->frameValue, 0x010203u);
    }

    void emptyLineEndsTheImport()
    {
        // The title before the header is skipped, but the blank line after the first telegram
        // stops the reading, and the import still counts as a success.
        Import import("Some title\r\n" + IndexHeader + Line("DALI", "00 FF 05 H") + "\r\n" + Line("DALI", "00 FF 06 H"));
        QVERIFY(import.Run());
        QCOMPARE(import.model.Count(), 1);
    }

    // Files that are refused leave the log alone and say why.
    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty line first") << QByteArray("\r\n" + IndexHeader + Line("DALI", "00 FF 05 H"))
                                          << "No header line";
        QTest::newRow("empty file") << QByteArray() << "No header line";
        QTest::newRow("Index alone") << QByteArray("Index\r\n") << "separator";
        QTest::newRow("other separator") << QByteArray("Index|Date|Time|Cnt|Line|Type|RawData\n") << "\"|\"";
        QTest::newRow("header cut short") << QByteArray("Index;Date;Time;Cnt;Li") << "\"Line\"";
        // The array begins with a zero byte, so its length is passed along; from a bare char
        // pointer QByteArray would stop there and be empty. The -1 leaves out the terminating
        // zero.
        static const char binary[] = "\x00\x01\xFF\xFE\x80 garbage\n\n";
        QTest::newRow("binary") << QByteArray(binary, sizeof(binary) - 1) << "No header line";
        QTest::newRow("endless line") << QByteArray(LmAdminLog::MaxLineLength + 10, 'x') << "longer than";
    }

    void refusedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        Import import(bytes);
        QVERIFY(!import.Run());
        QCOMPARE(import.model.begins, 0);
        QCOMPARE(import.model.Count(), 0);
        QCOMPARE(import.errors.size(), 1);
        QVERIFY2(import.errors.at(0).contains(reason), qPrintable(import.errors.at(0)));
    }

    // A line far longer than any LmAdmin line stops the import with a message, keeping what was read.
    void overlongLineStopsTheImport()
    {
        Import import(IndexHeader + Line("DALI", "00 FF 05 H") + QByteArray(LmAdminLog::MaxLineLength * 4, ';')
                      + "\r\n" + Line("DALI", "00 FF 06 H"));
        QVERIFY(!import.Run());
        QCOMPARE(import.model.Count(), 1);
        // The model gets its closing call even though the import failed, so a begun import does
        // not stay open.
        QCOMPARE(import.model.ends, 1);
        QCOMPARE(import.errors.size(), 1);
        QVERIFY(import.errors.at(0).contains("line 3"));
    }

    void missingFileIsReported()
    {
        // Import is not used here because its constructor would create a file.
        CollectingModel model;
        DaliLogFile file(&model);
        QSignalSpy errors(&file, &DaliLogFile::ErrorOccured);
        QVERIFY(!file.ImportLmAdminLog("/nonexistent/lmadmin.txt"));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(model.begins, 0);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestLmAdmin)
#include "tst_lmadmin.moc"
