// Where the main window and its panes start when nothing is stored, and how the log's columns fit their
// texts: the plain rules behind the window's first layout (the screen tests see them on a display).

#include "tests/AnalyzerIdentity.h"

#include "app/LogColumnFit.h"
#include "app/WindowLayout.h"
#include "log/DaliItemModel.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliLogEntry.h"
#include "telegram/IconProvider.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include <map>
#include <memory>

class TestWindowLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { UseAnalyzerIdentity(); }

    void firstStartTakesMostOfTheScreenCentred_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("1366x768") << QRect(0, 0, 1366, 768) << QRect(68, 38, 1229, 691);
        QTest::newRow("1920x1080 below a panel") << QRect(0, 32, 1920, 1048) << QRect(96, 84, 1728, 943);
        QTest::newRow("second screen") << QRect(1920, 0, 1280, 1024) << QRect(1984, 51, 1152, 922);
    }
    void firstStartTakesMostOfTheScreenCentred()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        const QRect geometry = WindowLayout::FirstStartGeometry(available);
        QCOMPARE(geometry, expected);
        QVERIFY(available.contains(geometry));
    }

    void splitterGivesTheLogMostOfTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("pane");
        QTest::newRow("wide: the share") << 1700 << 346 << 510;
        QTest::newRow("narrow: the pane's minimum") << 1000 << 346 << 346;
        QTest::newRow("narrower than the minimum") << 300 << 346 << 300;
    }
    void splitterGivesTheLogMostOfTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, minimum);
        QFETCH(int, pane);
        QCOMPARE(WindowLayout::SplitterSizes(width, minimum), (QList<int>{width - pane, pane}));
    }

    // A dock beside the log takes what the log can spare beyond half the window, at most its wish.
    void sideDocksLeaveTheLogHalfTheWindow()
    {
        QCOMPARE(WindowLayout::SideDockWidth(1728, 346, 28, 480), 480);
        QCOMPARE(WindowLayout::SideDockWidth(1229, 346, 28, 480), 1229 - 615 - 346 - 28);
        QCOMPARE(WindowLayout::SideDockWidth(700, 346, 28, 480), 0);
        QVERIFY(WindowLayout::SideDockFits(1728, 346, 28, 480));
        QVERIFY(!WindowLayout::SideDockFits(1229, 346, 28, 480));
    }

    void bottomDocksGrowToTheirWishWithinTheWindow()
    {
        QCOMPARE(WindowLayout::BottomDockGrowth(691, 219, 241), 241);
        QCOMPARE(WindowLayout::BottomDockGrowth(691, 219, 900), 380);
        QCOMPARE(WindowLayout::BottomDockGrowth(691, 300, 241), 0);
    }

    // Docks brought up over the bottom area and closed again give the area back the height it had before
    // them, in whatever order they close; one still open keeps the area as it is. Steps: "+m128" brings
    // dock m up over an area 128 px high, "-m" closes it; backTo is what each close gives back.
    void closedBottomDocksGiveTheirHeightBack_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QList<int>>("backTo");
        QTest::newRow("one dock") << "+m128 -m" << QList<int>{128};
        QTest::newRow("first closed first") << "+m128 +s300 -m -s" << QList<int>{0, 128};
        QTest::newRow("last closed first") << "+m128 +s300 -s -m" << QList<int>{300, 128};
        QTest::newRow("brought to the front again") << "+m128 +m300 -m" << QList<int>{128};
        QTest::newRow("closed and up again under a later one")
            << "+m128 +s300 -m +m380 -s -m" << QList<int>{0, 300, 128};
        QTest::newRow("up over no area") << "+h0 -h" << QList<int>{0};
        QTest::newRow("closed, never brought up") << "-d" << QList<int>{0};
        QTest::newRow("all over again") << "+m128 -m +s128 -s" << QList<int>{128, 128};
    }
    void closedBottomDocksGiveTheirHeightBack()
    {
        QFETCH(QString, steps);
        QFETCH(QList<int>, backTo);
        std::map<QChar, std::unique_ptr<QObject>> docks;
        QSet<const QObject*> open;
        WindowLayout::RaisedBottomDocks raised;
        QList<int> given;
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            std::unique_ptr<QObject>& dock = docks[step.at(1)];
            if (!dock)
                dock = std::make_unique<QObject>();
            if (step.startsWith(QLatin1Char('+'))) {
                open.insert(dock.get());
                raised.Raised(dock.get(), step.mid(2).toInt());
            } else {
                open.remove(dock.get());
                given << raised.Closed([&open](const QObject* candidate) { return open.contains(candidate); });
            }
        }
        QCOMPARE(given, backTo);
        QCOMPARE(raised.Count(), open.size());
    }

    void timestampTextsOfEveryMode()
    {
        const QStringList plain = LogColumnFit::WidestTimestampTexts(DaliItemModel::Timestamp);
        QCOMPARE(plain, QStringList{QStringLiteral("23:58:58.888")});
        const QStringList delta = LogColumnFit::WidestTimestampTexts(DaliItemModel::DeltaTime);
        QVERIFY(delta.contains(QStringLiteral("+99999.999ms")));
        QVERIFY(delta.contains(QStringLiteral("-9999.999ms")));
        const QStringList settling = LogColumnFit::WidestTimestampTexts(DaliItemModel::SettlingTime);
        QVERIFY(settling.contains(QStringLiteral("5+ (+999.999ms)")));
        QVERIFY(settling.contains(QStringLiteral("Too early (+999.999ms)")));
        QVERIFY(settling.contains(QStringLiteral("+99999.999ms")));
    }

    // Every address form the log writes, the eDALI class forms with their widest numbers among them.
    void addressTextsOfEveryForm()
    {
        const QStringList texts = LogColumnFit::WidestAddressTexts();
        for (const char* text : {"63", "15", "0:255", "32 C15", "63 C15", "T255 C15", "F15 C15", "SC15 C15", "E C15",
                                 "- C15", "R C15"})
            QVERIFY2(texts.contains(QLatin1String(text)), text);
        // A reserved address byte is left to the rows.
        QVERIFY(!texts.contains(QStringLiteral("Reserved")) && !texts.contains(QStringLiteral("Reserved C15")));
        QCOMPARE(QStringList(texts).removeDuplicates(), 0);
        QVERIFY(!texts.contains(QString()));
    }

    // An eDALI row that comes after the columns fitted narrower rows still shows its address whole.
    void addressColumnHoldsALaterEDaliRow()
    {
        QStandardItemModel model(0, DaliEntryColumn::ColumnCount);
        QTableView view;
        view.setModel(&model);
        view.resize(800, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QPixmap icon = IconProvider::Instance().Pixmap(QStringLiteral(":/Entries/AddressSingle"));
        const auto add = [&model, &icon](const DaliCommandEntry& entry) {
            QList<QStandardItem*> row;
            for (int column = 0; column < DaliEntryColumn::ColumnCount; ++column)
                row.append(new QStandardItem(entry.ColumnText(column)));
            row.at(DaliEntryColumn::Address)->setData(icon, Qt::DecorationRole);
            model.appendRow(row);
        };
        // What the rows on screen need, as the view measures them (public in the base class only).
        const auto needed = [&view] {
            return static_cast<const QAbstractItemView&>(view).sizeHintForColumn(DaliEntryColumn::Address);
        };
        const QDateTime time = QDateTime::currentDateTime();
        LogColumnFit fit(&view);
        fit.FitAddress();
        add(DaliCommandEntry(quint8(2 * 3 + 1), quint8(0x05), time));
        fit.FollowFirstRows(true);
        const DaliCommandEntry eDali(quint8(2 * 32 + 1), quint8(0x05), quint8(0x1F), time);
        QCOMPARE(eDali.ColumnText(DaliEntryColumn::Address), QStringLiteral("T65 C15"));
        add(eDali);
        QVERIFY2(needed() <= view.columnWidth(DaliEntryColumn::Address),
                 qPrintable(QString::number(view.columnWidth(DaliEntryColumn::Address))));
        // Nor does any other form need more than the column has.
        QStandardItem* other = model.item(1, DaliEntryColumn::Address);
        for (const QString& text : LogColumnFit::WidestAddressTexts()) {
            other->setText(text);
            QVERIFY2(needed() <= view.columnWidth(DaliEntryColumn::Address),
                     qPrintable(text));
        }
        // A width the user gave stays.
        view.horizontalHeader()->resizeSection(DaliEntryColumn::Address, 50);
        fit.FitAddress();
        QCOMPARE(view.columnWidth(DaliEntryColumn::Address), 50);
    }

    // The columns widen to the rows on screen until the screen is full, from the sample row's widths on,
    // then keep their widths; a column the user resized keeps the user's width throughout.
    void columnsFollowTheFirstRowsOnly()
    {
        QStandardItemModel model(0, DaliEntryColumn::ColumnCount);
        QTableView view;
        view.setModel(&model);
        // Wide enough that no column gives way to the Timestamp column.
        view.resize(1400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const auto add = [&model](const QString& name) {
            QList<QStandardItem*> row;
            for (int column = 0; column < DaliEntryColumn::ColumnCount; ++column)
                row.append(new QStandardItem(column == DaliEntryColumn::Name ? name : QStringLiteral("x")));
            model.appendRow(row);
        };
        // The widths of the sample row come first; from then on every other resize is the user's.
        view.setColumnWidth(DaliEntryColumn::Name, 200);
        LogColumnFit fit(&view);
        view.horizontalHeader()->resizeSection(DaliEntryColumn::Line, 77);
        QVERIFY(fit.IsUserSized(DaliEntryColumn::Line));

        add(QStringLiteral("OFF"));
        fit.FollowFirstRows(false);
        QCOMPARE(view.columnWidth(DaliEntryColumn::Name), 200);
        // Shorter names keep the sample's width.
        fit.FollowFirstRows(true);
        QCOMPARE(view.columnWidth(DaliEntryColumn::Name), 200);
        QCOMPARE(view.columnWidth(DaliEntryColumn::Line), 77);
        add(QStringLiteral("QUERY GEAR FEATURES/STATUS AND MORE"));
        fit.FollowFirstRows(true);
        const int wider = view.columnWidth(DaliEntryColumn::Name);
        QVERIFY(wider > 200);
        for (int k = 0; k < 30 && !fit.IsSettled(); ++k) {
            add(QStringLiteral("DAPC"));
            fit.FollowFirstRows(true);
        }
        QVERIFY(fit.IsSettled());
        QCOMPARE(view.columnWidth(DaliEntryColumn::Name), wider);
        add(QStringLiteral("STORE THE DTR AS SYSTEM FAILURE LEVEL AND A LOT MORE TEXT"));
        view.scrollToBottom();
        fit.FollowFirstRows(true);
        QCOMPARE(view.columnWidth(DaliEntryColumn::Name), wider);

        // The Timestamp column widens from the rows' "x" to its longest text, unless the user sized it.
        fit.FitTimestamp(DaliItemModel::SettlingTime);
        const QFontMetrics metrics(view.font());
        QVERIFY(view.columnWidth(DaliEntryColumn::Timestamp)
                > metrics.horizontalAdvance(QStringLiteral("Too early (+999.999ms)")));
        view.horizontalHeader()->resizeSection(DaliEntryColumn::Timestamp, 50);
        const int userWidth = view.columnWidth(DaliEntryColumn::Timestamp);
        fit.FitTimestamp(DaliItemModel::DeltaTime);
        QCOMPARE(view.columnWidth(DaliEntryColumn::Timestamp), userWidth);
    }
};

QTEST_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"
