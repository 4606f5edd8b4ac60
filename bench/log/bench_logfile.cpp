// Saving and loading a 1,000,000-entry log as a .dali file: 16-bit commands with local timestamps and line
// tags, and a mixed log in which every third frame carries the USB interface's timing data.

#include "tests/log/tst_logfile_support.h"

#include "bus/PebraData.h"
#include "bus/ProviderSpecificEntries.h"
#include "log/DaliItemModel.h"
#include "log/DaliLogFile.h"
#include "log/DaliRuleItemModel.h"
#include "telegram/DaliParser.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliStatusEntry.h"
#include "platform/LocalTimeZone.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

// Times binary saves and loads through DaliLogFile, for a log of plain commands and for a mixed
// one. CommandLog() and MixedLog() fill a model in memory, Save() writes it to a file under
// Path(), and Load() reads that file into a new model on each pass. One more benchmark loads the
// command file into a DaliItemModel instead, which adds that model's own work to the cost of
// reading.
constexpr int EntryCount = 1000000;

std::unique_ptr<CollectingModel> CommandLog()
{
    auto model = std::make_unique<CollectingModel>();
    model->root.children.reserve(EntryCount);
    const QDateTime start = QDateTime::currentDateTime();
    for (int i = 0; i < EntryCount; ++i) {
        // The low byte of i comes first and the next byte second: i = 0x1234 gives 0x34, 0x12. The
        // pairs repeat after 65,536 entries.
        auto* entry = model->Add(new DaliCommandEntry(quint8(i), quint8(i >> 8), start.addMSecs(i)));
        entry->lineTag = quint16(0xC000 | (i & 3));
        entry->timingQuality = QualityGood;
    }
    return model;
}

std::unique_ptr<CollectingModel> MixedLog()
{
    auto model = std::make_unique<CollectingModel>();
    model->root.children.reserve(EntryCount);
    const QDateTime start = QDateTime::currentDateTime();
    const quint16 timings[33] = {416, 833, 416, 416, 833};
    for (int i = 0; i < EntryCount; ++i) {
        const QDateTime time = start.addMSecs(i);
        // This test comes before the status test, so it wins where both match: i = 1 and i = 101
        // become status entries, but i = 201 is divisible by 3 and carries timing data.
        if (i % 3 == 0) {
            auto* entry = model->Add(new ProviderSpecificDaliCommandEntry<PebraData>(quint8(i), quint8(0x90), time));
            entry->data = PebraData(12000 + i % 1000, 33, timings, -1);
        } else if (i % 100 == 1) {
            model->Add(new DaliStatusEntry(time, BusIdle));
        } else {
            model->Add(new DaliCommandEntry(quint32(i & 0xFF), BackwardFrame, time));
        }
    }
    return model;
}

// The directory is static so that a load finds the file its save wrote. It starts empty in each
// process, so a benchmark filter that picks a load must pick its save as well.
QString Path(const char* name)
{
    static QTemporaryDir dir;
    return dir.filePath(QString::fromLatin1(name));
}

void Save(benchmark::State& state, CollectingModel& model, const QString& path)
{
    for (auto _ : state) {
        DaliLogFile file(&model);
        if (!file.Save(path, nullptr, DaliLogFile::Binary))
            state.SkipWithError("save failed");
    }
    const qint64 size = QFileInfo(path).size();
    state.counters["entries"] = double(model.Count());
    state.counters["file_bytes"] = double(size);
    // Leaves 4 bytes of the file out of the average: 20,000,004 bytes for 1,000,000 entries give
    // 20 per entry.
    state.counters["bytes_per_entry"] = double(size - 4) / model.Count();
}

void Load(benchmark::State& state, const QString& path)
{
    int count = 0;
    for (auto _ : state) {
        auto model = std::make_unique<CollectingModel>();
        model->root.children.reserve(EntryCount);
        DaliLogFile file(model.get());
        if (!file.Load(path, {}))
            state.SkipWithError("load failed");
        count = model->Count();
        // Freeing a million entries is kept out of the measured time; creating the model and
        // reserving its list are included.
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["entries"] = double(count);
}

void BM_SaveCommandLog(benchmark::State& state)
{
    // Static, so the log is built once, before the timed loop, and reused if the library calls
    // this function again.
    static const std::unique_ptr<CollectingModel> model = CommandLog();
    Save(state, *model, Path("commands.dali"));
}

void BM_LoadCommandLog(benchmark::State& state)
{
    Load(state, Path("commands.dali"));
}

void BM_SaveMixedLog(benchmark::State& state)
{
    static const std::unique_ptr<CollectingModel> model = MixedLog();
    Save(state, *model, Path("mixed.dali"));
}

void BM_LoadMixedLog(benchmark::State& state)
{
    Load(state, Path("mixed.dali"));
}

// The whole road of opening a file: every record decoded, grouped and rule-evaluated by the log model.
void BM_LoadCommandLogIntoLogModel(benchmark::State& state)
{
    static DaliParser parser;
    // The comma expression runs LoadDefinitions() and yields true, so the static's initialisation
    // loads the definitions once, outside the timed loop.
    static const bool loaded = (parser.LoadDefinitions(), true);
    Q_UNUSED(loaded)
    const QString path = Path("commands.dali");
    for (auto _ : state) {
        // Declared before the model, which is given its address, and so still alive when the model
        // is reset below.
        DaliRuleItemModel rules;
        auto model = std::make_unique<DaliItemModel>(nullptr, &parser, &rules);
        model->SetGroupSequences(true);
        DaliLogFile file(model.get());
        if (!file.Load(path, {}))
            state.SkipWithError("load failed");
        state.counters["rows"] = double(model->rowCount());
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}

} // namespace

// Each load reads the file that the save before it wrote.
BENCHMARK(BM_SaveCommandLog)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadCommandLog)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadCommandLogIntoLogModel)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaveMixedLog)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadMixedLog)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // The program pins its time zone the same way at start-up.
    PinLocalTimeZone();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
