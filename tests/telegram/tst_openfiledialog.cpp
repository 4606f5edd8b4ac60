/*
 * Checks how a name becomes the file to open, first through the static helpers SuffixesOfFilter
 * and ExistingFile, then through a shown dialog that is typed into and accepted. The tests share
 * one temporary folder, which initTestCase fills before they run and which they only look into, so
 * they do not depend on each other's order. Where a message box or a blocking call is expected, a
 * ModalWatcher is created first, because control does not return to the test until that window is
 * closed.
 */
#include "telegram/OpenFileDialog.h"

#include "tests/ModalWatcher.h"
#include "tests/telegram/FileDialogTyping.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The open dialog: the suffixes a filter offers, which file a name stands for, and the dialog itself,
// typed into as the user does. A bare name finds the file the save dialog wrote for it; a name that
// exists as typed is opened as typed.
class TestOpenFileDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

    QString File(const QString& name) const { return folder.filePath(name); }

private slots:
    // Qt Test runs this once, before the first test and its data function, and runs no tests if it
    // fails. The names come in deliberate pairs: "both" exists with and without the suffix, while
    // "day.2.dali" exists so that leaving "day.2" alone is a choice and not a failed search.
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        for (const char* name : {"session1.dali", "plain", "both", "both.dali", "day.2.dali", "lmadmin.csv",
                                 "export.csv", "logs.dali", "j.doe/session2.dali"}) {
            // The parent folder has to exist before the file can be created. For the flat names it
            // is the temporary folder itself, where mkpath has nothing to do; for
            // "j.doe/session2.dali" it creates "j.doe".
            QVERIFY(QDir(folder.path()).mkpath(QFileInfo(File(QString::fromLatin1(name))).path()));
            QVERIFY(TouchFile(File(QString::fromLatin1(name))));
        }
        // A folder beside the file logs.dali, and a folder whose own name ends in the suffix. They
        // show that a folder wins when typed as it is, but does not count as the file behind a
        // bare name.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("logs")));
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("only.dali")));
    }

    void suffixesOfFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("suffixes");
        QTest::newRow("log") << "Binary DALI log file (*.dali)" << QStringList{"dali"};
        QTest::newRow("every pattern, in order") << "Supported CSV LmAdmin logs (*.txt *.log *.csv *.xls)"
                                                 << QStringList{"txt", "log", "csv", "xls"};
        QTest::newRow("semicolons") << "Logs (*.txt;*.log)" << QStringList{"txt", "log"};
        // Only "*.log" is a star followed by a plain suffix. "*" has no suffix, "log*.txt" has
        // text before the star, and "*.bak?" has a wildcard inside the suffix.
        QTest::newRow("wildcards are passed over") << "Logs (* log*.txt *.bak? *.log)" << QStringList{"log"};
        QTest::newRow("once each") << "Logs (*.log *.log)" << QStringList{"log"};
        QTest::newRow("any file") << "All files (*)" << QStringList();
        QTest::newRow("empty") << "" << QStringList();
    }
    void suffixesOfFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, suffixes);
        QCOMPARE(OpenFileDialog::SuffixesOfFilter(filter), suffixes);
    }

    // A path for which nothing better is found comes back unchanged, not empty. An empty result
    // therefore stands for an empty path alone, as in the last row.
    void existingFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("opened");
        const QString log = QStringLiteral("Binary DALI log file (*.dali)");
        const QString lmAdmin = QStringLiteral("Supported CSV LmAdmin logs (*.txt *.log *.csv *.xls)");
        QTest::newRow("bare") << File("session1") << log << File("session1.dali");
        QTest::newRow("with the suffix") << File("session1.dali") << log << File("session1.dali");
        QTest::newRow("exists bare") << File("plain") << log << File("plain");
        QTest::newRow("exists both ways: as typed") << File("both") << log << File("both");
        QTest::newRow("a folder as typed") << File("logs") << log << File("logs");
        QTest::newRow("only a folder with the suffix") << File("only") << log << File("only");
        // "day.2" already has a dot in its last part, so no suffix is tried, although day.2.dali
        // exists. In the next row the dot belongs to the folder, so "session2" still counts as
        // bare.
        QTest::newRow("a dot in the name") << File("day.2") << log << File("day.2");
        QTest::newRow("a dot in the folder") << File("j.doe/session2") << log << File("j.doe/session2.dali");
        // lmadmin.txt and lmadmin.log do not exist, so the match comes from "*.csv", the third
        // pattern.
        QTest::newRow("a later pattern") << File("lmadmin") << lmAdmin << File("lmadmin.csv");
        QTest::newRow("missing either way") << File("missing") << log << File("missing");
        // export.csv is in the folder, but this filter offers only "dali", so the file is not
        // found through it.
        QTest::newRow("another suffix") << File("export") << log << File("export");
        QTest::newRow("no suffix to try") << File("session1") << "All files (*)" << File("session1");
        QTest::newRow("cancelled") << "" << log << "";
    }
    void existingFile()
    {
        QFETCH(QString, path);
        QFETCH(QString, filter);
        QFETCH(QString, opened);
        QCOMPARE(OpenFileDialog::ExistingFile(path, filter), opened);
    }

    // Typed as the user types: a bare name, one that exists bare, a whole path, and a name after the user
    // picked the second filter.
    void typedNameOpensTheFile_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("secondFilter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("opened");
        const QString log = QStringLiteral("Binary DALI log file (*.dali)");
        QTest::newRow("bare") << log << false << "session1" << File("session1.dali");
        QTest::newRow("with the suffix") << log << false << "session1.dali" << File("session1.dali");
        QTest::newRow("exists both ways") << log << false << "both" << File("both");
        QTest::newRow("a whole path into a dotted folder")
            << log << false << File("j.doe/session2") << File("j.doe/session2.dali");
        QTest::newRow("relative into a dotted folder") << log << false << "j.doe/session2"
                                                       << File("j.doe/session2.dali");
        QTest::newRow("second filter") << "Text log file (*.log);;CSV file (*.csv)" << true << "export"
                                       << File("export.csv");
    }
    void typedNameOpensTheFile()
    {
        QFETCH(QString, filter);
        QFETCH(bool, secondFilter);
        QFETCH(QString, typed);
        QFETCH(QString, opened);
        // The folder is passed as the starting directory, so relative names such as "session1" are
        // looked up there and not in the directory the test runs in.
        OpenFileDialog dialog(nullptr, QStringLiteral("Open"), folder.path(), filter);
        dialog.show();
        if (secondFilter) {
            PickNextFilter(dialog);
            QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("CSV file (*.csv)"));
        }
        TypeFileName(dialog, typed);
        // Created after the typing and before accept(), so it covers just the accepting. The empty
        // title list below shows that no message came up on the way.
        ModalWatcher answers;
        dialog.accept();
        QCOMPARE(answers.titles, QStringList());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.selectedFiles(), QStringList{opened});
    }

    // Nothing under the name, bare or with the suffix: Qt's own "File not found", and the dialog stays.
    // With the first filter, "export" stands for export.log, which is not there.
    void missingNameIsNotFound_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("typed");
        QTest::newRow("missing") << "Binary DALI log file (*.dali)" << "missing";
        QTest::newRow("not with the selected filter") << "Text log file (*.log);;CSV file (*.csv)" << "export";
    }
    void missingNameIsNotFound()
    {
        QFETCH(QString, filter);
        QFETCH(QString, typed);
        // Qt gives its warning box the title of the file dialog, so the title chosen here is the
        // one expected from the watcher below.
        OpenFileDialog dialog(nullptr, QStringLiteral("Open binary log"), folder.path(), filter);
        dialog.show();
        TypeFileName(dialog, typed);
        ModalWatcher answers;
        dialog.accept();
        QCOMPARE(answers.titles, QStringList{"Open binary log"});
        QCOMPARE(answers.texts.size(), 1);
        // Qt's message starts with the name as typed, without a tried suffix. Only the beginning
        // is compared, since Qt adds further advice after it.
        QVERIFY2(answers.texts.at(0).startsWith(typed + QStringLiteral("\nFile not found.")),
                 qPrintable(answers.texts.at(0)));
        QVERIFY(dialog.isVisible());
        // Rejected is also the result a dialog has before it is closed. Together with the visible
        // window it means that accept() did not finish, not that the user cancelled.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // A folder's name steps into the folder even where a file of that name with the suffix exists.
    void typedFolderIsEntered()
    {
        OpenFileDialog dialog(nullptr, QStringLiteral("Open"), folder.path(),
                              QStringLiteral("Binary DALI log file (*.dali)"));
        dialog.show();
        TypeFileName(dialog, QStringLiteral("logs"));
        dialog.accept();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.directory().absolutePath(), QDir(File("logs")).absolutePath());
    }

    void getOpenFileNameAnswersOrCancels()
    {
        const QString filter = QStringLiteral("Binary DALI log file (*.dali)");
        {
            // GetOpenFileName blocks until its dialog closes, so the name to enter is handed to
            // the watcher beforehand. The inner block ends this watcher before the cancelling one
            // is created.
            ModalWatcher answers({}, {QStringLiteral("session1")});
            QCOMPARE(OpenFileDialog::GetOpenFileName(nullptr, QStringLiteral("Open binary log"), folder.path(), filter),
                     File("session1.dali"));
            QCOMPARE(answers.fileFilters, QStringList{filter});
        }
        // With no name to enter, the watcher cancels the dialog. The recorded title proves that a
        // dialog was really shown and that the empty result did not come from skipping it.
        ModalWatcher cancel;
        QVERIFY(OpenFileDialog::GetOpenFileName(nullptr, QStringLiteral("Open binary log"), folder.path(), filter)
                    .isEmpty());
        QCOMPARE(cancel.titles, QStringList{"Open binary log"});
    }
};

// Creates the QApplication that widgets need. The moc file is included after it because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestOpenFileDialog)
#include "tst_openfiledialog.moc"
