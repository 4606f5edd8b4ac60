// The other senders' traffic on a simulated line as an analyzer sees it: the settling-time classes and
// timing qualities of deviating frames, measured with the analyzer's own classifications; eDALI frames
// and their answers; the varied population of the demo.

#include "emulators/dalisim/DaliBus.h"
#include "emulators/dalisim/DaliTimingDeviations.h"
#include "emulators/dalisim/DaliTrafficGenerator.h"
#include "emulators/dalisim/SimulatedLine.h"
#include "telegram/DaliSettlingTimeClass.h"
#include "tools/ManchesterTiming.h"

#include <QtTest>

#include <set>

using namespace DaliSim;

namespace {

// Two minutes of demo traffic, at about two exchanges a second.
constexpr int TwoMinutesOfExchanges = 240;
constexpr quint64 DemoPaceUs = 500000;

// The quality the analyzer's bit-timing diagram gives a frame: an edge outside the receiver's band makes
// it bad, one only inside the receiver's band grey.
DaliTransmission::Quality AnalyzerQuality(const std::vector<quint16>& levels)
{
    const std::vector<quint32> durations(levels.begin(), levels.end());
    DaliTransmission::Quality quality = DaliTransmission::GoodTiming;
    for (const ManchesterTiming::Level& level : ManchesterTiming::WalkLevels(durations).levels) {
        if (level.gap)
            continue;
        const ManchesterTiming::EdgeClass edge = ManchesterTiming::ClassifyEdge(level.duration, level.doubleLevel);
        if (edge == ManchesterTiming::GreyArea || edge == ManchesterTiming::Violation)
            return DaliTransmission::BadTiming;
        if (edge == ManchesterTiming::Receiver)
            quality = DaliTransmission::GreyAreaTiming;
    }
    return quality;
}

// Exchanges one after the other, or with the bus idle for paceUs between their starts.
std::vector<DaliTransmission> Exchanges(DaliTrafficGenerator& generator, int count, DaliBus* bus = nullptr,
                                        quint64 paceUs = 0)
{
    std::vector<DaliTransmission> frames;
    for (int i = 0; i < count; ++i) {
        if (bus)
            bus->AdvanceTo(bus->Now() + paceUs);
        const std::vector<DaliTransmission> exchange = generator.Next();
        frames.insert(frames.end(), exchange.begin(), exchange.end());
    }
    return frames;
}

bool IsValidFrame(const DaliTransmission& t)
{
    return t.kind == DaliTransmission::ForwardFrame || t.kind == DaliTransmission::BackwardFrame;
}

SimulatedLine::Options DemoLine(quint32 seed)
{
    SimulatedLine::Options options;
    options.gearCount = 12;
    options.deviceCount = 4;
    options.seed = seed;
    options.timing = WireTiming::Fast; // only the traffic's logic is looked at
    options.varied = true;
    options.deviationShare = 0.05;
    return options;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<quint16>)
Q_DECLARE_METATYPE(DaliSim::DaliTransmission::Quality)

class TestDaliTraffic : public QObject
{
    Q_OBJECT

private slots:
    // A well-behaved sender's settling time always lies in the analyzer's class of its priority, the
    // limits of each window included.
    void settlingWindowsLieInTheClassesOfTheirPriorities()
    {
        for (int priority = 0; priority <= 5; ++priority) {
            const SettlingWindow window = SettlingWindowOfPriority(priority);
            QCOMPARE(ClassifySettlingTime(window.minimum), priority);
            QCOMPARE(ClassifySettlingTime(window.maximum), priority);
        }
    }

