/*
 * Runs the address allocation of three bus standards on a simulated bus and judges it by the short
 * addresses the units end up with, the frames sent and the texts reported. Helpers build the
 * function and the units of a standard, run the function to its end and search the record of
 * frames. Failures come from the provider's fault hook, which runs inside Send before the frame
 * reaches the bus and can replace the result. A second suite checks how one send is retried on a
 * communication that fails each time, and main runs both suites and joins their results.
 */
#include "SimulatedBusProvider.h"

#include "bus/Dali103Addressing.h"
#include "bus/DaliAddressing.h"
#include "bus/EDAddressing.h"
#include "bus/ReceivedEntryQueue.h"
#include "telegram/DaliTextEntry.h"

#include <QElapsedTimer>
#include <QSet>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace DaliSim;

namespace {

// Travels through the data tables as int and is cast back in the tests.
enum Standard { Dali, Dali2, EDali };

struct Text {
    int severity;
    QString text;
};

// The function keeps working with the communication while it runs, so the tests declare the
// provider first and it is destroyed last.
std::unique_ptr<DaliAddressing> MakeAddressing(Standard standard, IDaliCommunication* communication)
{
    switch (standard) {
    case Dali2:
        return std::make_unique<Dali103Addressing>(communication);
    case EDali:
        return std::make_unique<EDAddressing>(communication);
    default:
        return std::make_unique<DaliAddressing>(communication);
    }
}

// A shortAddress of -1 makes a unit without one. The index matters for eDALI alone, where it
// spreads the units over class numbers 1 to 3: index 4 gives 1 + 4 % 3 = 2.
void AddUnit(SimulatedBusProvider& provider, Standard standard, int shortAddress, quint32 seed, int index)
{
    DaliBus& bus = provider.Bus();
    if (standard == Dali) {
        DaliControlGear::Config config;
        config.shortAddress = shortAddress;
        config.randomSeed = seed;
        bus.AddGear(config);
    } else if (standard == Dali2) {
        DaliControlDevice::Config config;
        config.shortAddress = shortAddress;
        config.randomSeed = seed;
        bus.AddDevice(config);
    } else {
        DaliEDaliControl::Config config;
        config.shortAddress = shortAddress;
        config.randomSeed = seed;
        config.classNumber = quint8(1 + index % 3);
        bus.AddEDaliControl(config);
    }
}

// Units of the standard without short address; pairs (0, 1), (2, 3) ... up to collisions draw equal
// random addresses at the first RANDOMISE and different ones at the next.
void AddUnaddressed(SimulatedBusProvider& provider, Standard standard, int count, int collidingPairs = 0)
{
    for (int i = 0; i < count; ++i) {
        // With three colliding pairs, units 0 to 5 are the pairs and unit 6 is the first with an
        // address of its own.
        const bool colliding = i < 2 * collidingPairs;
        // Units 2 and 3 both start at 0x100000 + 0x0A0B0C = 0x1A0B0C, while unit 6 starts at
        // 0x800000 + 6 * 0x01F3A7 = 0x8BB5EA. Pairs lie below 0x800000 and the others from there
        // up, so the two groups do not meet for the counts used here.
        const quint32 first = colliding ? 0x100000 + quint32(i / 2) * 0x0A0B0C : 0x800000 + quint32(i) * 0x01F3A7;
        AddUnit(provider, standard, -1, DaliRandomAddressing::SeedForFirstAddress(first, quint8(colliding ? i % 2 : 0)),
                i);
    }
}

// Keeps the order of the bus's own lists; framesOfEachStandard counts on the unit added last being
// the last entry.
QList<int> ShortAddresses(SimulatedBusProvider& provider, Standard standard)
{
    QList<int> addresses;
    DaliBus& bus = provider.Bus();
    if (standard == Dali)
        for (const DaliControlGear& gear : bus.Gears())
            addresses << gear.ShortAddress();
    else if (standard == Dali2)
        for (const DaliControlDevice& device : bus.Devices())
            addresses << device.ShortAddress();
    else
        for (const DaliEDaliControl& control : bus.EDaliControls())
            addresses << control.ShortAddress();
    return addresses;
}

// Empties the function's queue, so a test that needs the texts twice has to keep the list. Entries
// that are not texts are dropped.
QList<Text> TakeTexts(DaliFunction& function)
{
    QList<Text> texts;
    for (ReceivedEntryQueue::Item& item : function.EntryQueue()->TakeAll()) {
        const auto* entry = dynamic_cast<const DaliTextEntry*>(item.entry.get());
        if (entry)
            texts.append({entry->code, entry->text});
    }
    return texts;
}

QStringList Strings(const QList<Text>& texts)
{
    QStringList strings;
    for (const Text& t : texts)
        strings << t.text;
    return strings;
}

// Takes out the texts whose number depends on the random addresses, so that the rest can be
// compared as a whole list.
QStringList Without(QStringList texts, const QString& prefix)
{
    texts.erase(std::remove_if(texts.begin(), texts.end(), [&](const QString& t) { return t.startsWith(prefix); }),
                texts.end());
    return texts;
}

bool RunToEnd(DaliAddressing& function, int timeoutMs = 120000)
{
    function.Start();
    QElapsedTimer clock;
    clock.start();
    // Waiting with qWait rather than a plain sleep keeps the events of the test thread running
    // while the function works.
    while (function.GetStatus() != Function::Idle && clock.elapsed() < timeoutMs)
        QTest::qWait(5);
    // Read before Stop, which brings a running function to Idle as well and would hide a timeout.
    const bool ended = function.GetStatus() == Function::Idle;
    function.Stop();
    return ended;
}

// A frame sent twice through the twice flag is one entry in the record and counts once.
int Count(const std::vector<SimulatedBusProvider::Sent>& sent, int kind, quint32 frame)
{
    return int(std::count_if(sent.begin(), sent.end(), [&](const SimulatedBusProvider::Sent& s) {
        return s.kind == kind && s.frame == frame;
    }));
}

// Returns -1 when the frame was not sent. Callers check the index before they look at the entries
// next to it, since -1 + 1 would quietly point at the first frame.
int IndexOf(const std::vector<SimulatedBusProvider::Sent>& sent, int kind, quint32 frame, int from = 0)
{
    for (size_t i = size_t(from); i < sent.size(); ++i)
        if (sent[i].kind == kind && sent[i].frame == frame)
            return int(i);
    return -1;
}

const QString Programmed = QStringLiteral("Programmed %1 addresses.");

} // namespace

