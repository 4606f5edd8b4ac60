// The main window's log commands at a million entries: opening a 1,000,000-entry .dali file through the
// window until its table has painted the first screen of the file (target under 2 s), and a search over
// 1,000,000 entries that matches nothing (target under 0.3 s).

#include "app/FindToolBar.h"
#include "app/FixedLineEdit.h"
#include "app/Orbelle.h"
#include "bus/SelectMenuButton.h"
#include "log/DaliItemModel.h"
#include "log/DaliLogFile.h"
#include "log/DaliRuleConditions.h"
#include "platform/LocalTimeZone.h"
#include "telegram/ApplicationSettings.h"
#include "telegram/DaliCommandEntry.h"
#include "tests/AnalyzerIdentity.h"
#include "tests/log/tst_logfile_support.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int EntryCount = 1000000;

// Four lines of traffic, 5 ms apart: queries and commands to short addresses 0 to 31, now and then a
// broadcast level. No answers, so that every entry is a row of its own.
bool WriteLog(const QString& path)
{
    CollectingModel log;
    log.root.children.reserve(EntryCount);
    const QDateTime start(QDate(2024, 5, 6), QTime(9, 30));
    for (int i = 0; i < EntryCount; ++i) {
        const QDateTime time = start.addMSecs(5LL * i);
        DaliCommandEntry* entry = nullptr;
        if (i % 20 == 0)
            entry = new DaliCommandEntry(quint8(0xFE), quint8(i % 254), time);
        else
            entry = new DaliCommandEntry(quint8((i % 32) * 2 + 1), quint8(i % 3 ? 0x90 + i % 12 : 0x05), time);
        entry->lineTag = quint16(0xC001 + i % 4);
        log.Add(entry);
    }
    DaliLogFile file(&log);
    return file.Save(path, nullptr, DaliLogFile::Binary);
}

// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

struct Fixture
{
    Fixture()
    {
        ApplicationSettings().setValue(QStringLiteral("LastStartedVersion"), QStringLiteral("1.4.0.0"));
        path = dir.filePath(QStringLiteral("million.dali"));
        written = WriteLog(path);
        window = std::make_unique<Orbelle>(QList<ProviderFactory>());
        window->resize(1200, 800);
        window->show();
        while (!window->IsInitialized())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        window->TableView()->viewport()->installEventFilter(&paints);
    }

    QTemporaryDir dir;
    QString path;
    bool written = false;
    std::unique_ptr<Orbelle> window;
    PaintCounter paints;
};

// Built on first use, destroyed before the application object.
std::unique_ptr<Fixture> fixture;

Fixture& Window()
{
    if (!fixture)
        fixture = std::make_unique<Fixture>();
    return *fixture;
}

void BM_OpenMillionEntryLog(benchmark::State& state)
{
    Fixture& window = Window();
    if (!window.written) {
        state.SkipWithError("the log file could not be written");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const int paintsBefore = window.paints.paints;
        window.window->OpenLogFile(false, window.path);
        while (window.paints.paints == paintsBefore)
            QCoreApplication::processEvents();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    state.counters["rows"] = window.window->LogModel()->rowCount();
}
BENCHMARK(BM_OpenMillionEntryLog)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// 0: a text no entry holds, 1: a short address no entry is sent to, 2: a bus line no entry is on.
void BM_FindNothing(benchmark::State& state)
{
    Fixture& opened = Window();
    Orbelle& window = *opened.window;
    if (window.LogModel()->rowCount() < EntryCount / 2)
        window.OpenLogFile(false, opened.path);
    FindToolBar* bar = window.FindBar();
    bar->FindText()->clear();
    bar->AddressValue()->clear();
    bar->LinesField()->clear();
    bar->AddressTypeButton()->SelectValue(DaliRuleConditions::AddressType::Any);
    switch (state.range(0)) {
    case 0:
        bar->FindText()->setText(QStringLiteral("QUERY ACTUAL LEVEL 9"));
        break;
    case 1:
        bar->AddressTypeButton()->SelectValue(DaliRuleConditions::AddressType::ShortAddress);
        bar->AddressValue()->setText(QStringLiteral("63"));
        break;
    default:
        bar->LinesField()->setText(QStringLiteral("9"));
        break;
    }
    bar->UpdateConditions();
    window.TableView()->setCurrentIndex(window.TableView()->model()->index(0, 0));
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        window.FindNext(true, false);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    state.counters["rows"] = window.LogModel()->rowCount();
    state.counters["still_at_row"] = window.TableView()->currentIndex().row();
}
BENCHMARK(BM_FindNothing)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    PinLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's settings and rules go to folders of this run, never the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    UseAnalyzerIdentity();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    fixture.reset();
    return 0;
}
