// The wire of the simulated bus: when frames are over, the order they reach the interfaces in, and a
// frame of an interface waiting behind the frames already on the wire.

#include "emulators/dalisim/DaliBus.h"
#include "emulators/dalisim/DaliTrafficGenerator.h"
#include "emulators/dalisim/DaliWire.h"

#include <QtTest>

using namespace DaliSim;

namespace {

std::vector<DaliTransmission> Query(DaliBus& bus, quint8 address, quint8 opcode, bool own = true)
{
    const quint8 frame[2] = {address, opcode};
    return bus.Send(frame, 16, 3, own);
}

} // namespace

class TestDaliWire : public QObject
{
    Q_OBJECT

private slots:
    // A query with its answer and one without: each frame ends its settling time and its bit time after
    // the frame before, at 1200 bit/s; an unanswered query is known when the answer window closes.
    void framesEndAfterTheirSettlingAndBitTimes()
    {
        DaliBus bus(3);
        bus.Populate(2, 0, 3);
        bus.AdvanceTo(1000000);
        const quint64 before = bus.LastEnd();
        const std::vector<DaliTransmission> answered = Query(bus, 0x01, 0xA0);
        QCOMPARE(answered.size(), size_t(2));
        const DaliTransmission& forward = answered.at(0);
        const DaliTransmission& answer = answered.at(1);
        QCOMPARE(answer.kind, DaliTransmission::BackwardFrame);
        // 16 bits with start and stop bits: about 16 ms; 8 bits: about 9 ms.
        QCOMPARE(FrameDurationUs(16), quint32(15846));
        QCOMPARE(FrameDurationUs(8), quint32(9174));
        QVERIFY(forward.endUs - FrameDurationUs(16) >= before + forward.settlingTimeUs);
        QCOMPARE(answer.endUs, forward.endUs + answer.settlingTimeUs + FrameDurationUs(8));
        const SettlingWindow window = SettlingWindowOfPriority(0);
        QVERIFY(answer.settlingTimeUs >= window.minimum && answer.settlingTimeUs <= window.maximum);
        QVERIFY(window.maximum < AnswerWindowUs);
        // Round trip from the start of the query to the end of its answer: some 25 to 40 ms.
        const quint64 roundTrip = answer.endUs - (forward.endUs - FrameDurationUs(16));
        QVERIFY2(roundTrip >= 25000 && roundTrip <= 40000, qPrintable(QString::number(roundTrip)));

        const std::vector<DaliTransmission> unanswered = Query(bus, 0x7F, 0xA0);
        QCOMPARE(unanswered.size(), size_t(2));
        QCOMPARE(unanswered.at(1).kind, DaliTransmission::NothingFollowed);
        QCOMPARE(unanswered.at(1).endUs, unanswered.at(0).endUs + AnswerWindowUs);
        QVERIFY(unanswered.at(0).endUs - FrameDurationUs(16) - unanswered.at(0).settlingTimeUs >= answer.endUs);
    }

    // A frame an interface sends while the other senders' frames are on the wire starts after the last
    // of them and its settling time.
    void aSendWaitsForTheWire()
    {
        DaliBus bus(5);
        bus.Populate(4, 2, 5);
        DaliWire wire(bus, WireTiming::Real);
        DaliTrafficGenerator traffic(bus, 9);
        wire.Sync();
        std::vector<DaliTransmission> others;
        while (others.size() < 4) {
            const std::vector<DaliTransmission> next = traffic.Next();
            others.insert(others.end(), next.begin(), next.end());
        }
        wire.Schedule(others, 1);
        const quint64 othersEnd = bus.LastEnd();
        QVERIFY(othersEnd > wire.NowUs());
        QVERIFY(!wire.IsIdle());
        wire.Sync();
        const std::vector<DaliTransmission> own = Query(bus, 0x01, 0xA0);
        const DaliTransmission& forward = own.at(0);
        QCOMPARE(forward.endUs - FrameDurationUs(16) - forward.settlingTimeUs, othersEnd);
        QVERIFY(forward.settlingTimeUs >= SettlingWindowOfPriority(3).minimum);
        wire.Schedule(own, 2);
        // Every frame in wire order, each handed out once its end has come.
        std::vector<DaliWire::Due> handed;
        while (handed.size() < others.size() + own.size()) {
            QTRY_VERIFY_WITH_TIMEOUT(wire.MsUntilNext() == 0, 5000);
            for (DaliWire::Due& due : wire.TakeDue()) {
                QVERIFY(wire.NowUs() >= due.transmission.endUs);
                handed.push_back(std::move(due));
            }
        }
        for (size_t i = 1; i < handed.size(); ++i)
            QVERIFY(handed[i].transmission.endUs >= handed[i - 1].transmission.endUs);
        QCOMPARE(handed.back().tag, 2);
        QCOMPARE(wire.MsUntilNext(), -1);
    }

    // Fast timing hands every frame out at once, with the times real timing would have given them.
    void fastTimingHandsOutAtOnce()
    {
        DaliBus bus(3);
        bus.Populate(2, 0, 3);
        DaliWire wire(bus, WireTiming::Fast);
        wire.Sync();
        const std::vector<DaliTransmission> frames = Query(bus, 0x01, 0xA0);
        wire.Schedule(frames);
        QCOMPARE(wire.MsUntilNext(), 0);
        const std::vector<DaliWire::Due> due = wire.TakeDue();
        QCOMPARE(due.size(), frames.size());
        QCOMPARE(due.back().transmission.endUs, frames.back().endUs);
        QVERIFY(wire.IsIdle());

        WireTiming timing = WireTiming::Fast;
        QVERIFY(ParseWireTiming(QStringLiteral("real"), timing));
        QCOMPARE(timing, WireTiming::Real);
        QVERIFY(!ParseWireTiming(QStringLiteral("slow"), timing));
        QCOMPARE(WireTimingName(WireTiming::Fast), QStringLiteral("fast"));
    }
};

QTEST_GUILESS_MAIN(TestDaliWire)
#include "tst_daliwire.moc"