// The random address allocation of DALI, DALI-2 and eDALI against the simulated bus.
class TestAddressing : public QObject
{
    Q_OBJECT

private slots:
    void everyDeviceGetsAUniqueShortAddress_data()
    {
        QTest::addColumn<int>("standard");
        QTest::newRow("DALI") << int(Dali);
        QTest::newRow("DALI-2") << int(Dali2);
        QTest::newRow("eDALI") << int(EDali);
    }

    // 20 units, three pairs of them drawing equal random addresses; every answer of several units at
    // once is garbled, as on a real bus. Units of the other standards on the line stay as they were.
    void everyDeviceGetsAUniqueShortAddress()
    {
        QFETCH(int, standard);
        SimulatedBusProvider provider;
        provider.Bus().SetEqualAnswersCollide(true);
        AddUnaddressed(provider, Standard(standard), 20, 3);
        // an eDALI control without address: only eDALI addressing may give it one
        for (Standard other : {Dali, Dali2, EDali})
            if (other != standard)
                AddUnit(provider, other, other == EDali ? -1 : 7, 99, 0);

        auto function = MakeAddressing(Standard(standard), &provider);
        QVERIFY(RunToEnd(*function));

        const QList<int> addresses = ShortAddresses(provider, Standard(standard));
        QCOMPARE(QSet<int>(addresses.begin(), addresses.end()).size(), 20);
        // Needed beside the count of distinct values: a single unit left without address would
        // still make 20 different numbers.
        QVERIFY(!addresses.contains(-1));
        QVERIFY(*std::max_element(addresses.begin(), addresses.end()) < 20); // freed addresses are given again
        const QStringList texts = Strings(TakeTexts(*function));
        // Colliding units that had to be programmed again count once, so the total equals the
        // number of units.
        QCOMPARE(texts.last(), Programmed.arg(20));
        // the new draw after the first collision parts the other pairs as well
        QCOMPARE(texts.filter(QStringLiteral("share the random address")).size(), 1);
        QCOMPARE(texts.count(QStringLiteral("Verify short address failed.")), 1);
        QVERIFY(!texts.contains(QStringLiteral("Stopping addressing.")));
        if (standard != Dali)
            QCOMPARE(provider.Bus().Gears().front().ShortAddress(), 7);
        if (standard != Dali2)
            QCOMPARE(provider.Bus().Devices().front().ShortAddress(), 7);
        if (standard != EDali)
            QCOMPARE(provider.Bus().EDaliControls().front().ShortAddress(), -1);
    }

