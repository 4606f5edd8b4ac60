// The log's columns on a real X display at the size the wrapper gives the screen, with fresh settings:
// after a first screen of ordinary traffic has set the widths, a 32-bit frame and raw bits of 40 widen
// the Entry column, then frames of every kind and length arrive, and every Entry, Address and Timestamp
// cell must show its text whole, as the view lays the cell out. Only an error text longer than the
// frame texts may be cut short, and then its tooltip holds it whole.

#include "tests/AnalyzerIdentity.h"
#include "tests/app/TestProviderKind.h"

#include "app/Orbelle.h"
#include "app/ProgramVersion.h"
#include "app/ReceivePath.h"
#include "bus/PebraData.h"
#include "bus/ProviderSpecificEntries.h"
#include "log/DaliItemModel.h"
#include "log/FilteredDaliItemModel.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliErrorEntry.h"
#include "telegram/DaliLogEntry.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

using PebraEntry = ProviderSpecificDaliCommandEntry<PebraData>;

// Raw frames of these lengths have a custom command; the others read "Not DALI".
bool HasCustomCommand(int bitCount)
{
    return bitCount >= 2 && bitCount != 12 && bitCount != 20;
}

void WriteCustomCommands()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(QDir().mkpath(folder));
    QString commands;
    for (int bits = 1; bits <= DaliCommandEntry::MaxRawBits; ++bits) {
        if (HasCustomCommand(bits))
            commands += QStringLiteral("<CustomCommand name=\"Raw %1\"><definition v=\"%2\"/></CustomCommand>")
                            .arg(bits)
                            .arg(QString(bits, QLatin1Char('X')));
    }
    QFile file(QDir(folder).filePath(QStringLiteral("CustomDefinitions.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<?xml version=\"1.0\"?><OrbelleFile version=\"1.0\"><CustomCommands>%1</CustomCommands>"
                              "</OrbelleFile>")
                   .arg(commands)
                   .toUtf8());
}

// Values with the same digit in every place, and some drawn at random, masked to a frame's bits.
std::vector<quint64> Samples(quint64 mask)
{
    std::vector<quint64> values;
    for (quint64 digit = 0; digit < 16; ++digit)
        values.push_back(digit * 0x1111111111ull & mask);
    QRandomGenerator random(39);
    for (int k = 0; k < 24; ++k)
        values.push_back(random.generate64() & mask);
    return values;
}

// Every frame form the Entry column shows, as the providers make them.
std::vector<std::unique_ptr<DaliLogEntry>> EveryFrameForm()
{
    std::vector<std::unique_ptr<DaliLogEntry>> entries;
    const QDateTime now = QDateTime::currentDateTime();
    const auto frame = [&entries, &now](quint32 value, int kind) {
        entries.push_back(std::make_unique<PebraEntry>(value, kind, now));
    };
    for (quint64 value : Samples(0xFF)) {
        frame(quint32(value), BackwardFrame);
        frame(quint32(value), DsiFrame);
    }
    for (quint64 value : Samples(0xFFFF))
        frame(quint32(value), DaliForward);
    for (quint64 value : Samples(0xFFFFFF)) {
        frame(quint32(value), EDaliForward);
        frame(quint32(value), Dali2Forward);
        // As an event frame, with its icon.
        frame(quint32(value) & 0xFEFFFF, Dali2Forward);
        frame(quint32(value), InvalidFrame);
    }
    // The event frames that were seen cut.
    frame(0x828C00, Dali2Forward);
    frame(0x0D0100, Dali2Forward);
    for (quint64 value : Samples(0xFFFFFFFF))
        frame(quint32(value), DaliFwForward);
    for (int bits = 1; bits <= DaliCommandEntry::MaxRawBits; ++bits) {
        for (quint64 value : Samples((1ull << bits) - 1)) {
            // The first received bit is the most significant one of byte 0.
            const quint64 aligned = value << (64 - bits);
            quint8 bytes[5];
            for (int i = 0; i < 5; ++i)
                bytes[i] = quint8(aligned >> (56 - 8 * i));
            entries.push_back(std::make_unique<PebraEntry>(bytes, quint8(bits), int(RawBits), now));
        }
    }
    // An invalid frame that the interface rejected for its bit timing.
    auto rejected = std::make_unique<PebraEntry>(0u, int(InvalidFrame), now);
    rejected->data = PebraData(0, 0, nullptr, 3);
    entries.push_back(std::move(rejected));
    for (int code = GenericError; code <= UnrecognisedFrameType; ++code)
        entries.push_back(std::make_unique<DaliErrorEntry>(now, code));
    return entries;
}

// The width the view gives a cell's text: the text rectangle of the style's layout of the cell, less
// the margins the style keeps on both sides of the text when it draws it.
qreal TextRoom(const QTableView* view, const QModelIndex& index)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.rect = view->visualRect(index);
    option.text = index.data(Qt::DisplayRole).toString();
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.features = QStyleOptionViewItem::HasDisplay;
    if (view->wordWrap())
        option.features |= QStyleOptionViewItem::WrapText;
    const QPixmap pixmap = index.data(Qt::DecorationRole).value<QPixmap>();
    if (!pixmap.isNull()) {
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.icon = QIcon(pixmap);
        option.decorationSize = pixmap.size() / pixmap.devicePixelRatio();
    }
    const QRect text = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return text.width() - 2 * margin;
}

} // namespace

class TestLogColumns : public QObject
{
    Q_OBJECT

    std::unique_ptr<Orbelle> window;