    // The interface's grading of levels agrees with the analyzer's edge classes at every tolerance limit,
    // for levels of one half bit and of two.
    void levelGradingKeepsTheAnalyzersLimits_data()
    {
        QTest::addColumn<std::vector<quint16>>("levels");
        QTest::addColumn<DaliTransmission::Quality>("quality");
        const quint8 frame[2] = {0xA5, 0x0F};
        QTest::newRow("nominal frame") << ManchesterLevels(frame, 16) << DaliTransmission::GoodTiming;
        const struct {
            const char* name;
            quint16 level;
            DaliTransmission::Quality quality;
        } cases[] = {
            {"sender minimum", 367, DaliTransmission::GoodTiming},
            {"sender maximum", 467, DaliTransmission::GoodTiming},
            {"just short of the sender", 366, DaliTransmission::GreyAreaTiming},
            {"just past the sender", 468, DaliTransmission::GreyAreaTiming},
            {"receiver minimum", 333, DaliTransmission::GreyAreaTiming},
            {"receiver maximum", 500, DaliTransmission::GreyAreaTiming},
            {"short of the receiver", 332, DaliTransmission::BadTiming},
            {"past the receiver", 501, DaliTransmission::BadTiming},
            {"long single level", 560, DaliTransmission::BadTiming},
            {"double, sender minimum", 734, DaliTransmission::GoodTiming},
            {"double, grey and short", 700, DaliTransmission::GreyAreaTiming},
            {"double, grey and long", 980, DaliTransmission::GreyAreaTiming},
            {"double, bad and short", 600, DaliTransmission::BadTiming},
            {"double, bad and long", 1100, DaliTransmission::BadTiming},
        };
        for (const auto& c : cases) // the level in the middle of a bit, where it may span two half bits
            QTest::newRow(c.name) << std::vector<quint16>{417, c.level, 417} << c.quality;
    }
    void levelGradingKeepsTheAnalyzersLimits()
    {
        QFETCH(std::vector<quint16>, levels);
        QFETCH(DaliTransmission::Quality, quality);
        QCOMPARE(GradeLevels(levels), quality);
        QCOMPARE(AnalyzerQuality(levels), quality);
    }

    // Two minutes of the demo's traffic, with the bus idle between exchanges, show every settling-time
    // class and every timing quality of valid frames, whatever the seed.
    void twoMinutesOfDemoTrafficShowEveryClassAndQuality_data()
    {
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : {1u, 7u, 2024u, 31337u})
            QTest::addRow("seed %u", seed) << seed;
    }
    void twoMinutesOfDemoTrafficShowEveryClassAndQuality()
    {
        QFETCH(quint32, seed);
        SimulatedLine line(DemoLine(seed));
        std::set<int> classes;
        std::set<int> qualities;
        for (const DaliTransmission& t : Exchanges(line.Traffic(), TwoMinutesOfExchanges, &line.Bus(), DemoPaceUs)) {
            classes.insert(ClassifySettlingTime(t.settlingTimeUs));
            if (IsValidFrame(t))
                qualities.insert(t.quality);
        }
        QCOMPARE(classes, (std::set<int>{Bwf, Prio1, Prio2, Prio3, Prio4, Prio5, AbovePrio5, BelowBwf, BelowFwf}));
        QCOMPARE(qualities, (std::set<int>{DaliTransmission::GoodTiming, DaliTransmission::GreyAreaTiming,
                                           DaliTransmission::BadTiming}));
    }

    // The share of frames that keep bad timing is the share asked for: on gear alone, whose senders use
    // priorities 1 to 3, a deviating frame is one outside those classes (or an answer outside its own)
    // or with levels off the sender's tolerance.
    void deviationShareIsTheShareAskedFor_data()
    {
        QTest::addColumn<double>("share");
        QTest::newRow("none") << 0.0;
        QTest::newRow("demo") << 0.05;
        QTest::newRow("a quarter") << 0.25;
    }
    void deviationShareIsTheShareAskedFor()
    {
        QFETCH(double, share);
        DaliBus bus(5);
        bus.Populate(8, 0, 5);
        DaliTrafficGenerator generator(bus, 5);
        generator.SetDeviationShare(share);
        int frames = 0;
        int deviating = 0;
        for (const DaliTransmission& t : Exchanges(generator, 3000)) {
            if (t.kind == DaliTransmission::TimingViolation)
                continue; // another sender's broken clock, not a deviation of timing
            ++frames;
            const int settlingClass = ClassifySettlingTime(t.settlingTimeUs);
            const bool late = t.kind == DaliTransmission::ForwardFrame ? settlingClass < Prio1 || settlingClass > Prio3
                                                                       : settlingClass != Bwf;
            if (late || (IsValidFrame(t) && t.quality != DaliTransmission::GoodTiming))
                ++deviating;
        }
        const double measured = double(deviating) / frames;
        QVERIFY2(measured >= 0.8 * share && measured <= 1.2 * share + 0.001,
                 qPrintable(QStringLiteral("%1 of %2 frames").arg(deviating).arg(frames)));
    }