    void framesOfEachStandard_data()
    {
        QTest::addColumn<int>("standard");
        QTest::addColumn<int>("kind");
        QTest::addColumn<quint32>("query");   // QueryShortAddressUsed(5)
        QTest::addColumn<quint32>("program"); // PROGRAM SHORT ADDRESS 5
        QTest::addColumn<quint32>("verify");
        QTest::addColumn<quint32>("withdraw");
        QTest::addColumn<bool>("searchTexts");
        QTest::addColumn<bool>("levels"); // arc power 254 at the start, 10 for the new device

        // Short address 5 appears as (5 << 1) | 1 = 0x0B in the DALI frames, both as the address
        // byte of the query and as the data byte of program and verify. The DALI-2 program and
        // verify frames carry the plain 5.
        QTest::newRow("DALI") << int(Dali) << int(DaliForward) << 0x0B99u << 0xB70Bu << 0xB90Bu << 0xAB00u << true << true;
        QTest::newRow("DALI-2") << int(Dali2) << int(Dali2Forward) << 0x0BFE30u << 0xC10805u << 0xC10905u << 0xC10400u
                                << false << false;
        // The query is an eDALI frame with 0x0B in its middle byte, but programming uses the DALI
        // frames; the kind column names the latter.
        QTest::newRow("eDALI") << int(EDali) << int(DaliForward) << 0x0F0B31u << 0xB70Bu << 0xB90Bu << 0xAB00u << true
                               << false;
    }

    // Units at short addresses 0 to 4 and one without: it gets 5.
    void framesOfEachStandard()
    {
        QFETCH(int, standard);
        QFETCH(int, kind);
        QFETCH(quint32, query);
        QFETCH(quint32, program);
        QFETCH(quint32, verify);
        QFETCH(quint32, withdraw);
        QFETCH(bool, searchTexts);
        QFETCH(bool, levels);
        SimulatedBusProvider provider;
        // Each unit gets a seed of its own, and its address doubles as the index that varies the
        // eDALI class.
        for (int a = 0; a < 5; ++a)
            AddUnit(provider, Standard(standard), a, quint32(a + 1), a);
        AddUnaddressed(provider, Standard(standard), 1);
        auto function = MakeAddressing(Standard(standard), &provider);
        QVERIFY(RunToEnd(*function));

        QCOMPARE(ShortAddresses(provider, Standard(standard)).last(), 5);
        const auto sent = provider.SentFrames();
        // eDALI is the one standard whose query goes out as another frame kind than its
        // programming.
        const int queryKind = standard == EDali ? int(EDaliForward) : kind;
        QCOMPARE(Count(sent, queryKind, query), 1);
        const int programAt = IndexOf(sent, kind, program);
        // Also catches -1, before the two following entries are indexed.
        QVERIFY(programAt > 0);
        // Program, verify and withdraw must follow each other directly: a frame slipped in between
        // would fail here.
        QCOMPARE(sent[size_t(programAt) + 1].frame, verify);
        QCOMPARE(sent[size_t(programAt) + 2].frame, withdraw);
        QCOMPARE(Count(sent, DaliForward, 0xFEFE) == 1, levels);
        // Address 5 shifted left gives the first 0x0A, and level 10 is the second.
        QCOMPARE(Count(sent, DaliForward, 0x0A0A) == 1, levels);
        const QList<Text> texts = TakeTexts(*function);
        QCOMPARE(Strings(texts).filter(QStringLiteral("Search address: ")).isEmpty(), !searchTexts);
        QCOMPARE(Strings(texts).last(), Programmed.arg(1));
        // the initialisation ends with RANDOMISE sent twice (one send with the twice flag)
        const quint32 randomise = standard == Dali2 ? 0xC10200u : 0xA700u;
        const int randomiseAt = IndexOf(sent, kind, randomise);
        QVERIFY(randomiseAt > 0);
        QCOMPARE(sent[size_t(randomiseAt)].flags, 1);
    }

