/*
 * Drives the memory bank window against a simulated DALI bus and checks three things together:
 * what the window shows, which frames went out, and what the simulated units hold afterwards. A
 * test clicks a real button, the window starts a job, and the test waits for jobFinished before
 * looking at the table. A layout read has to come first because it fills the bank list that a
 * contents read needs. Fault callbacks on the provider alter or hold single frames, which is how
 * silence, disturbance, cancelling and closing are staged. Provider, units and window are built
 * anew for each test.
 */
#include "MemoryBankTestSupport.h"

#include "../telegram/BuiltInDefinitions.h"

#include "bus/ProviderConfiguration.h"
#include "platform/LocalTimeZone.h"
#include "tools/DaliMemoryBanksWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <atomic>

using namespace DaliSim;

namespace {

constexpr int GearAddress = 1;
constexpr int DeviceAddress = 2;
// Bounds both sides of a test: the wait for a job to end, and the loops in fault callbacks that
// hold a frame until a cancel is seen. If the expected event does not come, the test goes on after
// 30 seconds instead of hanging.
constexpr int JobTimeoutMs = 30000;

// Texts of one column from top to bottom, for comparing a whole column at once. Each row needs an
// item in that column, since the pointer is used unchecked.
QStringList ColumnTexts(const QTableWidget* table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << table->item(row, column)->text();
    return texts;
}

int RowOf(const DaliMemoryBanksWindow& window, int location)
{
    for (int row = 0; row < int(window.Contents().values.size()); ++row)
        if (window.Contents().values[size_t(row)]->location == location)
            return row;
    return -1;
}

// The colour is taken from the value cell, where the tests expect the outcome of a write to be
// marked.
QColor Background(const QTableWidget* table, int row)
{
    return table->item(row, DaliMemoryBanksWindow::ValueColumn)->background().color();
}

} // namespace

// The memory bank window on the simulated bus: a gear at short address 1 and a DALI-2 device at 2.
class TestMemoryBanksWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimulatedBusProvider> provider;
    // Declared after the provider so that it is also destroyed before it: the window gets a plain
    // pointer to the provider and its jobs send through it.
    std::unique_ptr<DaliMemoryBanksWindow> window;
    // Not owned here. init() sets it anew for each test from the reference AddTestGear returns, so
    // it must not be used once the provider is gone.
    DaliControlGear* gear = nullptr;
    // Like gear, a plain pointer that init() renews together with the provider.
    DaliControlDevice* device = nullptr;

    // Runs the call (a click: the window is not shown) and waits until the job it starts has ended.
    template <typename Start>
    bool RunJob(Start start)
    {
        // The spy has to exist before the call, or a signal sent early would be missed.
        QSignalSpy finished(window.get(), &DaliMemoryBanksWindow::jobFinished);
        start();
        // A call that started no job fails at once here, rather than after the full timeout.
        if (!window->IsBusy())
            return false;
        // wait() runs the event loop, which lets the end of the job reach the window and the spy.
        return finished.wait(JobTimeoutMs);
    }
    // A disabled button ignores click(), so no job starts and the result is false. A true result
    // therefore also shows that the button was enabled.
    bool Click(QAbstractButton* button)
    {
        return RunJob([button] { button->click(); });
    }

    // The layout and then the bank, as the user reads them.
    bool ReadBank(int address, int bank, bool dali2 = false)
    {
        (dali2 ? window->Dali2Button() : window->DaliButton())->click();
        // The unit kind is chosen before the address, so the address is entered under the mode
        // that the following reads use.
        window->AddressBox()->setEditText(QString::number(address));
        if (!Click(window->RefreshLayoutButton()))
            return false;
        // The bank can be chosen only after the layout read has listed it. A bank the unit did not
        // report gives index -1 and ends the helper with false.
        const int index = window->BankNumberBox()->findText(QString::number(bank));
        if (index < 0)
            return false;
        window->BankNumberBox()->setCurrentIndex(index);
        return Click(window->RefreshContentsButton());
    }

    // Types the text into the row's cell as the user would have edited it.
    void Enter(int row, int column, const QString& text)
    {
        // Setting the text makes the table report a changed item, as a finished edit does, and the
        // window takes the input from there. It bypasses the cell's editable flag, so the flag is
        // no guard in tests that use this helper.
        window->Table()->item(row, column)->setText(text);
    }

    // Replaces the selection. Each setSelected adds to what is selected, so without the clearing,
    // rows from an earlier call would be written too. One cell in the name column is enough to
    // mark the row for writing.
    void SelectRows(const QList<int>& rows)
    {
        QTableWidget* table = window->Table();
        table->clearSelection();
        for (int row : rows)
            table->item(row, DaliMemoryBanksWindow::NameColumn)->setSelected(true);
    }

    // Counts the memory write frames sent since index from. Each carries one byte, so the result
    // is a number of bytes: a six-byte value counts 6.
    int WritesSent(int from) const { return FrameTexts(*provider, from).filter(QRegularExpression("^C7 ")).size(); }

