// The log's Entry column: the frame texts it is made wide enough for, and that the width holds each of
// them, icon beside it, in whatever font the log has, while the rows on screen do not change it.

#include "tests/AnalyzerIdentity.h"

#include "app/LogColumnFit.h"
#include "telegram/DaliLogEntry.h"
#include "telegram/IconProvider.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

class TestLogColumnFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { UseAnalyzerIdentity(); }

    // Every frame form the Entry column shows, at its most digits, and no error text.
    void entryTextsOfEveryForm()
    {
        const LogColumnFit::EntryTexts texts = LogColumnFit::WidestEntryTexts();
        for (const char* text : {"0xFF", "0xFFFF", "0x8888", "0xFFFFFF", "0xDDDDDDDD", "Not DALI"})
            QVERIFY2(texts.withIcon.contains(QLatin1String(text)), text);
        // Raw bits with a custom command show no icon.
        for (const char* text : {"(1) 0x1", "(2) 0x3", "(4) 0xF", "(37) 0x1DDDDDDDDD", "(39) 0x7FFFFFFFFF",
                                 "(40) 0xFFFFFFFFFF", "(40) 0x0000000000"})
            QVERIFY2(texts.withoutIcon.contains(QLatin1String(text)), text);
        for (const QStringList& list : {texts.withIcon, texts.withoutIcon}) {
            QVERIFY(!list.contains(QStringLiteral("Trash")) && !list.contains(QStringLiteral("Error")));
            QCOMPARE(QStringList(list).removeDuplicates(), 0);
            QVERIFY(!list.contains(QString()));
        }
    }

    void entryColumnHoldsEveryFrameForm_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::newRow("default") << QFont();
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPointSize(13);
        QTest::newRow("fixed, 13 pt") << fixed;
        QFont bold;
        bold.setStyleHint(QFont::Serif);
        bold.setFamily(QStringLiteral("Serif"));
        bold.setBold(true);
        bold.setPointSize(7);
        QTest::newRow("serif bold, 7 pt") << bold;
    }
    // The Entry column holds every frame form with an icon beside it, whatever the rows on screen were,
    // as the view itself measures the cell; an error text longer than those does not widen it.
    void entryColumnHoldsEveryFrameForm()
    {
        QFETCH(QFont, font);
        QStandardItemModel model(0, DaliEntryColumn::ColumnCount);
        QTableView view;
        view.setFont(font);
        view.setModel(&model);
        view.resize(800, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QPixmap icon = IconProvider::Instance().Pixmap(QStringLiteral(":/Entries/Event103"));
        const auto add = [&model, &icon](const QString& text) {
            QList<QStandardItem*> row;
            for (int column = 0; column < DaliEntryColumn::ColumnCount; ++column)
                row.append(new QStandardItem(column == DaliEntryColumn::Entry ? text : QStringLiteral("x")));
            row.at(DaliEntryColumn::Entry)->setData(icon, Qt::DecorationRole);
            model.appendRow(row);
        };
        // What the rows on screen need, as the view measures them (public in the base class only).
        const auto needed = [&view] {
            return static_cast<const QAbstractItemView&>(view).sizeHintForColumn(DaliEntryColumn::Entry);
        };
        LogColumnFit fit(&view);
        fit.FitEntry();
        const int width = view.columnWidth(DaliEntryColumn::Entry);
        add(QStringLiteral("0x05"));
        fit.FollowFirstRows(true);
        QCOMPARE(view.columnWidth(DaliEntryColumn::Entry), width);
        QStandardItem* cell = model.item(0, DaliEntryColumn::Entry);
        const LogColumnFit::EntryTexts texts = LogColumnFit::WidestEntryTexts();
        int widest = 0;
        for (const QString& text : texts.withIcon + texts.withoutIcon) {
            cell->setText(text);
            cell->setData(texts.withIcon.contains(text) ? QVariant(icon) : QVariant(), Qt::DecorationRole);
            widest = qMax(widest, needed());
            QVERIFY2(needed() <= width,
                     qPrintable(QStringLiteral("%1 needs %2 of %3").arg(text).arg(needed()).arg(width)));
        }
        // And no wider than the widest form needs.
        QCOMPARE(width, widest);
        add(QStringLiteral("Checksum error in communication with interface"));
        QVERIFY(needed() > width);
        fit.FitToRows(false);
        QCOMPARE(view.columnWidth(DaliEntryColumn::Entry), width);
        // A width the user gave stays.
        view.horizontalHeader()->resizeSection(DaliEntryColumn::Entry, 60);
        fit.FitEntry();
        fit.FitToRows(false);
        QCOMPARE(view.columnWidth(DaliEntryColumn::Entry), 60);
    }

    void nameColumnMakesRoomForTheTimestamp_data()
    {
        QTest::addColumn<int>("viewWidth");
        QTest::addColumn<bool>("nameWhole");
        QTest::newRow("room for all") << 1400 << true;
        QTest::newRow("Name gives way") << 860 << false;
        QTest::newRow("Name at its least") << 300 << false;
    }
    // Where the columns through Timestamp are wider than the log, with room for the scroll bar and for
    // row numbers of five digits to come, Name and Additional data give up the difference, each the same
    // share and neither more than half its width, and take it back when the log grows.
    void nameColumnMakesRoomForTheTimestamp()
    {
        QFETCH(int, viewWidth);
        QFETCH(bool, nameWhole);
        QStandardItemModel model(0, DaliEntryColumn::ColumnCount);
        QTableView view;
        view.setModel(&model);
        view.resize(viewWidth, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QString longName = QStringLiteral("QUERY PHYSICAL MINIMUM LEVEL");
        const QString longData = QStringLiteral("T=0x01 R=0x01 O=0x00 M=0x00");
        for (int row = 0; row < 3; ++row) {
            QList<QStandardItem*> cells;
            for (int column = 0; column < DaliEntryColumn::ColumnCount; ++column) {
                const QString text = column == DaliEntryColumn::Name ? longName
                    : column == DaliEntryColumn::AdditionalData      ? longData
                                                                     : QStringLiteral("0x1234");
                cells.append(new QStandardItem(text));
            }
            model.appendRow(cells);
        }
        const auto need = [&view](int column) {
            return static_cast<const QAbstractItemView&>(view).sizeHintForColumn(column);
        };
        const int names = need(DaliEntryColumn::Name);
        const int data = need(DaliEntryColumn::AdditionalData);
        LogColumnFit fit(&view);
        fit.FitEntry();
        fit.FitTimestamp(0);
        const int entry = view.columnWidth(DaliEntryColumn::Entry);
        fit.FollowFirstRows(true);
        const int name = view.columnWidth(DaliEntryColumn::Name);
        const int additional = view.columnWidth(DaliEntryColumn::AdditionalData);
        QCOMPARE(name == names, nameWhole);
        QCOMPARE(additional == data, nameWhole);
        QVERIFY2(name >= names / 2, qPrintable(QStringLiteral("%1 of %2").arg(name).arg(names)));
        QVERIFY2(additional >= data / 2, qPrintable(QStringLiteral("%1 of %2").arg(additional).arg(data)));
        // Additional data keeps the room of its everyday values whole, a DTR value among them.
        const int value = view.fontMetrics().horizontalAdvance(QStringLiteral("XXXXXXXX=0xDD"));
        QVERIFY2(additional >= qMin(data, value), qPrintable(QStringLiteral("%1 for %2").arg(additional).arg(value)));
        // Once the log holds 10,000 rows and has its scroll bar, the columns through Timestamp still lie
        // in it, and fill it where Name gave way.
        model.insertRows(model.rowCount(), 10000 - model.rowCount());
        QTRY_VERIFY(view.verticalScrollBar()->isVisible() && view.verticalHeader()->width() > 0);
        QCOMPARE(view.columnWidth(DaliEntryColumn::Name), name);
        const int right =
            view.columnViewportPosition(DaliEntryColumn::Timestamp) + view.columnWidth(DaliEntryColumn::Timestamp);
        const int log = view.viewport()->width();
        const QString where = QStringLiteral("Timestamp ends at %1 of %2").arg(right).arg(log);
        if (name > names / 2)
            QVERIFY2(right <= log, qPrintable(where));
        // Less a few pixels: the header of row numbers keeps room for a bold number.
        if (!nameWhole && name > names / 2)
            QVERIFY2(right >= log - 10, qPrintable(where));
        QCOMPARE(view.columnWidth(DaliEntryColumn::Entry), entry);
        // Both follow the log's width between their bounds.
        view.resize(1400, 200);
        QTRY_COMPARE(view.columnWidth(DaliEntryColumn::Name), names);
        QCOMPARE(view.columnWidth(DaliEntryColumn::AdditionalData), data);
        view.resize(viewWidth, 200);
        QTRY_COMPARE(view.columnWidth(DaliEntryColumn::Name), name);
        QCOMPARE(view.columnWidth(DaliEntryColumn::AdditionalData), additional);
        // A Name width the user gives stays.
        view.horizontalHeader()->resizeSection(DaliEntryColumn::Name, 400);
        fit.FitToRows(false);
        QCOMPARE(view.columnWidth(DaliEntryColumn::Name), 400);
    }
};

QTEST_MAIN(TestLogColumnFit)
#include "tst_logcolumnfit.moc"
