/*
 * Checks what the main window makes of the command line, in a program meant to be run once per
 * mode. An environment variable picks the mode; main then builds its own argument list, writes the
 * log and script files it names, parses it and runs the tests. The files must exist before a
 * window is started, and the mode must be known before the list is built. Tests of the other mode
 * skip themselves.
 */
#include "TestProviderKind.h"
#include "WindowTestSupport.h"

#include "app/OrbelleApplication.h"
#include "log/DaliItemModel.h"
#include "log/DaliLogFile.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliCommandEntry.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <vector>

namespace {

// Points to the directory on main's stack; the path functions below may be called only after main
// has set it.
QTemporaryDir* folder = nullptr;

QString LogFile()
{
    return folder->filePath(QStringLiteral("start.dali"));
}

QString ScriptFile()
{
    return folder->filePath(QStringLiteral("batch.js"));
}

// A log with one plain command and one that carries the data of the "TestKind" provider.
bool WriteLogFile()
{
    DaliItemModel model(nullptr, nullptr, nullptr);
    model.AddEntry(new DaliCommandEntry(quint8(0xFF), quint8(0x05), QDateTime::currentDateTime()));
    auto* marked = new ProviderSpecificDaliCommandEntry<MarkData>(quint8(0x03), quint8(0x90),
                                                                   QDateTime::currentDateTime());
    marked->data.mark = 77;
    model.AddEntry(marked);
    DaliLogFile file(&model);
    return file.Save(LogFile(), nullptr, DaliLogFile::Binary);
}

// Set in main, because QtTest calls the test slots without arguments.
bool batch = false;

} // namespace

// The window started with a log file on the command line, or in batch mode with one before the script.
class TestStartArguments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ApplicationSettings().clear();
        // Batch mode leaves the key out, so that its test can show that a batch start does not
        // write it.
        if (!batch)
            ApplicationSettings().setValue(QStringLiteral("LastStartedVersion"), QStringLiteral("1.4.0.0"));
    }

    void logFileIsReadByTheConfiguredProviders()
    {
        if (batch)
            QSKIP("interactive start only");
        auto window = StartedWindow(TestKinds({QStringLiteral("TestKind")}));
        QVERIFY(window);
        DaliItemModel* log = window->LogModel();
        QCOMPARE(log->rowCount(), 2);
        auto* second = static_cast<DaliCommandEntry*>(DaliItemModel::EntryFromIndex(log->index(1, 0)));
        // The cast gives null unless the record was loaded as MarkData, so a log read without the
        // provider's help fails here.
        auto* data = dynamic_cast<MarkData*>(second->ProviderData());
        QVERIFY2(data, "the provider's record was not read by the provider");
        QCOMPARE(data->mark, quint32(77));
    }

    void batchModeOpensNoLogAndShowsNoChangeLog()
    {
        if (!batch)
            QSKIP("batch start only");
        QVERIFY(OrbelleApplication::Instance()->IsBatchMode());
        // Has to exist before the window, or dialogs opened during the start would be missed.
        ModalWatcher watcher;
        auto window = StartedWindow(TestKinds({QStringLiteral("TestKind")}));
        QVERIFY(window);
        QCOMPARE(watcher.titles, QStringList());
        QVERIFY(!ApplicationSettings().contains(QStringLiteral("LastStartedVersion")));
        QCOMPARE(window->windowTitle(), QStringLiteral("Tarvex - DALI bus analyzer - Batch Mode"));
        QCOMPARE(window->LogModel()->rowCount(), 0);
    }
};

// Run once as given (a log file argument) and once with TARVEX_TEST_BATCH=1 (the log file, then
// --execute with a script).
int main(int argc, char* argv[])
{
    Q_UNUSED(argc)
    QTemporaryDir dir;
    folder = &dir;
    batch = qEnvironmentVariableIntValue("TARVEX_TEST_BATCH") != 0;
    // The argument list holds raw pointers into these two arrays, so they must outlive the
    // application.
    const QByteArray log = QFile::encodeName(LogFile());
    const QByteArray script = QFile::encodeName(ScriptFile());
    std::vector<char*> arguments{argv[0], const_cast<char*>(log.constData())};
    if (batch) {
        arguments.push_back(const_cast<char*>("--execute"));
        arguments.push_back(const_cast<char*>(script.constData()));
    }
    // Counted before the closing null pointer is added: 2 interactively, 4 in batch mode. It is a
    // variable because Qt keeps a reference to the count.
    int count = int(arguments.size());
    arguments.push_back(nullptr);

    OrbelleApplication application(count, arguments.data());
    application.setOrganizationName(QStringLiteral("Zelvikon"));
    application.setApplicationName(QStringLiteral("Tarvex"));
    // Opening for writing creates the file; the script stays empty.
    QFile scriptFile(ScriptFile());
    if (!WriteLogFile() || !scriptFile.open(QIODevice::WriteOnly))
        return 3;
    scriptFile.close();
    application.ParseCommandLine();
    TestStartArguments test;
    // QtTest gets the program name alone, so it does not take the file names for its own
    // arguments.
    return QTest::qExec(&test, 1, argv);
}
#include "tst_startarguments.moc"
