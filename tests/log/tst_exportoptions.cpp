// Export options: their defaults, the settings they are stored in, and the dialog that edits them in place.

#include "tests/log/tst_dialog_helpers.h"

#include "log/ExportOptions.h"
#include "log/ExportOptionsDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Holds what the getters of ExportOptions report, so that two option sets can be compared as a
// whole. The field none keeps the answer for an empty column mask, which the defaults test expects
// to be false.
struct Summary
{
    bool line, extended, bitTimings, none;
    int format;
    bool operator==(const Summary& other) const
    {
        return line == other.line && extended == other.extended && bitTimings == other.bitTimings
            && none == other.none && format == other.format;
    }
};

Summary Summarise(const ExportOptions& options)
{
    // Asks for each format in turn and keeps the one that answers yes. A result of -1 means that
    // no format answered, which differs from all three valid values and so fails a comparison with
    // any of them.
    int format = -1;
    for (int f : {0, 1, 2})
        format = options.IsTimestampFormat(f) ? f : format;
    return {options.HasColumn(ExportOptions::Line), options.HasColumn(ExportOptions::Extended),
            options.HasColumn(ExportOptions::BitTimings), options.HasColumn(0), format};
}

} // namespace

class TestExportOptions : public QObject
{
    Q_OBJECT

private slots:
    // A new value and one loaded from empty settings are the same: line and extended, settling time.
    void defaultsAgreeWithTheSettingsDefaults()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("empty.ini"), QSettings::IniFormat);
        ExportOptions loaded;
        // Moves the options away from the defaults first. A Load that skipped missing keys would
        // leave bit timings and Timestamp in place and be caught by the comparison below.
        loaded.SetColumn(ExportOptions::BitTimings);
        loaded.SetTimestampFormat(ExportOptions::Timestamp);
        loaded.Load(&settings);
        const ExportOptions fresh;
        QCOMPARE(Summarise(fresh), (Summary{true, true, false, false, ExportOptions::SettlingTime}));
        QVERIFY(Summarise(loaded) == Summarise(fresh));
    }

    void timestampFormatIsReadByItsExactName_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("format");
        QTest::newRow("Timestamp") << "Timestamp" << int(ExportOptions::Timestamp);
        QTest::newRow("DeltaTime") << "DeltaTime" << int(ExportOptions::DeltaTime);
        QTest::newRow("SettlingTime") << "SettlingTime" << int(ExportOptions::SettlingTime);
        // The match is case-sensitive, so "deltatime" is treated like an unknown word: both end at
        // SettlingTime, not at an error.
        QTest::newRow("other case") << "deltatime" << int(ExportOptions::SettlingTime);
        QTest::newRow("unknown") << "Hours" << int(ExportOptions::SettlingTime);
    }

    void timestampFormatIsReadByItsExactName()
    {
        QFETCH(QString, stored);
        QFETCH(int, format);
        QTemporaryDir dir;
        QSettings settings(dir.filePath("options.ini"), QSettings::IniFormat);
        settings.setValue("ExportOptions/ExportTimestampAs", stored);
        ExportOptions options;
        options.Load(&settings);
        QVERIFY(options.IsTimestampFormat(format));
    }

    void savedOptionsLoadAsTheyWere()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("options.ini");
        ExportOptions saved;
        // Every value saved here differs from its default, so a Load that merely left the defaults
        // standing could not pass. Column flags can be joined with | to change several in one
        // call.
        saved.ClearColumn(ExportOptions::Line | ExportOptions::Extended);
        saved.SetColumn(ExportOptions::BitTimings);
        saved.SetTimestampFormat(ExportOptions::DeltaTime);
        {
            // The inner scope destroys this QSettings before the file is opened again; its
            // destructor writes pending changes out.
            QSettings settings(path, QSettings::IniFormat);
            saved.Save(&settings);
        }
        QSettings settings(path, QSettings::IniFormat);
        // The keys and the format's text are checked literally, because a round trip alone would
        // still pass if Save and Load were renamed together and existing settings became
        // unreadable.
        QCOMPARE(settings.value("ExportOptions/ExportTimestampAs").toString(), QString("DeltaTime"));
        QCOMPARE(settings.value("ExportOptions/ExportColumnLine").toBool(), false);
        ExportOptions loaded;
        loaded.Load(&settings);
        QVERIFY(Summarise(loaded) == Summarise(saved));
        // 3 is one past the last format, and the name for it is empty.
        QCOMPARE(ExportOptions::TimestampFormatName(3), QString());
    }

    // Every click changes the options at once; closing by the window's button keeps the changes.
    void dialogEditsTheOptionsInPlace()
    {
        // The dialog keeps working on this object through the pointer, so the options are declared
        // first and therefore destroyed after it.
        ExportOptions options;
        ExportOptionsDialog dialog(nullptr, &options);
        dialog.Fill();
        dialog.show();
        // The clicks below need a window that is on screen and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (const char* name : {"entryColumnCheckBox", "addressColumnCheckBox", "nameColumnCheckBox",
                                 "addDataColumnCheckBox"}) {
            // These columns are part of every export: their boxes are ticked and cannot be
            // changed.
            auto* fixed = dialog.findChild<QCheckBox*>(name);
            QVERIFY(fixed && fixed->isChecked() && !fixed->isEnabled());
        }
        auto* line = dialog.findChild<QCheckBox*>("lineColumnCheckBox");
        auto* bits = dialog.findChild<QCheckBox*>("bitTimingColumnCheckBox");
        auto* delta = dialog.findChild<QRadioButton*>("deltaTimeRadio");
        QVERIFY(line && bits && delta);
        QVERIFY(line->isChecked());
        QVERIFY(dialog.findChild<QRadioButton*>("settlingTimeRadio")->isChecked());

        // No accept or apply step follows the clicks; the options are read while the dialog is
        // still open.
        ClickIndicator(line);
        ClickIndicator(bits);
        ClickIndicator(delta);
        QVERIFY(!options.HasColumn(ExportOptions::Line));
        QVERIFY(options.HasColumn(ExportOptions::BitTimings | ExportOptions::Extended));
        QVERIFY(options.IsTimestampFormat(ExportOptions::DeltaTime));

        dialog.close();
        QVERIFY(!dialog.isVisible());
        QVERIFY(!options.HasColumn(ExportOptions::Line));
    }

    // The modal dialog shows the options it is given and returns when its Close button is pressed.
    void showDialogRunsUntilClosed()
    {
        ExportOptions options;
        options.SetTimestampFormat(ExportOptions::Timestamp);
        options.ClearColumn(ExportOptions::Extended);
        bool shownAsGiven = false;
        // Has to be set up before ShowDialog, which does not return until the dialog is closed.
        // The lambda only records what it sees in shownAsGiven, since a failing QVERIFY inside it
        // would leave the lambda and not the test.
        OnModalDialog([&](QWidget* dialog) {
            shownAsGiven = dialog->findChild<QRadioButton*>("timestampRadio")->isChecked()
                && !dialog->findChild<QCheckBox*>("extendedColumnCheckBox")->isChecked();
            auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
            // Without this click the modal loop would go on and ShowDialog would never return.
            QTest::mouseClick(box->button(QDialogButtonBox::Close), Qt::LeftButton);
        });
        options.ShowDialog(nullptr);
        QVERIFY(shownAsGiven);
    }
};

QTEST_MAIN(TestExportOptions)
#include "tst_exportoptions.moc"