    // Every compare is preceded by exactly the search address bytes that changed, low byte first; the
    // first search sends all three. The texts name each compared address.
    void searchSendsOnlyTheChangedBytes()
    {
        SimulatedBusProvider provider;
        AddUnaddressed(provider, Dali, 3);
        DaliAddressing function(&provider);
        // With the addresses deleted at the start there is no query phase, and the three units are
        // numbered from 0.
        function.SetClearAddressesOnStart(true);
        QVERIFY(RunToEnd(function));

        // each run of search address frames is one search address: the bytes that differ from the one
        // before, low byte first
        QList<int> texts;
        // "Search address: " has 16 characters; what follows is the address in hexadecimal.
        for (const QString& t : Strings(TakeTexts(function)).filter(QStringLiteral("Search address: ")))
            texts << t.mid(16).toInt(nullptr, 16);
        int held = -1; // as the devices hold it
        int calls = 0;
        int compares = 0;
        // The address bytes of the search frames seen since the last other frame, in the order
        // they were sent.
        QList<quint8> group;
        for (const SimulatedBusProvider::Sent& s : provider.SentFrames()) {
            const quint8 a = quint8(s.frame >> 8);
            if (a == 0xB5 || a == 0xB3 || a == 0xB1) {
                group << a;
                const int shift = a == 0xB5 ? 0 : a == 0xB3 ? 8 : 16;
                // Replaces one byte and keeps the other two, as a device does: 0x123456 with 0xB3
                // and data 0x9A becomes 0x129A56. The first frame starts from 0 instead of -1,
                // whose set bits would otherwise stay in the upper bytes.
                held = (held < 0 ? 0 : held & ~(0xFF << shift)) | int(s.frame & 0xFF) << shift;
                continue;
            }
            compares += a == 0xA9;
            // A frame that does not follow search address bytes ends no group, so there is nothing
            // to compare.
            if (group.isEmpty())
                continue;
            // Guards the index below in case more addresses were sent than named in the texts.
            QVERIFY(calls < texts.size());
            QCOMPARE(held, texts[calls]);
            QList<quint8> changed;
            // The exclusive or keeps the bits that differ. From 0x7FFFFF to 0x3FFFFF it is
            // 0x400000, so the high byte alone changed and the group has to be just 0xB1. The
            // first search has no predecessor and expects all three bytes.
            for (const auto& [shift, byte] : {std::pair<int, quint8>{0, 0xB5}, {8, 0xB3}, {16, 0xB1}})
                if (calls == 0 || ((texts[calls - 1] ^ texts[calls]) >> shift & 0xFF))
                    changed << byte;
            QCOMPARE(group, changed);
            group.clear();
            ++calls;
        }
        // The other direction: an address named in the texts without its frames on the bus would
        // leave calls short.
        QCOMPARE(calls, texts.size());
        // Narrowing down a 24-bit address takes at least one compare per bit, so three units need
        // 72 or more.
        QVERIFY(compares >= 3 * 24);
        const auto sent = provider.SentFrames();
        QCOMPARE(Count(sent, DaliForward, 0xFF80), 1); // short addresses deleted, none queried
        // 0x01 is the address byte of short address 0, so this would be the first query of a run
        // that does not clear.
        QCOMPARE(Count(sent, DaliForward, 0x0199), 0);
        QList<int> sorted = ShortAddresses(provider, Dali);
        // The random addresses decide which unit is found first, so the test checks the set of
        // addresses and not who got which.
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(sorted, (QList<int>{0, 1, 2}));
    }

