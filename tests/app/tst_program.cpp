/*
 * Tests the command line and the scale rule by direct calls, and the program's start by running
 * the built executable as a child process. The data tables feed CommandLine::Parse and
 * OrbelleApplication::UiScale without a window. The process tests go through Start, which gives
 * each run a settings folder below one shared temporary folder, and then judge the run by its
 * output, its exit code and the settings file it leaves. The executable is looked up below the
 * folder named in TARVEX_TEST_BINARY_DIR, and initTestCase has to find it there before the other
 * tests make sense.
 */
#include "app/OrbelleApplication.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The command-line contract of the Tarvex program, and its start with the names and scale it sets.
class TestProgram : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

    // With the variable unset the path becomes relative, "app/Tarvex", and is looked up from the
    // working directory.
    QString Program() const
    {
        return QDir(QString::fromLocal8Bit(qgetenv("TARVEX_TEST_BINARY_DIR"))).filePath(QStringLiteral("app/Tarvex"));
    }

    // A program run with a settings folder of its own.
    void Start(QProcess& process, const QStringList& arguments, const QString& config)
    {
        // The child keeps the caller's environment, such as its search paths, and only the entries
        // below are replaced.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // On Unix, QSettings puts user files below this folder, so the tests can look for
        // <config>/Zelvikon/Tarvex.conf and never touch the user's own settings.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        // The offscreen platform lets the program build its windows on a machine without a
        // display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TARVEX_REPORT"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        // Returns before the program is up. A failed start shows only in the waits of the calling
        // test.
        process.start(Program(), arguments);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        // A failure here makes Qt Test skip the remaining tests, so a missing executable is
        // reported once and not as a row of timeouts.
        QVERIFY(QFile::exists(Program()));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("batch");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("file");
        // Each list starts with the program's own name, as QCoreApplication::arguments() does; it
        // must not be taken for the file to open.
        QTest::newRow("nothing") << QStringList{"Tarvex"} << false << "" << "";
        QTest::newRow("a log file") << QStringList{"Tarvex", "a.dali"} << false << "" << "a.dali";
        QTest::newRow("two log files: the first") << QStringList{"Tarvex", "a.dali", "b.dali"} << false << ""
                                                  << "a.dali";
        // Without a script name after it, --execute neither starts batch mode nor counts as a file
        // name.
        QTest::newRow("--execute alone") << QStringList{"Tarvex", "--execute"} << false << "" << "";
        // The dangling --execute also drops the file before it: the expected file is empty, not
        // "a.dali".
        QTest::newRow("--execute last after a file") << QStringList{"Tarvex", "a.dali", "--execute"} << false << ""
                                                      << "";
        QTest::newRow("a file, then a script") << QStringList{"Tarvex", "a.dali", "--execute", "s.js"} << true
                                               << "s.js" << "";
        QTest::newRow("the first --execute") << QStringList{"Tarvex", "--execute", "s.js", "--execute", "t.js"}
                                             << true << "s.js" << "";
        // The misspelt option is an ordinary first argument and so becomes the file to open;
        // "s.js" after it is ignored like any second file.
        QTest::newRow("case matters") << QStringList{"Tarvex", "--EXECUTE", "s.js"} << false << "" << "--EXECUTE";
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, batch);
        QFETCH(QString, script);
        QFETCH(QString, file);
        const CommandLine line = CommandLine::Parse(arguments);
        QCOMPARE(line.batchMode, batch);
        QCOMPARE(line.scriptFile, script);
        QCOMPARE(line.fileToOpen, file);
    }

    void uiScale_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<double>("scale");
        QTest::newRow("ratio 1 at 96 dpi") << 1.0 << 96 << 1.0;
        QTest::newRow("ratio 1 at 144 dpi") << 1.0 << 144 << 1.0;
        // This row and the next pin the step: at ratio 1 the scale moves in whole numbers, so 191
        // / 96 = 1.99 still gives 1 and 192 / 96 gives 2.
        QTest::newRow("ratio 1 at 191 dpi") << 1.0 << 191 << 1.0;
        QTest::newRow("ratio 1 at 192 dpi") << 1.0 << 192 << 2.0;
        // A ratio other than 1 is handed on unchanged, fractions included.
        QTest::newRow("ratio 1.5") << 1.5 << 96 << 1.5;
        QTest::newRow("ratio 2 ignores the dpi") << 2.0 << 96 << 2.0;
        // 75 / 96 cut to a whole number would be 0, a scale that makes everything vanish.
        QTest::newRow("below 96 dpi counts as 96") << 1.0 << 75 << 1.0;
    }
    void uiScale()
    {
        QFETCH(double, ratio);
        QFETCH(int, dpi);
        QFETCH(double, scale);
        QCOMPARE(OrbelleApplication::UiScale(ratio, dpi), scale);
    }

    void missingScriptEndsWithCodeTwoAndShowsNoWindow()
    {
        const QString config = folder.filePath(QStringLiteral("missing"));
        QProcess process;
        Start(process, {QStringLiteral("--execute"), QStringLiteral("no-such-script.js")}, config);
        QVERIFY(process.waitForFinished(30000));
        // An exit code means something only after a normal exit, so the status is compared first.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
        QCOMPARE(process.readAllStandardOutput(), QByteArray("Batch mode: File no-such-script.js not found.\n"));
        // No window was built: nothing was read from or written to the settings store.
        QVERIFY(!QFile::exists(config + QStringLiteral("/Zelvikon/Tarvex.conf")));
    }

    void batchStartShowsNoChangeLog()
    {
        const QString config = folder.filePath(QStringLiteral("batch"));
        const QString script = folder.filePath(QStringLiteral("script.js"));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("setresult(0);\n");
        // Closing writes the buffered line to disk before the program looks for the script.
        file.close();

        QProcess process;
        Start(process, {QStringLiteral("--execute"), script}, config);
        QByteArray output;
        // The macro evaluates its condition repeatedly and each read empties the channel, so the
        // pieces are gathered in output until a line is complete.
        QTRY_VERIFY_WITH_TIMEOUT((output += process.readAllStandardOutput()).contains("\n"), 30000);
        QCOMPARE(output, QByteArray("Attempting to execute ") + script.toUtf8() + '\n');
        // A change log would wait for a click before the start-up ends.
        QByteArray errors;
        QTRY_VERIFY_WITH_TIMEOUT((errors += process.readAllStandardError()).contains("Analyzer ready."), 30000);
        process.terminate();
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        // Read only after the process has ended, when its settings have been written out.
        // AutoPause shows that the store was really written, so the absence of LastStartedVersion
        // below is not just that of an empty file.
        QSettings stored(config + QStringLiteral("/Zelvikon/Tarvex.conf"), QSettings::IniFormat);
        QVERIFY(stored.contains(QStringLiteral("AutoPause")));
        QVERIFY(!stored.contains(QStringLiteral("LastStartedVersion")));
    }
};

// No GUI application is needed in this process: windows are built only in the child.
QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
