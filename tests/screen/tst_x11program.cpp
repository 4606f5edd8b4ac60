#include "tests/ProcessOutput.h"
#include "tests/StopProcess.h"
#include "tests/bus/EndToEndHelpers.h"

#include "platform/RegistryStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString MainWindowTitle = QStringLiteral("Tarvex - DALI bus analyzer");
// Qt's own helper windows (the client leader, the selection owner) are 1x1 or 3x3 and never mapped.
constexpr int HelperWindowSize = 4;

// What the X server says of one top-level window.
struct TopLevelWindow
{
    QString id;
    QString title; // empty when the window has no name
    qint64 pid = 0; // of _NET_WM_PID; 0 when the window does not name its program
    bool viewable = false;
    QRect geometry;

    QString Describe() const
    {
        return QStringLiteral("%1 \"%2\" pid %3 %4 %5x%6+%7+%8")
            .arg(id, title)
            .arg(pid)
            .arg(viewable ? QStringLiteral("mapped") : QStringLiteral("unmapped"))
            .arg(geometry.width())
            .arg(geometry.height())
            .arg(geometry.x())
            .arg(geometry.y());
    }
};

// The output of an X utility, or an empty text when it could not run.
QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QString();
    return QString::fromUtf8(tool.readAllStandardOutput());
}

int Field(const QString& text, const QString& name)
{
    const QRegularExpression field(QStringLiteral("^\\s*%1:\\s*(-?\\d+)").arg(QRegularExpression::escape(name)),
                                   QRegularExpression::MultilineOption);
    return field.match(text).captured(1).toInt();
}

// Every child of the root window, as xwininfo and xprop tell of it. Without a window manager the
// programs' top-level windows are the root's children themselves.
QList<TopLevelWindow> TopLevelWindows()
{
    QList<TopLevelWindow> windows;
    const QString children = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    const QRegularExpression child(QStringLiteral("^\\s+(0x[0-9a-fA-F]+) "), QRegularExpression::MultilineOption);
    for (auto it = child.globalMatch(children); it.hasNext();) {
        TopLevelWindow window;
        window.id = it.next().captured(1);
        const QString info = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window.id});
        if (info.isEmpty())
            continue; // gone between the two calls
        const QRegularExpression name(QStringLiteral("Window id: 0x[0-9a-fA-F]+ \"(.*)\"\\s*$"),
                                      QRegularExpression::MultilineOption);
        window.title = name.match(info).captured(1);
        window.viewable = info.contains(QLatin1String("Map State: IsViewable"));
        window.geometry = QRect(Field(info, QStringLiteral("Absolute upper-left X")),
                                Field(info, QStringLiteral("Absolute upper-left Y")),
                                Field(info, QStringLiteral("Width")), Field(info, QStringLiteral("Height")));
        const QString pid = RunTool(QStringLiteral("xprop"), {QStringLiteral("-id"), window.id, QStringLiteral("_NET_WM_PID")});
        window.pid = QRegularExpression(QStringLiteral("= (\\d+)")).match(pid).captured(1).toLongLong();
        windows.append(window);
    }
    return windows;
}

