#include "app/ProductInfo.h"
#include "tests/ProcessOutput.h"
#include "tests/StopProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// Lets the other senders' traffic come, then asks the first control gear for its status until the line
// is gone: the first send without an answer, which a bus with that gear on it does not give while the
// interface is there, however busy the others keep the wire.
const char* const LoseTheLineScript = R"(pause(3000);
var answers = 0;
var status = null;
for (var i = 0; i < 400; i++) {
    status = dali(sa(0), 0x90);
    if (status === null || status === trash)
        break;
    if (answers++ === 0)
        info("answer " + status);
    pause(100);
}
info("line lost after " + answers + " answers");
// Time for the receive path to show the last message before the program ends.
pause(1500);
setresult(answers > 0 && i < 400 ? 10 : 1);
)";

// One query that gets its answer.
const char* const AskAgainScript = R"(var status = dali(sa(0), 0x90);
info("answer again " + status);
pause(1500);
setresult(status !== null && status !== trash ? 11 : 1);
)";

// The times of the emulator's reply to "lastsend", in microseconds; -1 for what it does not name.
struct LastSend
{
    qint64 forwardSettling = -1;
    qint64 backwardSettling = -1;
    qint64 exchange = -1;
};

LastSend ParseLastSend(const QString& reply)
{
    LastSend times;
    const auto number = [&reply](const QString& pattern) {
        const QRegularExpressionMatch match = QRegularExpression(pattern).match(reply);
        return match.hasMatch() ? match.captured(1).toLongLong() : -1;
    };
    times.forwardSettling = number(QStringLiteral("forward [0-9a-f]+ settling (\\d+) us"));
    times.backwardSettling = number(QStringLiteral("backward [0-9a-f]+ settling (\\d+) us"));
    times.exchange = number(QStringLiteral("; (\\d+) us from its start to its end"));
    return times;
}

} // namespace