    void clearingStartsFromZero()
    {
        SimulatedBusProvider provider;
        DaliControlGear::Config config;
        config.shortAddress = 30;
        config.randomSeed = 11;
        provider.Bus().AddGear(config);
        config.shortAddress = 31;
        config.randomSeed = 12;
        provider.Bus().AddGear(config);
        DaliAddressing function(&provider);
        // Without this both units would keep 30 and 31 and the run would find nobody to address.
        function.SetClearAddressesOnStart(true);
        QVERIFY(RunToEnd(function));
        QList<int> addresses = ShortAddresses(provider, Dali);
        std::sort(addresses.begin(), addresses.end());
        QCOMPARE(addresses, (QList<int>{0, 1}));
    }

    // The one unit already has an address, so the run programs nothing. It still has to close with
    // TERMINATE and report its count of 0.
    void nothingMissing()
    {
        SimulatedBusProvider provider;
        DaliControlGear::Config config;
        config.shortAddress = 3;
        provider.Bus().AddGear(config);
        DaliAddressing function(&provider);
        QVERIFY(RunToEnd(function));
        const auto sent = provider.SentFrames();
        QCOMPARE(sent.back().frame, 0xA100u); // TERMINATE
        QCOMPARE(Strings(TakeTexts(function)), QStringList{Programmed.arg(0)});
    }

