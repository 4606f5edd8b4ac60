/*
 * Starts real main windows on test provider kinds and checks start-up, saved settings, receiving,
 * pausing, scrolling, live logging and closing. A test first writes the settings or files it
 * needs, then builds the window, since these are read during start-up. Entries enter either
 * through a provider's AddEntry, which needs the event loop to carry them on, or straight through
 * the receiver's Receive followed by Flush. The tests share the application settings, the
 * application data folder and one list of provider calls, so settings and list are reset before
 * every test and files written there are removed again.
 */
#include "TestProviderKind.h"
#include "WindowTestSupport.h"

#include "app/LiveLogIndicator.h"
#include "app/ProviderConfigurationUi.h"
#include "app/ReceivePath.h"
#include "bus/ProviderConfiguration.h"
#include "log/DaliItemModel.h"
#include "log/DaliLiveLogFile.h"
#include "log/LogConfiguration.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliTextEntry.h"
#include "telegram/PauseEntry.h"
#include "tests/AnalyzerIdentity.h"
#include "tools/DaliCommandDefinitionsDockWidget.h"
#include "tools/DaliTelegramDetailsDockWidget.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QHeaderView>
#include <QToolBar>
#include "bus/ReceivedEntryQueue.h"
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

namespace {

// The index is cut down to a byte, so k = 256 gives the same command as k = 0. The scrolling test
// runs up to 299 and so repeats commands, which does no harm because the tests count rows and
// don't compare commands.
std::unique_ptr<DaliLogEntry> Command(int k)
{
    return std::make_unique<DaliCommandEntry>(quint8(0x03), quint8(k), QDateTime::currentDateTime());
}

} // namespace

// Qt Test runs the private slots in the order they are declared and pairs a slot with the one of
// the same name ending in _data. Kinds() and the call list stand outside that section so that they
// are not taken for tests.
class TestMainWindow : public QObject
{
    Q_OBJECT

    QStringList calls;

    // The providers made from these kinds write into the shared list, as in "B apply" or "A gone",
    // so a window must not outlive the test object. "A" comes first and is what a window picks
    // when no provider is stored.
    QList<ProviderFactory> Kinds() { return TestKinds({QStringLiteral("A"), QStringLiteral("B")}, &calls); }

private slots:
    // Runs once, ahead of the first init(), so the identity is in place before any settings are
    // touched.
    void initTestCase()
    {
        UseAnalyzerIdentity();
    }
    // Runs before every test and again before every data row. Clearing the list here also drops
    // what the previous window's providers recorded while they were being destroyed.
    void init()
    {
        FreshSettings();
        calls.clear();
    }

