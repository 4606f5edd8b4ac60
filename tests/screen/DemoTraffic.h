#pragma once

// The demo's bus traffic (scripts/demo-environment.sh: six control gear and three control devices of a
// grown installation, seed 1, about one frame in twenty off its timing) as the USB interface reports
// its frames, for the log of a test process: the commands, names and events a new user sees first.

#include "bus/PebraData.h"
#include "bus/ProviderSpecificEntries.h"
#include "emulators/dalisim/SimulatedLine.h"
#include "telegram/DaliErrorEntry.h"

#include <QDateTime>

#include <memory>
#include <vector>

inline std::unique_ptr<DaliLogEntry> DemoEntry(const DaliSim::DaliTransmission& frame, const QDateTime& time)
{
    using PebraEntry = ProviderSpecificDaliCommandEntry<PebraData>;
    const auto& b = frame.data;
    std::unique_ptr<PebraEntry> entry;
    switch (frame.kind) {
    case DaliSim::DaliTransmission::BackwardFrame:
        entry = std::make_unique<PebraEntry>(quint32(b[0]), int(BackwardFrame), time);
        break;
    case DaliSim::DaliTransmission::ForwardFrame:
        switch (frame.bitCount) {
        case 8:
            entry = std::make_unique<PebraEntry>(quint32(b[0]), int(DsiFrame), time);
            break;
        case 16:
            entry = std::make_unique<PebraEntry>(quint32(b[0]) << 8 | b[1], int(DaliForward), time);
            break;
        case 24:
            entry = std::make_unique<PebraEntry>(quint32(b[0]) << 16 | quint32(b[1]) << 8 | b[2], int(Dali2Forward),
                                                 time);
            break;
        case 25: // the interface's firmware reports the 25th bit as the top bit of the fourth byte
            entry = std::make_unique<PebraEntry>(quint32(b[0]) << 16 | quint32(b[1]) << 8 | quint8(b[2] << 1 | b[3] >> 7),
                                                 int(EDaliForward), time);
            break;
        case 32:
            entry = std::make_unique<PebraEntry>(quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3],
                                                 int(DaliFwForward), time);
            break;
        default:
            entry = std::make_unique<PebraEntry>(b.data(), quint8(frame.bitCount), int(RawBits), time);
            break;
        }
        break;
    case DaliSim::DaliTransmission::TimingViolation:
        // The interface rejects the frame for its bit timing.
        entry = std::make_unique<PebraEntry>(0u, int(InvalidFrame), time);
        entry->data = PebraData(0, 0, nullptr, frame.violationIndex < 0 ? 0 : frame.violationIndex);
        return entry;
    case DaliSim::DaliTransmission::Garbled:
        return std::make_unique<DaliErrorEntry>(time, int(GenericError));
    default:
        return nullptr;
    }
    entry->data.SetSettlingTime(int(frame.settlingTimeUs));
    return entry;
}

// The entries of the next exchanges of the demo's traffic, stamped from start on by their bus time.
inline std::vector<std::unique_ptr<DaliLogEntry>> DemoTraffic(int exchanges, const QDateTime& start)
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
    for (int k = 0; k < exchanges; ++k) {
        for (const DaliSim::DaliTransmission& frame : line.Traffic().Next()) {
            if (auto entry = DemoEntry(frame, start.addMSecs(qint64(frame.endUs / 1000))))
                entries.push_back(std::move(entry));
        }
    }
    return entries;
}
