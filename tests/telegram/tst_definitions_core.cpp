#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliParser.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

// Command-line programs have no GUI application: the definitions load and decode there too, with icon
// paths but without pixmaps.
class TestDefinitionsWithoutGui : public QObject
{
    Q_OBJECT

private slots:
    void loadsAndDecodes()
    {
        QStandardPaths::setTestModeEnabled(true);
        DaliParser parser;
        QSignalSpy errors(&parser, &DaliParser::LoadError);
        parser.LoadDefinitions();
        QVERIFY(errors.isEmpty());
        DaliCommandEntry entry(quint32(0xFF05), DaliForward, QDateTime::currentDateTime());
        parser.Decode(&entry);
        QVERIFY(entry.definition);
        QCOMPARE(entry.definition->DisplayName(), QStringLiteral("RECALL MAX LEVEL"));
        QCOMPARE(entry.iconPath, QStringLiteral(":/Entries/CmdRecallMax"));
        QVERIFY(entry.iconPixmap && entry.iconPixmap->isNull());
    }
};

QTEST_GUILESS_MAIN(TestDefinitionsWithoutGui)
#include "tst_definitions_core.moc"
