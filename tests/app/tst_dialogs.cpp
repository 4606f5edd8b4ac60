/*
 * Tests the About box and the change log dialog, along with the version, build time and link
 * functions they rest on. The dialog tests build the real window, find its widgets by object name
 * and compare texts, sizes and the addresses handed to the desktop. Two things outlive a single
 * test: the build time kept by ProductInfo, which a test sets and then clears, and the change log
 * page beside the test program, which is removed before the first test and after the last. A modal
 * window has to be awaited before the call that opens it, by a timer or a ModalWatcher. Tests that
 * depend on folders or tools named in CTest's environment skip themselves without it.
 */
#include "app/ProductInfo.h"
#include "app/ProgramVersion.h"
#include "app/TChangeLogDialog.h"
#include "app/TDlgAbout.h"

#include "tests/ModalWatcher.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QAbstractTextDocumentLayout>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

// Takes the place of the desktop for every address the About box could open, so no test opens a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // QDesktopServices calls the handler by its name, so Open has to stay a slot taking a single
    // QUrl. Renaming it would still compile and break the catching at run time.
    UrlCatcher()
    {
        for (const char* scheme : schemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    }
    // Handlers are registered for the whole process, not for one test. The same list is walked
    // again, so no scheme keeps pointing at an object that is gone.
    ~UrlCatcher() override
    {
        for (const char* scheme : schemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    // In the order of the calls. Tests compare the whole list or its size, so an address opened
    // twice shows up as well.
    QList<QUrl> opened;

public slots:
    void Open(const QUrl& url) { opened.append(url); }

private:
    // One list serves both registering and unregistering. An address with a scheme that is not
    // listed would go past the catcher to the real desktop.
    static constexpr const char* schemes[] = {"", "file", "http", "https"};
};

// QtTest runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the slot of the same name, which then runs once for each row.
class TestDialogs : public QObject
{
    Q_OBJECT

    QString changeLogPath() const { return QCoreApplication::applicationDirPath() + "/ChangeLog.html"; }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Tarvex"));
        // A page left by an interrupted run would break the change log test, which starts from a
        // missing file.
        QFile::remove(changeLogPath());
    }
    void cleanupTestCase() { QFile::remove(changeLogPath()); }

    // A row holds the text as stored, the four-part text it must turn into, and whether that
    // equals the running version, 1.4.0.0.
    void versions_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("parsed");
        QTest::addColumn<bool>("current");
        QTest::newRow("this version") << "1.4.0.0" << "1.4.0.0" << true;
        QTest::newRow("short form") << "1.4" << "1.4.0.0" << true;
        // Differs from the current version in the fourth part alone, so an equality that stopped
        // after three parts would fail here.
        QTest::newRow("a later build") << "1.4.0.1" << "1.4.0.1" << false;
        QTest::newRow("older") << "1.3.9.9" << "1.3.9.9" << false;
        QTest::newRow("default") << "0.0.0.0" << "0.0.0.0" << false;
        // The x becomes 0 and keeps its place, so the 4 stays third, and the absent fourth part is
        // filled with 0: 1.0.4.0.
        QTest::newRow("unreadable parts are 0") << "1.x.4" << "1.0.4.0" << false;
        QTest::newRow("a fifth part is ignored") << "1.4.0.0.7" << "1.4.0.0" << true;
    }
    void versions()
    {
        QFETCH(QString, stored);
        QFETCH(QString, parsed);
        QFETCH(bool, current);
        const ProgramVersion version = ProgramVersion::FromText(stored);
        QCOMPARE(version.Text(), parsed);
        QCOMPARE(version == ProgramVersion::Current(), current);
        // The text a start stores under "LastStartedVersion".
        QCOMPARE(ProgramVersion::Current().Text(), QStringLiteral("1.4.0.0"));
    }

    void aboutBoxTexts()
    {
        // Set before the dialog is built, because the text is read from the finished label.
        // 1700000000 is 2023-11-14 22:13:20 UTC, shown below as 22:13.
        ProductInfo::SetBuildTime(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
        TDlgAbout about;
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        QCOMPARE(about.size(), QSize(407, 368));
        auto* label = about.findChild<QLabel*>(QStringLiteral("labelNameAndVersion"));
        QVERIFY(label);
        const QString text = label->text();
        QVERIFY(text.contains(QStringLiteral("Zelvik Tarvex<br/>")));
        // The box shows three parts of the version, while ProgramVersion's text has four. The href
        // is the word OnLinkActivated is given to open the change log.
        QVERIFY(text.contains(QStringLiteral("Version <a href=\"changelog\">1.4.0</a>")));
        QVERIFY(text.contains(QStringLiteral("Build 77")));
        QVERIFY(text.contains(QStringLiteral("<p>Built: 2023-11-14 22:13<br/>")));
        QVERIFY(text.contains(QStringLiteral("This software uses Open Source software.")));
        QVERIFY(text.contains(QStringLiteral("href=\"Licensing.md\"")));
        auto* logo = about.findChild<QLabel*>(QStringLiteral("labelLogo"));
        // A pixmap that failed to load measures 0 by 0, so the size also shows that the image was
        // found.
        QCOMPARE(logo->pixmap(Qt::ReturnByValue).size(), QSize(250, 61));
        auto* close = about.findChild<QPushButton*>(QStringLiteral("m_pBtnClose"));
        QVERIFY(close && close->isDefault());

        // The licence note stands apart from the build lines above it, as the paragraphs do.
        QTextDocument document;
        // The label gives no line positions, so its text is laid out again in a document with the
        // label's font and the dialog's width.
        document.setDefaultFont(label->font());
        document.setHtml(text);
        document.setTextWidth(about.width());
        // Gives the top of the line holding the words, in document coordinates. Lines parted by
        // <br/> share one block, so the block's top alone would not tell them apart; the line's
        // own offset is added to it.
        const auto lineTop = [&document](const QString& words) -> qreal {
            const QTextCursor found = document.find(words);
            if (found.isNull())
                return -1000;
            const QTextBlock block = found.block();
            // Laid out first: a block's lines exist once the document's layout has placed it.
            const qreal top = document.documentLayout()->blockBoundingRect(block).top();
            // The cursor counts from the start of the document and the layout from the start of
            // the block, hence the subtraction.
            const QTextLine line = block.layout()->lineForTextPosition(found.selectionStart() - block.position());
            return line.isValid() ? top + line.y() : -1000;
        };
        const qreal lineHeight = QFontMetricsF(label->font()).lineSpacing();
        const qreal buildGap = lineTop(QStringLiteral("Built:")) - lineTop(QStringLiteral("Build 77"));
        const qreal licenceGap = lineTop(QStringLiteral("This software")) - lineTop(QStringLiteral("Built:"));
        // Neighbouring lines of one paragraph lie about one line height apart. Asking for 1.5
        // therefore fails when the space between the paragraphs is lost, yet leaves room for fonts
        // that differ a little.
        QVERIFY2(buildGap >= 1.5 * lineHeight && licenceGap >= 1.5 * lineHeight,
                 qPrintable(QStringLiteral("gaps %1 and %2 px, lines of %3 px").arg(buildGap).arg(licenceGap).arg(lineHeight)));

        // Only a component test has no program entry to hand the stamp over.
        ProductInfo::SetBuildTime(QDateTime());
        // The text is put together at the call, so the cleared stamp shows without a new dialog.
        // The stamp stays cleared for the tests that follow.
        QVERIFY(TDlgAbout::NameAndVersionText().contains(QStringLiteral("<p>Built: unknown<br/>")));
    }

    // The build time is shown in UTC to the minute, wherever it was taken and the program runs.
    void buildTimeText_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        // Second 0 is a valid time and must not be mistaken for a missing one, which the last row
        // covers.
        QTest::newRow("the epoch") << QDateTime::fromSecsSinceEpoch(0, Qt::UTC) << "1970-01-01 00:00";
        // 22:13:20 plus 39 seconds is 22:13:59, where rounding would give 22:14.
        QTest::newRow("seconds are cut, not rounded")
            << QDateTime::fromSecsSinceEpoch(1700000000 + 39, Qt::UTC) << "2023-11-14 22:13";
        // Half past midnight, two hours ahead of UTC, is 22:30 of the day before, so the date and
        // even the year change with the time.
        QTest::newRow("an offset from UTC")
            << QDateTime(QDate(2025, 1, 1), QTime(0, 30), Qt::OffsetFromUTC, 2 * 3600) << "2024-12-31 22:30";
        // An invalid time gives an empty text; the About box puts "unknown" in its place.
        QTest::newRow("none") << QDateTime() << "";
    }
    void buildTimeText()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(ProductInfo::BuildTimeText(time), text);
    }

    // The script the build runs just before it links the program: the clock, or SOURCE_DATE_EPOCH for a
    // reproducible build.
    void buildStampIsTheClockOrSourceDateEpoch_data()
    {
        QTest::addColumn<QString>("epoch"); // "" leaves SOURCE_DATE_EPOCH unset
        QTest::newRow("the clock") << "";
        QTest::newRow("SOURCE_DATE_EPOCH") << "1700000000";
        // CMake's if() takes 0 for false, so a script that tested the value instead of its
        // presence would fall back to the clock here.
        QTest::newRow("SOURCE_DATE_EPOCH at the epoch") << "0";
    }
    // Runs the script by itself with cmake -P, lets it write its C++ source into a temporary
    // folder and reads the number back from that source.
    void buildStampIsTheClockOrSourceDateEpoch()
    {
        QFETCH(QString, epoch);
        const QString cmake = qEnvironmentVariable("TARVEX_CMAKE_COMMAND");
        if (cmake.isEmpty())
            QSKIP("CMake and the source folder are given by CTest.");
        QTemporaryDir folder;
        const QString source = folder.filePath(QStringLiteral("BuildStamp.cpp"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The tests may themselves run in an environment that sets the variable, which would then
        // reach the clock row.
        environment.remove(QStringLiteral("SOURCE_DATE_EPOCH"));
        if (!epoch.isEmpty())
            environment.insert(QStringLiteral("SOURCE_DATE_EPOCH"), epoch);
        QProcess script;
        script.setProcessEnvironment(environment);
        // The clock is read before and after the run, in whole seconds like the stamp, so the
        // stamp must lie between the two, ends included.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        script.start(cmake, {QStringLiteral("-DOUTPUT=") + source, QStringLiteral("-P"),
                             QDir(qEnvironmentVariable("TARVEX_SOURCE_DIR")).filePath(QStringLiteral("cmake/WriteBuildStamp.cmake"))});
        QVERIFY(script.waitForFinished(60000));
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(script.exitCode(), 0);
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("const long long BuildStamp::SecondsSinceEpoch = (\\d+);")).match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        const qint64 seconds = match.captured(1).toLongLong();
        if (epoch.isEmpty()) {
            QVERIFY2(seconds >= before && seconds <= after, qPrintable(text));
        } else {
            QCOMPARE(seconds, epoch.toLongLong());
        }
    }

    void versionLinkOpensTheChangeLogOnTopOfTheAboutBox()
    {
        TDlgAbout about;
        about.show();
        QString seenTitle;
        QWidget* seenParent = nullptr;
        // OnLinkActivated comes back only after the change log is closed, so the look at it is
        // queued beforehand. The timer fires in the dialog's own event loop, notes the title and
        // parent, and clicks the close button to let the call return.
        QTimer::singleShot(0, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            seenTitle = modal ? modal->windowTitle() : QString();
            seenParent = modal ? modal->parentWidget() : nullptr;
            // With no modal window the title stays empty, and the comparison below fails instead
            // of a null pointer being used.
            if (modal)
                modal->findChild<QPushButton*>(QStringLiteral("m_pBtnClose"))->click();
        });
        about.OnLinkActivated(QStringLiteral("changelog"));
        QCOMPARE(seenTitle, QStringLiteral("Tarvex ChangeLog"));
        QCOMPARE(seenParent, &about);
        QVERIFY(about.isVisible());
    }

    void licenceLinkTargets_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("target"); // relative to the program's folder, "" for none
        QTest::newRow("the file beside the program") << "Licensing.md" << "Licensing.md";
        QTest::newRow("a file that is missing") << "Missing.md" << "";
        // A folder exists under the name but is no file, so a plain check for existence would let
        // it through.
        QTest::newRow("a folder of that name") << "Folder.md" << "";
        QTest::newRow("an address stays as it is") << "https://www.zelvikon.example/" << "https://www.zelvikon.example/";
    }
    void licenceLinkTargets()
    {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("Licensing.md")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Folder.md")));

        // The folder is a parameter, so the lookup runs on a temporary one without touching what
        // lies beside the program.
        const QUrl url = TDlgAbout::LinkTarget(link, folder.path());
        if (target.isEmpty())
            QVERIFY(url.isEmpty());
        else if (target.startsWith(QLatin1String("https:")))
            QCOMPARE(url, QUrl(target));
        else
            QCOMPARE(url, QUrl::fromLocalFile(folder.filePath(target)));
    }

    // The note's own link, as the label hands it over, opens the licences shipped beside the program; a
    // file that is not there is named in a message and nothing is opened.
    void licenceLinkOpensTheFileBesideTheProgram()
    {
        TDlgAbout about;
        auto* label = about.findChild<QLabel*>(QStringLiteral("labelNameAndVersion"));
        QStringList links;
        QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("href=\"([^\"]*)\"")).globalMatch(label->text());
        while (it.hasNext())
            links.append(it.next().captured(1));
        // With the change log link taken out exactly one must be left, so a further link in the
        // text has to be considered here too.
        links.removeAll(QStringLiteral("changelog"));
        QCOMPARE(links.size(), 1);

        UrlCatcher desktop;
        // Emitting the label's signal, rather than calling the dialog's slot, also tests the
        // connection between them.
        emit label->linkActivated(links.first());
        const QString shipped = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Licensing.md"));
        QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(shipped)});
        QVERIFY(QFileInfo(shipped).isFile());

        ModalWatcher watcher;
        emit label->linkActivated(QStringLiteral("Missing.md"));
        QCOMPARE(watcher.titles, QStringList{QStringLiteral("About")});
        QCOMPARE(watcher.texts.size(), 1);
        // Compared by its start, because the folder that follows depends on where the build lies.
        QVERIFY(watcher.texts.first().startsWith(QStringLiteral("The file Missing.md is missing from the program's folder ")));
        // Still the one address from the first link, so the missing file was not passed on.
        QCOMPARE(desktop.opened.size(), 1);
    }

    // The build ships the licences beside both programs, as they stand in the source tree.
    void licencesShipBesideThePrograms_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("Tarvex") << qEnvironmentVariable("TARVEX_PROGRAM_FOLDER");
        QTest::newRow("QuenorServer") << qEnvironmentVariable("QUENORSERVER_PROGRAM_FOLDER");
    }
    void licencesShipBesideThePrograms()
    {
        QFETCH(QString, folder);
        if (folder.isEmpty())
            QSKIP("The programs' folders are given by CTest.");
        QFile source(QDir(qEnvironmentVariable("TARVEX_SOURCE_DIR")).filePath(QStringLiteral("Licensing.md")));
        QVERIFY(source.open(QIODevice::ReadOnly));
        // Looked up through the About box's own function, which gives an empty address for a
        // missing file, so isLocalFile() fails in that case.
        const QUrl target = TDlgAbout::LinkTarget(QStringLiteral("Licensing.md"), folder);
        QVERIFY2(target.isLocalFile(), qPrintable(folder));
        QFile shipped(target.toLocalFile());
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        // Both are opened without the Text flag, so even a changed line ending counts as a
        // difference.
        QCOMPARE(shipped.readAll(), source.readAll());
    }

    // Goes through three states of the page: missing, empty and filled. A new dialog is built for
    // each.
    void changeLogShowsThePageBesideTheProgram()
    {
        {
            TChangeLogDialog dialog;
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Tarvex ChangeLog"));
            QCOMPARE(dialog.findChild<QTextBrowser*>(QStringLiteral("changeLogView"))->toPlainText(),
                     QStringLiteral("Could not read changelog."));
        }
        QFile page(changeLogPath());
        // Opening for writing creates the file, and closing it at once leaves it empty. An empty
        // page gets the same message as a missing one.
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.close();
        {
            TChangeLogDialog dialog;
            QCOMPARE(dialog.findChild<QTextBrowser*>(QStringLiteral("changeLogView"))->toPlainText(),
                     QStringLiteral("Could not read changelog."));
        }
        QVERIFY(page.open(QIODevice::WriteOnly));
        // C3 84 is the UTF-8 form of the letter Ä, and the page names no encoding, so the text is
        // right only if it is read as UTF-8.
        page.write("<h1>Fixes</h1><p>\xc3\x84nderungen</p>");
        page.close();
        TChangeLogDialog dialog;
        QCOMPARE(dialog.findChild<QTextBrowser*>(QStringLiteral("changeLogView"))->toPlainText(),
                 QStringLiteral("Fixes\n\u00c4nderungen"));
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
