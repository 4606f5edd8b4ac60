/*
 * Runs small script files through BatchMode, a ScriptEditor and a RecordingProvider in one
 * process, and checks the state, the result, the log and the frames sent. Start() leaves the batch
 * waiting, Connect() changes the provider's status and so sets the script going, and WaitForEnd()
 * processes events until the batch reports an end. The batch gets raw pointers to the
 * configuration and the editor, so init() builds those first and cleanup() tears everything down
 * in the reverse order.
 */
#include "ScriptTestSupport.h"

#include "scripting/BatchMode.h"
#include "scripting/ScriptEditor.h"
#include "scripting/ScriptTab.h"
#include "telegram/ApplicationSettings.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Batch mode in the program's own objects: it waits for the first connected provider, runs the file in
// the script editor and reports how the run ended, with the result the exit code takes.
class TestBatchMode : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    std::unique_ptr<RecorderConfiguration> setup;
    std::unique_ptr<ScriptEditor> editor;
    std::unique_ptr<BatchMode> batch;
    QStringList log;

    QString Script(const QByteArray& text)
    {
        // Named after the test function, so the rows of a data-driven test share one file;
        // Truncate keeps a longer script of an earlier row from leaving its tail behind.
        const QString path = folder.filePath(QStringLiteral("%1.js").arg(QString::fromLatin1(QTest::currentTestFunction())));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
        return path;
    }

    void Start(const QString& path)
    {
        batch = std::make_unique<BatchMode>(nullptr, path);
        // Connected before Start(), so that a message logged while starting is not missed.
        connect(batch.get(), &BatchMode::logAdded, this, [this](const QString& text) { log.append(text); });
        batch->Start(&setup->configuration, editor.get());
    }

    void Connect() { setup->Single()->SetConnectionStatus(DaliProvider::Connected); }

    bool WaitForEnd()
    {
        // Compares by rank: both end states must stay at or above Finished in the enum, and
        // waiting and running below it, or the wait ends too early or runs into its timeout.
        return WaitFor([this] { return batch->GetState() >= BatchMode::Finished; });
    }

