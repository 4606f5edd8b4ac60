/*
 * Builds a sixteen-line set-up through the widgets of the configuration dialog, then checks that
 * it comes back from the stored settings and from a saved file. The first case writes both the
 * settings and the file, and the two later ones read them, so neither can run without it. Each
 * case makes its own ProviderConfiguration and ends it with EndConfiguration, which waits until
 * the emulator counts no open interface, so the next case starts from none. That count comes from
 * the emulator itself and so confirms what the dialog and the providers say of their connections.
 */
#include "tests/AnalyzerIdentity.h"
#include "tests/bus/EndToEndHelpers.h"
#include "tests/bus/FirmwareTestHelpers.h"
#include "tests/tools/ChosenFile.h"

#include "bus/ConnectButton.h"
#include "bus/DaliComProviderBase.h"
#include "bus/ProviderConfiguration.h"
#include "bus/ReceivedEntryQueue.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliStatusEntry.h"
#include "tools/ProviderConfigurationDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Also the number of interfaces the emulator is started with, so there is exactly one for each
// line.
constexpr int Lines = 16;

QString Serial(int line)
{
    return QStringLiteral("PB%1").arg(line, 6, 10, QLatin1Char('0'));
}

// What a set-up file or store says of each configured provider, in order: type, line and port.
QStringList SetUp(QSettings& store)
{
    QStringList providers;
    store.beginGroup(QStringLiteral("ProviderConfiguration"));
    // Groups count from Provider1 without gaps, and the first missing number ends the list. An
    // entry reads like "pebra 7 PB000007".
    for (int k = 1;; ++k) {
        const QString group = QStringLiteral("Provider%1").arg(k);
        if (!store.childGroups().contains(group))
            break;
        providers << QStringLiteral("%1 %2 %3")
                         .arg(store.value(group + QStringLiteral("/Type")).toString(),
                              store.value(group + QStringLiteral("/Line")).toString(),
                              store.value(group + QStringLiteral("/pebra/Port")).toString());
    }
    // Put in front so that one list comparison covers the mode along with the providers. It has to
    // be read before endGroup, as the key lies in the same group.
    providers.prepend(QStringLiteral("multi=") + store.value(QStringLiteral("MultiMode")).toString());
    store.endGroup();
    return providers;
}

QStringList ExpectedSetUp()
{
    QStringList providers{QStringLiteral("multi=true")};
    for (int line = 1; line <= Lines; ++line)
        providers << QStringLiteral("pebra %1 %2").arg(line).arg(Serial(line));
    return providers;
}

} // namespace

