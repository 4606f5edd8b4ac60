/*
 * Checks that a settling time is sorted into the right class and gets the matching label. One
 * table drives both functions, ClassifySettlingTime and SettlingTimeClassName, so the number and
 * the text cannot drift apart unnoticed.
 */
#include "telegram/DaliSettlingTimeClass.h"

#include <QtTest>

class TestSettlingTime : public QObject
{
    Q_OBJECT

private slots:
    void classify_data()
    {
        QTest::addColumn<quint32>("time");
        QTest::addColumn<int>("cls");
        QTest::addColumn<QString>("label");
        // Several rows sit on both sides of a limit: 10500 is still Bwf and 10501 is BelowFwf,
        // while 13500 already belongs to Prio1.
        const struct {
            quint32 time;
            int cls;
            const char* label;
        } rows[] = {
            {0, BelowBwf, "< BWF"},      {5499, BelowBwf, "< BWF"},   {5500, Bwf, "BWF"},
            {10500, Bwf, "BWF"},         {10501, BelowFwf, "< FWF"},  {13499, BelowFwf, "< FWF"},
            {13500, Prio1, "Prio 1"},    {14899, Prio1, "Prio 1"},    {14900, Prio2, "Prio 2"},
            {16300, Prio3, "Prio 3"},    {17900, Prio4, "Prio 4"},    {19500, Prio5, "Prio 5"},
            {21099, Prio5, "Prio 5"},    {21100, AbovePrio5, "> Prio 5"},
            {0xFFFFFFFFu, AbovePrio5, "> Prio 5"},
            // a settling time stored as a negative 32-bit number compares as its unsigned value
            {quint32(qint32(-20)), AbovePrio5, "> Prio 5"},
        };
        // The time itself names the row, so the times must differ to keep a failure identifiable.
        for (const auto& row : rows)
            QTest::addRow("%u", row.time) << row.time << row.cls << QString::fromLatin1(row.label);
    }

    void classify()
    {
        QFETCH(quint32, time);
        QFETCH(int, cls);
        QFETCH(QString, label);
        QCOMPARE(ClassifySettlingTime(time), cls);
        QCOMPARE(QString::fromLatin1(SettlingTimeClassName(time)), label);
    }
};

QTEST_GUILESS_MAIN(TestSettlingTime)
#include "tst_settlingtime.moc"
