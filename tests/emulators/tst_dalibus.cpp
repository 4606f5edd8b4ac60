#include "emulators/dalisim/DaliBus.h"
#include "emulators/dalisim/DaliTrafficGenerator.h"

#include <QtTest>

using namespace DaliSim;

namespace {

DaliReply Send16(DaliBus& bus, quint8 a, quint8 b)
{
    const quint8 frame[2] = {a, b};
    bus.AdvanceTo(bus.Now() + 20000);
    return bus.Forward(frame, 16);
}

DaliReply Send24(DaliBus& bus, quint8 a, quint8 b, quint8 c)
{
    const quint8 frame[3] = {a, b, c};
    bus.AdvanceTo(bus.Now() + 20000);
    return bus.Forward(frame, 24);
}

void Twice(DaliBus& bus, quint8 a, quint8 b)
{
    Send16(bus, a, b);
    Send16(bus, a, b);
}

void SetSearchAddress(DaliBus& bus, quint32 address)
{
    Send16(bus, 0xB1, quint8(address >> 16));
    Send16(bus, 0xB3, quint8(address >> 8));
    Send16(bus, 0xB5, quint8(address));
}

// The binary search of the random address allocation, as an addressing function runs it.
QList<int> AllocateAll(DaliBus& bus)
{
    QList<int> programmed;
    Twice(bus, 0xA5, 0x00); // INITIALISE all
    Twice(bus, 0xA7, 0x00); // RANDOMISE
    for (int next = 0; next < 64; ++next) {
        quint32 low = 0, high = 0xFFFFFF;
        SetSearchAddress(bus, high);
        if (Send16(bus, 0xA9, 0).kind == DaliReply::None)
            break;
        while (low < high) {
            const quint32 mid = (low + high) / 2;
            SetSearchAddress(bus, mid);
            if (Send16(bus, 0xA9, 0).kind != DaliReply::None)
                high = mid;
            else
                low = mid + 1;
        }
        SetSearchAddress(bus, low);
        Send16(bus, 0xB7, quint8(next << 1 | 1));
        const DaliReply verify = Send16(bus, 0xB9, quint8(next << 1 | 1));
        if (verify.kind == DaliReply::Answer)
            programmed << next;
        Send16(bus, 0xAB, 0); // WITHDRAW
    }
    Send16(bus, 0xA1, 0);
    return programmed;
}

} // namespace

class TestDaliBus : public QObject
{
    Q_OBJECT

private slots:
    void queriesAnswerFromGearState()
    {
        DaliBus bus;
        DaliControlGear::Config config;
        config.shortAddress = 5;
        config.deviceType = 6;
        config.physicalMinimum = 20;
        bus.AddGear(config);
        struct Row {
            quint8 opcode;
            DaliReply::Kind kind;
            quint8 value;
        } rows[] = {
            {145, DaliReply::Answer, 0xFF}, // present
            {153, DaliReply::Answer, 6},    // device type
            {154, DaliReply::Answer, 20},   // physical minimum
            {160, DaliReply::Answer, 254},  // actual level after power on
            {150, DaliReply::None, 0},      // has a short address
            {151, DaliReply::Answer, 0x08},
            {176, DaliReply::Answer, 0xFF}, // scene 0 empty
        };
        for (const Row& row : rows) {
            const DaliReply reply = Send16(bus, 5 << 1 | 1, row.opcode);
            QCOMPARE(int(reply.kind), int(row.kind));
            if (row.kind == DaliReply::Answer)
                QCOMPARE(reply.value, row.value);
        }
        QCOMPARE(int(Send16(bus, 6 << 1 | 1, 145).kind), int(DaliReply::None)); // nobody at 6
    }

    void arcPowerLimitsScenesAndGroups()
    {
        DaliBus bus;
        DaliControlGear::Config config;
        config.shortAddress = 1;
        DaliControlGear& gear = bus.AddGear(config);
        Send16(bus, 0xA3, 200);
        Twice(bus, 0x03, 42); // SET MAX LEVEL 200
        Send16(bus, 0x02, 254); // DAPC above max
        QCOMPARE(gear.ActualLevel(bus.Now()), quint8(200));
        QCOMPARE(Send16(bus, 0x03, 144).value & 0x08, 0x08); // limit error
        Send16(bus, 0xA3, 77);
        Twice(bus, 0x03, 64 + 3); // SET SCENE 3
        Twice(bus, 0x03, 96 + 9); // ADD TO GROUP 9
        Send16(bus, 0x80 | 9 << 1 | 1, 16 + 3); // group 9: GO TO SCENE 3
        QCOMPARE(gear.ActualLevel(bus.Now()), quint8(77));
        QCOMPARE(Send16(bus, 0x03, 193).value, quint8(0x02)); // groups 8-15
        Send16(bus, 0xFF, 0); // broadcast OFF
        QCOMPARE(Send16(bus, 0x03, 160).value, quint8(0));
    }

