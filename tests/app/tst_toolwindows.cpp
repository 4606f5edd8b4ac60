#include "TestProviderKind.h"
#include "WindowTestSupport.h"
#include "tests/AnalyzerIdentity.h"
#include "tests/tools/ChosenFile.h"

#include "tests/SelectMenuChoice.h"
#include "log/DaliItemModel.h"
#include "log/DaliRule.h"
#include "log/DaliRuleItemModel.h"
#include "log/FilteredDaliItemModel.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/EntryColor.h"
#include "app/ProviderConfigurationUi.h"
#include "tools/DaliRuleWindow.h"
#include "tools/ProviderConfigurationDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <functional>

namespace {

// In the open window: a new top-level rule on a short address, selected.
DaliRule* NewAddressRule(DaliRuleWindow& window, DaliRuleItemModel* rules, int address)
{
    window.Ui().ruleList->clearSelection();
    window.Ui().newRuleButton->click();
    DaliRule* rule = rules->RootRule()->children.last();
    window.Ui().ruleList->setCurrentIndex(rules->IndexOfRule(rule));
    Choose(window.Ui().addressButton, DaliRuleConditions::AddressType::ShortAddress);
    window.Ui().addressBox->setEditText(QString::number(address));
    return rule;
}

void MarkWith(DaliRuleWindow& window, int preset)
{
    window.Ui().actionMarkEntryRadioButton->click();
    window.Ui().actionMarkEntryColorComboBox->setCurrentIndex(preset);
}

} // namespace

// The rule editor window and the provider configuration dialog in the running main window: what is made
// in the rule window reaches the live log's marks and filter.
class TestToolWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<Orbelle> window;
    QTemporaryDir folder;

    DaliRuleItemModel* Rules() const { return window->RuleModel(); }

    // Ten frames to each of the short addresses 1 to 6, in turn.
    void FillLog(int rounds = 10)
    {
        for (int round = 0; round < rounds; ++round) {
            for (int address = 1; address <= 6; ++address)
                window->LogModel()->AddEntry(
                    new DaliCommandEntry(quint8((address << 1) | 1), quint8(0x90), QDateTime::currentDateTime()),
                    true);
        }
        window->LogModel()->Refresh();
        window->FilteredModel()->invalidate();
    }

    // Runs the window from the main window's command with the script inside it, closes it, and waits for
    // the filter run that follows.
    void RunRuleWindow(const std::function<void(DaliRuleWindow&)>& script)
    {
        bool ran = false;
        QTimer timer;
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<DaliRuleWindow*>(QApplication::activeModalWidget());
            if (!dialog || ran)
                return;
            ran = true;
            timer.stop();
            script(*dialog);
            dialog->Ui().buttonBox->button(QDialogButtonBox::Close)->click();
        });
        timer.start();
        QSignalSpy finished(window->FilteredModel(), &FilteredDaliItemModel::filteringFinished);
        window->EditRulesAction()->trigger();
        QVERIFY(ran);
        const int before = finished.count();
        QVERIFY(finished.count() > before || finished.wait(30000));
        QTRY_VERIFY(window->TableView()->isEnabled());
    }

    // The short addresses of the rows the view shows, in order, each once.
    QList<int> ShownAddresses() const
    {
        QList<int> addresses;
        FilteredDaliItemModel* shown = window->FilteredModel();
        for (int row = 0; row < shown->rowCount(); ++row) {
            const auto* entry =
                dynamic_cast<const DaliCommandEntry*>(DaliItemModel::EntryFromIndex(shown->mapToSource(shown->index(row, 0))));
            const int address = entry ? int((entry->frameValue >> 9) & 63) : -1;
            if (!addresses.contains(address))
                addresses.append(address);
        }
        std::sort(addresses.begin(), addresses.end());
        return addresses;
    }

    // The background of the log's first row of the address.
    QVariant Mark(int address) const
    {
        DaliItemModel* log = window->LogModel();
        return log->data(log->index(address - 1, 0), Qt::BackgroundRole);
    }