    void changeLogOnAVersionChange_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("shown");
        QTest::newRow("first start") << QString() << true;
        QTest::newRow("1.4 is this version") << "1.4" << false;
        QTest::newRow("1.4.0.1") << "1.4.0.1" << true;
        QTest::newRow("1.3.9.9") << "1.3.9.9" << true;
    }
    void changeLogOnAVersionChange()
    {
        QFETCH(QString, stored);
        QFETCH(bool, shown);
        ApplicationSettings().clear();
        // A null row writes no key, which is how a first start looks to the window.
        if (!stored.isNull())
            ApplicationSettings().setValue(QStringLiteral("LastStartedVersion"), stored);
        ModalWatcher watcher;
        auto window = StartedWindow(Kinds());
        QVERIFY(window);
        // Never over a window that is not shown: a new user would see the dialog alone.
        QTest::qWait(50);
        QCOMPARE(watcher.titles, QStringList());
        window->show();
        // The two branches wait differently on purpose. An expected dialog can be polled for, but
        // polling for an empty list would succeed at once, so the other case waits 50 ms to give
        // an unwanted dialog time to appear.
        if (shown)
            QTRY_COMPARE(watcher.titles, QStringList{QStringLiteral("Tarvex ChangeLog")});
        else
            QTest::qWait(50);
        QCOMPARE(watcher.titles, shown ? QStringList{QStringLiteral("Tarvex ChangeLog")} : QStringList());
        QCOMPARE(ApplicationSettings().value(QStringLiteral("LastStartedVersion")).toString(),
                 shown ? QStringLiteral("1.4.0.0") : stored);
    }

    // Clears the settings so that the values checked below are the built-in defaults.
    // settingsRoundTrip stores the opposite of several of them, so a changed default should be
    // looked at in both tests.
    void firstStartDefaults()
    {
        ApplicationSettings().clear();
        ModalWatcher watcher;
        auto window = StartedWindow(Kinds());
        QVERIFY(window);
        QVERIFY(window->AutoPauseAction()->isChecked());
        QVERIFY(window->Receiver()->IsAutoPause());
        QVERIFY(window->Receiver()->IsPauseTimerActive());
        // Auto-scroll and the scroll-to-end button are opposites: the button is enabled exactly
        // while the view does not follow the log.
        QVERIFY(!window->IsAutoScroll());
        QVERIFY(window->ScrollToEndButton()->isEnabled());
        QVERIFY(window->LogModel()->DisplayToolTips());
        QVERIFY(window->LogModel()->GroupSequences());
        QCOMPARE(window->LogModel()->GetTimeDisplayMode(), int(DaliItemModel::SettlingTime));
        QCOMPARE(window->windowTitle(), QStringLiteral("Tarvex - DALI bus analyzer"));
        // A null menu means that a right click on the window's frame offers no list for hiding
        // docks and tool bars, which QMainWindow would otherwise supply.
        QVERIFY(!window->createPopupMenu());
    }

    // Builds the window by hand because the model has to be watched from the moment it is created;
    // a window that is already started would have its sample row behind it. The counter is
    // declared before the window and so outlives it, which keeps the reference in the lambdas
    // valid.
    void startUpEndsReadyAndCountsNoSampleRow()
    {
        int added = 0;
        auto window = std::make_unique<Orbelle>(Kinds());
        // Connecting from inside the signal catches entries added right after the model is made.
        // Connecting after Initialized would find nothing to count and the check for 0 would prove
        // nothing.
        connect(window.get(), &Orbelle::LogModelCreated, this, [&added](DaliItemModel* model) {
            connect(model, &DaliItemModel::EntryAdded, [&added] { ++added; });
        });
        QSignalSpy initialized(window.get(), &Orbelle::Initialized);
        // Start-up goes on in the event loop after the constructor returns, so the spy is in place
        // in time. The 30 seconds are an upper limit, not a delay.
        QVERIFY(initialized.wait(30000));
        QCOMPARE(added, 0);
        QCOMPARE(window->LogModel()->rowCount(), 0);
        QVERIFY(!window->LogModel()->LastEntry());
        // The sample row still sized the table.
        QVERIFY(window->TableView()->verticalHeader()->defaultSectionSize() > 0);
        QVERIFY(window->TableView()->columnWidth(DaliEntryColumn::Name) > 60);
        QCOMPARE(window->statusBar()->currentMessage(), QString());
        // The window is never shown here, so isVisible() would be false whatever state the bar is
        // in; isHidden() asks for the bar's own state.
        QVERIFY(window->ProgressBar()->isHidden());
        // A maximum of 100 says the bar has left its busy state, which is a maximum of 0.
        QCOMPARE(window->ProgressBar()->maximum(), 100);
        QVERIFY(window->Configuration()->IsInitialized());
        QCOMPARE(window->Configuration()->SingleProvider(), window->Configuration()->GetPrototypes().first());
        QVERIFY(window->ProviderUi()->ConfigureAction()->isVisible());
    }

    // The broken file must be in the application data folder before the window is built, since the
    // rules are loaded during start-up. Comparing the whole list of titles also proves that no
    // second box came up.
    void unreadableRulesAreReported()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(QDir().mkpath(folder));
        QFile rules(QDir(folder).filePath(QStringLiteral("rules.rules")));
        QVERIFY(rules.open(QIODevice::WriteOnly));
        rules.write("not a rules file at all");
        // Closing writes out the buffered bytes, so the window reads the full text and not an
        // empty file.
        rules.close();
        ModalWatcher watcher;
        auto window = StartedWindow(Kinds());
        QVERIFY(window);
        QCOMPARE(watcher.titles, QStringList{QStringLiteral("Error loading rules")});
        // Later tests start their windows from the same folder and would get this error box as
        // well.
        QVERIFY(QFile::remove(rules.fileName()));
    }

    void definitionErrorsAndLoadProgress()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(QDir().mkpath(folder));
        QFile custom(QDir(folder).filePath(QStringLiteral("CustomDefinitions.xml")));
        QVERIFY(custom.open(QIODevice::WriteOnly));
        custom.write("<OrbelleFile version=\"1.0\"><DaliCommands>");
        custom.close();
        ModalWatcher watcher;
        auto window = StartedWindow(Kinds());
        // Removed before the first check after start-up, because a failing QVERIFY returns from
        // the test at once and would leave the file to disturb the windows that follow.
        QVERIFY(QFile::remove(custom.fileName()));
        QVERIFY(window);
        QCOMPARE(watcher.titles, QStringList{QStringLiteral("XML Parse error")});
        QVERIFY(watcher.texts.first().startsWith(
            QStringLiteral("An error was encountered parsing the file '%1'. Details:\n").arg(custom.fileName())));
        QVERIFY2(watcher.texts.first().contains(QStringLiteral("line 1, column")), qPrintable(watcher.texts.first()));
        // The definitions after the broken file still loaded.
        QVERIFY(window->Parser());
        QVERIFY(window->statusBar()->currentMessage().isEmpty());

        window->OnLoadProgressChanged(40, QStringLiteral("Loading definition file x..."));
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Loading definition file x..."));
        QCOMPARE(window->ProgressBar()->maximum(), 100);
        QCOMPARE(window->ProgressBar()->value(), 40);
        // Both ends of the range mean that the duration is unknown: 0 and 100 set the maximum to
        // 0, which QProgressBar draws as a moving busy bar. A value between them, such as the 40
        // above, gives a normal bar up to 100.
        for (int busy : {0, 100}) {
            window->OnLoadProgressChanged(busy, QString());
            QCOMPARE(window->ProgressBar()->maximum(), 0);
        }
    }

    // A file with many broken elements gives one box that names the first few and counts the rest.
    void manyDefinitionErrorsShowOneBox()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(QDir().mkpath(folder));
        QFile custom(QDir(folder).filePath(QStringLiteral("CustomDefinitions.xml")));
        QVERIFY(custom.open(QIODevice::WriteOnly));
        // The XML is well formed this time; what is wrong is the content of the elements. Each
        // pattern has 9 characters where 8 are allowed, so loading can go on and collects 500
        // separate errors.
        custom.write("<OrbelleFile version=\"1.0\"><DaliCommands>"
                     "<CommandGroup name=\"g\" type=\"normal\" address=\"YAAAAAA1\">");
        for (int n = 1; n <= 500; ++n)
            custom.write(QStringLiteral("<dc c=\"123456789\" name=\"Bad%1\"/>").arg(n).toUtf8());
        custom.write("</CommandGroup></DaliCommands></OrbelleFile>");
        custom.close();
        ModalWatcher watcher;
        auto window = StartedWindow(Kinds());
        QVERIFY(QFile::remove(custom.fileName()));
        QVERIFY(window);
        QCOMPARE(watcher.titles, QStringList{QStringLiteral("XML Parse error")});
        const QString text = watcher.texts.first();
        QVERIFY2(text.startsWith(QStringLiteral("An error was encountered parsing the file '%1'. Details:\n"
                                                "Pattern '123456789' of <dc> Bad1 is longer than 8 characters.\n")
                                     .arg(custom.fileName())),
                 qPrintable(text));
        // The blank after the number matters: without it "Bad5" would also match Bad50 and "Bad6"
        // would match Bad60.
        QVERIFY2(text.contains(QStringLiteral("<dc> Bad5 ")) && !text.contains(QStringLiteral("<dc> Bad6 ")),
                 qPrintable(text));
        // Five errors are named and the other 495 are counted, which makes up the 500 written
        // above.
        QVERIFY2(text.endsWith(QStringLiteral("\n... and 495 more")), qPrintable(text));
    }

    // Stores values, lets one window read them, and checks after it is gone that they were written
    // back unchanged. A second window then shows that the geometry is restored too.
    void settingsRoundTrip()
    {
        QSettings& settings = ApplicationSettings();
        settings.setValue(QStringLiteral("AutoScroll"), true);
        settings.setValue(QStringLiteral("AutoPause"), false);
        settings.setValue(QStringLiteral("FindToolbarVisible"), true);
        settings.setValue(QStringLiteral("DisplayTooltips"), false);
        settings.setValue(QStringLiteral("GroupSequences"), false);
        settings.setValue(QStringLiteral("DefinitionListVisible"), false);
        settings.setValue(QStringLiteral("AddressingClearAddressesOnStart"), true);
        settings.setValue(QStringLiteral("AddressingResetOnStart"), true);
        // These two ungrouped keys must be ignored and removed. "old" fits neither test kind, so
        // the provider can come only from the key in the ProviderConfiguration group, which names
        // B.
        settings.setValue(QStringLiteral("SelectedProvider"), 2);
        settings.setValue(QStringLiteral("SelectedProviderName"), QStringLiteral("old"));
        settings.setValue(QStringLiteral("LogConfiguration/KeepLastEntries"), 1234);
        settings.setValue(QStringLiteral("ProviderConfiguration/SelectedProviderName"), QStringLiteral("B"));
        {
            // The inner block destroys the window before the settings are checked, so whatever it
            // writes on closing or in its destructor is included.
            auto window = StartedWindow(Kinds());
            QVERIFY(window);
            QVERIFY(!window->AutoPauseAction()->isChecked());
            QVERIFY(!window->Receiver()->IsPauseTimerActive());
            QVERIFY(window->IsAutoScroll());
            QVERIFY(!window->ScrollToEndButton()->isEnabled());
            QVERIFY(!window->LogModel()->DisplayToolTips());
            QVERIFY(!window->LogModel()->GroupSequences());
            QCOMPARE(window->GetLogConfiguration()->KeepLastEntries(), 1234);
            QCOMPARE(window->Configuration()->SingleProvider()->TypeName(), QStringLiteral("B"));
            // the stored provider is the first and only one set up
            QVERIFY2(calls.filter(QRegularExpression(QStringLiteral("^A "))).isEmpty(), qPrintable(calls.join(QStringLiteral(", "))));
            // The window is sized, shown and exposed before it closes, so that the stored geometry
            // holds a real size that can be compared later.
            window->resize(700, 500);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            window->close();
        }
        QVERIFY(!settings.contains(QStringLiteral("SelectedProvider")));
        QVERIFY(!settings.contains(QStringLiteral("SelectedProviderName")));
        QCOMPARE(settings.value(QStringLiteral("AutoScroll")).toBool(), true);
        QCOMPARE(settings.value(QStringLiteral("AutoPause")).toBool(), false);
        QCOMPARE(settings.value(QStringLiteral("FindToolbarVisible")).toBool(), true);
        QCOMPARE(settings.value(QStringLiteral("DisplayTooltips")).toBool(), false);
        QCOMPARE(settings.value(QStringLiteral("GroupSequences")).toBool(), false);
        QCOMPARE(settings.value(QStringLiteral("DefinitionListVisible")).toBool(), false);
        QCOMPARE(settings.value(QStringLiteral("AddressingClearAddressesOnStart")).toBool(), true);
        QCOMPARE(settings.value(QStringLiteral("AddressingResetOnStart")).toBool(), true);
        QCOMPARE(settings.value(QStringLiteral("LogConfiguration/KeepLastEntries")).toInt(), 1234);
        QCOMPARE(settings.value(QStringLiteral("ProviderConfiguration/SelectedProviderName")).toString(),
                 QStringLiteral("B"));
        QVERIFY(!settings.value(QStringLiteral("MainWindowGeometry")).toByteArray().isEmpty());
        // The single provider's tool-bar choices are taken before the settings are written.
        QVERIFY(calls.contains(QStringLiteral("B apply")));

        // This window is never shown; its size of 700 by 500 comes from the stored geometry.
        auto again = StartedWindow(Kinds());
        QVERIFY(again);
        QCOMPARE(again->size(), QSize(700, 500));
    }

    // Takes the path of real traffic: a reader thread hands entries to the provider, the queue
    // passes them to the main thread, and from there they reach the model and the status bar.
    void liveEntriesReachTheLogAndTheStatusBar()
    {
        auto window = StartedWindow(Kinds());
        QVERIFY(window);
        DaliProvider* provider = window->Configuration()->SingleProvider();
        provider->SetLine(2);
        std::thread reader([provider] {
            for (int k = 0; k < 120; ++k)
                provider->AddEntry(Command(k));
            provider->AddEntry(std::make_unique<DaliTextEntry>(QDateTime::currentDateTime(),
                                                               DaliTextSeverity::Information,
                                                               QStringLiteral("Line <2> ready")));
        });
        reader.join();
        // The thread has ended, but its entries still need the event loop, which runs inside this
        // wait. 120 commands and one text entry make 121 rows.
        QTRY_COMPARE_WITH_TIMEOUT(window->LogModel()->rowCount(), 121, 10000);
        const DaliLogEntry* first = DaliItemModel::EntryFromIndex(window->LogModel()->index(0, 0));
        QCOMPARE(first->lineTag, DaliLineTag::ForLine(2));
        // The label shows rich text, so the angle brackets of the message must arrive escaped or
        // "<2>" would be taken for a tag.
        QVERIFY(window->StatusTextLabel()->text().contains(QStringLiteral("Line &lt;2&gt; ready")));
        window->UpdateBusIndicator();
        QVERIFY(!window->BusIndicatorLabel()->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(window->BusIndicatorLabel()->toolTip().contains(QStringLiteral("Telegrams per second")));
    }

    // While paused, entries are taken from the queue and dropped, not kept for later.
    void pauseActionStopsAndResumesReceiving()
    {
        auto window = StartedWindow(Kinds());
        QVERIFY(window);
        DaliProvider* provider = window->Configuration()->SingleProvider();
        window->PauseAction()->trigger();
        QVERIFY(!window->Receiver()->IsReceiving());
        // The one row is the pause entry itself, which is logged as soon as receiving stops.
        QCOMPARE(window->LogModel()->rowCount(), 1);
        provider->AddEntry(Command(1));
        // An empty queue proves that the command was taken out. The Flush after it rules out that
        // the command is merely waiting in the receiver, so an unchanged row count means it was
        // dropped.
        QTRY_COMPARE(window->Configuration()->EntryQueue()->Count(), 0);
        window->Receiver()->Flush();
        QCOMPARE(window->LogModel()->rowCount(), 1);
        window->PauseAction()->trigger();
        QVERIFY(window->Receiver()->IsReceiving());
        // Resuming completes the pause entry that is already in the log, so the last entry carries
        // both marks. With an empty log the cast gives null and the check fails without a crash.
        auto* pause = dynamic_cast<PauseEntry*>(window->LogModel()->LastEntry());
        QVERIFY(pause && pause->paused && pause->resumed);
    }

    // The window must be shown and laid out, because the range of the scroll bar depends on the
    // height of the view. 300 rows are far more than fit in a window 400 pixels high.
    void scrollingFollowsTheEndOfTheLog()
    {
        auto window = StartedWindow(Kinds());
        QVERIFY(window);
        window->resize(800, 400);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        for (int k = 0; k < 300; ++k)
            window->Receiver()->Receive(Command(k));
        window->Receiver()->Flush();
        QScrollBar* bar = window->TableView()->verticalScrollBar();
        // The range is updated in the event loop, hence the wait. Without it the click below could
        // compare 0 with 0 and pass without any scrolling.
        QTRY_VERIFY(bar->maximum() > 0);
        QVERIFY(!window->IsAutoScroll());
        QTest::mouseClick(window->ScrollToEndButton(), Qt::LeftButton);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(window->IsAutoScroll());
        QVERIFY(!window->ScrollToEndButton()->isEnabled());

        // Auto-scroll keeps the newest row in view; one line up switches it off.
        for (int k = 0; k < 100; ++k)
            window->Receiver()->Receive(Command(k));
        window->Receiver()->Flush();
        // There is no waiting here: the view must have reached the end by the time Flush returns.
        QCOMPARE(bar->value(), bar->maximum());
        // Moving the bar from code sends the same valueChanged signal as a user's scrolling, so
        // this stands for scrolling up by hand.
        bar->setValue(bar->maximum() - 1);
        QVERIFY(!window->IsAutoScroll());
        QVERIFY(window->ScrollToEndButton()->isEnabled());
    }

    // Live logging is switched on and off while the window runs, and the indicator must follow at
    // once, since no event loop runs between a change and its check.
    void liveLogIndicatorFollowsTheLogConfiguration()
    {
        auto window = StartedWindow(Kinds());
        QVERIFY(window);
        QVERIFY(window->LiveLog()->IsHidden());
        window->GetLogConfiguration()->SetLiveLoggingIsEnabled(true);
        QVERIFY(!window->LiveLog()->IsHidden());
        window->GetLogConfiguration()->SetLiveLoggingIsEnabled(false);
        QVERIFY(window->LiveLog()->IsHidden());
    }

    void providersDisconnectBeforeTheyGo()
    {
        {
            auto window = StartedWindow(Kinds());
            QVERIFY(window);
            // Connects first so that there is a connection to end, then clears the list so that it
            // holds just the calls made while the window goes.
            window->Configuration()->SingleProvider()->Connect();
            calls.clear();
        }
        const int disconnect = calls.indexOf(QStringLiteral("A disconnect"));
        const int gone = calls.indexOf(QStringLiteral("A gone"));
        // A missing call has index -1. With disconnect at 0 or more and below gone, both calls
        // must be present, and in this order.
        QVERIFY2(disconnect >= 0 && disconnect < gone, qPrintable(calls.join(", ")));
    }

    // The window's widgets are hidden and deleted only after the window has stopped being an Orbelle:
    // by then no signal of theirs may still reach one of its slots.
    void closingReachesNoSlotOfTheGoingWindow()
    {
        auto window = StartedWindow(Kinds());
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // A plain QObject pointer, since the object is looked at while it is being destroyed and
        // is no longer an Orbelle by then.
        const QObject* going = window.get();
        int hiddenLate = 0;
        int stillConnected = 0;
        // The Commands pane and a bottom dock.
        for (QDockWidget* dock : {static_cast<QDockWidget*>(window->DefinitionsDock()),
                                  static_cast<QDockWidget*>(window->TelegramDetailsDock())}) {
            QVERIFY(dock->isVisible());
            // The dock is captured by value because the loop variable is gone when the signal
            // comes; the counters are captured by reference and outlive the window.
            connect(dock, &QDockWidget::visibilityChanged, [&, dock] {
                // Once the Orbelle destructor has run, the object's type has fallen back to its
                // base class and this cast gives null. Signals sent before that point are allowed
                // and are skipped.
                if (qobject_cast<const Orbelle*>(going))
                    return;
                ++hiddenLate;
                // disconnect() returns true only if it found a connection to remove, so every late
                // signal that could still have reached the window adds 1.
                stillConnected += QObject::disconnect(dock, &QDockWidget::visibilityChanged, going, nullptr);
            });
        }
        window.reset();
        // Makes sure that late signals were really seen; with none, the check for 0 below would
        // pass without testing anything.
        QVERIFY(hiddenLate >= 2);
        QCOMPARE(stillConnected, 0);
    }

    // A live log folder that goes away during a capture: no box holds the capture up; the indicator and
    // the status bar say once that the live log is not written and why, and again when it is.
    void vanishedLiveLogFolderIsSaidWithoutABox()
    {
        QTemporaryDir folder;
        const QString live = folder.filePath(QStringLiteral("live"));
        QVERIFY(QDir().mkpath(live));
        // Stored before the window is built, so live logging is on from the start and the first
        // entry already creates the file.
        ApplicationSettings().setValue(QStringLiteral("LogConfiguration/LiveLoggingIsEnabled"), true);
        ApplicationSettings().setValue(QStringLiteral("LogConfiguration/LogFileFolder"), live);
        auto window = StartedWindow(Kinds());
        QVERIFY(window);
        window->Receiver()->Receive(Command(0));
        window->Receiver()->Flush();
        QVERIFY(window->LogModel()->LiveLogFile());
        // Without a retry pause, the next entry after the folder returns tries to write at once
        // and the test needs no waiting.
        window->LogModel()->LiveLogFile()->SetRetryInterval(0);
        QVERIFY(window->LiveLog()->IsWriting());

        QVERIFY(QDir(live).removeRecursively());
        ModalWatcher boxes;
        QStringList messages;
        // The status bar also sends this signal with an empty text when a message is cleared, and
        // those must not be counted.
        connect(window->statusBar(), &QStatusBar::messageChanged, this,
                [&messages](const QString& text) { if (!text.isEmpty()) messages.append(text); });
        for (int k = 1; k < 4; ++k) {
            window->Receiver()->Receive(Command(k));
            window->Receiver()->Flush();
        }
        QVERIFY(!window->LiveLog()->IsWriting());
        QVERIFY2(window->LiveLog()->toolTip().startsWith(QStringLiteral("The live log is not written: ")),
                 qPrintable(window->LiveLog()->toolTip()));
        // Three entries failed to be written, yet there is a single message: it marks the change
        // of state, not every failure.
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.at(0).startsWith(QStringLiteral("The live log is not written: ")));
        // Something must follow the fixed words, namely the reason.
        QVERIFY(messages.at(0).size() > QStringLiteral("The live log is not written: ").size());

        QVERIFY(QDir().mkpath(live));
        window->Receiver()->Receive(Command(4));
        window->Receiver()->Flush();
        QVERIFY(window->LiveLog()->IsWriting());
        QCOMPARE(window->LiveLog()->toolTip(), QStringLiteral("Live log enabled"));
        QCOMPARE(messages.size(), 2);
        QVERIFY2(messages.at(1).startsWith(QStringLiteral("Live logging goes on in ")), qPrintable(messages.at(1)));
        // Gives a box that was only queued time to open before the list is checked.
        QTest::qWait(50);
        QCOMPARE(boxes.titles, QStringList());
    }

    // Entries sit in three places when the window closes: written, waiting in the receiver and
    // still in the provider's queue. All of them must be in the file.
    void closingLosesNothingOfTheLiveLog()
    {
        QTemporaryDir folder;
        ApplicationSettings().setValue(QStringLiteral("LogConfiguration/LiveLoggingIsEnabled"), true);
        ApplicationSettings().setValue(QStringLiteral("LogConfiguration/LogFileFolder"), folder.path());
        {
            auto window = StartedWindow(Kinds());
            QVERIFY(window);
            QVERIFY(!window->LiveLog()->IsHidden());
            DaliProvider* provider = window->Configuration()->SingleProvider();
            // One entry flushed at once, five waiting for the flush timer, thirty still in the provider's
            // queue when the window closes.
            for (int k = 0; k < 6; ++k)
                window->Receiver()->Receive(Command(k));
            // The first of the six was flushed on arrival, which leaves five for the timer. This
            // shows that closing really has something to save.
            QCOMPARE(window->Receiver()->WaitingCount(), 5);
            for (int k = 6; k < 36; ++k)
                provider->AddEntry(Command(k));
            window->close();
        }
        // Read after the inner block, when the window and its log file are gone. The 36 rows
        // checked below are the 1 flushed, the 5 waiting and the 30 queued entries.
        const QStringList files = QDir(folder.path()).entryList({QStringLiteral("*.dali")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        // A model of its own, without a window, loads the file afresh, so the count comes from
        // what is on disk.
        DaliItemModel reread(nullptr, nullptr, nullptr);
        QVERIFY(reread.LoadLogFile(QDir(folder.path()).filePath(files.first()), {}));
        QCOMPARE(reread.rowCount(), 36);
    }

    void aboutBoxFromTheToolBar()
    {
        auto window = StartedWindow(Kinds());
        QVERIFY(window);
        QAction* about = nullptr;
        // The action is found by its visible text, so changing that text breaks this test.
        for (QToolBar* bar : window->findChildren<QToolBar*>()) {
            for (QAction* action : bar->actions()) {
                if (action->text() == QStringLiteral("About"))
                    about = action;
            }
        }
        QVERIFY(about);
        // Must exist before the trigger, because a modal box can keep trigger() from returning
        // until it is closed.
        ModalWatcher watcher;
        about->trigger();
        QCOMPARE(watcher.titles, QStringList{QStringLiteral("About")});
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