    void configurationCommandsNeedARepetition()
    {
        DaliBus bus;
        DaliControlGear::Config config;
        config.shortAddress = 2;
        DaliControlGear& gear = bus.AddGear(config);
        Send16(bus, 0xA3, 7);
        Send16(bus, 0x05, 46); // SET FADE TIME once: ignored
        QCOMPARE(Send16(bus, 0x05, 165).value >> 4, 0);
        Send16(bus, 0x05, 46);
        bus.AdvanceTo(bus.Now() + 150000); // too late for a pair
        Send16(bus, 0x05, 46);
        QCOMPARE(Send16(bus, 0x05, 165).value >> 4, 0);
        Twice(bus, 0x05, 46);
        QCOMPARE(Send16(bus, 0x05, 165).value >> 4, 7);
        // a fade: half way through the level is between start and target
        Send16(bus, 0x04, 100);
        const quint64 start = bus.Now();
        QVERIFY(gear.ActualLevel(start) > 100);
        QCOMPARE(gear.ActualLevel(start + 20 * 1000 * 1000), quint8(100));
        QCOMPARE(Send16(bus, 0x05, 144).value & 0x10, 0x10); // fade running
    }

    void randomAddressAllocationFindsEveryGear()
    {
        DaliBus bus(3);
        for (int i = 0; i < 6; ++i) {
            DaliControlGear::Config config;
            config.randomSeed = 1000 + i * 77;
            bus.AddGear(config);
        }
        const QList<int> programmed = AllocateAll(bus);
        QCOMPARE(programmed, (QList<int>{0, 1, 2, 3, 4, 5}));
        QSet<int> addresses;
        for (const DaliControlGear& gear : bus.Gears())
            addresses << gear.ShortAddress();
        QCOMPARE(addresses.size(), 6);
    }

    void collidingRandomAddressesGiveGarbledAnswers()
    {
        DaliBus bus;
        DaliControlGear::Config config;
        config.shortAddress = 3;
        config.randomAddress = 0x123456;
        bus.AddGear(config);
        config.shortAddress = 9;
        bus.AddGear(config); // same random address
        Twice(bus, 0xA5, 0x00);
        SetSearchAddress(bus, 0x123456);
        const DaliReply compare = Send16(bus, 0xA9, 0);
        QCOMPARE(int(compare.kind), int(DaliReply::Answer)); // two equal YES merge
        QCOMPARE(compare.responders, 2);
        const DaliReply query = Send16(bus, 0xBB, 0); // two different short addresses collide
        QCOMPARE(int(query.kind), int(DaliReply::Garbled));
        // both take the programmed address: the collision stays until one is withdrawn
        Send16(bus, 0xB7, 20 << 1 | 1);
        QCOMPARE(bus.Gears()[0].ShortAddress(), 20);
        QCOMPARE(bus.Gears()[1].ShortAddress(), 20);
        QCOMPARE(int(Send16(bus, 0xBB, 0).kind), int(DaliReply::Answer));
        Send16(bus, 0xAB, 0);
        QCOMPARE(int(Send16(bus, 0xA9, 0).kind), int(DaliReply::None)); // withdrawn: no answer
        // PROGRAM SHORT ADDRESS outside initialisation does nothing
        Send16(bus, 0xA1, 0);
        Send16(bus, 0xB7, 30 << 1 | 1);
        QCOMPARE(bus.Gears()[0].ShortAddress(), 20);
    }

