#include "app/ProgramVersion.h"
#include "app/TChangeLogDialog.h"
#include "app/TDlgAbout.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

class TestDialogs : public QObject
{
    Q_OBJECT

    QString changeLogPath() const { return QCoreApplication::applicationDirPath() + "/ChangeLog.html"; }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Tarvex"));
        QFile::remove(changeLogPath());
    }
    void cleanupTestCase() { QFile::remove(changeLogPath()); }

    void versions_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("parsed");
        QTest::addColumn<bool>("current");
        QTest::newRow("this version") << "1.4.0.0" << "1.4.0.0" << true;
        QTest::newRow("short form") << "1.4" << "1.4.0.0" << true;
        QTest::newRow("a later build") << "1.4.0.1" << "1.4.0.1" << false;
        QTest::newRow("older") << "1.3.9.9" << "1.3.9.9" << false;
        QTest::newRow("default") << "0.0.0.0" << "0.0.0.0" << false;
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
        TDlgAbout about;
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        QCOMPARE(about.size(), QSize(407, 368));
        auto* label = about.findChild<QLabel*>(QStringLiteral("labelNameAndVersion"));
        QVERIFY(label);
        const QString text = label->text();
        QVERIFY(text.contains(QStringLiteral("Zelvik Tarvex<br/>")));
        QVERIFY(text.contains(QStringLiteral("Version <a href=\"changelog\">1.4.0</a>")));
        QVERIFY(text.contains(QStringLiteral("Build 77")));
        QVERIFY(text.contains(QStringLiteral("Built: 2025-04-01 15:28")));
        QVERIFY(text.contains(QStringLiteral("This software uses Open Source software.")));
        QVERIFY(text.contains(QStringLiteral("href=\"Licensing.md\"")));
        auto* logo = about.findChild<QLabel*>(QStringLiteral("labelLogo"));
        QCOMPARE(logo->pixmap(Qt::ReturnByValue).size(), QSize(250, 61));
        auto* close = about.findChild<QPushButton*>(QStringLiteral("m_pBtnClose"));
        QVERIFY(close && close->isDefault());
    }

    void versionLinkOpensTheChangeLogOnTopOfTheAboutBox()
    {
        TDlgAbout about;
        about.show();
        QString seenTitle;
        QWidget* seenParent = nullptr;
        QTimer::singleShot(0, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            seenTitle = modal ? modal->windowTitle() : QString();
            seenParent = modal ? modal->parentWidget() : nullptr;
            if (modal)
                modal->findChild<QPushButton*>(QStringLiteral("m_pBtnClose"))->click();
        });
        about.OnLinkActivated(QStringLiteral("changelog"));
        QCOMPARE(seenTitle, QStringLiteral("Tarvex ChangeLog"));
        QCOMPARE(seenParent, &about);
        QVERIFY(about.isVisible());
    }

    void changeLogShowsThePageBesideTheProgram()
    {
        {
            TChangeLogDialog dialog;
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Tarvex ChangeLog"));
            QCOMPARE(dialog.findChild<QTextBrowser*>(QStringLiteral("changeLogView"))->toPlainText(),
                     QStringLiteral("Could not read changelog."));
        }
        QFile page(changeLogPath());
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.close();
        {
            TChangeLogDialog dialog;
            QCOMPARE(dialog.findChild<QTextBrowser*>(QStringLiteral("changeLogView"))->toPlainText(),
                     QStringLiteral("Could not read changelog."));
        }
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<h1>Fixes</h1><p>\xc3\x84nderungen</p>");
        page.close();
        TChangeLogDialog dialog;
        QCOMPARE(dialog.findChild<QTextBrowser*>(QStringLiteral("changeLogView"))->toPlainText(),
                 QStringLiteral("Fixes\n\u00c4nderungen"));
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
