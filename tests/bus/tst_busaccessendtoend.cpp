// The real Tarvex in batch mode (offscreen, --execute) with the bus-server provider on the access library
// stand-in, whose line keeps real timing: it connects to the bus server's port USB1, decodes the other
// senders' traffic, its script's queries get the simulated gear's answers in the wire time the model
// gives them, and when the line loses its bus power the queries fail until the power is back and then
// are answered again. The test steers the stand-in inside the analyzer through its control socket.

#include "BusAccessHelpers.h"

#include "emulators/dalisim/DaliBusTiming.h"
#include "tests/ProcessOutput.h"
#include "tests/StopProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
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

// Asks the device type of the gear at short address 0 (the same answer every time), then asks on until
// the line no longer answers and on until it answers again. Ends with 20 plus the device type when every
// answer was that one and the line came back, else with the phase it got to.
const char* const Script = R"(// The other senders' traffic reaches the log meanwhile.
pause(2000);
var type = dali(sa(0), 0x99);
info("device type " + type);
pause(500);
var phase = 0;
var same = type !== null;
for (var i = 0; i < 3000 && phase < 2; i++) {
    var answer = dali(sa(0), 0x99);
    if (phase == 0 && answer === null) {
        phase = 1;
        info("line lost");
    } else if (phase == 1 && answer !== null) {
        phase = 2;
        info("line back");
    }
    if (answer !== null && answer !== type)
        same = false;
    pause(20);
}
pause(1000);
setresult(same && phase == 2 ? 20 + type : phase);
)";

} // namespace

class TestBusAccessEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QProcess analyzer;
    QByteArray errors;
    QLocalSocket control;

    // One command of the stand-in's control socket and its result; -100 when no answer came.
    int Command(const QString& command)
    {
        control.write(command.toUtf8() + '\n');
        QByteArray line;
        QElapsedTimer clock;
        clock.start();
        while (!line.endsWith('\n') && clock.elapsed() < 10000) {
            if (!control.canReadLine() && !control.waitForReadyRead(100))
                continue;
            line += control.readLine();
        }
        bool ok = false;
        const int result = line.trimmed().toInt(&ok);
        return ok ? result : -100;
    }

    // Waits until the stand-in counts at least count of what it reads out ("sends", "exchanges") on USB1.
    bool WaitFor(const QString& what, int count)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000 && analyzer.state() == QProcess::Running) {
            if (Command(what + QStringLiteral(" 1024")) >= count)
                return true;
            analyzer.waitForReadyRead(50);
            errors += analyzer.readAllStandardError();
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        QVERIFY2(QFile::exists(Binary(QStringLiteral("app/Tarvex"))), "app/Tarvex");
        QVERIFY(QFileInfo::exists(busAccessDir + QStringLiteral("/libDaliBusAccess.so")));
    }

    void cleanupTestCase() { StopProcess(analyzer); }

    void queriesAndALostLineOnTheBusServer()
    {
        // The bus server's folder as its installer records it, and the analyzer's store: the bus-server
        // provider on USB1, connected at start, without the change log of a first start.
        QVERIFY(CurrentKey().WriteString(QStringLiteral("DALIBusAccessDLLPath"), busAccessDir));
        {
            QSettings settings(QStringLiteral("Zelvikon"), QStringLiteral("Tarvex"));
            settings.setValue(QStringLiteral("LastStartedVersion"), QStringLiteral("1.4.0.0"));
            settings.setValue(QStringLiteral("ProviderConfiguration/SelectedProviderName"),
                              QStringLiteral("DaliBusAccessDaliProvider"));
            settings.setValue(QStringLiteral("ProviderConfiguration/AutoConnect"), true);
            settings.setValue(QStringLiteral("DaliBusAccessDaliProvider/Port"), QStringLiteral("USB1"));
        }
        const QString script = folder.filePath(QStringLiteral("lost-line.js"));
        {
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(Script) == qint64(qstrlen(Script)));
        }

        // The stand-in as a user meets it: real timing by default, a few exchanges of the others a second.
        const QString socket = folder.filePath(QStringLiteral("busaccess.sock"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DALIBUSACCESS_TIMING"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TARVEX_REPORT"), QStringLiteral("1"));
        environment.insert(QStringLiteral("DALIBUSACCESS_CONTROL"), socket);
        environment.insert(QStringLiteral("DALIBUSACCESS_PORTS"), QStringLiteral("1"));
        environment.insert(QStringLiteral("DALIBUSACCESS_RATE"), QStringLiteral("4"));
        environment.insert(QStringLiteral("DALIBUSACCESS_SEED"), QStringLiteral("5"));
        analyzer.setProcessEnvironment(environment);
        analyzer.start(Binary(QStringLiteral("app/Tarvex")), {QStringLiteral("--execute"), script});
        QVERIFY(analyzer.waitForStarted(10000));

        // Connected: the library is loaded, its socket listens and port USB1 is open.
        QTRY_VERIFY_WITH_TIMEOUT(analyzer.state() != QProcess::Running || QFile::exists(socket), 30000);
        control.connectToServer(socket);
        QVERIFY2(control.waitForConnected(10000), qPrintable(control.errorString()));
        QCOMPARE(Command(QStringLiteral("timing")), 1);
        QTRY_VERIFY_WITH_TIMEOUT(Command(QStringLiteral("handle 1024")) > 0, 30000);

        // The others' traffic arrives decoded: names of the definitions, not raw frames.
        const QRegularExpression decoded(QStringLiteral("last: (DAPC|QUERY [A-Z ]+|DTR0|ADD TO GROUP|GO TO SCENE)"));
        QVERIFY2(WaitForStandardError(analyzer, errors, decoded, 60000), errors.constData());

        // The first query and its answer, with the model's times of the exchange: the forward frame
        // waited its settling time behind the frame on the wire before it, the answer came inside the
        // answer window, and the round trip took what a real line takes.
        QVERIFY2(WaitFor(QStringLiteral("exchanges"), 1), errors.constData());
        const int first = Command(QStringLiteral("lastresult 1024"));
        QVERIFY2(first >= 0x100, qPrintable(QString::number(first)));
        const int settling = Command(QStringLiteral("lastsettling 1024"));
        QVERIFY2(settling >= int(DaliSim::SettlingWindowOfPriority(3).minimum), qPrintable(QString::number(settling)));
        const int answerSettling = Command(QStringLiteral("lastanswersettling 1024"));
        const DaliSim::SettlingWindow answerWindow = DaliSim::SettlingWindowOfPriority(0);
        QVERIFY(answerSettling >= int(answerWindow.minimum) && answerSettling <= int(answerWindow.maximum));
        const int duration = Command(QStringLiteral("lastduration 1024"));
        QCOMPARE(duration, int(DaliSim::FrameDurationUs(16) + quint32(answerSettling) + DaliSim::FrameDurationUs(8)));
        QVERIFY2(duration >= 25000 && duration <= 40000, qPrintable(QString::number(duration)));
        qInfo("query with its answer: %d us on the wire, %d us settling before it", duration, settling);

        // The line loses its bus power while the script asks on, and gets it back after a few refused
        // sends.
        QVERIFY2(WaitFor(QStringLiteral("exchanges"), 3), errors.constData());
        QCOMPARE(Command(QStringLiteral("busdown 1024")), 0);
        const int sendsAtLoss = Command(QStringLiteral("sends 1024"));
        const int exchangesAtLoss = Command(QStringLiteral("exchanges 1024"));
        QVERIFY2(WaitFor(QStringLiteral("sends"), sendsAtLoss + 3), errors.constData());
        // Nothing went out meanwhile (a send already on the wire at the loss may still have ended).
        QVERIFY(Command(QStringLiteral("exchanges 1024")) <= exchangesAtLoss + 1);
        QCOMPARE(Command(QStringLiteral("busup 1024")), 0);

        QVERIFY2(analyzer.waitForFinished(120000), errors.constData());
        errors += analyzer.readAllStandardError();
        const QByteArray output = analyzer.readAllStandardOutput();
        QCOMPARE(analyzer.exitStatus(), QProcess::NormalExit);
        // Every answer was the gear's device type, before the loss and after it.
        QVERIFY2(analyzer.exitCode() == 20 + (first & 0xFF),
                 qPrintable(QStringLiteral("exit %1, answer %2\n").arg(analyzer.exitCode()).arg(first & 0xFF) +
                            QString::fromUtf8(output + errors)));
        QVERIFY2(output.endsWith("\nFinished script execution."), output.constData());
    }
};

QTEST_GUILESS_MAIN(TestBusAccessEndToEnd)
#include "tst_busaccessendtoend.moc"
