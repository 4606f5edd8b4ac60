// The main window's commands on single telegrams, offscreen: the log context menu and the look-up of a
// definition, sending selected telegrams again (on the active line or a chosen one), the random address
// allocation from the "Addressing" menu and the insertion of telegrams into the script editor.

#include "CommandTestSupport.h"

#include "app/ICommandDefinitionsLookUp.h"
#include "app/IScriptInsertion.h"
#include "bus/DaliFunction.h"
#include "bus/ProviderConfiguration.h"
#include "log/DaliItemModel.h"
#include "log/FilteredDaliItemModel.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliTextEntry.h"
#include "tests/AnalyzerIdentity.h"
#include "tools/DaliCommandDefinitionsDockWidget.h"
#include "tools/DaliDefinitionFilterModel.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QShortcut>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

namespace {

constexpr quint8 RecallMaxLevel = 0x05;
constexpr quint8 Reset = 0x20; // a configuration command, sent twice

// Stands in for the definitions dock: it notes the entries to look up and hands out a fixed
// telegram, 0xFF 0x20, as the composed one.
class FakeDefinitionsDock : public ICommandDefinitionsLookUp
{
public:
    void LookUpDefinition(const DaliCommandEntry* entry, bool) override { lookedUp.append(entry); }
    DaliCommandEntry GetSendEntry(bool* twice) override
    {
        // Callers that do not care about sending twice may pass null.
        if (twice)
            *twice = composedTwice;
        return DaliCommandEntry(quint8(0xFF), Reset, QDateTime::currentDateTime());
    }

    QList<const DaliCommandEntry*> lookedUp;
    bool composedTwice = true;
};

// Stands in for the script editor and turns a telegram into a simple, predictable line: frame
// 0x0305 becomes send(0x0305); and, when sent twice, send(0x0305, 2);.
class FakeScriptEditor : public IScriptInsertion
{
public:
    QString CommandEntryToScript(const DaliCommandEntry* entry, bool twice) const override
    {
        // Notes whether the entry already had its definition when it came in. The list is mutable
        // because the interface makes this method const.
        decoded.append(entry->definition != nullptr);
        return QStringLiteral("send(0x%1%2);").arg(entry->frameValue, 4, 16, QLatin1Char('0')).arg(twice ? ", 2" : "");
    }
    void InsertText(const QString& text) override { inserted.append(text); }

    mutable QList<bool> decoded;
    QStringList inserted;
};

// The offset ms sets the distance between telegrams: two equal configuration commands 20 ms apart
// count as one received twice, while tests that need separate rows use steps of 1000 ms.
DaliCommandEntry* Command(quint8 addressByte, quint8 opcode, qint64 ms = 0)
{
    return new DaliCommandEntry(addressByte, opcode, QDateTime::currentDateTime().addMSecs(ms));
}

} // namespace

class TestTelegramCommands : public QObject
{
    Q_OBJECT

    std::shared_ptr<SendLog> sends;
    std::unique_ptr<Orbelle> window;

    DaliItemModel* Log() const { return window->LogModel(); }
    DaliLogEntry* Row(int row) const { return DaliItemModel::EntryFromIndex(Log()->index(row, 0)); }
    ProviderConfiguration* Configuration() const { return window->Configuration(); }
    // The leading :: is needed, since this member hides the free function of the same name.
    void SelectRows(int first, int last) { ::SelectRows(*window, first, last); }
    void Connect() { Configuration()->SingleProvider()->Connect(); }
    // Multi mode with one provider per line.
    QList<DaliProvider*> MultiMode(const QList<int>& lines)
    {
        // The list must not be empty, as its first line becomes the active one. Nothing is removed
        // here, so providers of an earlier call stay configured and a second call adds to them.
        QList<DaliProvider*> providers;
        for (int line : lines) {
            DaliProvider* provider = Configuration()->CreateProvider(QStringLiteral("Sending"));
            provider->SetLine(line);
            Configuration()->AppendConfiguredProvider(provider);
            providers.append(provider);
        }
        Configuration()->SetMultiMode(true);
        Configuration()->SetActiveLine(lines.first());
        Configuration()->NotifyListUpdated();
        for (DaliProvider* provider : providers)
            provider->Connect();
        return providers;
    }
    // The frames in sending order, address byte above opcode: 0x03 and 0x05 give 0x0305.
    std::vector<quint32> SentFrames() const
    {
        std::vector<quint32> frames;
        for (const SendLog::Sent& sent : sends->Taken())
            frames.push_back(sent.frame);
        return frames;
    }

private slots:
    void initTestCase()
    {
        UseAnalyzerIdentity();
    }
    // Runs before each test, so no log row, setting or sent telegram carries over. The send log
    // comes first because the window is built with it; if the window fails to start, QtTest leaves
    // the test out.
    void init()
    {
        FreshSettings();
        sends = std::make_shared<SendLog>();
        window = ShownWindow(sends);
        QVERIFY(window);
    }
    void cleanup() { window.reset(); }

