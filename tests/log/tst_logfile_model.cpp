// Saving the log model to a .dali file and opening it again: the file holds the tree depth-first, and the
// model groups queries with their answers and repeated commands again as it reads them.

#include "tests/log/tst_itemmodel_fixture.h"

#include "bus/PebraData.h"
#include "log/DaliLogFile.h"
#include "telegram/DaliErrorEntry.h"
#include "telegram/DaliQuerySequenceEntry.h"
#include "telegram/DaliStatusEntry.h"
#include "telegram/DaliTextEntry.h"
#include "telegram/PauseEntry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using PebraEntry = ProviderSpecificDaliCommandEntry<PebraData>;

// Builds a frame entry that carries USB interface data, so the round trip can show that the
// settling time survives together with the frame value.
PebraEntry* PebraFrame(quint32 value, int type, qint64 ms, int settling)
{
    auto* entry = new PebraEntry(value, type, At(ms));
    const quint16 timings[4] = {416, 833, 416, 416};
    // The 4 is the element count of timings and has to follow the array if its length changes.
    entry->data = PebraData(settling, 4, timings, -1);
    entry->lineTag = OnLine(1);
    entry->timingQuality = QualityGood;
    return entry;
}

// Ten entries become eight rows: the answer joins its query in row 1, and the second RESET becomes
// a child of the first in row 2. The tests address rows by number, so an entry inserted here
// shifts what they expect.
void FillLog(DaliItemModel& model)
{
    model.AddEntry(new DaliStatusEntry(At(0), InterfaceConnected));
    model.AddEntry(PebraFrame(0xFF90, DaliForward, 100, 30000)); // QUERY STATUS ...
    model.AddEntry(PebraFrame(0x5A, BackwardFrame, 110, 9000));  // ... and its answer
    model.AddEntry(Frame(0xFF20, DaliForward, 300, OnLine(2)));   // RESET, sent twice
    model.AddEntry(Frame(0xFF20, DaliForward, 350, OnLine(2)));
    model.AddEntry(Frame(0x80, DsiFrame, 400));
    model.AddEntry(new DaliErrorEntry(At(500), UnsupportedDaliNo));
    model.AddEntry(new DaliTextEntry(At(600), DaliTextSeverity::Warning, "Addressing started"));
    model.AddEntry(new PauseEntry(true, true, At(700), At(9700), 1, At(700)));
    model.AddEntry(Frame(0x1FA501, EDaliForward, 10000));
}

// The tree as the views see it: every row and child with the text of each column.
QStringList Shape(const DaliItemModel& model)
{
    QStringList lines;
    // A std::function, because the body calls walk itself and a lambda held in an auto variable
    // cannot name itself.
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            QStringList cells;
            for (int column = 0; column < model.columnCount(parent); ++column)
                cells.append(model.index(row, column, parent).data().toString());
            lines.append(QString(depth * 2, ' ') + cells.join(" | "));
            // Children hang from the column 0 index. Depth goes into the indent, so a child that
            // came back as a top-level row gives a different line even with equal cells.
            walk(model.index(row, 0, parent), depth + 1);
        }
    };
    walk(QModelIndex(), 0);
    return lines;
}

} // namespace

class TestLogFileModel : public QObject
{
    Q_OBJECT

private slots:
    void savedLogOpensAsItWas()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("log.dali");
        LogFixture saved;
        FillLog(saved.model);
        QCOMPARE(saved.Rows(), 8);
        QVERIFY(dynamic_cast<DaliQuerySequenceEntry*>(saved.Row(1)));
        QCOMPARE(saved.Row(2)->children.size(), 1);

        DaliLogFile writer(&saved.model);
        QVERIFY(writer.Save(path, nullptr, DaliLogFile::Binary));

        LogFixture opened;
        // Connected before Load, since a spy records only signals emitted after it is created.
        QSignalSpy resets(&opened.model, &QAbstractItemModel::modelReset);
        DaliLogFile reader(&opened.model);
        QVERIFY(reader.Load(path, {}));
        QCOMPARE(resets.count(), 1);
        QCOMPARE(Shape(opened.model), Shape(saved.model));

        // Shape compares display texts only, so the entry itself is checked too. The cast succeeds
        // only if the reader rebuilt a sequence for PebraData.
        auto* sequence = dynamic_cast<ProviderSpecificDaliQuerySequenceEntry<PebraData>*>(opened.Row(1));
        QVERIFY(sequence);
        QCOMPARE(sequence->SettlingTime(), 30000);
        // The one-byte answer sits left-aligned in 32 bits: 0x5A << 24 = 0x5A000000.
        QCOMPARE(sequence->Answer()->frameValue, 0x5A000000u);
        QCOMPARE(sequence->Answer()->SettlingTime(), 9000);
        QCOMPARE(sequence->lineTag, OnLine(1));
        QVERIFY(opened.CommandRow(2)->IsReceivedTwice());
    }

    void refusedFileLeavesTheLogAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("new.dali");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The upper half of the first number is 7, where the version-6 header 0x00060003 has 6.
        QDataStream(&file) << qint32(0x00070001) << qint32(BusIdle);
        // Closing flushes the buffered bytes before the reader opens the path by name.
        file.close();

        LogFixture log;
        FillLog(log.model);
        const QStringList before = Shape(log.model);
        QSignalSpy resets(&log.model, &QAbstractItemModel::modelReset);
        DaliLogFile reader(&log.model);
        QSignalSpy errors(&reader, &DaliLogFile::ErrorOccured);
        QVERIFY(!reader.Load(path, {}));
        QCOMPARE(errors.count(), 1);
        // Clearing and refilling the model could end in the same shape, but would show up here as
        // a reset.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(Shape(log.model), before);
    }
};

QTEST_MAIN(TestLogFileModel)
#include "tst_logfile_model.moc"