    QString Widths() const
    {
        QStringList widths;
        for (int column = 0; column < DaliEntryColumn::ColumnCount; ++column)
            widths << QString::number(window->TableView()->columnWidth(column));
        return widths.join(QLatin1Char(' '));
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        UseAnalyzerIdentity();
        QSettings& settings = ApplicationSettings();
        settings.clear();
        // Fresh settings but for the change log, which would wait for a click.
        settings.setValue(QStringLiteral("LastStartedVersion"), ProgramVersion::Current().Text());
        WriteCustomCommands();
        window = std::make_unique<Orbelle>(TestKinds({QStringLiteral("A")}));
        window->show();
        QSignalSpy initialized(window.get(), &Orbelle::Initialized);
        QVERIFY(window->IsInitialized() || initialized.wait(30000));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        qInfo("screen %dx%d, log %d px", screen.width(), screen.height(), window->TableView()->viewport()->width());
    }

    void cleanupTestCase() { window.reset(); }

    void everyEntryCellShowsItsText()
    {
        QTableView* table = window->TableView();
        QSignalSpy flushed(window->Receiver(), &ReceivePath::flushFinished);
        // A first screen of the traffic an installation sends, which sets the widths.
        const quint8 opcodes[] = {0x90, 0xA0, 0x99, 0x05, 0x2A, 0x00, 0xC4, 0xBB};
        for (int k = 0; k < 60; ++k) {
            auto entry = std::make_unique<PebraEntry>(quint8(2 * (k % 64) + 1), opcodes[k % 8], QDateTime::currentDateTime());
            entry->data = PebraData(2500 + 1000 * (k % 9), 0, nullptr, -1);
            window->Receiver()->Receive(std::move(entry));
        }
        QVERIFY(flushed.wait(10000));
        QTRY_VERIFY(table->model()->rowCount() >= 60);
        qInfo("columns after the first screen: %s", qPrintable(Widths()));
        const int everyday = table->columnWidth(DaliEntryColumn::Entry);

        // The wider forms widen the Entry column as they come.
        const QDateTime now = QDateTime::currentDateTime();
        window->Receiver()->Receive(std::make_unique<PebraEntry>(0xDDDDDDDDu, int(DaliFwForward), now));
        window->Receiver()->Flush();
        const int firmware = table->columnWidth(DaliEntryColumn::Entry);
        QVERIFY2(firmware > everyday, qPrintable(Widths()));
        const quint8 bits[5] = {0xDD, 0xDD, 0xDD, 0xDD, 0xDD};
        window->Receiver()->Receive(std::make_unique<PebraEntry>(bits, quint8(40), int(RawBits), now));
        window->Receiver()->Flush();
        QVERIFY2(table->columnWidth(DaliEntryColumn::Entry) > firmware, qPrintable(Widths()));
        qInfo("columns with a 32-bit frame and 40 raw bits: %s", qPrintable(Widths()));

        std::vector<std::unique_ptr<DaliLogEntry>> forms = EveryFrameForm();
        const int first = table->model()->rowCount();
        const int count = int(forms.size());
        for (auto& entry : forms)
            window->Receiver()->Receive(std::move(entry));
        window->Receiver()->Flush();
        // Backward frames after forward ones become part of their rows.
        QVERIFY(table->model()->rowCount() >= first + count / 2);
        qInfo("columns with every frame form: %s", qPrintable(Widths()));

        const QAbstractItemModel* log = table->model();
        const QFontMetricsF metrics(table->font());
        QStringList cut;
        for (int row = 0; row < log->rowCount(); ++row) {
            for (int column : {int(DaliEntryColumn::Entry), int(DaliEntryColumn::Address), int(DaliEntryColumn::Timestamp)}) {
                const QModelIndex index = log->index(row, column);
                const QString text = index.data(Qt::DisplayRole).toString();
                // A reserved address byte is left to the rows that come before the widths are set.
                if (column == DaliEntryColumn::Address && text.startsWith(QLatin1String("Reserved")))
                    continue;
                if (metrics.horizontalAdvance(text) <= TextRoom(table, index))
                    continue;
                const DaliLogEntry* entry = DaliItemModel::EntryFromIndex(window->FilteredModel()->mapToSource(index));
                const bool error = column == DaliEntryColumn::Entry && entry && !entry->IsCommand();
                QVERIFY2(error, qPrintable(QStringLiteral("row %1: %2 in %3 px of %4 px; columns %5")
                                               .arg(row)
                                               .arg(text)
                                               .arg(TextRoom(table, index))
                                               .arg(table->columnWidth(column))
                                               .arg(Widths())));
                QCOMPARE(index.data(Qt::ToolTipRole).toString(), text);
                cut << text;
            }
        }
        cut.removeDuplicates();
        qInfo("error texts cut short: %s", qPrintable(cut.join(QLatin1String(", "))));
        // Short error texts stay whole.
        QVERIFY(!cut.contains(DaliErrorEntry::ErrorText(Trash)) && !cut.contains(DaliErrorEntry::ErrorText(GenericError)));

        // Through the Timestamp column the columns lie whole in the log where its room holds the widest
        // Entry beside the least of Name and Additional data; on a small screen it may take a scroll.
        const int right = table->columnViewportPosition(DaliEntryColumn::Timestamp)
            + table->columnWidth(DaliEntryColumn::Timestamp);
        qInfo("timestamp ends at %d of %d", right, table->viewport()->width());
        if (QGuiApplication::primaryScreen()->availableGeometry().width() >= 1920)
            QVERIFY2(right <= table->viewport()->width(), qPrintable(QStringLiteral("timestamp ends at %1 of %2; columns %3")
                                                                         .arg(right)
                                                                         .arg(table->viewport()->width())
                                                                         .arg(Widths())));
    }
};

QTEST_MAIN(TestLogColumns)
#include "tst_logcolumns.moc"
