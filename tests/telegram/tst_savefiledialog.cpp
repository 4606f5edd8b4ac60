/*
 * Checks how the save dialog completes a name, from the filter's suffix through the rule for
 * adding it to the path the accepted dialog returns. The static helpers SuffixOfFilter and
 * WithSuffix are tested on plain strings, the dialog itself in a temporary folder shared by the
 * tests. Tests that create a file there remove it again, because a leftover would raise the
 * overwrite question in a later row. Where such a question or a blocking call is expected, a
 * ModalWatcher has to exist before the call that opens it.
 */
#include "telegram/SaveFileDialog.h"

#include "tests/ModalWatcher.h"
#include "tests/telegram/FileDialogTyping.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The save dialog: the suffix taken from a filter, the rule for adding it, and the dialog itself, typed
// into as the user does, with the overwrite question for the name that is written.
class TestSaveFileDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

private slots:
    // An empty result means that the filter gives no suffix to add. That holds for each pattern
    // with a wildcard beyond the leading star, and also for "log*.txt", though it ends in a plain
    // suffix.
    void suffixOfFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("log") << "Binary DALI log file (*.dali)" << "dali";
        // Only the first pattern counts here, as one file gets one suffix; the others remain
        // choices the user can type.
        QTest::newRow("images: the first pattern") << "Images (*.png *.xpm *.jpg *.svg)" << "png";
        QTest::newRow("semicolons") << "Logs (*.txt;*.log)" << "txt";
        // The suffix is all that follows "*.", so it keeps its inner dot: "tar.gz", not "gz".
        QTest::newRow("two dots") << "Archive (*.tar.gz)" << "tar.gz";
        QTest::newRow("bare pattern") << "*.csv" << "csv";
        // The patterns are in the last pair of brackets. Taking the first pair would give "old",
        // which is no pattern.
        QTest::newRow("brackets in the name") << "Rules (old) (*.rules)" << "rules";
        QTest::newRow("any file") << "All files (*)" << "";
        QTest::newRow("any suffix") << "All files (*.*)" << "";
        QTest::newRow("wildcard name") << "Logs (log*.txt)" << "";
        QTest::newRow("wildcard suffix") << "Backups (*.bak?)" << "";
        QTest::newRow("empty") << "" << "";
    }

    void suffixOfFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, suffix);
        QCOMPARE(SaveFileDialog::SuffixOfFilter(filter), suffix);
    }

    void withSuffix_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("written");
        QTest::newRow("bare") << "/logs/session1" << "dali" << "/logs/session1.dali";
        QTest::newRow("relative") << "session1" << "dali" << "session1.dali";
        QTest::newRow("has it") << "/logs/session1.dali" << "dali" << "/logs/session1.dali";
        QTest::newRow("has another") << "/logs/session1.log" << "dali" << "/logs/session1.log";
        // Any dot in the last part of the path counts as a suffix, so "day.2" stays as it is. Only
        // that part is looked at: the dot of "j.doe" in the next row does not keep "session1" from
        // becoming "session1.dali".
        QTest::newRow("dot in the name") << "/logs/day.2" << "dali" << "/logs/day.2";
        QTest::newRow("dot in the folder") << "/home/j.doe/session1" << "dali" << "/home/j.doe/session1.dali";
        QTest::newRow("no suffix to add") << "/logs/session1" << "" << "/logs/session1";
        // Nothing follows the last slash, so there is no file name to complete; adding the suffix
        // would make a file called ".dali" in the folder. The empty path of a cancelled dialog
        // stays empty in the same way.
        QTest::newRow("folder") << "/logs/" << "dali" << "/logs/";
        QTest::newRow("cancelled") << "" << "dali" << "";
    }

    void withSuffix()
    {
        QFETCH(QString, path);
        QFETCH(QString, suffix);
        QFETCH(QString, written);
        QCOMPARE(SaveFileDialog::WithSuffix(path, suffix), written);
    }

    // Typed as the user types: a bare name, a name with its suffix, a whole path into a folder with a dot,
    // and a name after the user picked the second filter.
    void typedNameGetsTheSelectedFiltersSuffix_data()
    {
        QTest::addColumn<QString>("filter");
        // Says how the filter gets selected: empty keeps the first one, "user" goes through the
        // dialog's list, and other text is passed to selectNameFilter.
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        const QString log = QStringLiteral("Binary DALI log file (*.dali)");
        const QString dotted = folder.filePath(QStringLiteral("j.doe"));
        QTest::newRow("bare") << log << "" << "session1" << folder.filePath(QStringLiteral("session1.dali"));
        QTest::newRow("not doubled") << log << "" << "session1.dali"
                                     << folder.filePath(QStringLiteral("session1.dali"));
        QTest::newRow("dotted folder") << log << "" << dotted + QStringLiteral("/session1")
                                       << dotted + QStringLiteral("/session1.dali");
        // "user" picks the second filter in the dialog's list, else the caller selects it.
        QTest::newRow("second filter, caller") << "Text log file (*.log);;CSV file (*.csv)" << "CSV file (*.csv)"
                                               << "export" << folder.filePath(QStringLiteral("export.csv"));
        QTest::newRow("second filter, user") << "Text log file (*.log);;CSV file (*.csv)" << "user"
                                             << "export" << folder.filePath(QStringLiteral("export.csv"));
        QTest::newRow("image") << "Images (*.png *.xpm *.jpg *.svg)" << "" << "timing"
                               << folder.filePath(QStringLiteral("timing.png"));
    }

    void typedNameGetsTheSelectedFiltersSuffix()
    {
        QFETCH(QString, filter);
        QFETCH(QString, selected);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        // The data function only builds the path of this folder, so it is created here. mkpath
        // also succeeds when the folder exists, which lets each row repeat the call.
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("j.doe")));
        SaveFileDialog dialog(nullptr, QStringLiteral("Save"), folder.path(), filter);
        if (!selected.isEmpty() && selected != QLatin1String("user"))
            dialog.selectNameFilter(selected);
        dialog.show();
        if (selected == QLatin1String("user")) {
            PickNextFilter(dialog);
            QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("CSV file (*.csv)"));
            // The default suffix has to follow the user's choice. If it stayed at "log" from the
            // first filter, "export" would become export.log.
            QCOMPARE(dialog.defaultSuffix(), QStringLiteral("csv"));
        }
        TypeFileName(dialog, typed);
        // No watcher stands ready here, so this relies on the file not existing yet: an overwrite
        // question would wait for an answer that nobody gives.
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.selectedFiles(), QStringList{written});
        // What the dialog gives is what the open dialog's pattern lists.
        QVERIFY(TouchFile(written));
        // Takes what follows the first dot of the file name alone, so "j.doe" in the path does no
        // harm: session1.dali gives "dali", and the folder is then listed with "*.dali".
        const QString pattern = QFileInfo(written).fileName().section(QLatin1Char('.'), 1);
        QVERIFY(QDir(QFileInfo(written).path(), QStringLiteral("*.") + pattern).entryList().contains(
            QFileInfo(written).fileName()));
        // The "bare" and "not doubled" rows both lead to session1.dali, so the file of one must be
        // gone before the next is accepted.
        QVERIFY(QFile::remove(written));
    }

    // The question names the file that would be replaced, not the name typed: a bare name, and a whole
    // path into a folder with a dot, which Qt alone would leave bare.
    void overwriteQuestionIsForTheWrittenName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("replaced");
        const QString dotted = folder.filePath(QStringLiteral("j.doe"));
        QTest::newRow("bare, kept") << "kept" << int(QMessageBox::No) << folder.filePath(QStringLiteral("kept.dali"));
        QTest::newRow("bare, replaced") << "kept" << int(QMessageBox::Yes)
                                        << folder.filePath(QStringLiteral("kept.dali"));
        QTest::newRow("dotted folder, replaced") << dotted + QStringLiteral("/kept") << int(QMessageBox::Yes)
                                                 << dotted + QStringLiteral("/kept.dali");
    }

    void overwriteQuestionIsForTheWrittenName()
    {
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(QString, replaced);
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("j.doe")));
        // The question comes up only for a file that exists, so the file is created under its full
        // name while the name typed later lacks the suffix.
        QVERIFY(TouchFile(replaced));
        SaveFileDialog dialog(nullptr, QStringLiteral("Save as binary log file"), folder.path(),
                              QStringLiteral("Binary DALI log file (*.dali)"));
        dialog.show();
        TypeFileName(dialog, typed);
        // accept() does not return while the question is open, so the answer is prepared before
        // it. The int from the data row is turned back into a button here.
        ModalWatcher answers({QMessageBox::StandardButton(answer)});
        dialog.accept();
        QCOMPARE(answers.titles, QStringList{"Save as binary log file"});
        // The text holds the file name without its folder, so it is the same for the bare name and
        // for the whole path.
        QCOMPARE(answers.texts, QStringList{"kept.dali already exists.\nDo you want to replace it?"});
        const bool accepted = answer == QMessageBox::Yes;
        QCOMPARE(dialog.result(), int(accepted ? QDialog::Accepted : QDialog::Rejected));
        // Answering No closes only the question. The file dialog stays open for another name, and
        // its result is still the initial Rejected.
        QCOMPARE(dialog.isVisible(), !accepted);
        if (accepted)
            QCOMPARE(dialog.selectedFiles(), QStringList{replaced});
        // This also shows that the file is still there after either answer: the dialog only
        // returns a name and leaves the replacing to its caller.
        QVERIFY(QFile::remove(replaced));
    }

    // A folder's name typed to step into it does not turn into a file name beside the folder.
    void typedFolderIsEntered()
    {
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("logs")));
        SaveFileDialog dialog(nullptr, QStringLiteral("Save"), folder.path(),
                              QStringLiteral("Binary DALI log file (*.dali)"));
        dialog.show();
        TypeFileName(dialog, QStringLiteral("logs"));
        dialog.accept();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.directory().absolutePath(), QDir(folder.filePath(QStringLiteral("logs"))).absolutePath());
        // The same dialog goes on after the step into the folder, so the bare name now belongs to
        // the new directory and gives logs/session1.dali.
        TypeFileName(dialog, QStringLiteral("session1"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.selectedFiles(), QStringList{folder.filePath(QStringLiteral("logs/session1.dali"))});
    }

    void getSaveFileNameAnswersOrCancels()
    {
        const QString filter = QStringLiteral("JavaScript file (*.js)");
        {
            // The name is entered as a whole path without its suffix, and the static call has to
            // complete it just as the shown dialog does.
            ModalWatcher answers({}, {folder.filePath(QStringLiteral("script"))});
            QCOMPARE(SaveFileDialog::GetSaveFileName(nullptr, QStringLiteral("Save script file"), folder.path(),
                                                     filter),
                     folder.filePath(QStringLiteral("script.js")));
            QCOMPARE(answers.fileFilters, QStringList{filter});
        }
        // Without a name to enter, the watcher cancels, and the call returns an empty string. The
        // title shows that the dialog had been opened.
        ModalWatcher cancel;
        QVERIFY(SaveFileDialog::GetSaveFileName(nullptr, QStringLiteral("Save script file"), folder.path(), filter)
                    .isEmpty());
        QCOMPARE(cancel.titles, QStringList{"Save script file"});
    }
};

QTEST_MAIN(TestSaveFileDialog)
#include "tst_savefiledialog.moc"