    void contextMenuAndLookUp()
    {
        FakeDefinitionsDock dock;
        window->SetDefinitionsLookUp(&dock);
        Log()->AddEntry(Command(0x03, RecallMaxLevel));
        Log()->AddEntry(new DaliTextEntry(QDateTime::currentDateTime(), DaliTextSeverity::Information,
                                          QStringLiteral("note")));
        QMenu* menu = window->LogContextMenu();
        QCOMPARE(MenuTexts(menu), (QStringList{"Look up definition", "Add to script", "Send again", "Send again on..."}));
        QTableView* table = window->TableView();

        table->setCurrentIndex(table->model()->index(0, 3));
        // The same point is used for both rows, so the state of the menu follows the current row
        // and not the place of the click.
        window->OnLogContextMenuRequested(QPoint(10, 10));
        QVERIFY(menu->isVisible());
        QVERIFY(window->LookUpAction()->isEnabled());
        menu->hide();
        window->LookUpAction()->trigger();
        QCOMPARE(dock.lookedUp, (QList<const DaliCommandEntry*>{static_cast<DaliCommandEntry*>(Row(0))}));

        // Row 1 is the text entry, which has no definition to look up.
        table->setCurrentIndex(table->model()->index(1, 3));
        window->OnLogContextMenuRequested(QPoint(10, 10));
        QVERIFY(!window->LookUpAction()->isEnabled());
        menu->hide();

        // A double click looks up the entry of the clicked row.
        const QPoint cell = table->visualRect(table->model()->index(0, 1)).center();
        // Item views accept a double click only on the cell that was pressed before, so a single
        // click goes first. It adds no look-up itself: the count of 2 is the menu action plus the
        // double click.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(dock.lookedUp.size(), 2);
        QCOMPARE(dock.lookedUp.last(), static_cast<DaliCommandEntry*>(Row(0)));
    }

    // The same look-up with the real dock: the definition selected in its list has to be the very
    // object the log entry points to.
    void theWindowsOwnDefinitionsDockLooksUp()
    {
        Log()->AddEntry(Command(0x03, RecallMaxLevel));
        auto* dock = window->findChild<DaliCommandDefinitionsDockWidget*>();
        auto* list = dock->findChild<QTableView*>(QStringLiteral("definitionListView"));
        QTableView* table = window->TableView();
        table->setCurrentIndex(table->model()->index(0, 3));
        // Triggered without opening the context menu, so the current row alone has to be enough.
        window->LookUpAction()->trigger();
        const QModelIndexList selected = list->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(dock->FilterModel()->DefinitionAt(selected.first()),
                 static_cast<DaliCommandEntry*>(Row(0))->definition);
    }

    void sendAgainSendsEachSelectedTelegramOnce()
    {
        Connect();
        for (int k = 0; k < 3; ++k)
            Log()->AddEntry(Command(quint8(0x03 + 2 * k), RecallMaxLevel, 1000 * k));
        SelectRows(0, 2);
        ModalWatcher answers;
        // Position 2 is "Send again", in the order checked by contextMenuAndLookUp.
        window->LogContextMenu()->actions().at(2)->trigger();
        QCOMPARE(SentFrames(), (std::vector<quint32>{0x0305, 0x0505, 0x0705}));
        for (const SendLog::Sent& sent : sends->Taken()) {
            QCOMPARE(sent.kind, int(DaliForward));
            QCOMPARE(sent.flags, 0);
        }
        QCOMPARE(answers.titles, QStringList());
    }