private slots:
    void init()
    {
        QVERIFY(folder.isValid());
        // Two tests store a script in the settings; without this it would still be there for the
        // next test's editor.
        ApplicationSettings().clear();
        log.clear();
        setup = std::make_unique<RecorderConfiguration>();
        // A RecordingProvider starts out connected; the batch must find it disconnected, or there
        // would be nothing to wait for.
        setup->Single()->SetConnectionStatus(DaliProvider::NotConnected);
        editor = std::make_unique<ScriptEditor>();
        editor->SetProviderConfiguration(&setup->configuration);
    }
    void cleanup()
    {
        batch.reset();
        editor.reset();
        setup.reset();
    }

    void waitsForAConnectedProvider()
    {
        Start(Script("dali(sa(2), 0x90);\nsetresult(42);\n"));
        QCOMPARE(batch->GetState(), int(BatchMode::WaitingForProvider));
        QVERIFY(editor->isHidden());
        setup->Single()->SetConnectionStatus(DaliProvider::Connecting);
        setup->Single()->SetConnectionStatus(DaliProvider::NoDeviceFound);
        QCOMPARE(batch->GetState(), int(BatchMode::WaitingForProvider));
        Connect();
        // No events are processed between the two lines, so the batch has to react to the new
        // status within the call that sets it.
        QCOMPARE(batch->GetState(), int(BatchMode::Running));
        QVERIFY(!editor->isHidden());
        QVERIFY(WaitForEnd());
        QCOMPARE(batch->GetState(), int(BatchMode::Finished));
        QCOMPARE(batch->Result(), 42);
        QVERIFY(log.contains(QStringLiteral("State change: 1")));
        QCOMPARE(int(setup->Single()->SentFrames().size()), 1);
        // sa(2) makes the address byte 2 * 2 + 1 = 0x05, and the opcode 0x90 follows it.
        QCOMPARE(setup->Single()->SentFrames()[0].frame, 0x0590u);
        // Later connections start nothing.
        Connect();
        // Gives a script started by mistake time to send its frame before the count is read again.
        QTest::qWait(50);
        QCOMPARE(int(setup->Single()->SentFrames().size()), 1);
        // A second start changes nothing either.
        batch->Start(&setup->configuration, editor.get());
        QCOMPARE(batch->GetState(), int(BatchMode::Finished));
    }

    void endings_data()
    {
        // The result is compared for rows that end as Finished; lastLog is the last message of the
        // run, which without an error is still the state change at its start.
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("lastLog");
        QTest::newRow("no setresult") << QByteArray("dali(1, 2);") << int(BatchMode::Finished) << 0 << "State change: 1";
        // A result outside the range of an exit code becomes 255: 300 is not cut to its low byte
        // 44, and -5 in the next row does not become 251.
        QTest::newRow("setresult above 255") << QByteArray("setresult(300);") << int(BatchMode::Finished) << 255
                                             << "State change: 1";
        QTest::newRow("a negative setresult") << QByteArray("setresult(-5);") << int(BatchMode::Finished) << 255
                                              << "State change: 1";
        QTest::newRow("an uncaught error") << QByteArray("\nsa();") << int(BatchMode::FinishedWithErrors) << 0
                                           << "Error at 2: sa requires one argument.";
        QTest::newRow("an Error without message") << QByteArray("throw new Error('');")
                                                  << int(BatchMode::FinishedWithErrors) << 0 << "Error at 1: Error";
        QTest::newRow("a plain Error") << QByteArray("dali(1, 2);\n\nthrow new Error();")
                                       << int(BatchMode::FinishedWithErrors) << 0 << "Error at 3: Unknown error";
        QTest::newRow("a thrown string") << QByteArray("setresult(12);\nthrow 'x';") << int(BatchMode::FinishedWithErrors)
                                         << 0 << "Error at 2: x";
        // Nobody would answer the message box of an incomplete script.
        QTest::newRow("an incomplete script") << QByteArray("if (true) {") << int(BatchMode::FinishedWithErrors) << 0
                                              << "Syntax error: the script is incomplete.";
    }
    void endings()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, state);
        QFETCH(int, result);
        QFETCH(QString, lastLog);
        Start(Script(script));
        Connect();
        QVERIFY(WaitForEnd());
        QCOMPARE(batch->GetState(), state);
        if (state == BatchMode::Finished)
            QCOMPARE(batch->Result(), result);
        QCOMPARE(log.value(log.size() - 1), lastLog);
    }

    void syntaxErrorIsReportedWithItsPositionAndReason_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("error");
        // Positions are line and column, both from 1: in "var = 1;" the equals sign stands in
        // column 5, and in "x = 1 +* 2;" the star stands in column 8.
        QTest::newRow("the check's reason") << QByteArray("dali(1, 2);\nvar = 1;")
                                            << "Error at 2,5: Syntax error: Expected `identifier'";
        QTest::newRow("no reason from the check")
            << QByteArray("dali(1, 2);\nx = 1 +* 2;") << "Error at 2,8: Syntax error: the script is not valid ECMAScript";
    }
    void syntaxErrorIsReportedWithItsPositionAndReason()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, error);
        Start(Script(script));
        Connect();
        QVERIFY(WaitForEnd());
        QCOMPARE(batch->GetState(), int(BatchMode::FinishedWithErrors));
        QCOMPARE(log.value(log.size() - 1), error);
        // The valid dali(1, 2) on the first line is not sent either: the syntax error is found
        // before anything runs.
        QCOMPARE(int(setup->Single()->SentFrames().size()), 0);
    }

    // A file that exists but cannot be read ends the run with an error; the script that the editor
    // restored from the settings is never run in its place.
    void unreadableFileRunsNothing()
    {
        ApplicationSettings().setValue(QStringLiteral("Scripting/FileContents"), QStringLiteral("dali(1, 2);"));
        editor = std::make_unique<ScriptEditor>();
        editor->SetProviderConfiguration(&setup->configuration);
        const QString path = folder.filePath(QStringLiteral("folder.js"));
        QVERIFY(QDir().mkpath(path));
        Start(path);
        Connect();
        QVERIFY(WaitForEnd());
        QCOMPARE(batch->GetState(), int(BatchMode::FinishedWithErrors));
        QCOMPARE(log, QStringList{QStringLiteral("Batch mode: File %1 could not be read.").arg(path)});
        QTest::qWait(50);
        QCOMPARE(int(setup->Single()->SentFrames().size()), 0);
    }

    void pausedScriptWaitsForResume()
    {
        Start(Script("setresult(11);\npause();\nsetresult(12);"));
        Connect();
        // State change 2 is the pause. It is reported from the script thread, so it must be
        // awaited before the editor is used.
        QVERIFY(WaitFor([this] { return log.contains(QStringLiteral("State change: 2")); }));
        QCOMPARE(batch->GetState(), int(BatchMode::Running));
        QCOMPARE(editor->RunAction()->text(), QStringLiteral("Resume"));
        // The run action serves as resume while the script is paused; the result 12 then shows
        // that the script went on after pause().
        editor->OnRunClicked();
        QVERIFY(WaitForEnd());
        QCOMPARE(batch->Result(), 12);
    }

    // A stopped script counts as finished, with the result it set so far.
    void stoppedScriptIsFinished()
    {
        Start(Script("setresult(11);\npause();\nsetresult(12);"));
        Connect();
        QVERIFY(WaitFor([this] { return log.contains(QStringLiteral("State change: 2")); }));
        editor->OnStopClicked();
        QVERIFY(WaitForEnd());
        QCOMPARE(batch->GetState(), int(BatchMode::Finished));
        QCOMPARE(batch->Result(), 11);
    }

    void batchScriptIsNotStoredAsTheUsersScript()
    {
        ApplicationSettings().setValue(QStringLiteral("Scripting/FileContents"), QStringLiteral("the user's script"));
        Start(Script("setresult(1);"));
        Connect();
        QVERIFY(WaitForEnd());
        // The settings are read back after the shutdown, so a store by the run or by the closing
        // editor would show.
        editor->OnShutdown();
        QCOMPARE(ApplicationSettings().value(QStringLiteral("Scripting/FileContents")).toString(),
                 QStringLiteral("the user's script"));
    }
};

QTEST_MAIN(TestBatchMode)
#include "tst_batchmode.moc"
