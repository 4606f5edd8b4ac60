// The random address allocation of 64 units without short address on the simulated bus at its real
// timing: a send returns when its frames (and the answer window of a frame nothing answered) have passed
// on the wall clock. The figures are the telegrams spent per unit and the wall time of the whole run
// against the bus time of its telegrams; the run adds no idle time beyond what the procedure itself
// asks for (the pauses after RESET and INITIALISE), so wall_over_bus stays below 1.10.

#include "tests/bus/SimulatedBusProvider.h"

#include "bus/Dali103Addressing.h"
#include "bus/DaliAddressing.h"
#include "bus/EDAddressing.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <memory>

namespace {

constexpr int UnitCount = 64;

void AddUnits(DaliSim::DaliBus& bus, int standard)
{
    for (int i = 0; i < UnitCount; ++i) {
        const quint32 seed = 0x9E3779B9u * quint32(i + 1) | 1;
        if (standard == 0) {
            DaliSim::DaliControlGear::Config config;
            config.randomSeed = seed;
            bus.AddGear(config);
        } else if (standard == 1) {
            DaliSim::DaliControlDevice::Config config;
            config.randomSeed = seed;
            bus.AddDevice(config);
        } else {
            DaliSim::DaliEDaliControl::Config config;
            config.randomSeed = seed;
            bus.AddEDaliControl(config);
        }
    }
}

std::unique_ptr<DaliAddressing> Make(int standard, IDaliCommunication* communication)
{
    if (standard == 1)
        return std::make_unique<Dali103Addressing>(communication);
    if (standard == 2)
        return std::make_unique<EDAddressing>(communication);
    return std::make_unique<DaliAddressing>(communication);
}

void BM_Addressing64(benchmark::State& state)
{
    const int standard = int(state.range(0));
    for (auto _ : state) {
        SimulatedBusProvider provider(true);
        provider.Bus().SetEqualAnswersCollide(true);
        AddUnits(provider.Bus(), standard);
        auto function = Make(standard, &provider);
        function->SetClearAddressesOnStart(true);
        QElapsedTimer wall;
        wall.start();
        function->Start();
        while (function->GetStatus() != Function::Idle)
            QThread::msleep(1);
        const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        function->Stop();
        state.SetIterationTime(wallSeconds);

        int addressed = 0;
        for (const auto& gear : provider.Bus().Gears())
            addressed += gear.ShortAddress() >= 0;
        for (const auto& device : provider.Bus().Devices())
            addressed += device.ShortAddress() >= 0;
        for (const auto& control : provider.Bus().EDaliControls())
            addressed += control.ShortAddress() >= 0;
        if (addressed != UnitCount)
            state.SkipWithError("not every unit got a short address");
        const double busSeconds = double(provider.BusTimeUs()) / 1e6;
        int telegrams = 0; // forward frames on the bus: a frame sent twice counts twice
        for (const SimulatedBusProvider::Sent& sent : provider.SentFrames())
            telegrams += (sent.flags & 1) ? 2 : 1;
        state.counters["telegrams_per_unit"] = double(telegrams) / UnitCount;
        state.counters["wall_s"] = wallSeconds;
        state.counters["bus_s"] = busSeconds;
        state.counters["wall_over_bus"] = wallSeconds / busSeconds;
    }
}

} // namespace

BENCHMARK(BM_Addressing64)
    ->ArgName("standard") // 0 DALI, 1 DALI-2, 2 eDALI
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