    // Every frame's quality is what the analyzer makes of its levels; rejected and garbled frames are bad.
    void qualityAgreesWithTheLevels()
    {
        SimulatedLine::Options options = DemoLine(11);
        options.deviationShare = 0.3;
        SimulatedLine line(options);
        QSet<int> seen;
        for (const DaliTransmission& t : Exchanges(line.Traffic(), 600)) {
            const DaliTransmission::Quality expected = IsValidFrame(t) ? AnalyzerQuality(t.levels) : DaliTransmission::BadTiming;
            QCOMPARE(t.quality, expected);
            seen << t.kind * 10 + t.quality;
        }
        QVERIFY(seen.contains(DaliTransmission::BackwardFrame * 10 + DaliTransmission::GreyAreaTiming));
        QVERIFY(seen.contains(DaliTransmission::ForwardFrame * 10 + DaliTransmission::BadTiming));
        QVERIFY(seen.contains(DaliTransmission::TimingViolation * 10 + DaliTransmission::BadTiming));
    }

    // Traffic to eDALI controls is 25-bit frames in the new form (the last bit in bit 7 of the fourth
    // byte); a control answers its control type to a query of its class or of all classes at its address,
    // and nothing to other classes and addresses.
    void eDaliControlsGetFramesAndAnswerThem()
    {
        DaliBus bus(9);
        DaliBus::Population population;
        population.gearCount = 4;
        population.deviceCount = 1;
        population.eDaliCount = 3;
        population.seed = 9;
        bus.Populate(population);
        QCOMPARE(int(bus.EDaliControls().size()), 3);
        DaliTrafficGenerator generator(bus, 9);
        const std::vector<DaliTransmission> frames = Exchanges(generator, 800);
        int answered = 0;
        int unanswered = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            const DaliTransmission& t = frames[i];
            if (t.kind != DaliTransmission::ForwardFrame || t.bitCount != 25)
                continue;
            QVERIFY(t.data[2] & 0x80);
            const quint8 classNumber = t.data[0] & 0x0F;
            const quint8 addressByte = t.data[1];
            const quint8 opcode = quint8(t.data[2] << 1 | t.data[3] >> 7);
            std::optional<quint8> expected;
            for (const DaliEDaliControl& control : bus.EDaliControls())
                if (opcode == EDaliQueryControlTypeNumber && addressByte == (control.ShortAddress() << 1 | 1)
                    && (classNumber == EDaliAllClasses || classNumber == control.ClassNumber()))
                    expected = control.ControlType();
            const bool followed = i + 1 < frames.size() && frames[i + 1].kind == DaliTransmission::BackwardFrame;
            QCOMPARE(followed, expected.has_value());
            if (expected) {
                QCOMPARE(frames[i + 1].data[0], *expected);
                ++answered;
            } else {
                ++unanswered;
            }
        }
        QVERIFY2(answered >= 20 && unanswered >= 5, qPrintable(QStringLiteral("%1 %2").arg(answered).arg(unanswered)));

