// Rules over entries decoded by the built-in definitions, as the log holds them.

#include "log/DaliRule.h"
#include "log/DaliRuleItemModel.h"
#include "log/DaliRuleSnapshot.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliParser.h"
#include "telegram/DaliStatusEntry.h"

#include <QRandomGenerator>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

using C = DaliRuleConditions;

class TestRulesDecoded : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests. Qt Test runs initTestCase first, so the definitions are loaded before
    // Decoded is called.
    DaliParser m_parser;

    std::unique_ptr<DaliCommandEntry> Decoded(quint32 value, int frameType, int line = 1)
    {
        auto entry = std::make_unique<DaliCommandEntry>(value, frameType, QDateTime::currentDateTimeUtc());
        entry->lineTag = quint16(0xC000 | line);
        m_parser.Decode(entry.get());
        return entry;
    }

private slots:
    void initTestCase() { m_parser.LoadDefinitions(); }

    void conditionsOnDecodedFrames()
    {
        // The address byte holds the short address shifted left by one, so 0x0A and 0x0B both
        // stand for address 5; the low bit tells a direct level from a command.
        const auto dapc = Decoded(0x0AFE, 0);       // DAPC of short address 5
        const auto query = Decoded(0x0B90, 0);      // QUERY STATUS of short address 5
        const auto reset = Decoded(0x0B20, 0);      // RESET, sent twice
        const auto event = Decoded(0x0A8801, 4, 2); // input notification of short address 5, instance 2

        C text;
        text.SetText("dapc");
        QVERIFY(text.Matches(dapc.get()));
        QVERIFY(!text.Matches(query.get()));
        // Plain text is also looked for in the frame value, so an entry can be found by its hex
        // digits and not just by its name.
        C frame;
        frame.SetText("0x0afe");
        QVERIFY(frame.Matches(dapc.get()));
        // As a regular expression the text is matched against the name alone.
        C regex;
        regex.SetText("^dapc");
        regex.SetUseRegularExpression(true);
        QVERIFY(regex.Matches(dapc.get()));
        frame.SetUseRegularExpression(true);
        QVERIFY(!frame.Matches(dapc.get()));

        C isQuery;
        isQuery.commandType = C::CommandType::Query;
        QVERIFY(isQuery.Matches(query.get()));
        QVERIFY(!isQuery.Matches(dapc.get()));
        C isConfiguration;
        isConfiguration.commandType = C::CommandType::Configuration;
        QVERIFY(isConfiguration.Matches(reset.get()));
        QVERIFY(!isConfiguration.Matches(query.get()));

        C shortAddress5OnLine2;
        shortAddress5OnLine2.addressType = C::AddressType::ShortAddress;
        shortAddress5OnLine2.address = 5;
        QVERIFY(shortAddress5OnLine2.SetLines("2"));
        QVERIFY(shortAddress5OnLine2.Matches(event.get()));
        QVERIFY(!shortAddress5OnLine2.Matches(dapc.get()));
    }

    // A snapshot asks only the parts of the conditions that a rule sets, and must still decide as the
    // conditions do, for commands and for the other entries.
    void snapshotDecidesAsTheConditions()
    {
        std::vector<std::unique_ptr<DaliLogEntry>> entries;
        // The fixed seed gives the same frames in every run, so a failure can be repeated.
        QRandomGenerator random(7);
        for (int i = 0; i < 600; ++i) {
            // Types repeat every 4 entries and lines every 3, so the 600 entries cover all 12
            // pairs, 50 times each.
            const int type = std::vector<int>{DaliForward, BackwardFrame, EDaliForward, Dali2Forward}[i % 4];
            // Keeps the value within the width of the frame: below 0x100 for a backward frame, 24
            // bits for the others, and cut to 16 bits for type 0, where 0x123456 would become
            // 0x3456.
            entries.push_back(Decoded(random.bounded(type == BackwardFrame ? 0x100u : 0x1000000u) & (type ? ~0u : 0xFFFFu),
                                      type, 1 + i % 3));
        }
        for (int code : {BusIdle, BusDown, InterfaceConnected}) {
            auto status = std::make_unique<DaliStatusEntry>(QDateTime::currentDateTimeUtc(), code);
            status->lineTag = quint16(0xC002);
            entries.push_back(std::move(status));
        }

        // Starts with empty conditions, then sets single parts and pairs of parts, so that a part
        // left out by the snapshot can show up as a differing answer.
        const std::vector<std::function<void(C&)>> variants = {
            [](C&) {},
            [](C& c) { c.SetText("recall"); },
            [](C& c) { c.SetText("0x8"); },
            [](C& c) { c.SetText("bus idle"); },
            [](C& c) { c.SetText("^0x[0-9A-F]{2}$"); c.SetUseRegularExpression(true); },
            [](C& c) { c.addressType = C::AddressType::ShortAddress; c.address = 5; },
            [](C& c) { c.addressType = C::AddressType::Group; c.SetText("0x"); },
            [](C& c) { c.standards = C::Standard::Dali103; c.commandType = C::CommandType::Event; },
            [](C& c) { c.mode = 1; },
            [](C& c) { QVERIFY(c.SetLines("2")); },
            [](C& c) { QVERIFY(c.SetLines("1, 3")); c.SetText("dapc"); },
        };
        for (const auto& variant : variants) {
            for (bool inverted : {false, true}) {
                // A fresh model holds this one rule, so the answer of its snapshot comes from that
                // rule alone.
                DaliRuleItemModel model;
                DaliRule* rule = model.AddRule();
                variant(rule->conditions);
                rule->inverted = inverted;
                rule->action = DaliRule::Filter;
                // Taken after the last change to the rule, so that both sides of the comparison
                // judge by the same settings.
                const std::shared_ptr<const DaliRuleSnapshot> rules = model.Snapshot();
                for (const auto& entry : entries) {
                    const auto* command = entry->IsCommand() ? static_cast<const DaliCommandEntry*>(entry.get()) : nullptr;
                    // A matching filter rule hides the entry, hence the negation. With 11
                    // variants, 2 values of inverted and 603 entries this makes 13266 comparisons.
                    QCOMPARE(rules->PassesFilter(command, entry.get()), !rule->OwnTest(command, entry.get(), nullptr));
                }
            }
        }
    }

    // Two rules with different actions work side by side: the first colours queries without hiding
    // them, the second hides the idle status without colouring it.
    void markAndFilterALog()
    {
        DaliRuleItemModel model;
        DaliRule* queries = model.AddRule();
        queries->conditions.commandType = C::CommandType::Query;
        queries->action = DaliRule::MarkEntry;
        queries->markColor = EntryColor(2);
        DaliRule* hideIdle = model.AddRule();
        hideIdle->conditions.SetText("Bus idle");
        hideIdle->action = DaliRule::Filter;

        const auto query = Decoded(0x0B90, 0);
        const DaliStatusEntry idle(QDateTime::currentDateTimeUtc(), BusIdle);
        // Also a status entry, but without the text of the filter rule, so it must pass.
        const DaliStatusEntry down(QDateTime::currentDateTimeUtc(), BusDown);
        EntryColor color;
        QVERIFY(model.MarkColor(query.get(), query.get(), &color));
        QCOMPARE(color, EntryColor(2));
        QVERIFY(!model.MarkColor(nullptr, &idle, &color));
        QVERIFY(model.PassesFilter(query.get(), query.get()));
        QVERIFY(!model.PassesFilter(nullptr, &idle));
        QVERIFY(model.PassesFilter(nullptr, &down));
    }
};

QTEST_MAIN(TestRulesDecoded)
#include "tst_rulesdecoded.moc"