// The provider configuration dialog builds a 16-line multi-mode set-up on 16 emulated USB interfaces,
// served by the real QuenorServer from the real pebra-emulator, each a process of its own. The set-up
// survives a restart of the analyzer (its settings) and a .prc file round trip. The cases run in order.
class TestMultiLineEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QProcess emulator;
    EmulatorControl control;
    // The dialog works on this object through a plain pointer, so the cases destroy the dialog
    // first and the configuration after it.
    std::unique_ptr<ProviderConfiguration> configuration;
    QString setUpFile;

    // Interfaces that a client of the emulator (the server) has open.
    int OpenInterfaces()
    {
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("open=(\\d+)")).match(control(QStringLiteral("stats")));
        // -1 when the emulator gives no usable reply, so that a failed query is not taken for
        // "none open", which EndConfiguration waits for.
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

    std::unique_ptr<ProviderConfigurationDialog> OpenDialog()
    {
        auto dialog = std::make_unique<ProviderConfigurationDialog>(nullptr, configuration.get());
        dialog->show();
        return dialog;
    }

    static QComboBox* PortBox(ProviderConfigurationDialog::ProviderRow* row)
    {
        // The first combo box in the row's toolbar, or null if it has none.
        return row->ToolbarContainer()->findChild<QComboBox*>();
    }

    // Every configured provider connected on its line 1 to 16, to the interface of that number.
    void VerifyConnectedSetUp(ProviderConfigurationDialog* dialog)
    {
        const QList<DaliProvider*> providers = configuration->GetConfiguredProviders();
        QCOMPARE(providers.size(), Lines);
        QVERIFY(configuration->IsMultiMode());
        for (int k = 0; k < Lines; ++k) {
            auto* provider = static_cast<DaliComProviderBase*>(providers.at(k));
            QCOMPARE(provider->TypeName(), QStringLiteral("pebra"));
            QCOMPARE(provider->Line(), k + 1);
            // Connecting goes on while the event loop runs, so each line is waited for; the port
            // is compared once the line is connected.
            QTRY_COMPARE_WITH_TIMEOUT(provider->GetConnectionStatus(), int(DaliProvider::Connected), 20000);
            QCOMPARE(provider->CurrentPort().Key(), Serial(k + 1));
            if (dialog) {
                ProviderConfigurationDialog::ProviderRow* row = dialog->Rows().at(k);
                QCOMPARE(row->Provider(), provider);
                QCOMPARE(row->LineBox()->currentText(), QString::number(k + 1));
                QVERIFY(PortBox(row)->currentText().contains(Serial(k + 1)));
                QCOMPARE(row->ToolbarContainer()->findChild<ConnectButton*>()->text(), QStringLiteral("Disconnect"));
            }
        }
        QCOMPARE(configuration->GetUsedLines().size(), Lines);
        // Each line's interface reported itself connected, tagged with its line.
        QSet<int> connectedLines;
        // TakeAll empties the queue, so the lines have to be collected over several rounds, with
        // events processed in between to let more entries arrive. The set counts a line that
        // reports twice once. Entries of other kinds are dropped on the way.
        QDeadlineTimer deadline(20000);
        while (connectedLines.size() < Lines && !deadline.hasExpired()) {
            for (ReceivedEntryQueue::Item& item : configuration->EntryQueue()->TakeAll()) {
                const auto* status = dynamic_cast<const DaliStatusEntry*>(item.entry.get());
                // The line number is in the low byte of the tag; the bits above it are masked off.
                if (status && status->code == InterfaceConnected)
                    connectedLines.insert(status->lineTag & 0xFF);
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        QCOMPARE(connectedLines.size(), Lines);
        QTRY_COMPARE_WITH_TIMEOUT(OpenInterfaces(), Lines, 20000);
    }

    void EndConfiguration()
    {
        // Destroying the configuration takes its providers with it. The wait is needed because the
        // closing reaches the emulator through another process.
        configuration.reset();
        // The providers closed their interfaces as they went.
        QTRY_COMPARE_WITH_TIMEOUT(OpenInterfaces(), 0, 20000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        // Checked before anything starts, so that a program that was not built is named here
        // instead of showing up later as a timeout.
        for (const char* program : {"app/Tarvex", "server/QuenorServer", "emulators/pebra/pebra-emulator"})
            QVERIFY2(QFile::exists(Binary(QLatin1String(program))), program);
        UseAnalyzerIdentity();
        const QString socket = UseEmulatedInstallation(folder.path());
        QVERIFY(!socket.isEmpty());
        setUpFile = folder.filePath(QStringLiteral("sixteen.prc"));

        // The same socket goes to the control and to the emulator's command line, so that the
        // counts asked for are those of this emulator.
        control.socket = socket;
        // Fast timing: only the logic matters here, so frames reach the programs at once.
        QVERIFY(StartEmulator(emulator, Binary(QStringLiteral("emulators/pebra/pebra-emulator")),
                              {QStringLiteral("--socket"), socket, QStringLiteral("--interfaces"),
                               QString::number(Lines),
                               QStringLiteral("--timing"), QStringLiteral("fast"),
                               QStringLiteral("--rate"), QStringLiteral("2")}));
    }

    void cleanupTestCase()
    {
        // A case that failed half way leaves its configuration behind. It goes first, while the
        // server and the emulator still run and the providers can close their interfaces.
        configuration.reset();
        StopServerAndEmulator(emulator);
    }

    void dialogBuildsSixteenLines()
    {
        configuration = std::make_unique<ProviderConfiguration>();
        configuration->Initialize(&ApplicationSettings());
        auto dialog = OpenDialog();
        // Ticking the box switches the configuration to multi mode at once, before any provider is
        // added.
        dialog->EnableCheckBox()->setChecked(true);
        QVERIFY(configuration->IsMultiMode());
        for (int line = 1; line <= Lines; ++line) {
            // The last row is the empty one for adding. Choosing a type turns it into the
            // provider's row and puts a new empty row behind it, so it is looked up again in each
            // round and the provider is then found at line - 1.
            ProviderConfigurationDialog::ProviderRow* empty = dialog->Rows().last();
            QVERIFY(empty->AddButton()->isEnabled());
            QAction* usb = nullptr;
            for (QAction* action : empty->AddButton()->menu()->actions()) {
                if (action->text() == QLatin1String("Zelvik Quenor"))
                    usb = action;
            }
            QVERIFY(usb);
            usb->trigger();
            ProviderConfigurationDialog::ProviderRow* row = dialog->Rows().at(line - 1);
            QCOMPARE(row->Line(), line);
            QComboBox* ports = PortBox(row);
            QVERIFY(ports);
            // A port's text ends with its serial in brackets, for example "(PB000007)", whatever
            // stands in front of it.
            const int index = ports->findText(QStringLiteral("(%1)").arg(Serial(line)), Qt::MatchEndsWith);
            QVERIFY2(index >= 0, qPrintable(Serial(line)));
            // The port is chosen before the click, as the button connects to the port that is set.
            ports->setCurrentIndex(index);
            row->ToolbarContainer()->findChild<ConnectButton*>()->click();
        }
        // All lines taken: no seventeenth row.
        QVERIFY(!dialog->Rows().last()->AddButton()->isEnabled());
        VerifyConnectedSetUp(dialog.get());

        // The chooser answers with this path in place of a file dialog, which would wait for a
        // user. The file is kept for the last case to load.
        dialog->SetFileChooser(ChosenFile(setUpFile));
        dialog->OnSaveConfiguration();
        QSettings written(setUpFile, QSettings::IniFormat);
        QCOMPARE(SetUp(written), ExpectedSetUp());
        dialog->ButtonBox()->button(QDialogButtonBox::Close)->click();
        QVERIFY(dialog->isHidden());
        dialog.reset();

        // As the main window does when it closes.
        configuration->SaveSettings(&ApplicationSettings());
        // Writes the settings out, so that the separate QSettings object below and the analyzer's
        // own process in the next case find them.
        ApplicationSettings().sync();
        QSettings stored(QStringLiteral("Zelvikon"), QStringLiteral("Tarvex"));
        QCOMPARE(SetUp(stored), ExpectedSetUp());
        EndConfiguration();
    }

    void setUpSurvivesARestartOfTheAnalyzer()
    {
        // The program itself, on the settings the dialog left.
        QProcess analyzer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Lets the program run without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TARVEX_REPORT"), QStringLiteral("1"));
        analyzer.setProcessEnvironment(environment);
        {
            // The inner block matters: QSettings writes its changes at the latest when it is
            // destroyed, and here that comes before the program starts.
            QSettings settings(QStringLiteral("Zelvikon"), QStringLiteral("Tarvex"));
            settings.setValue(QStringLiteral("LastStartedVersion"), QStringLiteral("1.4.0.0"));
        }
        analyzer.start(Binary(QStringLiteral("app/Tarvex")), QStringList());
        QVERIFY(analyzer.waitForStarted(5000));
        QByteArray errors;
        QDeadlineTimer ready(60000);
        // Ends on the message, on the timeout or when the program exits early. The output is
        // gathered in one buffer, because the message may arrive in pieces.
        while (!errors.contains("Analyzer ready.") && !ready.hasExpired() && analyzer.state() == QProcess::Running) {
            analyzer.waitForReadyRead(100);
            errors += analyzer.readAllStandardError();
        }
        QVERIFY2(errors.contains("Analyzer ready."), errors.constData());
        QTRY_COMPARE_WITH_TIMEOUT(OpenInterfaces(), Lines, 30000);
        // A request to close rather than a kill, so the program ends by its own path; the exit
        // code 0 and the count of open interfaces falling to 0 show that it did.
        analyzer.terminate();
        QVERIFY(analyzer.waitForFinished(30000));
        QCOMPARE(analyzer.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(OpenInterfaces(), 0, 20000);
        QSettings stored(QStringLiteral("Zelvikon"), QStringLiteral("Tarvex"));
        // The set-up must be the same after the program has loaded it and closed again.
        QCOMPARE(SetUp(stored), ExpectedSetUp());

        // And the dialog of a new start shows it as it was left, connected again.
        ApplicationSettings().sync();
        configuration = std::make_unique<ProviderConfiguration>();
        configuration->Initialize(&ApplicationSettings());
        // No connect button is clicked in this case: the lines must come back connected from their
        // stored settings.
        configuration->ConnectAutoConnectProviders();
        auto dialog = OpenDialog();
        QVERIFY(dialog->EnableCheckBox()->isChecked());
        VerifyConnectedSetUp(dialog.get());
        dialog.reset();
        EndConfiguration();
    }

    void setUpSurvivesAFileRoundTrip()
    {
        // A file that does not exist yet gives settings without any entries, so the dialog starts
        // in single mode with just the empty row, and all that appears later comes from the loaded
        // file.
        QSettings empty(folder.filePath(QStringLiteral("empty.ini")), QSettings::IniFormat);
        configuration = std::make_unique<ProviderConfiguration>();
        configuration->Initialize(&empty);
        auto dialog = OpenDialog();
        QVERIFY(!dialog->EnableCheckBox()->isChecked());
        QCOMPARE(dialog->Rows().size(), 1);
        dialog->SetFileChooser(ChosenFile(setUpFile));
        dialog->OnLoadConfiguration();
        QVERIFY(dialog->EnableCheckBox()->isChecked());
        // Sixteen providers and the empty row behind them, which stays even though no line is
        // free.
        QCOMPARE(dialog->Rows().size(), Lines + 1);
        // Loading alone must also connect the lines, as nothing is clicked here either.
        VerifyConnectedSetUp(dialog.get());

        const QString again = folder.filePath(QStringLiteral("again.prc"));
        dialog->SetFileChooser(ChosenFile(again));
        dialog->OnSaveConfiguration();
        QSettings first(setUpFile, QSettings::IniFormat);
        QSettings second(again, QSettings::IniFormat);
        // Compares mode, types, lines and ports as SetUp reads them, not the files byte by byte.
        QCOMPARE(SetUp(second), SetUp(first));
        dialog.reset();
        EndConfiguration();
    }
};

QTEST_MAIN(TestMultiLineEndToEnd)
#include "tst_multilineendtoend.moc"
