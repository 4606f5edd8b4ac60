// A log filled apart (a file read on a worker thread) and taken over by the log the window shows, and the
// cancel flag of the log-file reader.

#include "tst_itemmodel_fixture.h"
#include "tst_logfile_support.h"

#include "log/DaliLogFile.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

namespace {

constexpr quint32 SetMaxLevel = 0x032A; // short address 1, SET MAX LEVEL (uses DTR0)

// Rows on lines 1 and 2 alternately, 100 ms apart from start.
void AddRows(DaliItemModel& model, int count, qint64 start)
{
    for (int i = 0; i < count; ++i)
        model.AddEntry(Frame(0x0390 + quint32(i % 8), DaliForward, start + 100 * i, OnLine(1 + i % 2)));
}

} // namespace

class TestDetachedLog : public QObject
{
    Q_OBJECT

private slots:
    void replaceTakesRowsLineStatesAndNavigation()
    {
        LogFixture log;
        AddRows(log.model, 3, 0);
        const std::unique_ptr<DaliItemModel> loaded = log.model.CreateDetachedLog();
        loaded->AddEntry(Frame(0xA355, DaliForward, 1000, OnLine(1))); // DTR0 = 0x55 on line 1
        AddRows(*loaded, 4, 1100);
        QSignalSpy resets(&log.model, &QAbstractItemModel::modelReset);

        QVERIFY(log.model.AdoptLog(*loaded, false));

        QCOMPARE(resets.count(), 1);
        QCOMPARE(log.Rows(), 5);
        QCOMPARE(loaded->rowCount(), 0);
        QVERIFY(!loaded->LastEntry());
        QCOMPARE(log.model.LastEntry(), log.Row(4));
        for (int row = 0; row < 5; ++row) {
            QCOMPARE(log.Row(row)->parent, log.model.RootEntry());
            QCOMPARE(log.Row(row)->navigator, static_cast<IEntryNavigator*>(&log.model));
        }
        QCOMPARE(int(log.model.DtrOfLine(1)[0]), 0x55);
        // The line index covers the rows taken over.
        QCOMPARE(log.model.FindOnLine(log.model.index(4, 0), log.Row(4), false), log.Row(2));
        // Entries added afterwards decode with the file's line states.
        log.model.AddEntry(Frame(SetMaxLevel, DaliForward, 2000, OnLine(1)));
        QCOMPARE(int(log.CommandRow(5)->dtrValues[0]), 0x55);
    }

    // The log taken over ends with a device type's command and its repetition: a third identical frame
    // that arrives afterwards is no repetition of the repetition, as it would not be in one log.
    void theRepetitionTakenOverStaysTheLast()
    {
        LogFixture log;
        log.model.SetGroupSequences(false);
        const quint32 selectDimmingCurve = 0xFFE3; // device type 6, sent twice
        const std::unique_ptr<DaliItemModel> loaded = log.model.CreateDetachedLog();
        loaded->SetGroupSequences(false);
        for (qint64 ms : {0, 10, 30})
            loaded->AddEntry(Frame(ms == 0 ? 0xC106 : selectDimmingCurve, DaliForward, ms));
        QVERIFY(log.model.AdoptLog(*loaded, false));
        const Definitions::DaliCommand* byType = log.CommandRow(2)->definition;
        QCOMPARE(log.CommandRow(1)->definition, byType);

        log.model.AddEntry(Frame(selectDimmingCurve, DaliForward, 50));
        QCOMPARE(log.Rows(), 4);
        QVERIFY(log.CommandRow(3)->definition != byType);
    }