QString Describe(const QList<TopLevelWindow>& windows)
{
    QStringList lines;
    for (const TopLevelWindow& window : windows)
        lines.append(window.Describe());
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// The real Tarvex on a real X display (Xvfb through run-x11.sh, at the size the test is registered
// with), with the settings of a first start, on the real pebra-emulator; it starts QuenorServer itself.
// Once decoded traffic is in its log, the X server is asked from outside which windows the program
// shows: the main window alone, on the screen, and none of its tool windows as a window of its own.
class TestX11Program : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QProcess emulator;
    QProcess analyzer;
    QByteArray analyzerErrors;
    QRect screen;
    QList<TopLevelWindow> programWindows; // as they were once the main window was mapped

    RegistryStore ServerKey() const
    {
        return RegistryStore(RegistryStore::CurrentUser, QStringLiteral("SOFTWARE\\Zelvikon\\Quenor-Server"));
    }

    bool WaitForAnalyzer(const QRegularExpression& text, int timeoutMs)
    {
        return WaitForStandardError(analyzer, analyzerErrors, text, timeoutMs);
    }

    // The windows of the analyzer: those that name its process, and those that name none, since only the
    // analyzer and the server it started draw on this display.
    QList<TopLevelWindow> AnalyzerWindows() const
    {
        QList<TopLevelWindow> windows;
        for (const TopLevelWindow& window : TopLevelWindows()) {
            if (window.pid == 0 || window.pid == analyzer.processId())
                windows.append(window);
        }
        return windows;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "run through run-x11.sh, which starts the X server");
        for (const char* program : {"app/Tarvex", "server/QuenorServer", "emulators/pebra/pebra-emulator"})
            QVERIFY2(QFile::exists(Binary(QLatin1String(program))), program);
        for (const char* tool : {"xwininfo", "xprop"})
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(), "x11-utils is missing");

        const QString root = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-root")});
        screen = QRect(0, 0, Field(root, QStringLiteral("Width")), Field(root, QStringLiteral("Height")));
        QVERIFY2(!screen.isEmpty(), qPrintable(root));
        const QString size = qEnvironmentVariable("TARVEX_TEST_SCREEN");
        if (!size.isEmpty())
            QCOMPARE(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()), size);

        const QString socket = folder.filePath(QStringLiteral("pebra.sock"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PEBRA_EMULATOR_SOCKET"), socket);
        emulator.setProcessEnvironment(environment);
        // Fast timing: only the logic matters here, so frames reach the programs at once.
        QVERIFY(StartEmulator(emulator, Binary(QStringLiteral("emulators/pebra/pebra-emulator")),
                              {QStringLiteral("--socket"), socket, QStringLiteral("--serials"), QStringLiteral("PB000001"),
                               QStringLiteral("--gear"), QStringLiteral("4"), QStringLiteral("--devices"),
                               QStringLiteral("1"),
                               QStringLiteral("--timing"), QStringLiteral("fast"),
                               QStringLiteral("--rate"), QStringLiteral("20"),
                               QStringLiteral("--seed"), QStringLiteral("7")}));

        // A first start, but on the emulated interface and without the change log, which is a dialog of
        // its own: only the provider's choice and the version seen are stored.
        {
            QSettings settings(QStringLiteral("Zelvikon"), QStringLiteral("Tarvex"));
            QVERIFY2(settings.allKeys().isEmpty(), "the settings are not those of a first start");
            settings.setValue(QStringLiteral("LastStartedVersion"), QStringLiteral("1.4.0.0"));
            settings.setValue(QStringLiteral("ProviderConfiguration/SelectedProviderName"), QStringLiteral("pebra"));
            settings.setValue(QStringLiteral("ProviderConfiguration/AutoConnect"), true);
            settings.setValue(QStringLiteral("pebra/Port"), QStringLiteral("PB000001"));
        }

        environment.insert(QStringLiteral("TARVEX_REPORT"), QStringLiteral("1"));
        analyzer.setProcessEnvironment(environment);
        analyzer.start(Binary(QStringLiteral("app/Tarvex")), QStringList());
        QVERIFY(analyzer.waitForStarted(10000));
        QVERIFY2(WaitForAnalyzer(QRegularExpression(QStringLiteral("Analyzer ready\\.")), 60000),
                 analyzerErrors.constData());
        const QRegularExpression decoded(QStringLiteral("last: (DAPC|QUERY [A-Z ]+|DTR0|ADD TO GROUP|GO TO SCENE)"));
        QVERIFY2(WaitForAnalyzer(decoded, 60000), analyzerErrors.constData());

        // The main window was shown before the first row came; the X server may still be catching up.
        QElapsedTimer clock;
        clock.start();
        bool mapped = false;
        while (!mapped && clock.elapsed() < 30000) {
            programWindows = AnalyzerWindows();
            for (const TopLevelWindow& window : qAsConst(programWindows))
                mapped = mapped || (window.viewable && window.title == MainWindowTitle);
            if (!mapped)
                QTest::qWait(200);
        }
        QVERIFY2(mapped, qPrintable(Describe(programWindows)));
    }

    void cleanupTestCase()
    {
        StopProcess(analyzer);
        StopEmulator(emulator);
    }

    void mainWindowIsShownOnceOnTheScreen()
    {
        QList<TopLevelWindow> main;
        for (const TopLevelWindow& window : qAsConst(programWindows)) {
            if (window.viewable && window.title == MainWindowTitle)
                main.append(window);
        }
        QVERIFY2(main.size() == 1, qPrintable(Describe(programWindows)));
        QVERIFY2(screen.contains(main.first().geometry),
                 qPrintable(QStringLiteral("The main window reaches beyond the %1x%2 screen: %3")
                                .arg(screen.width())
                                .arg(screen.height())
                                .arg(main.first().Describe())));
    }

    void noToolWindowIsAWindowOfItsOwn()
    {
        QList<TopLevelWindow> stray;
        for (const TopLevelWindow& window : qAsConst(programWindows)) {
            const bool helperSized =
                window.geometry.width() <= HelperWindowSize && window.geometry.height() <= HelperWindowSize;
            // A tool window that left its dock shows as a window of its own, named or not.
            if (window.viewable && window.title != MainWindowTitle && (!helperSized || !window.title.isEmpty()))
                stray.append(window);
        }
        QVERIFY2(stray.isEmpty(), qPrintable(QStringLiteral("Shown besides the main window:\n") + Describe(stray)));
    }

    void sigtermClosesTheProgramCleanly()
    {
        QVERIFY(analyzer.state() == QProcess::Running);
        analyzer.terminate();
        QVERIFY(analyzer.waitForFinished(60000));
        analyzerErrors += analyzer.readAllStandardError();
        QCOMPARE(analyzer.exitStatus(), QProcess::NormalExit);
        QVERIFY2(analyzer.exitCode() == 0, analyzerErrors.right(2000).constData());
        // The server, left without clients, ends by itself before this display goes away.
        QTRY_VERIFY_WITH_TIMEOUT(!ServerKey().ReadDword(QStringLiteral("Port")), 60000);
        QSettings settings(QStringLiteral("Zelvikon"), QStringLiteral("Tarvex"));
        settings.sync(); // what the analyzer wrote when it closed, not this process's cached copy
        QVERIFY(settings.contains(QStringLiteral("MainWindowGeometry")));
    }
};

QTEST_GUILESS_MAIN(TestX11Program)
#include "tst_x11program.moc"