        // without eDALI controls there is no eDALI traffic
        DaliBus plain(9);
        plain.Populate(4, 1, 9);
        DaliTrafficGenerator plainTraffic(plain, 9);
        for (const DaliTransmission& t : Exchanges(plainTraffic, 800))
            QVERIFY(t.bitCount != 25);
    }

    // The varied population has DALI and DALI-2 gear of device types 0, 6 and 8, devices with every
    // kind of input, and an eDALI control; first-edition gear answers its version and does not know the
    // commands DALI-2 added. The typical population stays all DALI-2, without eDALI.
    void variedPopulationMixesEditionsTypesAndInputs()
    {
        DaliBus bus(3);
        DaliBus::Population population;
        population.gearCount = 12;
        population.deviceCount = 5;
        population.varied = true;
        population.seed = 3;
        bus.Populate(population);

        QSet<int> types;
        QSet<quint8> versions;
        for (DaliControlGear& gear : bus.Gears()) {
            types << gear.DeviceType();
            const quint8 address = quint8(gear.ShortAddress() << 1 | 1);
            bus.AdvanceTo(bus.Now() + 20000);
            const quint8 version[2] = {address, 151};
            const DaliReply reply = bus.Forward(version, 16);
            QCOMPARE(reply.kind, DaliReply::Answer);
            versions << reply.value;
            bus.AdvanceTo(bus.Now() + 20000);
            const quint8 extendedFadeTime[2] = {address, 168};
            QCOMPARE(bus.Forward(extendedFadeTime, 16).kind, gear.IsDali2() ? DaliReply::Answer : DaliReply::None);
            QCOMPARE(gear.MemoryByte(0, 0x16), std::optional<quint8>(reply.value));
        }
        QCOMPARE(types, (QSet<int>{0, 6, 8}));
        QCOMPARE(versions, (QSet<quint8>{DaliEdition1Version, DaliEdition2Version}));

        QSet<int> inputs;
        QSet<int> priorities;
        for (DaliControlDevice& device : bus.Devices())
            for (int i = 0; i < device.InstanceCount(); ++i) {
                inputs << device.InstanceAt(i).type;
                priorities << device.InstanceAt(i).priority;
            }
        QCOMPARE(inputs, (QSet<int>{PushButton, OccupancySensor, LightSensor}));
        QVERIFY(priorities.size() > 1);
        QCOMPARE(int(bus.EDaliControls().size()), 1);

        DaliBus typical(3);
        typical.Populate(12, 5, 3);
        for (DaliControlGear& gear : typical.Gears())
            QVERIFY(gear.IsDali2());
        QVERIFY(typical.EDaliControls().empty());
    }

    // At real timing a saturated line hands out the deviating traffic in wire order, no frame before its
    // end, and each frame starts its reported settling time after the frame before it ended.
    void realTimingDeliversDeviatingTrafficAtTheModelsTimes()
    {
        SimulatedLine::Options options = DemoLine(17);
        options.timing = WireTiming::Real;
        options.deviationShare = 0.5;
        SimulatedLine line(options);
        const quint64 start = line.Wire().NowUs();
        struct Taken {
            DaliTransmission transmission;
            quint64 atUs;
        };
        std::vector<Taken> taken;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QEventLoop loop;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            for (DaliWire::Due& due : line.TakeDue())
                taken.push_back({due.transmission, line.Wire().NowUs()});
            if (line.Wire().NowUs() - start >= 1500000) { // a second and a half of wire time
                loop.quit();
                return;
            }
            line.GenerateTraffic();
            const int ms = line.MsUntilNext();
            timer.start(ms < 0 ? 1 : ms);
        });
        timer.start(0);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit); // a hung loop fails below, not forever
        loop.exec();

        QVERIFY(taken.size() > 20);
        const DaliTransmission* before = nullptr;
        int deviating = 0;
        for (const Taken& t : taken) {
            QVERIFY(t.atUs >= t.transmission.endUs);
            if (t.transmission.kind == DaliTransmission::NothingFollowed)
                continue;
            if (before) {
                QCOMPARE(t.transmission.endUs - FrameDurationUs(t.transmission.bitCount) - before->endUs,
                         quint64(t.transmission.settlingTimeUs));
            }
            before = &t.transmission;
            const int settlingClass = ClassifySettlingTime(t.transmission.settlingTimeUs);
            if (t.transmission.quality != DaliTransmission::GoodTiming || settlingClass == BelowBwf
                || settlingClass == BelowFwf)
                ++deviating;
        }
        QVERIFY(deviating > 0);
    }
};

QTEST_GUILESS_MAIN(TestDaliTraffic)
#include "tst_dalitraffic.moc"
