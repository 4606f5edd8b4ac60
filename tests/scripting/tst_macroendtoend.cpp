#include "BatchRunSupport.h"

#include "scripting/LmAdminMacro.h"
#include "tests/StopProcess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every gear to level 128, then gear 0 to 200, as an LmAdmin macro with its comments and a loop.
const char* const Macro = "; LmAdmin macro: set the levels\r\n"
                          "FE 80            ; DAPC broadcast 128\r\n"
                          "DEFINE repeats = 2\r\n"
                          "DO (2) /* the second DAPC is harmless */\r\n"
                          "  00 C8 ! DAPC gear 0: 200\r\n"
                          "LOOP ; done\r\n"
                          "v20\r\n";

// Reads back what the macro set and exits with 10, plus 1 for gear 0 at 200, plus 2 for gear 1 at 128.
const char* const Check = "var first = dali(sa(0), 0xA0);\n"
                          "var second = dali(sa(1), 0xA0);\n"
                          "setresult(10 + (first === 200 ? 1 : 0) + (second === 128 ? 2 : 0));\n";

} // namespace

// A converted macro run by the real Tarvex in batch mode on the real pebra-emulator, through the real
// QuenorServer: the macro's commands reach the simulated gear, as a second script reads back.
class TestMacroEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QProcess emulator;
    QProcessEnvironment environment;

    // The exit code of Tarvex --execute on the file, -1 when it did not end normally.
    int Execute(const QString& name, const QByteArray& script, QByteArray* output)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
            return -1;
        file.close();
        const BatchOutcome outcome = ExecuteScript(environment, path);
        *output = outcome.output + outcome.errors;
        return outcome.exitCode;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        const QString socket = folder.filePath(QStringLiteral("pebra.sock"));
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("PEBRA_EMULATOR_SOCKET"), socket);
        environment.insert(QStringLiteral("TARVEX_REPORT"), QStringLiteral("1"));
        emulator.setProcessEnvironment(environment);
        // Fast timing: only the logic matters here, so frames reach the programs at once.
        QVERIFY(StartEmulator(emulator, Binary(QStringLiteral("emulators/pebra/pebra-emulator")),
                              {QStringLiteral("--socket"), socket, QStringLiteral("--serials"), QStringLiteral("PB000001"),
                               QStringLiteral("--gear"), QStringLiteral("2"), QStringLiteral("--devices"),
                               QStringLiteral("0"),
                               QStringLiteral("--timing"), QStringLiteral("fast"),
                               QStringLiteral("--rate"), QStringLiteral("0")}));
        ConnectAnalyzerAtStart();
    }

    void cleanupTestCase()
    {
        emulator.closeWriteChannel();
        if (!emulator.waitForFinished(5000))
            StopProcess(emulator);
    }

    void convertedMacroDrivesTheGear()
    {
        const QString script = LmAdminMacro::ToScript(QString::fromLatin1(Macro));
        QVERIFY2(!script.contains(QStringLiteral("TODO")), qPrintable(script));
        QByteArray output;
        QVERIFY2(Execute(QStringLiteral("levels.dal.js"), script.toUtf8(), &output) == 0, output.constData());
        QVERIFY2(output.contains("Finished script execution."), output.constData());
        QVERIFY2(Execute(QStringLiteral("check.js"), Check, &output) == 13, output.constData());
    }
};

QTEST_GUILESS_MAIN(TestMacroEndToEnd)
#include "tst_macroendtoend.moc"
