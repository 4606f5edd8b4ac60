// The log's column widths: the Entry column as wide as the widest frame form the log holds, in whatever
// font the log has, and Additional data, then Name, giving way so that the Timestamp column stays in view.

#include "tests/AnalyzerIdentity.h"
#include "tests/telegram/BuiltInDefinitions.h"

#include "app/LogColumnFit.h"
#include "log/DaliItemModel.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliErrorEntry.h"
#include "telegram/DaliLogEntry.h"
#include "telegram/DefinitionTypes.h"
#include "telegram/FakeEntry.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {

const QDateTime Time(QDate(2026, 3, 2), QTime(10, 0));

// Raw bits of the value's low bitCount bits, the first received bit most significant, with a custom
// command, so that its Entry text shows the bits.
DaliCommandEntry* RawFrame(quint64 value, int bitCount)
{
    static const Definitions::CustomCommand custom;
    const quint64 aligned = value << (64 - bitCount);
    quint8 bytes[5];
    for (int i = 0; i < 5; ++i)
        bytes[i] = quint8(aligned >> (56 - 8 * i));
    auto* entry = new DaliCommandEntry(bytes, quint8(bitCount), Time);
    entry->customCommand = &custom;
    return entry;
}

// What a cell needs as the view measures it, the grid line included.
int Needed(const QTableView& view, const QModelIndex& index)
{
    return static_cast<const QAbstractItemView&>(view).sizeHintForIndex(index).width() + (view.showGrid() ? 1 : 0);
}

} // namespace

class TestLogColumnFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { UseAnalyzerIdentity(); }

    void hexDigitsOfAText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("widest");
        QTest::newRow("24-bit") << "0x1F2A3B" << "0xDDDDDD";
        QTest::newRow("raw bits keep their count") << "(37) 0x1F" << "(37) 0xDD";
        QTest::newRow("lower case") << "0xff (255)" << "0xDD (255)";
        QTest::newRow("no number") << "Not DALI" << "Not DALI";
    }
    void hexDigitsOfAText()
    {
        QFETCH(QString, text);
        QFETCH(QString, widest);
        QCOMPARE(LogColumnFit::WithHexDigits(text, QLatin1Char('D')), widest);
    }

    void entryColumnFollowsTheFramesOfTheLog_data()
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
    // The Entry column holds a 24-bit frame from the start, widens for a wider frame form as it comes,
    // live or with a log that replaces the rows, and holds every frame of that form, whatever its digits.
    // Error texts do not widen it and removing rows does not narrow it; a cleared log does.
    void entryColumnFollowsTheFramesOfTheLog()
    {
        QFETCH(QFont, font);
        DaliItemModel log(nullptr, nullptr, nullptr);
        QTableView view;
        view.setFont(font);
        view.setModel(&log);
        view.resize(800, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        LogColumnFit fit(&view);
        fit.FollowLog(&log);
        const auto width = [&view] { return view.columnWidth(DaliEntryColumn::Entry); };
        // Every row's Entry cell whole.
        const auto cut = [&view, &log, &width] {
            QStringList texts;
            for (int row = 0; row < log.rowCount(); ++row) {
                const QModelIndex index = log.index(row, DaliEntryColumn::Entry);
                if (Needed(view, index) > width() && DaliItemModel::EntryFromIndex(index)->IsCommand())
                    texts << index.data().toString();
            }
            return texts.join(QLatin1String(", "));
        };
        const int least = width();
        QCOMPARE(least, fit.EntryWidth());
        // The everyday forms in every digit: backward frames, 16-bit and 24-bit frames.
        for (quint32 digit = 0; digit < 16; ++digit) {
            const quint32 digits = digit * 0x11111111u;
            log.AddEntry(new DaliCommandEntry(digits & 0xFFFF, DaliForward, Time), false);
            log.AddEntry(new DaliCommandEntry(digits & 0xFFFFFF, EDaliForward, Time), false);
            log.AddEntry(new DaliCommandEntry(digits & 0xFFFFFF, Dali2Forward, Time), false);
        }
        QCOMPARE(width(), least);
        QCOMPARE(cut(), QString());

        log.AddEntry(new DaliCommandEntry(0x8102A3B4u, DaliFwForward, Time), false);
        const int firmware = width();
        QVERIFY(firmware > least);
        // Other digits of the same form do not move it, and fit; the number shows eight digits at most.
        for (quint32 digit = 0; digit < 16; ++digit)
            log.AddEntry(new DaliCommandEntry(digit * 0x11111111u, DaliFwForward, Time), false);
        QCOMPARE(width(), firmware);
        // Raw bits of 40, in one batch as a flush adds them.
        std::vector<std::unique_ptr<DaliLogEntry>> batch;
        for (quint64 digit = 0; digit < 16; ++digit)
            batch.emplace_back(RawFrame(digit * 0x1111111111ull, 40));
        log.AddEntries(std::move(batch));
        const int raw = width();
        QVERIFY(raw > firmware);
        QCOMPARE(cut(), QString());

        log.AddEntry(new DaliErrorEntry(Time, int(InterfaceChecksumError)), false);
        const QModelIndex error = log.index(log.rowCount() - 1, DaliEntryColumn::Entry);
        QVERIFY(Needed(view, error) > raw);
        QCOMPARE(width(), raw);
        log.LimitEntryCount(1);
        QCOMPARE(width(), raw);
        log.Clear();
        QCOMPARE(width(), least);

        // A log file read into the log: its rows come with a reset.
        DaliItemModel file(nullptr, nullptr, nullptr);
        file.AddEntry(new DaliCommandEntry(0xFFFF, DaliForward, Time), false);
        file.AddEntry(RawFrame(0x1FFFFFFFF, 33), false);
        QVERIFY(log.AdoptLog(file, false));
        QVERIFY(width() > least && width() < raw);
        QCOMPARE(cut(), QString());

        // A width the user gave stays.
        view.horizontalHeader()->resizeSection(DaliEntryColumn::Entry, 60);
        log.AddEntry(RawFrame(0xFFFFFFFFFF, 40), false);
        QCOMPARE(width(), 60);
    }

    // Where Name gives way, it keeps room for the widest name the log has shown: a longer name that
    // comes after the first screen widens it, also where Timestamp then runs past the log's edge, and
    // a cleared log keeps that room for the names to come.
    void nameColumnKeepsTheNamesOfTheLog()
    {
        DaliItemModel log(nullptr, &BuiltIn(), nullptr);
        QTableView view;
        view.setModel(&log);
        view.resize(700, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const auto name = [&view, &log](int row) { return Needed(view, log.index(row, DaliEntryColumn::Name)); };
        const auto width = [&view] { return view.columnWidth(DaliEntryColumn::Name); };
        // The sample row, as the window sizes the columns beforehand.
        log.AddEntry(new FakeEntry, false);
        view.resizeColumnsToContents();
        const int sample = width();
        log.Clear();

        LogColumnFit fit(&view);
        fit.FitTimestamp(0);
        fit.FollowLog(&log);
        log.AddEntry(new DaliCommandEntry(0x0305, DaliForward, Time), false); // RECALL MAX LEVEL
        fit.FollowFirstRows(true);
        const int first = width();
        QVERIFY2(first < sample, qPrintable(QStringLiteral("%1 of %2").arg(first).arg(sample)));
        QVERIFY(first >= name(0));

        log.AddEntry(new DaliCommandEntry(0x0391, DaliForward, Time), false); // QUERY CONTROL GEAR PRESENT
        const int longer = name(1);
        QVERIFY(longer > first);
        QCOMPARE(width(), longer);
        log.Clear();
        log.AddEntry(new DaliCommandEntry(0x0305, DaliForward, Time), false);
        QCOMPARE(width(), longer);
    }

    void columnsMakeRoomForTheTimestamp_data()
    {
        QTest::addColumn<int>("viewWidth");
        QTest::addColumn<bool>("additionalWhole");
        QTest::addColumn<bool>("nameWhole");
        QTest::newRow("room for all") << 1500 << true << true;
        QTest::newRow("Additional data gives way") << 1250 << false << true;
        QTest::newRow("Name too") << 1040 << false << false;
        QTest::newRow("both at their least") << 300 << false << false;
    }
    // Where the columns through Timestamp are wider than the log, with room for the scroll bar and for
    // row numbers of five digits to come, Additional data gives up the difference first, keeping its
    // everyday values whole, then Name, keeping the names of its rows whole; both take it back when
    // the log grows.
    void columnsMakeRoomForTheTimestamp()
    {
        QFETCH(int, viewWidth);
        QFETCH(bool, additionalWhole);
        QFETCH(bool, nameWhole);
        QStandardItemModel model(0, DaliEntryColumn::ColumnCount);
        QTableView view;
        view.setModel(&model);
        view.resize(viewWidth, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QString name = QStringLiteral("QUERY PHYSICAL MINIMUM LEVEL");
        const QString longData = QStringLiteral("T=0x01 R=0x01 O=0x00 M=0x00 and more data");
        for (int row = 0; row < 3; ++row) {
            QList<QStandardItem*> cells;
            for (int column = 0; column < DaliEntryColumn::ColumnCount; ++column) {
                const QString text = column == DaliEntryColumn::Name ? name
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
        // The sample row's Name is longer than the names of the rows.
        const int sample = names + 120;
        view.setColumnWidth(DaliEntryColumn::Name, sample);
        LogColumnFit fit(&view);
        fit.FitTimestamp(0);
        const int entry = view.columnWidth(DaliEntryColumn::Entry);
        fit.FollowFirstRows(true);
        const int nameWidth = view.columnWidth(DaliEntryColumn::Name);
        const int additional = view.columnWidth(DaliEntryColumn::AdditionalData);
        const QString widths = QStringLiteral("Name %1 of %2 (rows %3), Additional data %4 of %5")
                                   .arg(nameWidth).arg(sample).arg(names).arg(additional).arg(data);
        QVERIFY2((additional == data) == additionalWhole, qPrintable(widths));
        QVERIFY2((nameWidth == sample) == nameWhole, qPrintable(widths));
        // Name gives way only once Additional data is down to its everyday values.
        const int values = view.fontMetrics().horizontalAdvance(QStringLiteral("XXXXXXXX=0xDD"));
        QVERIFY2(additional >= values, qPrintable(widths));
        if (!nameWhole)
            QVERIFY2(additional < values + 20, qPrintable(widths));
        QVERIFY2(nameWidth >= names, qPrintable(widths));
        // Once the log holds 10,000 rows and has its scroll bar, the columns through Timestamp still lie
        // in it, and fill it where a column gave way.
        model.insertRows(model.rowCount(), 10000 - model.rowCount());
        QTRY_VERIFY(view.verticalScrollBar()->isVisible() && view.verticalHeader()->width() > 0);
        QCOMPARE(view.columnWidth(DaliEntryColumn::Name), nameWidth);
        const int right =
            view.columnViewportPosition(DaliEntryColumn::Timestamp) + view.columnWidth(DaliEntryColumn::Timestamp);
        const int log = view.viewport()->width();
        const QString where = QStringLiteral("Timestamp ends at %1 of %2; %3").arg(right).arg(log).arg(widths);
        if (nameWidth > names)
            QVERIFY2(right <= log, qPrintable(where));
        // Less a few pixels: the header of row numbers keeps room for a bold number.
        if (!additionalWhole && nameWidth > names)
            QVERIFY2(right >= log - 10, qPrintable(where));
        QCOMPARE(view.columnWidth(DaliEntryColumn::Entry), entry);
        // Both follow the log's width between their bounds.
        view.resize(1500, 200);
        QTRY_COMPARE(view.columnWidth(DaliEntryColumn::Name), sample);
        QCOMPARE(view.columnWidth(DaliEntryColumn::AdditionalData), data);
        view.resize(viewWidth, 200);
        QTRY_COMPARE(view.columnWidth(DaliEntryColumn::Name), nameWidth);
        QCOMPARE(view.columnWidth(DaliEntryColumn::AdditionalData), additional);
        // A Name width the user gives stays.
        view.horizontalHeader()->resizeSection(DaliEntryColumn::Name, 400);
        fit.FitToRows();
        QCOMPARE(view.columnWidth(DaliEntryColumn::Name), 400);
    }
};

QTEST_MAIN(TestLogColumnFit)
#include "tst_logcolumnfit.moc"
