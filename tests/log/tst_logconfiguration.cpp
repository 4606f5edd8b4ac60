// The log configuration, its settings, and the dialog that edits it (its questions answered by the test).

#include "tests/log/tst_dialog_helpers.h"

#include "log/LogConfiguration.h"
#include "log/LogConfigurationDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QUrl>
#include <QtTest>

namespace {

// The dialog with its questions answered and its file dialogs replaced, for tests.
class AnsweredDialog : public LogConfigurationDialog
{
public:
    using LogConfigurationDialog::LogConfigurationDialog;

    // The counter lets a test tell "asked and agreed" from "not asked at all", which leave the
    // same result behind.
    bool ConfirmPossibleDataLoss() override
    {
        ++dataLossQuestions;
        return keepOnDataLoss;
    }
    bool ConfirmCreateFolder() override
    {
        ++createQuestions;
        return createFolder;
    }
    void ReportInvalidPath() override { ++invalidPathReports; }
    // Returns whatever the test put into chosenFolder, so set that before clicking the button. The
    // start folder is recorded for checking.
    QString ChooseFolder(const QString& start) override
    {
        chooserStart = start;
        return chosenFolder;
    }
    void OpenInFileBrowser(const QUrl& url) override { opened = url; }

    // Finds a control by type and object name. The result is null if either does not match, so
    // renaming a control in the dialog means changing the names used here.
    template <class T> T* Control(const char* name) { return findChild<T*>(QLatin1String(name)); }
    // Clicks the real button instead of calling accept(), so the connection from the button box to
    // the dialog is tested too.
    void PressOk() { QTest::mouseClick(Control<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton); }

    // Both answers default to yes, so a test that sets nothing gets a dialog that goes through on
    // OK.
    bool keepOnDataLoss = true;
    bool createFolder = true;
    int dataLossQuestions = 0;
    int createQuestions = 0;
    int invalidPathReports = 0;
    QString chosenFolder;
    QString chooserStart;
    QUrl opened;
};

// A configuration and a shown dialog on it. The folder is set before Fill(), which brings the
// configuration's values into the controls; set afterwards, it would not be in the path edit.
struct DialogFixture
{
    explicit DialogFixture(const QString& folder)
    {
        configuration.SetLogFileFolder(folder);
        dialog.Fill();
        dialog.show();
    }
    // Declared before the dialog, which takes its address: members are built in this order and
    // destroyed in reverse, so the configuration outlives the dialog.
    LogConfiguration configuration;
    AnsweredDialog dialog{nullptr, &configuration};
};

} // namespace