    void memoryBanksReadAndWriteThroughDtrs()
    {
        DaliBus bus;
        DaliControlGear::Config config;
        config.shortAddress = 4;
        config.identification = 0x0102030405060708ull;
        bus.AddGear(config);
        Send16(bus, 0xC3, 0); // DTR1 bank 0
        Send16(bus, 0xA3, 0x0B); // DTR0 location of the identification number
        QByteArray id;
        for (int i = 0; i < 8; ++i)
            id.append(char(Send16(bus, 0x09, 197).value));
        QCOMPARE(id.toHex(), QByteArray("0102030405060708"));
        QCOMPARE(Send16(bus, 0x09, 152).value, quint8(0x13)); // DTR0 moved on
        Send16(bus, 0xA3, 0x1B); // past the end: no answer, DTR0 still moves
        QCOMPARE(int(Send16(bus, 0x09, 197).kind), int(DaliReply::None));
        QCOMPARE(Send16(bus, 0x09, 152).value, quint8(0x1C));

        // bank 1: locked until the lock byte holds 0x55; without ENABLE WRITE MEMORY nothing is written
        Send16(bus, 0xC3, 1);
        Send16(bus, 0xA3, 3);
        QCOMPARE(int(Send16(bus, 0xC7, 0x42).kind), int(DaliReply::None));
        Twice(bus, 0x09, 129); // ENABLE WRITE MEMORY
        Send16(bus, 0xA3, 3);
        QCOMPARE(int(Send16(bus, 0xC7, 0x42).kind), int(DaliReply::None)); // locked
        Send16(bus, 0xA3, 2);
        QCOMPARE(Send16(bus, 0xC7, 0x55).value, quint8(0x55)); // unlock
        QCOMPARE(Send16(bus, 0xC7, 0x42).value, quint8(0x42)); // location 3
        Send16(bus, 0xA3, 3);
        QCOMPARE(Send16(bus, 0x09, 197).value, quint8(0x42));
        // bank 0 stays read-only
        Send16(bus, 0xC3, 0);
        Twice(bus, 0x09, 129);
        Send16(bus, 0xA3, 5);
        QCOMPARE(int(Send16(bus, 0xC7, 0x00).kind), int(DaliReply::None));
    }

    void deviceTypeExtendedCommands()
    {
        DaliBus bus;
        DaliControlGear::Config config;
        config.shortAddress = 0;
        config.deviceType = 8;
        bus.AddGear(config);
        config.shortAddress = 1;
        config.deviceType = 6;
        bus.AddGear(config);
        QCOMPARE(int(Send16(bus, 0x01, 249).kind), int(DaliReply::None)); // not enabled
        Send16(bus, 0xC1, 8);
        QCOMPARE(Send16(bus, 0x01, 249).value, quint8(0x02)); // colour temperature capable
        QCOMPARE(int(Send16(bus, 0x01, 249).kind), int(DaliReply::None)); // only the next command
        Send16(bus, 0xC3, 0x01);
        Send16(bus, 0xA3, 0x2C); // 300 mirek
        Send16(bus, 0xC1, 8);
        Send16(bus, 0x01, 231);
        Send16(bus, 0xC1, 8);
        Send16(bus, 0x01, 226); // ACTIVATE
        QCOMPARE(bus.Gears()[0].ColourTemperature(), quint16(300));
        Send16(bus, 0xC1, 6); // device type 6 gear ignores a device type 8 command and vice versa
        QCOMPARE(int(Send16(bus, 0x01, 249).kind), int(DaliReply::None));
        Send16(bus, 0xA3, 1);
        Send16(bus, 0xC1, 6);
        Twice(bus, 0x03, 227); // SELECT DIMMING CURVE linear
        Send16(bus, 0xC1, 6);
        QCOMPARE(Send16(bus, 0x03, 238).value, quint8(1));
    }

    void controlDevicesAnswerAndSendEvents()
    {
        DaliBus bus;
        DaliControlDevice::Config config;
        config.shortAddress = 7;
        config.instanceTypes = {PushButton, OccupancySensor};
        DaliControlDevice& device = bus.AddDevice(config);
        QCOMPARE(Send24(bus, 0x0F, 0xFE, 0x35).value, quint8(2)); // number of instances
        QCOMPARE(Send24(bus, 0x0F, 0x01, 0x80).value, quint8(OccupancySensor));
        QCOMPARE(int(Send24(bus, 0x11, 0xFE, 0x35).kind), int(DaliReply::None));
        // instance byte 110t tttt addresses the instances of type t, 100g gggg those of instance group g
        QCOMPARE(Send24(bus, 0x0F, 0xC0 | OccupancySensor, 0x80).value, quint8(OccupancySensor));
        QCOMPARE(int(Send24(bus, 0x0F, 0x80 | OccupancySensor, 0x80).kind), int(DaliReply::None));

        // instance scheme by default: 1 0 type 0 | 1 number | info
        QCOMPARE(*device.Event(0, 0x001), quint32(0x800000 | 1 << 17 | 0x8000 | 0 << 10 | 0x001));
        // device/instance scheme after SET EVENT SCHEME 2 (sent twice, DTR0 2)
        Send24(bus, 0xC1, 0x30, 2);
        Send24(bus, 0x0F, 0x01, 0x67);
        Send24(bus, 0x0F, 0x01, 0x67);
        const quint32 event = *device.Event(1, 0x00B);
        QCOMPARE(event, quint32(7 << 17 | 0x8000 | 1 << 10 | 0x00B));
        QVERIFY(!(event & 0x010000)); // bit 16 clear: an event, not a command
        // disabled and quiescent instances stay silent
        Send24(bus, 0x0F, 0x00, 0x63);
        Send24(bus, 0x0F, 0x00, 0x63);
        QVERIFY(!device.Event(0, 0x001));
        Send24(bus, 0x0F, 0xFE, 0x1D);
        Send24(bus, 0x0F, 0xFE, 0x1D);
        QVERIFY(!device.Event(1, 0x00B));
        QCOMPARE(device.PowerNotification(), quint32(0xFEE000 | 0x40 | 7));
    }