    void allShortAddressesTaken()
    {
        SimulatedBusProvider provider;
        // Addresses 0 to 63 are the whole range of short addresses, so the unit added after the
        // loop has none left to take.
        for (int a = 0; a < 64; ++a) {
            DaliControlGear::Config config;
            config.shortAddress = a;
            provider.Bus().AddGear(config);
        }
        AddUnaddressed(provider, Dali, 1);
        DaliAddressing function(&provider);
        QVERIFY(RunToEnd(function));
        const QList<Text> texts = TakeTexts(function);
        // Just these two: the run ends before the search and does not report a count of programmed
        // addresses.
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[0].text, QStringLiteral("All short addresses already taken, cannot start random addressing."));
        QCOMPARE(texts[1].text, QStringLiteral("There are more than 64 devices on the line."));
        QCOMPARE(texts[1].severity, int(DaliTextSeverity::Warning));
        QCOMPARE(Count(provider.SentFrames(), DaliForward, 0xA5FF), 0); // no initialisation
    }

    // Two gear of different device types on short address 0 answer QUERY DEVICE TYPE garbled: the address
    // is taken all the same, and the new gear gets 1.
    void garbledQueryAnswerKeepsTheAddressTaken()
    {
        SimulatedBusProvider provider;
        DaliControlGear::Config config;
        config.shortAddress = 0;
        config.deviceType = 6;
        provider.Bus().AddGear(config);
        config.deviceType = 8;
        provider.Bus().AddGear(config);
        AddUnaddressed(provider, Dali, 1);
        DaliAddressing function(&provider);
        QVERIFY(RunToEnd(function));
        // Had the garbled answer been read as silence, address 0 would have gone to the new unit
        // too and the list would be 0, 0, 0.
        QCOMPARE(ShortAddresses(provider, Dali), (QList<int>{0, 0, 1}));
    }

    // Devices that keep drawing the same random address cannot be told apart: the run gives up on them
    // and says so, instead of giving them every free address.
    void devicesThatAlwaysCollide()
    {
        SimulatedBusProvider provider;
        provider.Bus().SetEqualAnswersCollide(true);
        DaliControlGear::Config config;
        // Both units get the same seed, so they draw the same address after each RANDOMISE and a
        // new draw cannot part them.
        config.randomSeed = 12345;
        provider.Bus().AddGear(config);
        provider.Bus().AddGear(config);
        DaliAddressing function(&provider);
        QVERIFY(RunToEnd(function));
        const QStringList texts = Strings(TakeTexts(function));
        // The run allows eight collisions before it gives up, which keeps it from looping without
        // end.
        QCOMPARE(texts.filter(QStringLiteral("share the random address")).size(), 8);
        QVERIFY(texts.filter(QStringLiteral("keep drawing equal random addresses")).size() == 1);
        QCOMPARE(texts.mid(texts.size() - 2), (QStringList{QStringLiteral("Stopping addressing."), Programmed.arg(0)}));
        // PROGRAM SHORT ADDRESS with 0xFF deletes the address just given. One such frame per
        // collision leaves both units without address, so the same short address can be tried
        // again.
        QVERIFY(Count(provider.SentFrames(), DaliForward, 0xB7FF) == 8);
    }

    // PROGRAM SHORT ADDRESS lost on the way, so VERIFY is not answered: no WITHDRAW, the address stays
    // reserved and the report names it with the device's random address. The device is found again and
    // gets the next address.
    void verificationWithoutAnswer()
    {
        SimulatedBusProvider provider;
        AddUnaddressed(provider, Dali, 1);
        // The first address that AddUnaddressed gives unit 0 when no pairs collide.
        const quint32 random = 0x800000;
        bool lost = false;
        provider.SetFault([&lost](DaliBus&, const SimulatedBusProvider::Sent& sent, int) -> std::optional<int> {
            // 0xB701 programs address 0, as (0 << 1) | 1 = 0x01. The flag lets the fault strike
            // once, so later programming gets through.
            if (sent.frame == 0xB701 && !lost) {
                lost = true;
                // The bus does not see the frame, yet NoAnswer is also what a delivered frame
                // without reply returns. The function therefore cannot notice the loss until it
                // verifies.
                return SendResult::NoAnswer;
            }
            return std::nullopt;
        });
        DaliAddressing function(&provider);
        QVERIFY(RunToEnd(function));
        const auto sent = provider.SentFrames();
        const int verifyAt = IndexOf(sent, DaliForward, 0xB901);
        // Makes sure the verify was sent before the entry after it is read.
        QVERIFY(verifyAt > 0);
        QVERIFY(sent[size_t(verifyAt) + 1].frame != 0xAB00);
        // Address 0 stays reserved after the failed verify, so the unit ends up with 1 although 0
        // is held by nobody.
        QCOMPARE(ShortAddresses(provider, Dali), QList<int>{1});
        const QStringList texts = Without(Strings(TakeTexts(function)), QStringLiteral("Search address"));
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("Verify short address failed."),
                              QStringLiteral("Short address 0 was sent to the device at random address %1 but not "
                                             "verified; it stays reserved in this run.")
                                  .arg(QString::number(random, 16).toUpper(), 6, QLatin1Char('0')),
                              Programmed.arg(1)}));
    }

    void stopDuringTheQueries()
    {
        SimulatedBusProvider provider;
        AddUnaddressed(provider, Dali, 2);
        DaliAddressing function(&provider);
        // Set on the function's thread inside Send and polled by the test thread, hence atomic.
        std::atomic<bool> reached{false};
        provider.SetFault([&](DaliBus&, const SimulatedBusProvider::Sent&, int index) -> std::optional<int> {
            if (index == 5) {
                reached = true;
                // Holds the sixth send until Stop has been called, so the stop falls on the same
                // frame in each run. The loop gives up after about 10 s instead of hanging. Send
                // holds the provider's lock meanwhile, so the test thread must not ask for
                // SentFrames before it stops the function.
                for (int i = 0; i < 20000 && function.GetStatus() != Function::Stopping; ++i)
                    QThread::usleep(500);
            }
            return std::nullopt;
        });
        function.Start();
        QTRY_VERIFY_WITH_TIMEOUT(reached.load(), 30000);
        function.Stop();
        // Stop comes back after the run has ended, so the frames and texts can be read right after
        // it.
        QCOMPARE(function.GetStatus(), int(Function::Idle));
        // Indexes 0 to 5 and nothing more: a stop during the queries sends no TERMINATE, unlike
        // one during a search.
        QCOMPARE(provider.SentFrames().size(), size_t(6));
        QCOMPARE(Strings(TakeTexts(function)), (QStringList{QStringLiteral("Stopping addressing."), Programmed.arg(0)}));
    }

    // A stop in the middle of a search ends it at the next compare: TERMINATE, and what was done so far.
    void stopDuringASearch()
    {
        SimulatedBusProvider provider;
        AddUnaddressed(provider, Dali, 3);
        DaliAddressing function(&provider);
        function.SetClearAddressesOnStart(true);
        std::atomic<int> stopAt{-1};
        // -1 until the first WITHDRAW, so the compares that found the first unit are not counted.
        // A plain int will do, as the fault alone uses it, under the provider's lock.
        int compares = -1;
        provider.SetFault([&](DaliBus&, const SimulatedBusProvider::Sent& sent, int index) -> std::optional<int> {
            // the fifth compare after the first device was withdrawn
            if (sent.frame == 0xAB00)
                compares = 0;
            if (compares >= 0 && sent.frame == 0xA900 && ++compares == 5) {
                // Published before the wait: the test thread calls Stop once it sees this index,
                // and that call ends the loop below.
                stopAt = index;
                for (int i = 0; i < 20000 && function.GetStatus() != Function::Stopping; ++i)
                    QThread::usleep(500);
            }
            return std::nullopt;
        });
        function.Start();
        QTRY_VERIFY_WITH_TIMEOUT(stopAt.load() >= 0, 30000);
        function.Stop();
        const auto sent = provider.SentFrames();
        // If the held compare has index 200, then 201 frames were sent up to it and TERMINATE
        // makes 202.
        QCOMPARE(sent.size(), size_t(stopAt + 2)); // the compare, then TERMINATE
        QCOMPARE(sent.back().frame, 0xA100u);
        const QStringList texts = Without(Strings(TakeTexts(function)), QStringLiteral("Search address"));
        // One unit was withdrawn before the stop, so the count is 1 and not 0.
        QCOMPARE(texts, (QStringList{QStringLiteral("Stopping addressing."), Programmed.arg(1)}));
    }

    // The interface goes away between PROGRAM SHORT ADDRESS and VERIFY: the device that may hold the
    // address is named, and the run ends with what it did.
    void interfaceLostWhileProgramming()
    {
        SimulatedBusProvider provider;
        AddUnaddressed(provider, Dali, 2);
        DaliAddressing function(&provider);
        function.SetClearAddressesOnStart(true);
        int programs = 0;
        provider.SetFault([&programs](DaliBus&, const SimulatedBusProvider::Sent& sent, int) -> std::optional<int> {
            // The frame kind is checked too, because the same bits in another kind would mean
            // something else.
            if ((sent.frame >> 8) == 0xB7 && sent.kind == DaliForward)
                ++programs;
            // The second programming frame itself reaches the bus, so the unit takes the address;
            // what follows it, starting with the verify, is not sent.
            if (programs == 2 && (sent.frame >> 8) != 0xB7)
                return SendResult::NotSent;
            return std::nullopt;
        });
        QVERIFY(RunToEnd(function));
        const QList<int> addresses = ShortAddresses(provider, Dali);
        QVERIFY(addresses.contains(0) && addresses.contains(1)); // the second took its address unverified
        // Which of the two units was programmed second depends on their random addresses, so the
        // address expected in the text is looked up from the unit that holds 1.
        quint32 random = 0;
        for (const DaliControlGear& gear : provider.Bus().Gears())
            if (gear.ShortAddress() == 1)
                random = gear.RandomAddress();
        const QList<Text> all = TakeTexts(function);
        const QStringList texts = Without(Without(Strings(all), QStringLiteral("Search address")),
                                          QStringLiteral("Retrying sending"));
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("Verify short address failed."),
                              QStringLiteral("Short address 1 was sent to the device at random address %1 but not "
                                             "verified; it stays reserved in this run.")
                                  .arg(QString::number(random, 16).toUpper(), 6, QLatin1Char('0')),
                              QStringLiteral("Could not ask for devices without short address."),
                              QStringLiteral("Stopping addressing."), Programmed.arg(1)}));
        // each failed command was tried three times
        QVERIFY(Strings(all).filter(QStringLiteral("Retrying sending")).size() >= 6);
    }

    // The bus loses its power in the middle of a search: the search stops and the run says what it did.
    void busFailureDuringASearch()
    {
        SimulatedBusProvider provider;
        AddUnaddressed(provider, Dali, 2);
        DaliAddressing function(&provider);
        function.SetClearAddressesOnStart(true);
        int withdrawn = 0;
        int compares = 0;
        provider.SetFault([&](DaliBus& bus, const SimulatedBusProvider::Sent& sent, int) -> std::optional<int> {
            withdrawn += sent.frame == 0xAB00;
            // The third compare after the first WITHDRAW. Send checks the power after the fault
            // has run, so this compare already fails, and so does each later frame, TERMINATE
            // included.
            if (withdrawn == 1 && sent.frame == 0xA900 && ++compares == 3)
                bus.SetPowered(false);
            return std::nullopt;
        });
        QVERIFY(RunToEnd(function));
        const QStringList texts = Without(Without(Strings(TakeTexts(function)), QStringLiteral("Search address")),
                                          QStringLiteral("Retrying sending"));
        // The unit withdrawn before the power went is still counted.
        QCOMPARE(texts, (QStringList{QStringLiteral("Could not send compare."), QStringLiteral("Stopping addressing."),
                                     Programmed.arg(1)}));
    }

    void functionStatusFollowsTheRun()
    {
        SimulatedBusProvider provider;
        auto function = std::make_unique<DaliAddressing>(&provider);
        QSignalSpy changes(function.get(), &Function::FunctionStatusChanged);
        QVERIFY(RunToEnd(*function));
        // After a run the object has to belong to the calling thread, where it is started again
        // and finally deleted.
        QCOMPARE(function->thread(), QThread::currentThread());
        // At least one change away from Idle and one back to it.
        QVERIFY(changes.count() >= 2);
        // a second run on the same object
        QVERIFY(RunToEnd(*function));
        // Taken once after both runs, so the queue holds the closing text of each. The bus has no
        // units, which makes both counts 0.
        QCOMPARE(Strings(TakeTexts(*function)), (QStringList{Programmed.arg(0), Programmed.arg(0)}));
        // Stop on an idle function leaves it idle
        function->Stop();
        QCOMPARE(function->GetStatus(), int(Function::Idle));
    }
};