class TestLogConfiguration : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this once before the other tests. The name matches the last part of the default
    // log folder that loadTakesDefaultsAndStoredValues() expects.
    void initTestCase() { QCoreApplication::setApplicationName("Tarvex"); }

    void settersKeepValuesWithinTheirLimits()
    {
        LogConfiguration configuration;
        configuration.SetCutEveryHours(20000);
        QCOMPARE(configuration.CutEveryHours(), 10000);
        // A negative value goes to the upper limit, not the lower one: -5 hours becomes 10000,
        // just as 20000 does.
        configuration.SetCutEveryHours(-5);
        QCOMPARE(configuration.CutEveryHours(), 10000);
        configuration.SetKeepLastEntries(-1);
        QCOMPARE(configuration.KeepLastEntries(), 1000000000);
        // The keep limits accept 0, unlike the cut limits below, which are raised to 1.
        configuration.SetKeepLastHours(0);
        QCOMPARE(configuration.KeepLastHours(), 0);
        // A cut limit of 0 would cut at every flush.
        configuration.SetCutEveryKB(0);
        QCOMPARE(configuration.CutEveryKB(), 1);
        configuration.SetCutEveryHours(0);
        QCOMPARE(configuration.CutEveryHours(), 1);
    }

    void modeBitsAreTestedTogether()
    {
        LogConfiguration configuration;
        // Testing for 0 asks whether no bit is set at all. Testing for other bits asks whether all
        // of them are set, so CutBySize with CutByAge fails below while CutBySize alone is on.
        QVERIFY(configuration.TestCutFileMode(0));
        configuration.SetCutFileMode(true, LogConfiguration::CutBySize | LogConfiguration::CutAtTime);
        QVERIFY(!configuration.TestCutFileMode(0));
        QVERIFY(configuration.TestCutFileMode(LogConfiguration::CutBySize));
        QVERIFY(!configuration.TestCutFileMode(LogConfiguration::CutBySize | LogConfiguration::CutByAge));
        // Passing false clears the named bits and leaves the others, so CutAtTime is still on
        // afterwards.
        configuration.SetCutFileMode(false, LogConfiguration::CutBySize);
        QVERIFY(configuration.TestCutFileMode(LogConfiguration::CutAtTime));
        configuration.SetKeepEntriesMode(LogConfiguration::KeepByAge);
        configuration.ClearKeepEntriesMode(LogConfiguration::KeepByAge);
        QVERIFY(configuration.TestKeepEntriesMode(0));
    }

    void loadTakesDefaultsAndStoredValues()
    {
        QTemporaryDir dir;
        // An INI file in the temporary folder keeps the test away from the user's own settings.
        // The folder is declared first so that it is removed after the settings object has gone.
        QSettings settings(dir.filePath("tarvex.ini"), QSettings::IniFormat);
        settings.setValue("LogConfiguration/KeepLastEntries", -1);
        settings.setValue("LogConfiguration/CutEveryKB", 0);
        settings.setValue("LogConfiguration/CutEveryHours", -3);
        LogConfiguration configuration;
        QSignalSpy changed(&configuration, &LogConfiguration::LiveLogStatusChanged);
        configuration.Load(&settings);
        QCOMPARE(changed.count(), 1);
        // A stored -1 is loaded as it is, although SetKeepLastEntries(-1) gives 1000000000. The
        // cut limits are corrected on loading: 0 KB becomes 1 and -3 hours becomes 10000.
        QCOMPARE(configuration.KeepLastEntries(), -1);
        // No value was stored for this key, so the default of 24 applies.
        QCOMPARE(configuration.KeepLastHours(), 24);
        QCOMPARE(configuration.CutEveryKB(), 1);
        QCOMPARE(configuration.CutEveryHours(), 10000);
        QVERIFY(!configuration.LiveLoggingIsEnabled());
        QVERIFY(configuration.CutAClock().isValid());
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(configuration.LogFileFolder(), QDir::toNativeSeparators(documents + "/Tarvex"));
    }

    void savedConfigurationLoadsAsItWas()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("tarvex.ini");
        LogConfiguration saved;
        saved.SetLiveLoggingIsEnabled(true);
        saved.SetLogFileFolder(dir.path());
        saved.SetCutEveryKB(500);
        saved.SetCutEveryHours(6);
        saved.SetCutAClock(QTime(8, 0));
        // The modes are picked so that some bits are on and one is off. A load that set every bit
        // would fail the CutBySize check further down.
        saved.SetCutFileMode(true, LogConfiguration::CutByAge | LogConfiguration::CutAtTime);
        saved.SetKeepLastHours(48);
        saved.SetKeepLastEntries(777);
        saved.SetKeepEntriesMode(LogConfiguration::KeepByCount);
        {
            // The inner scope destroys this QSettings, which writes pending changes to the file
            // before the next one reads it.
            QSettings settings(path, QSettings::IniFormat);
            saved.Save(&settings);
        }
        QSettings settings(path, QSettings::IniFormat);
        LogConfiguration loaded;
        loaded.Load(&settings);
        QVERIFY(loaded.LiveLoggingIsEnabled());
        QCOMPARE(loaded.LogFileFolder(), dir.path());
        QCOMPARE(loaded.CutEveryKB(), 500);
        QCOMPARE(loaded.CutEveryHours(), 6);
        QCOMPARE(loaded.CutAClock(), QTime(8, 0));
        QVERIFY(loaded.TestCutFileMode(LogConfiguration::CutByAge | LogConfiguration::CutAtTime));
        QVERIFY(!loaded.TestCutFileMode(LogConfiguration::CutBySize));
        QCOMPARE(loaded.KeepLastHours(), 48);
        QCOMPARE(loaded.KeepLastEntries(), 777);
        QVERIFY(loaded.TestKeepEntriesMode(LogConfiguration::KeepByCount));
    }

    // Only the .dali files directly in the folder count, no links and no folders.
    void spaceInfoMeasuresTheLiveLogFiles()
    {
        QTemporaryDir dir;
        const auto write = [&](const QString& name, int size) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(size, 'x'));
        };
        // 1000 and 234 make the expected 1234. Counting the text file would add 5000, and
        // following the link would count the 1000 of a.dali twice.
        write("a.dali", 1000);
        write("b.dali", 234);
        write("notes.txt", 5000);
        QVERIFY(QDir(dir.path()).mkpath("folder.dali"));
        QVERIFY(QFile::link(dir.filePath("a.dali"), dir.filePath("link.dali")));

        LogConfiguration configuration;
        configuration.SetLogFileFolder(dir.filePath("missing"));
        configuration.UpdateSpaceInfo();
        // A folder that does not exist gives -1 for both sizes, the value FormatSize() turns into
        // "Not accessible!". An empty folder gives 0 instead.
        QCOMPARE(configuration.SpaceUsed(), qint64(-1));
        QCOMPARE(configuration.SpaceAvailable(), qint64(-1));
        configuration.SetLogFileFolder(dir.path());
        // Measured again because the folder has changed since the last call.
        configuration.UpdateSpaceInfo();
        QCOMPARE(configuration.SpaceUsed(), qint64(1234));
        QVERIFY(configuration.SpaceAvailable() > 0);
    }

    void sizesAreShownInDecimalUnits_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("-1") << qint64(-1) << "Not accessible!";
        // Just -1 has the special meaning; other negative numbers are printed like any byte count.
        QTest::newRow("-2") << qint64(-2) << "-2B";
        QTest::newRow("999") << qint64(999) << "999B";
        QTest::newRow("1000") << qint64(1000) << "1KB";
        // Sizes are cut off, not rounded: 1999999 / 1000000 is 1.99, shown as 1MB.
        QTest::newRow("1999999") << qint64(1999999) << "1MB";
        QTest::newRow("1000000000") << qint64(1000000000) << "1GB";
        // GB is the largest unit, so 5e12 bytes stay 5000GB and do not become 5TB.
        QTest::newRow("5e12") << qint64(5000000000000) << "5000GB";
    }

    void sizesAreShownInDecimalUnits()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(LogConfigurationDialog::FormatSize(bytes), text);
    }

    void keptEntriesText()
    {
        // The arguments are two pairs of switch and limit, first for the count and then for the
        // hours. The limit of a rule that is off does not appear in the text.
        QCOMPARE(LogConfigurationDialog::KeptEntriesText(true, 5, true, 2),
                 QString("Last 5 entries or last 2 hours of entries will be kept."));
        QCOMPARE(LogConfigurationDialog::KeptEntriesText(true, 5, false, 2), QString("Last 5 entries will be kept."));
        QCOMPARE(LogConfigurationDialog::KeptEntriesText(false, 5, true, 2),
                 QString("Last 2 hours of entries will be kept."));
        QCOMPARE(LogConfigurationDialog::KeptEntriesText(false, 5, false, 2), QString("All entries will be kept."));
    }

    void chooserStartsInTheNearestWritableFolder()
    {
        QTemporaryDir dir;
        const QString deleted = QDir::toNativeSeparators(dir.filePath("gone/deeper"));
        // Neither "gone" nor "deeper" exists, so the search climbs two levels to the temporary
        // folder. A path with no existing folder to climb to, like "nothing" below, comes back
        // unchanged.
        QCOMPARE(LogConfigurationDialog::ChooserStartFolder(deleted), QDir::toNativeSeparators(dir.path()));
        QCOMPARE(LogConfigurationDialog::ChooserStartFolder(dir.path()), dir.path());
        QCOMPARE(LogConfigurationDialog::ChooserStartFolder("nothing"), QString("nothing"));

        DialogFixture fixture(deleted);
        fixture.dialog.chosenFolder = dir.path();
        QTest::mouseClick(fixture.dialog.Control<QPushButton>("chooseFolderButton"), Qt::LeftButton);
        // The configured folder is missing, so the chooser has to open in the nearest existing
        // parent.
        QCOMPARE(fixture.dialog.chooserStart, QDir::toNativeSeparators(dir.path()));
        // The chosen folder applies at once, also when the dialog is cancelled.
        fixture.dialog.reject();
        QCOMPARE(fixture.configuration.LogFileFolder(), dir.path());
        QTest::mouseClick(fixture.dialog.Control<QPushButton>("openFolderInFileBrowserButton"), Qt::LeftButton);
        QCOMPARE(fixture.dialog.opened, QUrl::fromLocalFile(dir.path()));
    }

    // OK without touching a keep control asks nothing and writes every value back.
    void okWritesTheControlsBack()
    {
        QTemporaryDir dir;
        DialogFixture fixture(dir.path());
        AnsweredDialog& dialog = fixture.dialog;
        // Waits until the window is on screen, so that the clicks below meet controls that are
        // laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.Control<QLabel>("spaceUsedLabel")->text(), QString("0B"));
        QCOMPARE(dialog.windowTitle(), QString("Log configuration"));

        // Connected after the fixture has filled the dialog, so the single signal expected below
        // comes from the changes and OK, not from the setup.
        QSignalSpy changed(&fixture.configuration, &LogConfiguration::LiveLogStatusChanged);
        ClickIndicator(dialog.Control<QCheckBox>("enableLiveLoggingCheckBox"));
        ClickIndicator(dialog.Control<QCheckBox>("cutEveryKBCheckBox"));
        dialog.Control<QSpinBox>("cutEveryKBSpinBox")->setValue(250);
        // The seconds are there to show that the time edit does not drop them on the way back to
        // the configuration.
        dialog.Control<QTimeEdit>("cutAClockTimeEdit")->setTime(QTime(23, 59, 58));
        dialog.PressOk();

        QCOMPARE(dialog.dataLossQuestions, 0);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(changed.count(), 1);
        QVERIFY(fixture.configuration.LiveLoggingIsEnabled());
        QVERIFY(fixture.configuration.TestCutFileMode(LogConfiguration::CutBySize));
        QCOMPARE(fixture.configuration.CutEveryKB(), 250);
        QCOMPARE(fixture.configuration.CutAClock(), QTime(23, 59, 58));
    }

    // The cut limits cannot be set to 0 in the dialog.
    void cutLimitsStartAtOne()
    {
        QTemporaryDir dir;
        DialogFixture fixture(dir.path());
        for (const char* name : {"cutEveryKBSpinBox", "cutEveryHoursSpinBox"}) {
            QSpinBox* spin = fixture.dialog.Control<QSpinBox>(name);
            // The spin box itself raises 0 to its minimum of 1, before the limits in the
            // configuration's setters come into play.
            spin->setValue(0);
            QCOMPARE(spin->value(), 1);
        }
        fixture.dialog.PressOk();
        QCOMPARE(fixture.configuration.CutEveryKB(), 1);
        QCOMPARE(fixture.configuration.CutEveryHours(), 1);
    }

    void changedKeepLimitAsksBeforeOldEntriesGo()
    {
        QTemporaryDir dir;
        DialogFixture fixture(dir.path());
        AnsweredDialog& dialog = fixture.dialog;
        ClickIndicator(dialog.Control<QCheckBox>("keepLastEntriesCheckBox"));
        dialog.Control<QSpinBox>("keepLastEntriesSpinBox")->setValue(500);
        // The text follows the controls at once, before OK is pressed.
        QCOMPARE(dialog.Control<QLabel>("whichEntriesBufferedLabel")->text(), QString("Last 500 entries will be kept."));

        // Answering no keeps the dialog open and writes nothing, so the user can still correct the
        // limit.
        dialog.keepOnDataLoss = false;
        dialog.PressOk();
        QCOMPARE(dialog.dataLossQuestions, 1);
        QVERIFY(dialog.isVisible());
        QVERIFY(!fixture.configuration.TestKeepEntriesMode(LogConfiguration::KeepByCount));

        dialog.keepOnDataLoss = true;
        dialog.PressOk();
        // The refusal is not remembered: the second OK asks again, which brings the count to 2.
        QCOMPARE(dialog.dataLossQuestions, 2);
        QVERIFY(!dialog.isVisible());
        QVERIFY(fixture.configuration.TestKeepEntriesMode(LogConfiguration::KeepByCount));
        QCOMPARE(fixture.configuration.KeepLastEntries(), 500);
    }

    void nothingIsAskedWhileNoKeepRuleIsOn()
    {
        QTemporaryDir dir;
        DialogFixture fixture(dir.path());
        // The hours change while their check box is off, so no entries could be lost and there is
        // nothing to ask about.
        fixture.dialog.Control<QSpinBox>("keepLastHoursSpinBox")->setValue(3);
        QCOMPARE(fixture.dialog.Control<QLabel>("whichEntriesBufferedLabel")->text(), QString("All entries will be kept."));
        fixture.dialog.PressOk();
        QCOMPARE(fixture.dialog.dataLossQuestions, 0);
        // An unchecked rule leaves its stored value alone.
        QCOMPARE(fixture.configuration.KeepLastHours(), 24);
    }

    void typedFolderIsCreatedOrKept()
    {
        QTemporaryDir dir;
        const QString typed = dir.filePath("new/logs");
        {
            DialogFixture fixture(dir.path());
            fixture.dialog.Control<QLineEdit>("logFolderPathEdit")->setText(typed);
            // Declining to create the folder does not stop OK: the old folder stays, while the
            // other settings, here live logging, are still written.
            fixture.dialog.createFolder = false;
            ClickIndicator(fixture.dialog.Control<QCheckBox>("enableLiveLoggingCheckBox"));
            fixture.dialog.PressOk();
            QCOMPARE(fixture.dialog.createQuestions, 1);
            QCOMPARE(fixture.configuration.LogFileFolder(), dir.path());
            QVERIFY(fixture.configuration.LiveLoggingIsEnabled());
            QVERIFY(!QFileInfo::exists(typed));
        }
        {
            // Same path with the default answer yes. It relies on the block above having left the
            // folder uncreated; now both levels, new and logs, are made.
            DialogFixture fixture(dir.path());
            fixture.dialog.Control<QLineEdit>("logFolderPathEdit")->setText(typed);
            fixture.dialog.PressOk();
            QVERIFY(QFileInfo(typed).isDir());
            QCOMPARE(fixture.configuration.LogFileFolder(), typed);
        }
        {
            // A folder that cannot be made keeps the dialog open.
            QFile blocker(dir.filePath("file"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            DialogFixture fixture(dir.path());
            // The parent of this path is a plain file, so creating the folder must fail although
            // the question is answered yes.
            fixture.dialog.Control<QLineEdit>("logFolderPathEdit")->setText(dir.filePath("file/logs"));
            fixture.dialog.PressOk();
            QCOMPARE(fixture.dialog.invalidPathReports, 1);
            QVERIFY(fixture.dialog.isVisible());
            QCOMPARE(fixture.configuration.LogFileFolder(), dir.path());
        }
    }

    void cancelWritesNothing()
    {
        QTemporaryDir dir;
        DialogFixture fixture(dir.path());
        ClickIndicator(fixture.dialog.Control<QCheckBox>("enableLiveLoggingCheckBox"));
        QTest::mouseClick(fixture.dialog.Control<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Cancel),
                          Qt::LeftButton);
        QVERIFY(!fixture.dialog.isVisible());
        // The box was checked in the dialog, but its value reaches the configuration on OK and not
        // on the click.
        QVERIFY(!fixture.configuration.LiveLoggingIsEnabled());
    }

    // The configuration runs its dialog modally, filled from its values.
    void showDialogRunsModally()
    {
        QTemporaryDir dir;
        LogConfiguration configuration;
        configuration.SetLogFileFolder(dir.path());
        configuration.SetKeepEntriesMode(LogConfiguration::KeepByAge);
        bool filled = false;
        // Must be set up before ShowDialog(), which blocks until the dialog closes. The handler
        // therefore has to close the dialog itself, here with Cancel. It finds the controls by
        // name because this dialog is made by the configuration and is no AnsweredDialog.
        OnModalDialog([&](QWidget* dialog) {
            filled = dialog->findChild<QCheckBox*>("keepLastHoursCheckBox")->isChecked()
                && dialog->findChild<QLineEdit*>("logFolderPathEdit")->text() == dir.path();
            auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
            QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        });
        configuration.ShowDialog(nullptr);
        // Also fails if the handler did not run, since filled starts as false.
        QVERIFY(filled);
    }

    // A new user's default folder does not exist yet: the dialog makes it instead of calling it
    // inaccessible. A folder the user chose and that has gone is left to the question on OK.
    void defaultFolderIsMadeOnFirstUse()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("tarvex.ini"), QSettings::IniFormat);
        LogConfiguration configuration;
        configuration.Load(&settings);
        const QString folder = LogConfiguration::DefaultLogFileFolder();
        QCOMPARE(configuration.LogFileFolder(), folder);
        // An earlier run may have left the folder behind; the test needs it gone to see it being
        // made.
        QDir(folder).removeRecursively();
        QVERIFY(!QDir(folder).exists());
        QString available;
        OnModalDialog([&](QWidget* dialog) {
            // Read while the dialog is open, because the label goes away with it.
            available = dialog->findChild<QLabel*>("spaceAvailableLabel")->text();
            auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
            QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        });
        configuration.ShowDialog(nullptr);
        QVERIFY(QDir(folder).exists());
        // Without this check an unread, empty text would pass the comparison below, as it differs
        // from "Not accessible!" too.
        QVERIFY(!available.isEmpty());
        QVERIFY(available != LogConfigurationDialog::FormatSize(-1));

        const QString chosen = dir.filePath("chosen/gone");
        configuration.SetLogFileFolder(chosen);
        // True here does not mean a folder was made: for a folder other than the default the call
        // succeeds and leaves the disk alone.
        QVERIFY(configuration.CreateDefaultFolder());
        QVERIFY(!QDir(chosen).exists());
    }
};

// The generated main() has to create a QApplication, since the dialog tests use widgets.
QTEST_MAIN(TestLogConfiguration)
#include "tst_logconfiguration.moc"