    void manchesterLevelsAndDurations()
    {
        // 0xFF 0x00: start bit and eight ones then eight zeros
        const quint8 frame[2] = {0xFF, 0x00};
        const std::vector<quint16> levels = ManchesterLevels(frame, 16);
        // start bit and eight ones give 18 single levels; the first zero merges its high into the last one
        QCOMPARE(int(levels.size()), 2 + 2 * 8 + 15);
        QCOMPARE(levels.front(), quint16(HalfBitUs));
        QCOMPARE(levels[17], quint16(2 * HalfBitUs)); // high of the last one and of the first zero
        quint32 total = 0;
        for (quint16 l : levels)
            total += l;
        QCOMPARE(total, quint32(2 * 17 * HalfBitUs)); // no trailing idle level
        QCOMPARE(FrameDurationUs(16), quint32(38 * HalfBitUs));
        QCOMPARE(FrameDurationUs(8), quint32(22 * HalfBitUs));
        const quint8 longest[5] = {0x55, 0x55, 0x55, 0x55, 0x55};
        QVERIFY(int(ManchesterLevels(longest, 99).size()) <= MaximumLevelCount);
    }

    void exchangesCarrySettlingTimesAndAnswers()
    {
        DaliBus bus(5);
        DaliControlGear::Config config;
        config.shortAddress = 0;
        bus.AddGear(config);
        const quint8 query[2] = {0x01, 160};
        const std::vector<DaliTransmission> exchange = bus.Send(query, 16, 2, true);
        QCOMPARE(int(exchange.size()), 2);
        QVERIFY(exchange[0].ownFrame);
        QVERIFY(exchange[0].settlingTimeUs >= 14900 && exchange[0].settlingTimeUs <= 16100);
        QCOMPARE(int(exchange[1].kind), int(DaliTransmission::BackwardFrame));
        QCOMPARE(exchange[1].data[0], quint8(254));
        QVERIFY(exchange[1].settlingTimeUs >= 5500 && exchange[1].settlingTimeUs <= 10500);
        const quint8 command[2] = {0x01, 5};
        const std::vector<DaliTransmission> own = bus.Send(command, 16, 1, true);
        QCOMPARE(int(own.back().kind), int(DaliTransmission::NothingFollowed));
        bus.SetPowered(false);
        QVERIFY(bus.Send(query, 16, 1, true).empty());
        const DaliTransmission violation = bus.Violation(query, 16, 3);
        QVERIFY(violation.violationIndex >= 0 && violation.violationIndex < int(violation.levels.size()));
    }

    void trafficIsRepeatableForASeed()
    {
        const auto run = [](quint32 seed) {
            DaliBus bus(seed);
            bus.Populate(8, 3, seed);
            DaliTrafficGenerator generator(bus, seed);
            QList<QByteArray> frames;
            QSet<int> kinds;
            for (int i = 0; i < 400; ++i)
                for (const DaliTransmission& t : generator.Next()) {
                    frames << QByteArray(reinterpret_cast<const char*>(t.data.data()), (t.bitCount + 7) / 8);
                    kinds << int(t.kind) * 100 + t.bitCount;
                }
            return qMakePair(frames, kinds);
        };
        const auto a = run(42);
        QCOMPARE(a.first, run(42).first);
        QVERIFY(a.first != run(43).first);
        // the mix holds 16-bit and 24-bit forward frames, answers and violations
        QVERIFY(a.second.contains(DaliTransmission::ForwardFrame * 100 + 16));
        QVERIFY(a.second.contains(DaliTransmission::ForwardFrame * 100 + 24));
        QVERIFY(a.second.contains(DaliTransmission::BackwardFrame * 100 + 8));
        QVERIFY(a.second.contains(DaliTransmission::TimingViolation * 100 + 16));
        QVERIFY(a.second.contains(DaliTransmission::Garbled * 100 + 8));
    }
};

QTEST_GUILESS_MAIN(TestDaliBus)
#include "tst_dalibus.moc"
