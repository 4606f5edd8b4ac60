#include "platform/RegistryStore.h"
#include "tests/ProcessOutput.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString Binary(const QString& relative)
{
    return QDir(QString::fromLocal8Bit(qgetenv("TARVEX_TEST_BINARY_DIR"))).filePath(relative);
}

void Stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

// The real Tarvex, offscreen, on the real pebra-emulator: the analyzer starts QuenorServer itself, and
// the traffic of the simulated bus reaches its log decoded. Each program is a process of its own.
class TestEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QProcess emulator;
    QProcess analyzer;
    QByteArray analyzerErrors;

    RegistryStore ServerKey() const
    {
        return RegistryStore(RegistryStore::CurrentUser, QStringLiteral("SOFTWARE\\Zelvikon\\Quenor-Server"));
    }

    bool WaitForAnalyzer(const QByteArray& text, int timeoutMs)
    {
        return WaitForStandardError(analyzer, analyzerErrors,
                                    QRegularExpression(QRegularExpression::escape(QString::fromUtf8(text))), timeoutMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        for (const char* program : {"app/Tarvex", "server/QuenorServer", "emulators/pebra/pebra-emulator"})
            QVERIFY2(QFile::exists(Binary(QLatin1String(program))), program);
    }

    void cleanupTestCase()
    {
        Stop(analyzer);
        emulator.closeWriteChannel();
        if (!emulator.waitForFinished(5000))
            Stop(emulator);
    }

    void liveDecodedTrafficReachesTheLog()
    {
        const QString socket = folder.filePath(QStringLiteral("pebra.sock"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("PEBRA_EMULATOR_SOCKET"), socket);

        emulator.setProcessEnvironment(environment);
        // Fast timing: only the logic matters here, so frames reach the programs at once.
        emulator.start(Binary(QStringLiteral("emulators/pebra/pebra-emulator")),
                       {QStringLiteral("--socket"), socket, QStringLiteral("--serials"), QStringLiteral("PB000001"),
                        QStringLiteral("--gear"), QStringLiteral("4"), QStringLiteral("--devices"),
                        QStringLiteral("1"),
                        QStringLiteral("--timing"), QStringLiteral("fast"),
                        QStringLiteral("--rate"), QStringLiteral("20"),
                        QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--exit-with-stdin")});
        QVERIFY(emulator.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 10000);

        // The analyzer's store selects the USB interface on the emulator's interface and connects at start.
        {
            QSettings settings(QStringLiteral("Zelvikon"), QStringLiteral("Tarvex"));
            settings.setValue(QStringLiteral("LastStartedVersion"), QStringLiteral("1.4.0.0"));
            settings.setValue(QStringLiteral("ProviderConfiguration/SelectedProviderName"), QStringLiteral("pebra"));
            settings.setValue(QStringLiteral("ProviderConfiguration/AutoConnect"), true);
            settings.setValue(QStringLiteral("pebra/Port"), QStringLiteral("PB000001"));
        }
        QVERIFY(!ServerKey().ReadDword(QStringLiteral("Port")));

        environment.insert(QStringLiteral("TARVEX_REPORT"), QStringLiteral("1"));
        analyzer.setProcessEnvironment(environment);
        QElapsedTimer started;
        started.start();
        analyzer.start(Binary(QStringLiteral("app/Tarvex")), QStringList());
        QVERIFY(analyzer.waitForStarted(5000));

        QVERIFY2(WaitForAnalyzer("Analyzer ready.", 30000), analyzerErrors.constData());
        QVERIFY2(WaitForAnalyzer("last: Interface connected", 30000), analyzerErrors.constData());
        // The analyzer found no server and started one, which published its address.
        QVERIFY(ServerKey().ReadDword(QStringLiteral("Port")));

        // Decoded commands of the simulated traffic: names of the definitions, not raw frames.
        const QRegularExpression decoded(QStringLiteral("last: (DAPC|QUERY [A-Z ]+|DTR0|ADD TO GROUP|GO TO SCENE)"));
        QElapsedTimer clock;
        clock.start();
        int rows = 0;
        while (clock.elapsed() < 30000 && rows < 20) {
            analyzer.waitForReadyRead(100);
            analyzerErrors += analyzer.readAllStandardError();
            rows = int(analyzerErrors.count("last: ") - 2);
            if (analyzer.state() == QProcess::NotRunning)
                break;
        }
        QVERIFY2(QString::fromUtf8(analyzerErrors).contains(decoded), analyzerErrors.constData());
        QVERIFY2(rows >= 20, analyzerErrors.constData());
        qInfo("20 decoded rows %lld ms after the start", static_cast<long long>(started.elapsed()));

        // Closed as a user would: the window saves its settings, and the server, left without clients,
        // ends by itself and takes its published address with it.
        analyzer.terminate();
        QVERIFY(analyzer.waitForFinished(30000));
        QCOMPARE(analyzer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(analyzer.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!ServerKey().ReadDword(QStringLiteral("Port")), 30000);
        QSettings settings(QStringLiteral("Zelvikon"), QStringLiteral("Tarvex"));
        QCOMPARE(settings.value(QStringLiteral("pebra/Port")).toString(), QStringLiteral("PB000001"));
    }
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