// The real Tarvex on the real sci-emulator at real timing, automated as a user automates it: batch mode
// runs a script (Tarvex --execute) and the program exits with its result. The provider is the SCI kind
// on the emulator's link, preset in the isolated settings. The traffic of the simulated bus reaches the
// log decoded, a query gets its answer in the times of the wire model, the emulator is killed under the
// running script (the line is lost, as when the adapter is pulled), and the program finds the interface
// again on the same link once the emulator is back.
class TestSciEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QString link;
    QProcess emulator;
    QProcessEnvironment environment;

    bool StartEmulator()
    {
        emulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Real timing is the program's default: nothing is passed for it.
        emulator.start(Binary(QStringLiteral("emulators/sci/sci-emulator")),
                       {QStringLiteral("--link"), link, QStringLiteral("--rate"), QStringLiteral("4"),
                        QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--gear"), QStringLiteral("4"),
                        QStringLiteral("--devices"), QStringLiteral("1"), QStringLiteral("--exit-with-stdin")});
        if (!emulator.waitForStarted(10000))
            return false;
        const QByteArray banner = ReadEmulatorLine();
        return banner.startsWith("SCI+ interface on ") && banner.contains("real timing");
    }

    QByteArray ReadEmulatorLine()
    {
        QDeadlineTimer deadline(10000);
        while (!emulator.canReadLine() && !deadline.hasExpired() && emulator.state() == QProcess::Running)
            emulator.waitForReadyRead(50);
        return emulator.readLine().trimmed();
    }

    QString EmulatorReply(const QByteArray& command)
    {
        emulator.write(command + '\n');
        return QString::fromUtf8(ReadEmulatorLine());
    }

    QString WriteScript(const QString& name, const char* text)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != qint64(qstrlen(text)))
            return QString();
        return path;
    }

    // The settings a user leaves: the SCI provider on the emulator's link, connected at start.
    void ConnectAtStart()
    {
        QSettings settings(ProductInfo::OrganizationName(), ProductInfo::ApplicationName());
        settings.setValue(QStringLiteral("LastStartedVersion"), QStringLiteral("1.4.0.0"));
        settings.setValue(QStringLiteral("ProviderConfiguration/SelectedProviderName"), QStringLiteral("SCIPlus"));
        settings.setValue(QStringLiteral("ProviderConfiguration/AutoConnect"), true);
        settings.setValue(QStringLiteral("SCIPlus/DevicePaths"), QStringList{link});
        settings.setValue(QStringLiteral("SCIPlus/Port"), link);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        for (const char* program : {"app/Tarvex", "emulators/sci/sci-emulator"})
            QVERIFY2(QFile::exists(Binary(QLatin1String(program))), program);
        link = folder.filePath(QStringLiteral("sci.tty"));
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TARVEX_REPORT"), QStringLiteral("1"));
        QVERIFY(StartEmulator());
        ConnectAtStart();
    }

    void cleanupTestCase()
    {
        emulator.closeWriteChannel();
        if (!emulator.waitForFinished(5000))
            StopProcess(emulator);
    }

    void trafficQueryAndLostLine()
    {
        const QString script = WriteScript(QStringLiteral("lose.js"), LoseTheLineScript);
        QProcess analyzer;
        analyzer.setProcessEnvironment(environment);
        analyzer.start(Binary(QStringLiteral("app/Tarvex")), {QStringLiteral("--execute"), script});
        QVERIFY(analyzer.waitForStarted(10000));
        QByteArray errors;
        const auto waitFor = [&](const QString& pattern, int timeoutMs) {
            return WaitForStandardError(analyzer, errors, QRegularExpression(pattern), timeoutMs);
        };

        QVERIFY2(waitFor(QStringLiteral("Analyzer ready\\."), 60000), errors.constData());
        // The others' traffic, decoded by the definitions; the script itself sends only QUERY STATUS.
        QVERIFY2(waitFor(QStringLiteral("last: (DAPC|DTR0|QUERY (?!STATUS)[A-Z ]+)"), 30000), errors.constData());
        QVERIFY2(waitFor(QStringLiteral("last: answer \\d+"), 30000), errors.constData());

        // The emulator tells how its wire carried the script's last query. Every frame waits its settling
        // time after the one before, and an answered query takes the 25 to 40 ms of a real line.
        const QString reply = EmulatorReply("lastsend");
        QVERIFY2(reply.startsWith(QLatin1String("last send: forward 0190 ")), qPrintable(reply));
        const LastSend times = ParseLastSend(reply);
        QVERIFY2(times.forwardSettling >= 16300, qPrintable(reply));
        QVERIFY2(times.backwardSettling >= 5500 && times.backwardSettling <= 10500,
                 qPrintable(QString::number(times.backwardSettling)));
        QVERIFY2(times.exchange >= 25000 && times.exchange <= 40000, qPrintable(QString::number(times.exchange)));
        qInfo("%s", qPrintable(reply));

        // The adapter goes without a word: the log says so, the script's sends find no line, and the
        // program ends with the script's result.
        emulator.kill();
        QVERIFY(emulator.waitForFinished(10000));
        QVERIFY2(waitFor(QStringLiteral("last: Interface lost"), 30000), errors.constData());
        QVERIFY2(waitFor(QStringLiteral("last: line lost after \\d+ answers"), 60000), errors.constData());
        QVERIFY(analyzer.waitForFinished(60000));
        const QByteArray output = analyzer.readAllStandardOutput();
        QCOMPARE(analyzer.exitStatus(), QProcess::NormalExit);
        QVERIFY2(analyzer.exitCode() == 10, output.constData());
        QVERIFY2(output.endsWith("\nFinished script execution."), output.constData());
    }

    void interfaceFoundAgainOnTheSameLink()
    {
        // The killed emulator left its link behind; the new one puts its own terminal there.
        StopProcess(emulator); // when the test before failed early
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(StartEmulator());
        {
            QSettings settings(ProductInfo::OrganizationName(), ProductInfo::ApplicationName());
            settings.sync(); // what the analyzer wrote when it ended, not this process's cached copy
            // The port stays chosen, but a program that ended without its line does not connect at start:
            // the user asks for it again.
            QCOMPARE(settings.value(QStringLiteral("SCIPlus/Port")).toString(), link);
            settings.setValue(QStringLiteral("ProviderConfiguration/AutoConnect"), true);
        }
        const QString script = WriteScript(QStringLiteral("again.js"), AskAgainScript);
        QProcess analyzer;
        analyzer.setProcessEnvironment(environment);
        analyzer.start(Binary(QStringLiteral("app/Tarvex")), {QStringLiteral("--execute"), script});
        QVERIFY(analyzer.waitForStarted(10000));
        const bool ended = analyzer.waitForFinished(120000);
        if (!ended)
            StopProcess(analyzer);
        const QByteArray errors = analyzer.readAllStandardError();
        QVERIFY2(ended, errors.constData());
        QCOMPARE(analyzer.exitStatus(), QProcess::NormalExit);
        QVERIFY2(analyzer.exitCode() == 11, errors.constData());
        QVERIFY2(QRegularExpression(QStringLiteral("last: answer again \\d+")).match(QString::fromUtf8(errors)).hasMatch(),
                 errors.constData());
    }
};

QTEST_GUILESS_MAIN(TestSciEndToEnd)
#include "tst_sciendtoend.moc"