    void appendAnnouncesOneInsertionBehindTheRows()
    {
        LogFixture log;
        AddRows(log.model, 3, 0);
        const std::unique_ptr<DaliItemModel> loaded = log.model.CreateDetachedLog();
        AddRows(*loaded, 4, 1000);
        DaliLogEntry* firstLoaded = DaliItemModel::EntryFromIndex(loaded->index(0, 0));
        QSignalSpy inserted(&log.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy resets(&log.model, &QAbstractItemModel::modelReset);

        QVERIFY(log.model.AdoptLog(*loaded, true));

        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 3);
        QCOMPARE(inserted.first().at(2).toInt(), 6);
        QCOMPARE(log.Rows(), 7);
        QCOMPARE(log.Row(3), firstLoaded);
        QCOMPARE(log.model.IndexOfEntry(firstLoaded).row(), 3);
        // Along line 1 the first row taken over follows the last row of line 1 before it.
        QCOMPARE(log.model.FindOnLine(log.model.index(3, 0), firstLoaded, false), log.Row(2));
        QCOMPARE(log.model.FindOnLine(log.model.index(2, 0), log.Row(2), true), firstLoaded);
    }

    void detachedLogStartsFromTheLineStatesAndGroupsAsTheLogDoes()
    {
        LogFixture log;
        log.model.AddEntry(Frame(0xA377, DaliForward, 0, OnLine(2)));
        const std::unique_ptr<DaliItemModel> loaded = log.model.CreateDetachedLog();
        QCOMPARE(int(loaded->DtrOfLine(2)[0]), 0x77);
        QVERIFY(loaded->GroupSequences());
        loaded->AddEntry(Frame(0x0390, DaliForward, 100, OnLine(2)));
        loaded->AddEntry(Frame(0xFF000000, BackwardFrame, 110, OnLine(2)));
        QCOMPARE(loaded->rowCount(), 1); // the query took its answer
    }

    void nothingChangesHandsWhileAFilterRunIsBusy()
    {
        LogFixture log;
        AddRows(log.model, 2, 0);
        const std::unique_ptr<DaliItemModel> loaded = log.model.CreateDetachedLog();
        AddRows(*loaded, 3, 1000);
        log.model.SetBusy(true);
        QVERIFY(!log.model.AdoptLog(*loaded, false));
        QCOMPARE(log.Rows(), 2);
        QCOMPARE(loaded->rowCount(), 3);
        log.model.SetBusy(false);
    }

    void cancelFlagStopsTheReaderWithoutAMessage_data()
    {
        QTest::addColumn<bool>("lmAdmin");
        QTest::newRow(".dali") << false;
        QTest::newRow("LmAdmin") << true;
    }
    void cancelFlagStopsTheReaderWithoutAMessage()
    {
        QFETCH(bool, lmAdmin);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log"));
        if (lmAdmin) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Index;Date;Time;Cnt;Line;Type;RawData\r\n");
            for (int i = 0; i < 20; ++i)
                file.write("7;2021:03:03;14:05:09;12;2;DALI;00 FF 05 H\r\n");
        } else {
            CollectingModel written;
            for (int i = 0; i < 20; ++i)
                written.Add(new DaliCommandEntry(quint8(0x03), quint8(i), At(i)));
            DaliLogFile writer(&written);
            QVERIFY(writer.Save(path, nullptr, DaliLogFile::Binary));
        }

        CollectingModel target;
        DaliLogFile reader(&target);
        std::atomic<bool> cancel{false};
        reader.SetCancelFlag(&cancel);
        QSignalSpy errors(&reader, &DaliLogFile::ErrorOccured);
        // The flag is set once the first record is in.
        connect(&reader, &DaliLogFile::LoadProgressChanged, this, [&cancel] { cancel.store(true); });
        const bool read = lmAdmin ? reader.ImportLmAdminLog(path) : reader.Load(path, {});
        QVERIFY(!read);
        QVERIFY(reader.WasCancelled());
        QCOMPARE(errors.count(), 0);
        QCOMPARE(target.ends, target.begins);
        QVERIFY(target.Count() < 20);
    }
};

QTEST_GUILESS_MAIN(TestDetachedLog)
#include "tst_detachedlog.moc"