private slots:
    void initTestCase()
    {
        UseAnalyzerIdentity();
        QVERIFY(folder.isValid());
    }

    void init()
    {
        FreshSettings();
        window = StartedWindow(TestKinds({QStringLiteral("A")}));
        QVERIFY(window);
        window->show();
    }

    void cleanup() { window.reset(); }

    void providerConfigurationOpensFromTheMainWindow()
    {
        ModalWatcher watcher;
        window->ProviderUi()->ShowConfiguration();
        QCOMPARE(watcher.titles, QStringList{QStringLiteral("Provider Configuration")});
        // Made for the one use and gone with it.
        QVERIFY(!window->findChild<ProviderConfigurationDialog*>());
    }

    void rulesMadeEditedMovedAndImportedReachTheLog()
    {
        FillLog();
        QCOMPARE(ShownAddresses(), QList<int>({1, 2, 3, 4, 5, 6}));

        // Made: address 5 is filtered out.
        RunRuleWindow([this](DaliRuleWindow& w) {
            NewAddressRule(w, Rules(), 5);
            w.Ui().actionFilterRadioButton->click();
        });
        QCOMPARE(ShownAddresses(), QList<int>({1, 2, 3, 4, 6}));
        QCOMPARE(window->FilteredModel()->rowCount(), 50);

        // Edited: it marks instead; a second rule marks the same rows in another colour.
        RunRuleWindow([this](DaliRuleWindow& w) {
            DaliRule* first = Rules()->RootRule()->children.first();
            w.Ui().ruleList->setCurrentIndex(Rules()->IndexOfRule(first));
            MarkWith(w, 2);
            NewAddressRule(w, Rules(), 5);
            MarkWith(w, 4);
        });
        QCOMPARE(ShownAddresses(), QList<int>({1, 2, 3, 4, 5, 6}));
        QCOMPARE(Mark(5), QVariant(EntryColor::Presets().at(2).color));
        QVERIFY(!Mark(4).isValid());

        // Moved: the first marking rule gives the colour.
        RunRuleWindow([this](DaliRuleWindow& w) {
            DaliRule* second = Rules()->RootRule()->children.last();
            w.Ui().ruleList->setCurrentIndex(Rules()->IndexOfRule(second));
            w.Ui().moveUpButton->click();
        });
        QCOMPARE(Mark(5), QVariant(EntryColor::Presets().at(4).color));

        // Exported, deleted, imported again.
        const QString file = folder.filePath(QStringLiteral("marks.rules"));
        const FileChooser::Function chooser = ChosenFile(file);
        RunRuleWindow([this, chooser](DaliRuleWindow& w) {
            w.SetFileChooser(chooser);
            w.OnExportToFile();
            while (!Rules()->RootRule()->children.isEmpty()) {
                w.Ui().ruleList->setCurrentIndex(Rules()->IndexOfRule(Rules()->RootRule()->children.first()));
                w.Ui().deleteButton->click();
            }
        });
        QVERIFY(!Mark(5).isValid());
        RunRuleWindow([chooser](DaliRuleWindow& w) {
            w.SetFileChooser(chooser);
            w.OnImportFromFile(true);
        });
        QCOMPARE(Rules()->RootRule()->children.size(), 2);
        QCOMPARE(Mark(5), QVariant(EntryColor::Presets().at(4).color));

        // Switched off in the window: no marks, nothing filtered.
        RunRuleWindow([](DaliRuleWindow& w) { w.Ui().rulesEnabledCheckBox->click(); });
        QVERIFY(!Mark(5).isValid());
        QVERIFY(!Rules()->RootRule()->active);
    }

    void editsWhileTheSwitchedOnRunGoesLeaveThatRunAlone()
    {
        // Enough rows that the run is still going when the window edits the rule.
        FillLog(5000);
        DaliRule* rule = Rules()->AddRule(nullptr);
        rule->conditions.addressType = DaliRuleConditions::AddressType::ShortAddress;
        rule->conditions.address = 5;
        rule->action = DaliRule::Filter;
        Rules()->UpdateRule(rule);
        Rules()->setActive(false);
        QSignalSpy finished(window->FilteredModel(), &FilteredDaliItemModel::filteringFinished);
        QVERIFY(finished.wait(30000));
        QCOMPARE(ShownAddresses(), QList<int>({1, 2, 3, 4, 5, 6}));

        bool wasRunning = false;
        QList<int> shownAfterTheRun;
        RunRuleWindow([&](DaliRuleWindow& w) {
            QSignalSpy runEnded(window->FilteredModel(), &FilteredDaliItemModel::filteringFinished);
            w.Ui().rulesEnabledCheckBox->click();
            wasRunning = window->FilteredModel()->IsRunning();
            // Edited while the run reads the rules: it goes on with the rules of the switch.
            w.Ui().ruleList->setCurrentIndex(Rules()->IndexOfRule(rule));
            w.Ui().addressBox->setEditText(QStringLiteral("6"));
            MarkWith(w, 3);
            // The marks follow the edit at once.
            QCOMPARE(Mark(6), QVariant(EntryColor::Presets().at(3).color));
            w.Ui().actionFilterRadioButton->click();
            QVERIFY(runEnded.wait(30000));
            shownAfterTheRun = ShownAddresses();
        });
        QVERIFY(wasRunning);
        QCOMPARE(shownAfterTheRun, QList<int>({1, 2, 3, 4, 6}));
        // Closing filters with the rules as they are now.
        QCOMPARE(ShownAddresses(), QList<int>({1, 2, 3, 4, 5}));
        QCOMPARE(rule->conditions.address, 6);
    }
};

QTEST_MAIN(TestToolWindows)
#include "tst_toolwindows.moc"