    void answersAreNotSentAndFailuresAreCounted()
    {
        Connect();
        // With grouping off the answer keeps a row of its own, so there are four rows to select.
        window->GroupSequencesAction()->setChecked(false);
        Log()->AddEntry(Command(0x03, 0x90));
        Log()->AddEntry(new DaliCommandEntry(quint32(0xFF), BackwardFrame, QDateTime::currentDateTime()));
        Log()->AddEntry(Command(0x05, 0x90, 1000));
        Log()->AddEntry(Command(0x07, 0x90, 2000));
        QCOMPARE(Log()->rowCount(), 4);
        SelectRows(0, 3);
        // One result for each telegram sent, in order. The backward frame is skipped and not
        // counted, and an answer is a success, so the message says 2 of 3.
        sends->Answer({SendResult::Answer, SendResult::SendFailed, SendResult::NotSent});
        ModalWatcher answers;
        window->OnSendAgain(0);
        QCOMPARE(SentFrames(), (std::vector<quint32>{0x0390, 0x0590, 0x0790}));
        QCOMPARE(answers.titles, QStringList{"Error sending telegrams"});
        QCOMPARE(answers.texts, QStringList{"2 of 3 telegrams could not be sent correctly."});
    }

    void aCommandReceivedTwiceIsSentTwice()
    {
        Connect();
        Log()->AddEntry(Command(0x03, Reset, 0));
        Log()->AddEntry(Command(0x03, Reset, 20));
        // Both telegrams share one row, which is marked as received twice.
        QCOMPARE(Log()->rowCount(), 1);
        QVERIFY(static_cast<DaliCommandEntry*>(Row(0))->IsReceivedTwice());
        SelectRows(0, 0);
        window->OnSendAgain(0);
        QCOMPARE(sends->Count(), size_t(1));
        // Sending twice is one send with its flag set to 1, not two sends; a plain telegram has 0.
        QCOMPARE(sends->Taken().front().flags, 1);
    }

    void sendAgainOnAChosenLine()
    {
        QVERIFY(!window->SendAgainOnAction()->isVisible());
        // One line leaves no choice, so the action stays hidden even in multi mode.
        MultiMode({1});
        QVERIFY(!window->SendAgainOnAction()->isVisible());
        Configuration()->SetMultiMode(false);
        MultiMode({2, 5});
        QVERIFY(window->SendAgainOnAction()->isVisible());
        QMenu* lines = window->SendAgainOnAction()->menu();
        QCOMPARE(MenuTexts(lines), (QStringList{"Line 1", "Line 2", "Line 5"}));
        Log()->AddEntry(Command(0x03, RecallMaxLevel));
        SelectRows(0, 0);
        lines->actions().last()->trigger();
        QCOMPARE(sends->Count(), size_t(1));
        QCOMPARE(sends->Taken().front().line, 5);
        // A line without a provider sends nothing and says so.
        ModalWatcher answers;
        window->OnSendAgain(9);
        QCOMPARE(answers.texts, QStringList{"1 of 1 telegrams could not be sent correctly."});
        Configuration()->SetMultiMode(false);
        QVERIFY(!window->SendAgainOnAction()->isVisible());
    }

    void addressingNeedsAConnectedInterface()
    {
        Configuration()->SingleProvider()->Disconnect();
        QMenu* menu = window->AddressingButton()->menu();
        // The entries are brought up to date by this call, so it is repeated after the connection
        // changes.
        window->UpdateAddressingMenu();
        for (QAction* entry : menu->actions())
            QVERIFY(!entry->isEnabled());
        ModalWatcher answers;
        menu->actions().first()->trigger();
        QCOMPARE(answers.titles, QStringList{"Failed to start addressing"});
        QCOMPARE(answers.texts, QStringList{"The current interface is not connected."});
        // The refused start must leave no function behind.
        QVERIFY(!window->AddressingFunction());

        Connect();
        window->UpdateAddressingMenu();
        for (QAction* entry : menu->actions())
            QVERIFY(entry->isEnabled());
    }