// The retries of one send, on a communication whose sends never leave.
class RetryingFunction : public DaliFunction
{
public:
    using DaliFunction::DaliFunction;
    using DaliFunction::SendAndWait;
    // Two retries on top of the first attempt, hence up to three sends.
    int DefaultRetryCount() const override { return 2; }
};

// Fails each send with NotSent after a fixed delay and counts the attempts, so a test can tell a
// quick refusal from a slow one.
class FailingCommunication : public IDaliCommunication
{
public:
    explicit FailingCommunication(int delayMs) : delayMs(delayMs) {}
    SendResult Send(int, quint32, int) override
    {
        ++sends;
        QThread::msleep(quint64(delayMs));
        SendResult r;
        r.status = SendResult::NotSent;
        return r;
    }
    bool IsFrameTypeSupported(int) override { return true; }
    bool IsConnected() override { return false; }
    const int delayMs;
    int sends = 0;
};

class TestSendAndWait : public QObject
{
    Q_OBJECT

private slots:
    void retries_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("sends");
        QTest::addColumn<int>("minimumMs");
        QTest::newRow("fast failures: three sends, the first retry at 20 ms") << 0 << 3 << 20;
        // Two sends of 60 ms take 120 ms, which is past the 100 ms limit, so the third is not
        // made. That is also where the minimum of 120 comes from.
        QTest::newRow("slow failures: no retry after 100 ms") << 60 << 2 << 120;
    }

    void retries()
    {
        QFETCH(int, delayMs);
        QFETCH(int, sends);
        QFETCH(int, minimumMs);
        FailingCommunication communication(delayMs);
        RetryingFunction function(&communication);
        // The frame does not matter here, since FailingCommunication ignores what it is given.
        const DaliCommandEntry entry(quint8(0xA1), quint8(0x00), QDateTime::currentDateTime());
        QElapsedTimer clock;
        clock.start();
        const SendResult result = function.SendAndWait(&entry, -1, 0);
        QVERIFY(clock.elapsed() >= minimumMs);
        QCOMPARE(result.status, int(SendResult::NotSent));
        QCOMPARE(communication.sends, sends);
        // Two texts in both rows, so their number does not follow the number of sends: the slow
        // row has two texts but a single retry that was sent.
        QCOMPARE(Strings(TakeTexts(function)).filter(QStringLiteral("Retrying sending")).size(), 2);
    }
};

int main(int argc, char** argv)
{
    // The suites need an application object, because they wait by running the event loop.
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        TestAddressing test;
        // Joined with |= so that a failure here survives a second suite that passes, and the
        // second runs in either case.
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        TestSendAndWait test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "tst_addressing.moc"
