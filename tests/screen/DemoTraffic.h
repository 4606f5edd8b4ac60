#pragma once

// The demo's bus traffic (scripts/demo-environment.sh: six control gear and three control devices of a
// grown installation, seed 1, about one frame in twenty off its timing) as the USB interface provider
// makes its entries: the emulated interface's report of each frame, read by the provider's reader. The
// commands, names and events a new user sees first.

#include "bus/QueryThread.h"
#include "bus/link/QuenorTelegram.h"
#include "emulators/dalisim/SimulatedLine.h"
#include "emulators/pebra/PebraBusReport.h"
#include "telegram/DaliLogEntry.h"

#include <memory>
#include <vector>

// The entries of the next exchanges of the demo's traffic, stamped as they are read.
inline std::vector<std::unique_ptr<DaliLogEntry>> DemoTraffic(int exchanges)
{
    DaliSim::SimulatedLine::Options options;
    options.gearCount = 6;
    options.deviceCount = 3;
    options.varied = true;
    options.seed = 1;
    options.deviationShare = 0.05;
    options.timing = DaliSim::WireTiming::Fast;
    DaliSim::SimulatedLine line(options);

    std::vector<std::unique_ptr<DaliLogEntry>> entries;
    QueryThread reader(1, nullptr, [&entries](std::unique_ptr<DaliLogEntry> entry) { entries.push_back(std::move(entry)); });
    // The demo's interface opens eDALI; until it names its firmware, the reader and the reports agree on
    // the older form of 25-bit frames.
    reader.SetEDaliSupported(true);
    for (int k = 0; k < exchanges; ++k) {
        for (const DaliSim::DaliTransmission& frame : line.Traffic().Next()) {
            // Only the sender learns that nothing followed its frame.
            if (frame.kind == DaliSim::DaliTransmission::NothingFollowed)
                continue;
            const PebraBusReport::Report report = PebraBusReport::Of(frame, false, false);
            reader.HandleTelegram(QuenorTelegram::BusData, report.subKind, report.report);
        }
    }
    return entries;
}
