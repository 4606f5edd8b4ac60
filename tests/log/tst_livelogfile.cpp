// Live log files: every appended entry is on the disk at once, each cut starts a file of its own without
// ever overwriting one, provider data is kept from the first telegram, and a disk that fills or a folder
// that goes away is reported while the entries wait for the disk to take them.

#include "tests/FileSizeLimit.h"
#include "tests/log/tst_logfile_support.h"

#include "bus/PebraData.h"
#include "bus/ProviderSpecificEntries.h"
#include "log/DaliLiveLogFile.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliStatusEntry.h"
#include "telegram/DaliTextEntry.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using PebraEntry = ProviderSpecificDaliCommandEntry<PebraData>;

QDateTime At(int ms)
{
    return QDateTime(QDate(2024, 5, 17), QTime(9, 30), Qt::UTC).addMSecs(ms);
}

std::unique_ptr<PebraEntry> Telegram(quint8 opcode, int settling = 12000)
{
    auto entry = std::make_unique<PebraEntry>(quint8(0xFF), opcode, At(opcode));
    const quint16 timings[3] = {416, 833, 416};
    entry->data = PebraData(settling, 3, timings, -1);
    entry->lineTag = 0xC001;
    return entry;
}

std::unique_ptr<DaliCommandEntry> Plain(quint8 opcode)
{
    return std::make_unique<DaliCommandEntry>(quint8(0x01), opcode, At(opcode));
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The opcodes of the frames that a file holds, read as any saved log is; -1 marks a failed read.
QList<int> Opcodes(const QString& path, QList<int>* settlings = nullptr)
{
    CollectingModel model;
    DaliLogFile reader(&model);
    if (!reader.Load(path, {}))
        return {-1};
    QList<int> opcodes;
    for (int i = 0; i < model.Count(); ++i) {
        const auto* command = dynamic_cast<const DaliCommandEntry*>(model.At(i));
        opcodes.append(command ? int(command->frameValue & 0xFF) : -2);
        if (settlings)
            settlings->append(command ? command->SettlingTime() : -1);
    }
    return opcodes;
}

QStringList LiveFiles(const QString& folder)
{
    return QDir(folder).entryList({"*.dali"}, QDir::Files, QDir::Name);
}

// Provider data of a kind that the program does not know by itself.
class OtherData : public ProviderSpecificData
{
public:
    QString ProviderName() const override { return QStringLiteral("other"); }
    bool Write(QDataStream& stream) const override
    {
        stream << qint32(4) << qint32(77);
        return true;
    }
};

} // namespace

class TestLiveLogFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCoreApplication::setApplicationName("Tarvex"); }

    // Live logging that starts with the program keeps the USB timing data of the first telegram.
    void providerDataIsKeptFromTheStart()
    {
        QTemporaryDir dir;
        CollectingModel log;
        DaliLiveLogFile live(&log);
        QCOMPARE(live.FileSize(), qint64(-1));
        live.SetFolder(dir.path());
        QVERIFY(QFileInfo(live.FilePath()).isFile());
        QVERIFY(live.StartTime().isValid());
        QCOMPARE(ReadAll(live.FilePath()), Bytes().ProviderHeader({"pebra"}).data);
        QCOMPARE(live.FileSize(), qint64(Bytes().ProviderHeader({"pebra"}).data.size()));

        auto status = std::make_unique<DaliStatusEntry>(At(0), InterfaceConnected);
        QVERIFY(live.AppendEntry(status.get()));
        QVERIFY(live.AppendEntry(Telegram(0x90, 12345).get()));
        QVERIFY(live.AppendEntry(Plain(0xA0).get()));
        QCOMPARE(live.FileSize(), QFileInfo(live.FilePath()).size());

        QList<int> settlings;
        QCOMPARE(Opcodes(live.FilePath(), &settlings), (QList<int>{-2, 0x90, 0xA0}));
        QCOMPARE(settlings, (QList<int>{-1, 12345, 0}));
    }

    // Cuts within one second, and names taken by other files, never overwrite a file.
    void cutsNeverOverwriteAFile()
    {
        QTemporaryDir dir;
        CollectingModel log;
        DaliLiveLogFile live(&log);
        const QDateTime now = QDateTime::currentDateTime();
        for (const QDateTime& second : {now, now.addSecs(1)}) {
            QFile taken(DaliLiveLogFile::FileName(dir.path(), second));
            QVERIFY(taken.open(QIODevice::WriteOnly));
            taken.write("someone else's");
        }
        live.SetFolder(dir.path());
        QVERIFY2(live.FilePath().endsWith("-2.dali"), qPrintable(live.FilePath()));
        QStringList paths{live.FilePath()};
        for (quint8 opcode = 1; opcode <= 3; ++opcode) {
            QVERIFY(live.AppendEntry(Plain(opcode).get()));
            live.StartNewFile();
            QVERIFY(!paths.contains(live.FilePath()));
            paths.append(live.FilePath());
        }
        QCOMPARE(LiveFiles(dir.path()).size(), 2 + 4);
        QCOMPARE(ReadAll(DaliLiveLogFile::FileName(dir.path(), now)), QByteArray("someone else's"));
        // Each closed file opens as a complete log with the same header.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(Opcodes(paths.at(i)), QList<int>{i + 1});
            QVERIFY(ReadAll(paths.at(i)).startsWith(Bytes().ProviderHeader({"pebra"}).data));
        }
        QCOMPARE(Opcodes(paths.last()), QList<int>());
    }

    void fileNameFollowsTheApplicationAndTime()
    {
        const QDateTime time(QDate(2021, 3, 3), QTime(14, 5, 9));
        QCOMPARE(DaliLiveLogFile::FileName("C:/Logs", time), QString("C:/Logs/Tarvex-LiveLog-2021-03-03-14-05-09.dali"));
        QCOMPARE(DaliLiveLogFile::FileName("C:/Logs", time, 3),
                 QString("C:/Logs/Tarvex-LiveLog-2021-03-03-14-05-09-3.dali"));
    }

    void newFolderAppliesFromTheNextFile()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        CollectingModel log;
        DaliLiveLogFile live(&log);
        live.SetFolder(first.path());
        const QString path = live.FilePath();
        live.SetFolder(second.path());
        QCOMPARE(live.FilePath(), path);
        QVERIFY(live.AppendEntry(Plain(1).get()));
        live.StartNewFile();
        QVERIFY(live.FilePath().startsWith(second.path()));
        QCOMPARE(Opcodes(path), QList<int>{1});
    }

    // Data of a kind that the header lacks starts a file whose header names it.
    void unlistedProviderStartsAFileThatNamesIt()
    {
        QTemporaryDir dir;
        CollectingModel log;
        DaliLiveLogFile live(&log);
        live.SetFolder(dir.path());
        const QString first = live.FilePath();
        QVERIFY(live.AppendEntry(Plain(1).get()));
        ProviderSpecificDaliCommandEntry<OtherData> other(quint8(0x01), quint8(2), At(2));
        QVERIFY(live.AppendEntry(&other));
        QVERIFY(live.FilePath() != first);
        QCOMPARE(live.ProviderNames(), (QStringList{"pebra", "other"}));
        QVERIFY(ReadAll(live.FilePath()).startsWith(Bytes().ProviderHeader({"pebra", "other"}).data));
        QCOMPARE(Opcodes(first), QList<int>{1});
        QCOMPARE(Opcodes(live.FilePath()), QList<int>{2});
    }

    // A full disk: the failure is said once, the file keeps only whole records, the entries wait, and
    // once the disk takes bytes again they are written in order.
    void fullDiskIsReportedAndCaughtUp()
    {
        QTemporaryDir dir;
        CollectingModel log;
        DaliLiveLogFile live(&log);
        live.SetRetryInterval(0);
        QSignalSpy errors(&live, &DaliLiveLogFile::ErrorOccured);
        QSignalSpy status(&live, &DaliLiveLogFile::WriteStatusChanged);
        live.SetFolder(dir.path());
        QVERIFY(live.AppendEntry(Telegram(1).get()));
        const qint64 before = live.FileSize();

        int written = 1;
        {
            // Room for two records and a part of the third.
            FileSizeLimit limit(rlim_t(before + 120));
            QVERIFY(limit.IsActive());
            for (quint8 opcode = 2; opcode <= 10; ++opcode) {
                if (live.AppendEntry(Telegram(opcode).get()))
                    ++written;
            }
            QVERIFY(written < 10);
            QVERIFY(!live.IsWriting());
            QCOMPARE(live.WaitingEntries(), 10 - written);
            QCOMPARE(live.FileSize(), before + 100);
        }
        QCOMPARE(errors.count(), 1);
        QVERIFY(errors.at(0).at(0).toString().contains(live.FilePath()));
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.at(0).at(0).toBool(), false);
        const auto entry = DaliLiveLogFile::StatusEntry(false, status.at(0).at(1).toString());
        QCOMPARE(static_cast<DaliTextEntry*>(entry.get())->code, int(DaliTextSeverity::Error));
        // Only whole records are in the file while it waits.
        QList<int> expected;
        for (int opcode = 1; opcode <= written; ++opcode)
            expected.append(opcode);
        QCOMPARE(Opcodes(live.FilePath()), expected);
        QCOMPARE(QFileInfo(live.FilePath()).size(), live.FileSize());

        QVERIFY(live.AppendEntry(Telegram(11).get()));
        QVERIFY(live.IsWriting());
        QCOMPARE(live.WaitingEntries(), 0);
        QCOMPARE(status.count(), 2);
        QCOMPARE(status.at(1).at(0).toBool(), true);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(Opcodes(live.FilePath()), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    }

    // Between two attempts the retry interval passes; appends meanwhile only wait.
    void retriesWaitForTheInterval()
    {
        QTemporaryDir dir;
        CollectingModel log;
        DaliLiveLogFile live(&log);
        live.SetRetryInterval(60 * 60 * 1000);
        live.SetFolder(dir.path());
        {
            FileSizeLimit limit(rlim_t(live.FileSize() + 10));
            QVERIFY(!live.AppendEntry(Telegram(1).get()));
        }
        QVERIFY(!live.AppendEntry(Telegram(2).get()));
        QCOMPARE(live.WaitingEntries(), 2);
        live.SetRetryInterval(0);
        QVERIFY(live.AppendEntry(Telegram(3).get()));
        QCOMPARE(Opcodes(live.FilePath()), (QList<int>{1, 2, 3}));
    }

    // A folder that goes away is noticed; when it is back, a new file there takes the waiting entries.
    void vanishedFolderIsReportedAndWritingGoesOn()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("logs");
        QVERIFY(QDir().mkpath(folder));
        CollectingModel log;
        DaliLiveLogFile live(&log);
        live.SetRetryInterval(0);
        QSignalSpy errors(&live, &DaliLiveLogFile::ErrorOccured);
        live.SetFolder(folder);
        QVERIFY(live.AppendEntry(Plain(1).get()));
        QVERIFY(QDir(folder).removeRecursively());

        QVERIFY(!live.AppendEntry(Plain(2).get()));
        QVERIFY(!live.AppendEntry(Plain(3).get()));
        QCOMPARE(errors.count(), 1);
        QVERIFY(!live.IsWriting());
        QCOMPARE(live.FileSize(), qint64(-1));

        QVERIFY(QDir().mkpath(folder));
        QVERIFY(live.AppendEntry(Plain(4).get()));
        QVERIFY(live.IsWriting());
        QCOMPARE(LiveFiles(folder).size(), 1);
        QCOMPARE(Opcodes(live.FilePath()), (QList<int>{2, 3, 4}));
    }

    void missingFolderAtTheStartIsReported()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("later");
        CollectingModel log;
        DaliLiveLogFile live(&log);
        live.SetRetryInterval(0);
        QSignalSpy errors(&live, &DaliLiveLogFile::ErrorOccured);
        live.SetFolder(folder);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(live.FileSize(), qint64(-1));
        QVERIFY(!live.AppendEntry(Plain(1).get()));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(live.AppendEntry(Plain(2).get()));
        QCOMPARE(Opcodes(live.FilePath()), (QList<int>{1, 2}));
    }

    void nothingIsWrittenBeforeAFolderIsSet()
    {
        CollectingModel log;
        DaliLiveLogFile live(&log);
        live.SetFolder(QString());
        QVERIFY(!live.AppendEntry(Plain(1).get()));
        QCOMPARE(live.FileSize(), qint64(-1));
        QVERIFY(live.FilePath().isEmpty());
    }
};

QTEST_MAIN(TestLiveLogFile)
#include "tst_livelogfile.moc"