    void aClickWhileAnAllocationRunsStopsIt()
    {
        Connect();
        // Every unit answers at once: the search goes on for a long while.
        sends->delayMs = 2;
        sends->Answer({}, SendResult::Answer);
        window->ResetAddressesAction()->trigger();
        // Triggering the action switched this on; close() has to store it, as the last check
        // shows.
        QVERIFY(window->IsClearAddressesOnStart());
        window->StartDali103Addressing();
        DaliFunction* running = window->AddressingFunction();
        QVERIFY(running);
        QCOMPARE(running->GetStatus(), int(Function::Running));
        // Lets a few telegrams go out first, so that the stop hits an allocation at work.
        QTRY_VERIFY(sends->Count() > 3);

        // Stopped, and not followed by the DALI allocation clicked.
        window->StartDaliAddressing();
        QVERIFY(!window->AddressingFunction());
        window->close();
        QVERIFY(ApplicationSettings().value(QStringLiteral("AddressingClearAddressesOnStart")).toBool());
    }

    void anEndedAllocationMakesWayForTheNext()
    {
        Connect();
        // Nobody answers: the allocation ends by itself, saying so in the log.
        window->StartDaliAddressing();
        DaliFunction* first = window->AddressingFunction();
        QVERIFY(first);
        // The whole search has to run to its end, which may take longer than the 5 seconds QTRY
        // macros wait by default.
        QTRY_COMPARE_WITH_TIMEOUT(first->GetStatus(), int(Function::Idle), 20000);
        QTRY_VERIFY(Log()->rowCount() > 0);
        bool texts = false;
        // The log may hold telegrams as well, so one text entry among the rows is enough.
        for (int row = 0; row < Log()->rowCount(); ++row)
            texts = texts || dynamic_cast<DaliTextEntry*>(Row(row));
        QVERIFY(texts);
        // The ended function is idle, so this click starts a new one, whereas a click during a run
        // only stops it. The function is fetched again afterwards, as the first pointer may no
        // longer be the current one.
        window->StartDaliAddressing();
        QVERIFY(window->AddressingFunction());
        QTRY_COMPARE_WITH_TIMEOUT(window->AddressingFunction()->GetStatus(), int(Function::Idle), 20000);
    }

    void telegramsGoIntoTheScript()
    {
        FakeScriptEditor editor;
        FakeDefinitionsDock dock;
        window->SetScriptInsertion(&editor);
        window->SetDefinitionsLookUp(&dock);
        // Keeps the backward frame in a row of its own, so that it is selected and has to be left
        // out of the script.
        window->GroupSequencesAction()->setChecked(false);
        Log()->AddEntry(Command(0x03, RecallMaxLevel));
        Log()->AddEntry(new DaliCommandEntry(quint32(0x12), BackwardFrame, QDateTime::currentDateTime()));
        Log()->AddEntry(Command(0x05, RecallMaxLevel, 1000));
        SelectRows(0, 2);
        window->LogContextMenu()->actions().at(1)->trigger();
        // One insertion per command, each with its line break; the frame 0x12 between them leaves
        // no trace.
        QCOMPARE(editor.inserted, (QStringList{"send(0x0305);\n", "send(0x0505);\n"}));

        // The composed telegram, decoded first, without a line end.
        editor.inserted.clear();
        editor.decoded.clear();
        window->activateWindow();
        // Keyboard shortcuts only work in the active window.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window->TableView(), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
        // The ", 2" comes from composedTwice, which the dock reports through the pointer given to
        // GetSendEntry.
        QTRY_COMPARE(editor.inserted, QStringList{"send(0xff20, 2);"});
        QCOMPARE(editor.decoded, QList<bool>{true});
    }
};

QTEST_MAIN(TestTelegramCommands)
#include "tst_telegramcommands.moc"
