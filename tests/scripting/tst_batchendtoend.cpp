#include "BatchRunSupport.h"

#include "tests/StopProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Counts the control gear that answer QUERY STATUS, reads their actual level, reports each in the log
// and exits with 10 plus the number found.
const char* const QueryScript = R"(var found = 0;
for (var i = 0; i < 8; i++) {
    var status = dali(sa(i), 0x90);
    if (status !== null && status !== trash) {
        found++;
        info("gear " + i + " status " + status + " level " + dali(sa(i), 0xA0));
    }
}
info("found " + found);
// Time for the receive path to show the last message before the program ends.
pause(1500);
setresult(10 + found);
)";

} // namespace

// The real Tarvex in batch mode (offscreen, --execute) on the real pebra-emulator, through the real
// QuenorServer that the analyzer starts: the script's queries reach the simulated gear, its answers
// come back, and the program ends with the script's result.
class TestBatchEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QProcess emulator;
    QProcessEnvironment environment;

    QString WriteScript(const QString& name, const QByteArray& text)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return QString();
        return path;
    }

    BatchOutcome Execute(const QString& script) { return ExecuteScript(environment, script); }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        for (const char* program : {"app/Tarvex", "server/QuenorServer", "emulators/pebra/pebra-emulator"})
            QVERIFY2(QFile::exists(Binary(QLatin1String(program))), program);

        const QString socket = folder.filePath(QStringLiteral("pebra.sock"));
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("PEBRA_EMULATOR_SOCKET"), socket);
        emulator.setProcessEnvironment(environment);
        // Fast timing: only the logic matters here, so frames reach the programs at once.
        QVERIFY(StartEmulator(emulator, Binary(QStringLiteral("emulators/pebra/pebra-emulator")),
                              {QStringLiteral("--socket"), socket, QStringLiteral("--serials"), QStringLiteral("PB000001"),
                               QStringLiteral("--gear"), QStringLiteral("4"), QStringLiteral("--devices"),
                               QStringLiteral("0"),
                               QStringLiteral("--timing"), QStringLiteral("fast"),
                               QStringLiteral("--rate"), QStringLiteral("0"),
                               QStringLiteral("--seed"), QStringLiteral("7")}));

        ConnectAnalyzerAtStart();
        environment.insert(QStringLiteral("TARVEX_REPORT"), QStringLiteral("1"));
    }

    void cleanupTestCase()
    {
        // The server that the analyzers started ends by itself once they have gone, and takes its
        // published address with it.
        QTRY_VERIFY_WITH_TIMEOUT(!ServerKey().ReadDword(QStringLiteral("Port")), 30000);
        emulator.closeWriteChannel();
        if (!emulator.waitForFinished(5000))
            StopProcess(emulator);
    }

    void scriptQueriesTheSimulatedGear()
    {
        const QString script = WriteScript(QStringLiteral("query.js"), QueryScript);
        QElapsedTimer clock;
        clock.start();
        const BatchOutcome outcome = Execute(script);
        QVERIFY2(outcome.ended, outcome.errors.constData());
        // Four control gear answered.
        QCOMPARE(outcome.exitCode, 14);
        QVERIFY2(outcome.output.startsWith("Attempting to execute " + script.toUtf8() + "\n"), outcome.output.constData());
        QVERIFY(outcome.output.contains("\nState change: 1\n"));
        QVERIFY2(outcome.output.endsWith("\nFinished script execution."), outcome.output.constData());
        // The answers of the gear reached the script, and its messages the log.
        QVERIFY2(outcome.errors.contains("last: found 4"), outcome.errors.constData());
        qInfo("batch run with 12 queries: %lld ms", static_cast<long long>(clock.elapsed()));
    }

    void exitCodes_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("ending");
        QTest::newRow("setresult(42)") << QByteArray("dali(0xFF, 0x05);\nsetresult(42);") << 42
                                       << QByteArray("\nState change: 1\nFinished script execution.");
        QTest::newRow("no setresult") << QByteArray("dali(0xFF, 0x05);") << 0
                                      << QByteArray("Finished script execution.");
        QTest::newRow("a result above 255 does not wrap") << QByteArray("setresult(256);") << 255
                                                          << QByteArray("Finished script execution.");
        QTest::newRow("a negative result is no success") << QByteArray("setresult(-5);") << 255
                                                         << QByteArray("Finished script execution.");
        QTest::newRow("a thrown string is an error") << QByteArray("setresult(20);\nthrow 'x';") << 1
                                                     << QByteArray("\nError at 2: x\nScript execution finished with errors.");
        QTest::newRow("an Error without message") << QByteArray("throw new Error('');") << 1
                                                  << QByteArray("\nError at 1: Error\nScript execution finished with errors.");
        QTest::newRow("a syntax error") << QByteArray("var = 1;") << 1
                                        << QByteArray("\nScript execution finished with errors.");
    }
    void exitCodes()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, ending);
        const QString path = WriteScript(QStringLiteral("%1.js").arg(QTest::currentDataTag()).replace(' ', '_'), script);
        const BatchOutcome outcome = Execute(path);
        QVERIFY2(outcome.ended, outcome.errors.constData());
        QCOMPARE(outcome.exitCode, exitCode);
        QVERIFY2(outcome.output.endsWith(ending), outcome.output.constData());
    }

    // A file that exists but cannot be read ends the program with an error, not with the script kept
    // in the editor.
    void unreadableScriptFails()
    {
        {
            QSettings settings(ProductInfo::OrganizationName(), ProductInfo::ApplicationName());
            settings.setValue(QStringLiteral("Scripting/FileContents"), QStringLiteral("setresult(0);"));
        }
        const QString path = folder.filePath(QStringLiteral("a-folder.js"));
        QVERIFY(QDir().mkpath(path));
        const BatchOutcome outcome = Execute(path);
        QVERIFY2(outcome.ended, outcome.errors.constData());
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.output.endsWith("Batch mode: File " + path.toUtf8() +
                                         " could not be read.\nScript execution finished with errors."),
                 outcome.output.constData());
        QSettings settings(ProductInfo::OrganizationName(), ProductInfo::ApplicationName());
        QCOMPARE(settings.value(QStringLiteral("Scripting/FileContents")).toString(), QStringLiteral("setresult(0);"));
    }
};

QTEST_GUILESS_MAIN(TestBatchEndToEnd)
#include "tst_batchendtoend.moc"