private slots:
    // Qt Test runs this before each test function and each data row, so lock bytes and written
    // values do not carry over. The window comes last because Initialize() needs the finished
    // provider.
    void init()
    {
        provider = std::make_unique<SimulatedBusProvider>();
        gear = &AddTestGear(*provider, GearAddress);
        device = &AddTestDevice(*provider, DeviceAddress);
        window = std::make_unique<DaliMemoryBanksWindow>();
        window->Initialize(&BuiltIn(), provider.get());
    }

    void cleanup()
    {
        // The order matters: the window may still be ending a job that sends through the provider.
        window.reset();
        provider.reset();
    }

    void readingNeedsACommunicationAndAnAddress()
    {
        // A second window without Initialize(), because the one from init() already has its
        // provider.
        DaliMemoryBanksWindow fresh;
        // The address is valid from the start, so only the missing provider can explain the
        // disabled button below.
        fresh.AddressBox()->setEditText(QStringLiteral("1"));
        QVERIFY(!fresh.RefreshLayoutButton()->isEnabled());
        QVERIFY(fresh.AddressBox()->isEnabled());
        fresh.Initialize(&BuiltIn(), provider.get());
        QVERIFY(fresh.RefreshLayoutButton()->isEnabled());
        // 64 is the first number past the short addresses 0 to 63; the others are no number, no
        // text and a negative one. The accepted 63 afterwards pins the upper limit from the other
        // side.
        for (const QString& text : {QStringLiteral("64"), QStringLiteral("abc"), QString(), QStringLiteral("-1")}) {
            fresh.AddressBox()->setEditText(text);
            QVERIFY2(!fresh.RefreshLayoutButton()->isEnabled(), qPrintable(text));
        }
        fresh.AddressBox()->setEditText(QStringLiteral("63"));
        QVERIFY(fresh.RefreshLayoutButton()->isEnabled());
        // no bank yet
        QVERIFY(!fresh.RefreshContentsButton()->isEnabled());
        // Everything that depends on a bank stays disabled, although provider and address are both
        // good by now.
        QVERIFY(!fresh.WriteButton()->isEnabled());
        QVERIFY(!fresh.Table()->isEnabled());
        QVERIFY(!fresh.BankNumberBox()->isEnabled());
        QVERIFY(!fresh.DefinitionBox()->isEnabled());
    }

    void bank0OfAGearWithItsLayout()
    {
        window->AddressBox()->setEditText(QString::number(GearAddress));
        QVERIFY(Click(window->RefreshLayoutButton()));
        QCOMPARE(window->BankNumberBox()->count(), 2); // the gear's last bank is 1
        QCOMPARE(window->BankNumberBox()->currentText(), QStringLiteral("0"));
        QCOMPARE(window->DefinitionBox()->itemText(0), QStringLiteral("Memory bank 0: identification"));
        QCOMPARE(window->DefinitionBox()->itemText(1), QStringLiteral("Default layout"));
        QCOMPARE(window->DefinitionBox()->currentIndex(), 0);
        // The layout read only finds the banks and offers the definitions. The table stays empty
        // until the contents are read.
        QCOMPARE(window->Table()->rowCount(), 0);
        QCOMPARE(window->ReadOutcomeLabel()->text(), QStringLiteral("Memory banks 0 to 1 found."));
        // The window is not shown in this test, so isVisible() would be false for any child.
        // isVisibleTo() tells whether the label would appear if the window did.
        QVERIFY(window->ReadOutcomeLabel()->isVisibleTo(window.get()));

        QVERIFY(Click(window->RefreshContentsButton()));
        const QTableWidget* table = window->Table();
        // The number in brackets is the length, left out when it is one byte. Each row starts
        // where the one before ends: 3 + 6 = 9, 9 + 2 = 11, 11 + 8 = 19, 19 + 2 = 21. The last row
        // is 26, so the bank has 27 locations.
        QCOMPARE(ColumnTexts(table, DaliMemoryBanksWindow::AddressColumn),
                 (QStringList{"0", "1", "2", "3 (6)", "9 (2)", "11 (8)", "19 (2)", "21", "22", "23", "24", "25", "26"}));
        // Values are shown by their type while the raw column stays hexadecimal. The first row
        // reads 26, the decimal form of the last location 0x1A.
        QCOMPARE(ColumnTexts(table, DaliMemoryBanksWindow::ValueColumn),
                 (QStringList{"26", "ff", "1", "040123456789", "1.2", "1122334455667788", "1.0", "2.0", "2.0",
                              "Not implemented.", "0", "1", "0"}));
        QCOMPARE(table->item(3, DaliMemoryBanksWindow::RawColumn)->text(), QStringLiteral("040123456789"));
        QCOMPARE(table->item(4, DaliMemoryBanksWindow::TypeColumn)->text(), QStringLiteral("Version"));
        QCOMPARE(table->item(0, DaliMemoryBanksWindow::NameColumn)->text(),
                 QStringLiteral("Address of the last accessible memory location"));
        // read-only values: no edit, the lock icon
        QVERIFY(!(table->item(0, DaliMemoryBanksWindow::ValueColumn)->flags() & Qt::ItemIsEditable));
        QVERIFY(!(table->item(0, DaliMemoryBanksWindow::RawColumn)->flags() & Qt::ItemIsEditable));
        QVERIFY(!table->item(0, DaliMemoryBanksWindow::ValueColumn)->icon().isNull());
        QVERIFY(window->Table()->isEnabled() && window->WriteButton()->isEnabled());
        QVERIFY(!window->JobProgress()->isVisible() && window->CancelButton()->isHidden());

        // the same data by the layout for every bank
        window->DefinitionBox()->setCurrentIndex(1);
        // No job is awaited: changing the definition lays out the bytes already read again, at
        // once and without bus traffic.
        QCOMPARE(window->Table()->rowCount(), 4);
        QCOMPARE(window->Table()->item(2, DaliMemoryBanksWindow::NameColumn)->text(),
                 QStringLiteral("Lock byte: write access is enabled when it holds 0x55"));
    }

    void aBankWithoutALayoutOfItsOwnOffersTheDefault()
    {
        // The bank is put straight into the list, with no unit behind it. The first item added to
        // an empty combo box becomes the current one, which makes the window look up the layouts
        // for bank 5.
        window->BankNumberBox()->addItem(QStringLiteral("5"));
        QCOMPARE(window->Layouts().size(), 1);
        QCOMPARE(window->DefinitionBox()->count(), 1);
        QCOMPARE(window->DefinitionBox()->itemText(0), QStringLiteral("Default layout"));
    }

    void aVerifiedWritePerValue_data()
    {
        // Both rows run the same steps, so gear and DALI-2 device must behave alike in bank 1.
        QTest::addColumn<bool>("dali2");
        QTest::newRow("DALI gear") << false;
        QTest::newRow("DALI-2 device") << true;
    }

    void aVerifiedWritePerValue()
    {
        QFETCH(bool, dali2);
        QVERIFY(ReadBank(dali2 ? DeviceAddress : GearAddress, 1, dali2));
        QCOMPARE(window->Table()->rowCount(), 7);
        const int lockRow = RowOf(*window, 2);
        const int gtinRow = RowOf(*window, 3);
        const int yearRow = RowOf(*window, 0x13);
        // 85 is 0x55, the value that opens the bank for writing. It is needed in the same job,
        // since the bank starts out locked, and its location 2 lies before the other two values.
        Enter(lockRow, DaliMemoryBanksWindow::ValueColumn, QStringLiteral("85"));
        // This value is entered through the raw column and the other two through the value column,
        // so both ways in are covered.
        Enter(gtinRow, DaliMemoryBanksWindow::RawColumn, QStringLiteral("0a0b0c0d0e0f"));
        // 6148 is 24 * 256 + 4, hence the raw text 1804. The high byte goes to location 0x13 and
        // the low byte to 0x14, where the unit is checked below.
        Enter(yearRow, DaliMemoryBanksWindow::ValueColumn, QStringLiteral("6148"));
        QCOMPARE(window->Table()->item(lockRow, DaliMemoryBanksWindow::RawColumn)->text(), QStringLiteral("55"));
        QCOMPARE(window->Table()->item(yearRow, DaliMemoryBanksWindow::RawColumn)->text(), QStringLiteral("1804"));
        SelectRows({lockRow, gtinRow, yearRow});
        QVERIFY(Click(window->WriteButton()));

        // The codes as these tests pin them: 0 for not written, 1 for success (green), 2 for not
        // implemented (yellow) and 3 for an error (red). Colour and tooltip must follow the code.
        for (int row : {lockRow, gtinRow, yearRow}) {
            QCOMPARE(int(window->Contents().values[size_t(row)]->writeResult), 1);
            QCOMPARE(Background(window->Table(), row), QColor(128, 255, 128));
            QCOMPARE(window->Table()->item(row, DaliMemoryBanksWindow::ValueColumn)->toolTip(),
                     QStringLiteral("Writing succeeded."));
        }
        // Row 0 was not selected, so it must have no write result.
        QCOMPARE(int(window->Contents().values[0]->writeResult), 0);
        // Looks into the simulated unit directly, so a wrong value cannot hide behind what the
        // window believes it wrote.
        const auto unit = [&](int location) {
            return dali2 ? *device->MemoryByte(1, location) : *gear->MemoryByte(1, location);
        };
        QCOMPARE(unit(2), quint8(0x55));
        // Location 8 is the last of the six bytes that start at 3, so it must hold the last byte
        // entered, 0f.
        QCOMPARE(unit(8), quint8(0x0F));
        QCOMPARE(unit(0x14), quint8(0x04));

        // read again: the unit's bytes, the codes gone
        QVERIFY(Click(window->RefreshContentsButton()));
        QCOMPARE(window->Table()->item(gtinRow, DaliMemoryBanksWindow::ValueColumn)->text(),
                 QStringLiteral("0a0b0c0d0e0f"));
        QCOMPARE(window->Table()->item(yearRow, DaliMemoryBanksWindow::ValueColumn)->text(), QStringLiteral("6148"));
        QCOMPARE(int(window->Contents().values[size_t(gtinRow)]->writeResult), 0);
    }

    void aLockedBankAndTwoBlocks()
    {
        QVERIFY(ReadBank(GearAddress, 1));
        const int lockRow = RowOf(*window, 2);
        const int yearRow = RowOf(*window, 0x13);
        // The lock byte is left alone here, so the bank refuses the value: result 2 and yellow,
        // not the error code.
        Enter(yearRow, DaliMemoryBanksWindow::ValueColumn, QStringLiteral("1"));
        SelectRows({yearRow});
        QVERIFY(Click(window->WriteButton()));
        QCOMPARE(int(window->Contents().values[size_t(yearRow)]->writeResult), 2);
        QCOMPARE(Background(window->Table(), yearRow), QColor(255, 255, 128));
        QCOMPARE(window->Table()->item(yearRow, DaliMemoryBanksWindow::ValueColumn)->toolTip(),
                 QStringLiteral("Writing this value is not implemented."));

        // rows apart make two blocks; the first fails at its byte, the second still goes out (the bank
        // stays locked, so it takes nothing)
        int writes = 0;
        // The callback sees each frame sent. A returned number replaces the result of that frame,
        // and nullopt lets the exchange run as usual.
        provider->SetFault([&](DaliBus&, const SimulatedBusProvider::Sent& sent, int) -> std::optional<int> {
            // The first byte of a 16-bit frame is in the upper half. The counter moves only for
            // write frames, so exactly the first of them is spoiled; that is the lock byte,
            // because its block has the lower location.
            if ((sent.frame >> 8) == 0xC7 && ++writes == 1)
                return int(SendResult::Trash);
            return std::nullopt;
        });
        Enter(lockRow, DaliMemoryBanksWindow::ValueColumn, QStringLiteral("85"));
        // Remembers how many frames were sent so far, to look only at those of the coming job.
        const int from = int(provider->SentFrames().size());
        SelectRows({lockRow, yearRow});
        QVERIFY(Click(window->WriteButton()));
        const QStringList frames = FrameTexts(*provider, from);
        // Each block sets DTR0 to its own first location, so 02 and 13 together show that both
        // blocks were begun.
        QVERIFY(frames.contains(QStringLiteral("A3 02")));
        QVERIFY(frames.contains(QStringLiteral("A3 13")));
        QCOMPARE(int(window->Contents().values[size_t(lockRow)]->writeResult), 3);
        QCOMPARE(Background(window->Table(), lockRow), QColor(255, 128, 128));
        QCOMPARE(window->Table()->item(lockRow, DaliMemoryBanksWindow::ValueColumn)->toolTip(),
                 QStringLiteral("Writing resulted in an error."));
        // The lock byte did not arrive, so the bank is still closed and the second block ends as
        // not implemented, not as an error.
        QCOMPARE(int(window->Contents().values[size_t(yearRow)]->writeResult), 2);
    }

    void aReadOnlyValueIsWrittenWhenSelected()
    {
        QVERIFY(ReadBank(GearAddress, 0));
        const int row = RowOf(*window, 0x18);
        const int from = int(provider->SentFrames().size());
        SelectRows({row});
        QVERIFY(Click(window->WriteButton()));
        // The whole job for one byte, in order: bank 0, location 0x18, the write enable sent
        // twice, the byte, and a closing query for DTR0. The 03 is short address 1 as a command
        // address, 1 * 2 + 1. The byte is 00 because the value was not edited: writing sends what
        // is stored.
        QCOMPARE(FrameTexts(*provider, from), (QStringList{"C3 00", "A3 18", "03 81 x2", "C7 00", "03 98"}));
        QCOMPARE(int(window->Contents().values[size_t(row)]->writeResult), 2);
        // The failed write must not take the lock icon away.
        QVERIFY(!window->Table()->item(row, DaliMemoryBanksWindow::ValueColumn)->icon().isNull());
    }

    void noAnswerLeavesNothingShown()
    {
        QVERIFY(ReadBank(GearAddress, 0));
        QCOMPARE(window->Table()->rowCount(), 13);
        // another address where nobody answers: the bank list stays, the read shows nothing
        window->AddressBox()->setEditText(QStringLiteral("7"));
        // Only the contents are read, with the bank list still coming from the gear at address 1.
        // The old 13 rows must vanish, or they would pass for the data of address 7.
        QVERIFY(Click(window->RefreshContentsButton()));
        QCOMPARE(window->Table()->rowCount(), 0);
        QVERIFY(window->Contents().values.empty());
        QCOMPARE(window->ReadOutcomeLabel()->text(), QStringLiteral("Locations 0 to 2 could not be read (no answer)."));
        const int from = int(provider->SentFrames().size());
        // Called directly, so the state of the button plays no part. With no values there is
        // nothing to write: no job may start and the frame count must stay the same.
        window->WriteSelectedValues();
        QVERIFY(!window->IsBusy());
        QCOMPARE(int(provider->SentFrames().size()), from);

        // and the layout read finds no banks
        QVERIFY(Click(window->RefreshLayoutButton()));
        QCOMPARE(window->BankNumberBox()->count(), 0);
        QVERIFY(!window->RefreshContentsButton()->isEnabled());
        QVERIFY(!window->WriteButton()->isEnabled());
        QCOMPARE(window->ReadOutcomeLabel()->text(),
                 QStringLiteral("No memory bank found: location 2 of bank 0 could not be read (no answer)."));
    }

    // Each range that a read could not give has its own reason on the line, and so has the layout read.
    void theLineNamesEachReason()
    {
        // One script for both reads below: a single disturbance at location 2, one at 14 that
        // comes back on each try, and silence at 25. Location 2 is met first by the layout read,
        // which uses that disturbance up.
        ReadDisturber disturber({"2 A3 00", "14* A3 05", "25 silent"});
        // Passed by reference so that the strikes are counted in this object and not in a copy;
        // Strikes() is read at the end.
        provider->SetFault(std::ref(disturber));
        window->AddressBox()->setEditText(QString::number(GearAddress));
        QVERIFY(Click(window->RefreshLayoutButton()));
        QCOMPARE(window->BankNumberBox()->count(), 2);
        QCOMPARE(window->ReadOutcomeLabel()->text(),
                 QStringLiteral("Memory banks 0 to 1 found. Disturbed and read again once."));
        QVERIFY(Click(window->RefreshContentsButton()));
        // The provider lives longer than the local disturber it refers to, so the fault is taken
        // out as soon as the reads are done.
        provider->SetFault(nullptr);
        // Location 14 costs its whole block, 11 to 18, while 25 costs only itself. Four tries at
        // the block make three repeats, and the repeat of the layout read is not counted again
        // here.
        QCOMPARE(window->ReadOutcomeLabel()->text(),
                 QStringLiteral("Locations 11 to 18 could not be read (another sender moved DTR0 on every try). "
                                "Location 25 could not be read (no answer). Disturbed and read again 3 times."));
        QStringList unknown;
        for (const auto& value : window->Contents().values)
            if (!value->known)
                unknown << QString::number(value->location);
        // Values are listed by their first location: 11 stands for the eight bytes 11 to 18. Since
        // 26 is not in the list, the read went on after the silent location 25.
        QCOMPARE(unknown, (QStringList{"11", "25"}));
        // One strike at location 2, four at 14 (the first try and three repeats) and one at 25.
        QCOMPARE(disturber.Strikes(), 1 + 4 + 1);
    }

    // Another gear's bank 0 (locations 0 to 0x1A, read in blocks 0-2, 3-10, 11-18 and 19-26) read while
    // something happens at one location's read.
    void aDisturbedOrShortRead_data()
    {
        QTest::addColumn<QString>("hit");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("firstMissing"); // the first location not shown; 0x1B when all are
        QTest::addColumn<QString>("outcome");
        // The disturbed block is read again with success, so nothing is missing and only the
        // outcome line tells of it.
        QTest::newRow("DTR0 moved by another sender")
            << "dtr0" << 10 << 0x1B << "Read whole: locations 0 to 26. Disturbed and read again once.";
        // Location 10 is in the block 3 to 10. The repeat of that block finds no unit, so the
        // whole block is given up and the first missing location is 3, not 10.
        QTest::newRow("unit gone from location 10")
            << "gone" << 10 << 3
            << "Locations 3 to 26 could not be read (no answer). Disturbed and read again once.";
        // Location 20 is in the block 19 to 26, so 19 is missing as well. A failed send is not
        // counted as a disturbance and the line mentions no repeat.
        QTest::newRow("send failed at location 20")
            << "send failed" << 20 << 19 << "Locations 19 to 26 could not be read (the send failed).";
    }

    void aDisturbedOrShortRead()
    {
        QFETCH(QString, hit);
        QFETCH(int, at);
        QFETCH(int, firstMissing);
        QFETCH(QString, outcome);
        // the same bank of another gear first, whose bytes must neither stay shown nor reach this one
        DaliControlGear::Config config;
        config.shortAddress = 3;
        // Differs from the identification of the gear at address 1, so bytes left over from that
        // gear would be noticed.
        config.identification = 0x0A0B0C0D0E0F0102ull;
        DaliControlGear& other = provider->Bus().AddGear(config);
        // The expected bytes of the bank, to compare with what the window read over the bus.
        const QByteArray bank = GearBank(other, 0);
        QVERIFY(ReadBank(GearAddress, 0));
        QCOMPARE(window->Table()->rowCount(), 13);
        QCOMPARE(window->ReadOutcomeLabel()->text(), QStringLiteral("Read whole: locations 0 to 26."));
        QVERIFY(window->ReadOutcomeLabel()->isVisibleTo(window.get()));
        window->AddressBox()->setEditText(QStringLiteral("3"));
        int reads = 0;
        provider->SetFault([&](DaliBus& bus, const SimulatedBusProvider::Sent& sent, int) -> std::optional<int> {
            // Counts read frames only. Locations are read upwards from 0, so location 10 is the
            // 11th read, hence at + 1. The count passes that number once, so repeated reads are
            // not hit again.
            if ((sent.frame & 0xFF) != 0xC5 || ++reads != at + 1)
                return std::nullopt;
            if (hit == QLatin1String("send failed"))
                return int(SendResult::SendFailed);
            if (hit == QLatin1String("gone")) {
                // Without bus power the gear stops answering, from this read on.
                other.SetBusPowered(false, bus.Now());
            } else {
                // A frame from another sender that sets DTR0 to 5. The read relies on DTR0 for its
                // location, so it would go on at the wrong place if the window did not notice.
                const quint8 dtr0[2] = {0xA3, 0x05};
                bus.Send(dtr0, 16, 2, false);
            }
            return std::nullopt;
        });
        QVERIFY(Click(window->RefreshContentsButton()));
        provider->SetFault(nullptr);

        const QTableWidget* table = window->Table();
        QCOMPARE(table->rowCount(), 13); // location 0 came: the bank runs to 0x1A
        int knownBytes = 0;
        QList<int> rows;
        for (int row = 0; row < table->rowCount(); ++row) {
            const MemoryBankValue& value = *window->Contents().values[size_t(row)];
            // A value counts only if all its bytes came. With 19 as the first missing location,
            // the value at 11 with 8 bytes ends at 19 and is complete, while the one at 19 with 2
            // bytes is not.
            const bool complete = value.location + value.Length() <= firstMissing;
            QCOMPARE(value.known, complete);
            QCOMPARE(table->item(row, DaliMemoryBanksWindow::ValueColumn)->text().isEmpty(), !complete);
            QCOMPARE(table->item(row, DaliMemoryBanksWindow::RawColumn)->text().isEmpty(), !complete);
            if (complete)
                QCOMPARE(value.bytes, bank.mid(value.location, value.Length()));
            else
                QCOMPARE(table->item(row, DaliMemoryBanksWindow::ValueColumn)->toolTip(),
                         QStringLiteral("This value was not read from the unit."));
            if (complete)
                knownBytes += value.Length();
            rows << row;
        }
        // From the first missing location to the end of the 256 bytes everything must be zero.
        // Bytes of the gear read before would show up here even if no row displayed them.
        QCOMPARE(window->Contents().data.mid(firstMissing), QByteArray(256 - firstMissing, '\0'));
        QCOMPARE(window->ReadOutcomeLabel()->text(), outcome);

        // writing everything writes only what was read from this gear
        other.SetBusPowered(true, provider->Bus().Now());
        const int from = int(provider->SentFrames().size());
        SelectRows(rows);
        QVERIFY(Click(window->WriteButton()));
        // All rows are selected, yet unread values must be left out. The expected counts are 27, 3
        // and 19 bytes for the three data rows. Only the frames are counted, whether or not the
        // gear takes the bytes.
        QCOMPARE(WritesSent(from), knownBytes);
        // a write says nothing of the read before it
        QCOMPARE(window->ReadOutcomeLabel()->text(), outcome);
    }

    void enteredValueIsKnownAndWritten()
    {
        // a value that did not come can still be given by the user
        int reads = 0;
        provider->SetFault([&](DaliBus&, const SimulatedBusProvider::Sent& sent, int) -> std::optional<int> {
            // the layout's read first, then locations 0, 1, 2, and from 3 on nothing
            if ((sent.frame & 0xFF) == 0xC5 && ++reads >= 5)
                return int(SendResult::NoAnswer);
            return std::nullopt;
        });
        QVERIFY(ReadBank(GearAddress, 1));
        provider->SetFault(nullptr);
        const int gtinRow = RowOf(*window, 3);
        QVERIFY(!window->Contents().values[size_t(gtinRow)]->known);
        // A short raw entry is filled with zeros on the left to the length of the value: 01
        // becomes six bytes ending in 01. Entering it also makes the value count as known.
        Enter(gtinRow, DaliMemoryBanksWindow::RawColumn, QStringLiteral("01"));
        QCOMPARE(window->Table()->item(gtinRow, DaliMemoryBanksWindow::RawColumn)->text(),
                 QStringLiteral("000000000001"));
        const int from = int(provider->SentFrames().size());
        SelectRows({gtinRow});
        QVERIFY(Click(window->WriteButton()));
        // All six bytes go out, the leading zeros too. The lock byte is not selected, so this
        // checks the frames sent and not whether the bank accepted them.
        QCOMPARE(WritesSent(from), 6);
    }

    void rejectedInputShowsTheStoredValueAgain()
    {
        QVERIFY(ReadBank(GearAddress, 1));
        const int yearRow = RowOf(*window, 0x13);
        Enter(yearRow, DaliMemoryBanksWindow::ValueColumn, QStringLiteral("not a number"));
        // Refused text must not stay in the cell. The stored bytes ffff come back, which is 65535
        // in the value column.
        QCOMPARE(window->Table()->item(yearRow, DaliMemoryBanksWindow::ValueColumn)->text(), QStringLiteral("65535"));
        Enter(yearRow, DaliMemoryBanksWindow::RawColumn, QStringLiteral("1 2"));
        QCOMPARE(window->Table()->item(yearRow, DaliMemoryBanksWindow::RawColumn)->text(), QStringLiteral("ffff"));
    }

    void autoCommitWritesTheEnteredValueAlone()
    {
        QVERIFY(ReadBank(GearAddress, 1));
        // Unlike most tests here this one needs a shown and active window, because the value goes
        // through a real cell editor and its key events.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        window->AutoCommitBox()->setChecked(true);
        QTableWidget* table = window->Table();
        const int lockRow = RowOf(*window, 2);
        table->setFocus();
        table->setCurrentCell(lockRow, DaliMemoryBanksWindow::ValueColumn);
        table->editItem(table->item(lockRow, DaliMemoryBanksWindow::ValueColumn));
        // While a cell is being edited its editor is a child of the table's viewport. None there
        // would mean that the cell could not be edited.
        auto* editor = table->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        // The typed text must replace the old value instead of being added to it.
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("85"));
        const int from = int(provider->SentFrames().size());
        // Spy and frame index are both set before Return, because committing the editor is what
        // starts the job.
        QSignalSpy finished(window.get(), &DaliMemoryBanksWindow::jobFinished);
        // the editor commits from the event loop
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(finished.wait(JobTimeoutMs));
        // Only location 2 of bank 1 is written, with 85 sent as 55. No row was selected for this;
        // the edit alone decides what goes out.
        QCOMPARE(FrameTexts(*provider, from), (QStringList{"C3 01", "A3 02", "03 81 x2", "C7 55", "03 98"}));
        QCOMPARE(*gear->MemoryByte(1, 2), quint8(0x55));
        QCOMPARE(int(window->Contents().values[size_t(lockRow)]->writeResult), 1);
        // The table is disabled while a job runs and so loses the focus. It gets it back through
        // the event loop, hence the repeated check.
        QTRY_VERIFY(table->hasFocus());
    }

    void cancelLeavesTheBankAsItWas()
    {
        QVERIFY(ReadBank(GearAddress, 0));
        // Taken after a complete read, so the cancelled one has something it could spoil.
        const QStringList before = ColumnTexts(window->Table(), DaliMemoryBanksWindow::ValueColumn);
        // Signals from the job's thread, where the callback runs, that the read is under way. The
        // test thread blocks on it, so the checks below do not race with the start of the job.
        QSemaphore reached;
        int reads = 0;
        MemoryBankProcedures* procedures = &window->Procedures();
        provider->SetFault([&, procedures](DaliBus&, const SimulatedBusProvider::Sent& sent, int) -> std::optional<int> {
            // The fault is set after ReadBank, so the count starts with the read to be cancelled.
            // Its fifth read is location 4, in the middle of the bank.
            if ((sent.frame & 0xFF) == 0xC5 && ++reads == 5) {
                reached.release();
                // until the user has cancelled
                QDeadlineTimer deadline(JobTimeoutMs);
                // Holds the job inside this frame, so it is certain to be running while the test
                // checks the controls and cancels.
                while (!procedures->IsCancelled() && !deadline.hasExpired())
                    QThread::yieldCurrentThread();
            }
            return std::nullopt;
        });
        QSignalSpy finished(window.get(), &DaliMemoryBanksWindow::jobFinished);
        // Clicked directly and not through Click(), which would wait for an end that comes only
        // after the cancel below.
        window->RefreshContentsButton()->click();
        QVERIFY(reached.tryAcquire(1, JobTimeoutMs));
        QVERIFY(window->IsBusy());
        // the line of the read before is gone while this one runs
        QVERIFY(window->ReadOutcomeLabel()->text().isEmpty() && window->ReadOutcomeLabel()->isHidden());
        QVERIFY(!window->CancelButton()->isHidden() && !window->JobProgress()->isHidden());
        QVERIFY(!window->AddressBox()->isEnabled() && !window->Table()->isEnabled());
        QVERIFY(!window->BankNumberBox()->isEnabled() && !window->WriteButton()->isEnabled());
        window->CancelButton()->click();
        QVERIFY(finished.wait(JobTimeoutMs));
        // The locations read before the cancel must not reach the table; the earlier contents stay
        // as a whole.
        QCOMPARE(ColumnTexts(window->Table(), DaliMemoryBanksWindow::ValueColumn), before);
        QCOMPARE(window->ReadOutcomeLabel()->text(), QStringLiteral("Read cancelled."));
        // nothing more went out once the cancel was seen
        QCOMPARE(reads, 5);
        QVERIFY(window->CancelButton()->isHidden());
        QVERIFY(window->RefreshContentsButton()->isEnabled());
    }

    // Given its size hint the window shows the bank it read with every column in full and at least six
    // rows; its least size fits beside the log.
    void theHintShowsEveryColumnAndSixRows_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("bank");
        QTest::addColumn<int>("layout"); // index in the definition list
        QTest::newRow("bank 0 of the gear") << GearAddress << 0 << 0;
        QTest::newRow("bank 0 by the default layout") << GearAddress << 0 << 1;
        QTest::newRow("bank 0 of the DALI-2 device") << DeviceAddress << 0 << 0;
    }
    void theHintShowsEveryColumnAndSixRows()
    {
        QFETCH(int, address);
        QFETCH(int, bank);
        QFETCH(int, layout);
        QVERIFY(ReadBank(address, bank, address == DeviceAddress));
        window->DefinitionBox()->setCurrentIndex(layout);
        QTableWidget* table = window->Table();
        QVERIFY(table->rowCount() > 0);
        // The hint is asked for after the read and the choice of layout, so it is measured with
        // the columns of the bank on show.
        window->resize(window->sizeHint());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        int columns = 0;
        for (int column = 0; column < table->columnCount(); ++column)
            columns += table->columnWidth(column);
        // The columns must fit into the viewport, so no sideways scrolling is needed.
        QVERIFY2(columns <= table->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(columns).arg(table->viewport()->width())));
        // Measures room, not rows: the default layout has only four rows, and there must still be
        // space for six of the same height.
        QVERIFY(table->viewport()->height() >= 6 * table->rowHeight(0));

        const QSize least = window->minimumSizeHint();
        QVERIFY2(least.width() <= 420 && least.height() <= 260,
                 qPrintable(QStringLiteral("%1 x %2").arg(least.width()).arg(least.height())));
        // Squeezed to it, the window scrolls rather than overlapping its controls.
        window->resize(least);
        // Lets pending resize and layout events run before the button is measured.
        QTest::qWait(0);
        QVERIFY(window->RefreshLayoutButton()->width() >= window->RefreshLayoutButton()->sizeHint().width());
    }

    void closingWaitsForTheJob()
    {
        window->AddressBox()->setEditText(QString::number(GearAddress));
        // Without the bank list the contents button would stay disabled and no job would start.
        QVERIFY(Click(window->RefreshLayoutButton()));
        QSemaphore reached;
        // Set in the job's thread and read in the test's thread, hence atomic. It also makes only
        // the first read wait.
        std::atomic<bool> left{false};
        // Fetched beforehand and captured by value: window.reset() empties the pointer before the
        // destructor runs, so the callback could not reach the procedures through window while it
        // is closing.
        MemoryBankProcedures* procedures = &window->Procedures();
        provider->SetFault([&, procedures](DaliBus&, const SimulatedBusProvider::Sent& sent, int) -> std::optional<int> {
            if ((sent.frame & 0xFF) == 0xC5 && !left.load()) {
                reached.release();
                QDeadlineTimer deadline(JobTimeoutMs);
                while (!procedures->IsCancelled() && !deadline.hasExpired())
                    QThread::yieldCurrentThread();
                left = true;
            }
            return std::nullopt;
        });
        window->RefreshContentsButton()->click();
        // Closing must begin with the job held inside a frame, or there would be nothing to wait
        // for.
        QVERIFY(reached.tryAcquire(1, JobTimeoutMs));
        // the window cancels the job and waits for it, so the job never outlives what it writes to
        window.reset();
        // True only once the callback is past its wait, so the destructor did not return while the
        // job was still held in it.
        QVERIFY(left.load());
    }

    void throughTheForwardProvider()
    {
        QTemporaryDir folder;
        // An ini file in the temporary folder keeps the test away from the settings of the user's
        // own account.
        QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        ProviderConfiguration configuration({[](QObject* parent) -> DaliProvider* {
            auto* simulated = new SimulatedBusProvider();
            // The parent takes over ownership, so the test does not delete this provider itself.
            simulated->setParent(parent);
            AddTestGear(*simulated, GearAddress);
            return simulated;
        }});
        configuration.Initialize(&settings);
        configuration.SetSingleProvider(configuration.GetPrototypes().first());
        // The cast is valid because the only factory in the list makes SimulatedBusProvider
        // objects.
        auto* simulated = static_cast<SimulatedBusProvider*>(configuration.CurrentProvider());
        QVERIFY(simulated);
        // Replaces the provider given in init(). The window now sends through the forward
        // provider, which passes the frames to the configured one.
        window->Initialize(&BuiltIn(), configuration.GetForwardProvider());
        QVERIFY(ReadBank(GearAddress, 0));
        QCOMPARE(window->Table()->rowCount(), 13);
        // The read frames must show up at the configured provider, and the provider from init()
        // must have seen none at all.
        QVERIFY(FrameTexts(*simulated).contains(QStringLiteral("03 C5")));
        QVERIFY(FrameTexts(*provider).isEmpty());
        window.reset(); // before the configuration it sends through
    }
};

// As the program does, before any other thread: the jobs stamp their frames with the local time.
Q_COREAPP_STARTUP_FUNCTION(PinLocalTimeZone)
QTEST_MAIN(TestMemoryBanksWindow)
#include "tst_memorybankswindow.moc"
