#pragma once

// Units, buses and frame texts for the tests of the memory bank procedures and window.

#include "../bus/SimulatedBusProvider.h"

#include "bus/IDaliCommunication.h"
#include "telegram/MemoryBank.h"
#include "tools/MemoryBankProcedures.h"
#include "tools/MemoryBankValue.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

constexpr quint64 TestIdentification = 0x1122334455667788ull;

inline DaliSim::DaliControlGear& AddTestGear(SimulatedBusProvider& provider, int shortAddress)
{
    DaliSim::DaliControlGear::Config config;
    config.shortAddress = shortAddress;
    config.identification = TestIdentification;
    return provider.Bus().AddGear(config);
}

inline DaliSim::DaliControlDevice& AddTestDevice(SimulatedBusProvider& provider, int shortAddress)
{
    DaliSim::DaliControlDevice::Config config;
    config.shortAddress = shortAddress;
    config.identification = TestIdentification;
    return provider.Bus().AddDevice(config);
}

// A sent frame as its bytes in hexadecimal, first byte first; " x2" when it was to go out twice.
inline QString FrameText(const SimulatedBusProvider::Sent& sent)
{
    const int bytes = sent.kind == Dali2Forward ? 3 : 2;
    QStringList parts;
    for (int i = bytes - 1; i >= 0; --i)
        parts << QStringLiteral("%1").arg((sent.frame >> (8 * i)) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    QString text = parts.join(QLatin1Char(' '));
    if (sent.flags & 1)
        text += QStringLiteral(" x2");
    return text;
}

inline QStringList FrameTexts(const SimulatedBusProvider& provider, int from = 0)
{
    QStringList texts;
    const std::vector<SimulatedBusProvider::Sent> sent = provider.SentFrames();
    for (size_t i = size_t(from); i < sent.size(); ++i)
        texts << FrameText(sent[i]);
    return texts;
}

// The bytes of a bank as the unit holds them.
inline QByteArray GearBank(const DaliSim::DaliControlGear& gear, int bank)
{
    QByteArray bytes;
    for (int location = 0; gear.MemoryByte(bank, location); ++location)
        bytes.append(char(*gear.MemoryByte(bank, location)));
    return bytes;
}

inline QString ReasonName(MemoryBankRead::Reason reason)
{
    static const char* const names[] = {"no answer", "garbled", "send failed", "not sent", "moved", "disturbed"};
    return QLatin1String(names[int(reason)]);
}

// The locations a read did not give, as runs with their reasons: "11-18 moved; 25 no answer".
inline QString GapsText(const MemoryBankRead& read)
{
    QStringList texts;
    for (const MemoryBankRead::Gap& gap : read.Gaps()) {
        const QString run = gap.first == gap.last ? QString::number(gap.first)
                                                  : QStringLiteral("%1-%2").arg(gap.first).arg(gap.last);
        texts << run + QLatin1Char(' ') + ReasonName(gap.reason);
    }
    return texts.join(QStringLiteral("; "));
}

// Another sender on the bus, or a link that fails, at chosen frames of a DALI bank read; a fault for
// SimulatedBusProvider. A hit "L KIND" strikes at the read of location L, "L? KIND" at the DTR0 query that
// checks L before its read (the locations read alone at a bank's end); a "*" behind L strikes on every
// try, else once. KIND: "A3 xx", another controller's DTR0 just before the frame; "trash", "send failed"
// or "not sent" in place of the frame; "silent", the unit takes the read and its answer is lost. The
// hits are tried in order; the first that fits strikes. One thread at a time.
class ReadDisturber
{
public:
    explicit ReadDisturber(const QStringList& texts)
    {
        const QRegularExpression form(QStringLiteral("^(\\d+)([?]?)([*]?) (.+)$"));
        for (const QString& text : texts) {
            const QRegularExpressionMatch match = form.match(text);
            Q_ASSERT(match.hasMatch());
            hits.push_back(Hit{match.captured(1).toInt(), !match.captured(2).isEmpty(),
                               !match.captured(3).isEmpty(), match.captured(4)});
        }
    }

    int Strikes() const { return strikes; }

    std::optional<int> operator()(DaliSim::DaliBus& bus, const SimulatedBusProvider::Sent& sent, int)
    {
        const quint8 first = quint8(sent.frame >> 8);
        const quint8 second = quint8(sent.frame);
        if (sent.kind != DaliForward)
            return std::nullopt;
        if (first == 0xA3) {
            location = second;
            afterDtr0 = true;
            return std::nullopt;
        }
        const bool read = (first & 1) && second == 0xC5;
        const bool check = (first & 1) && second == 0x98 && afterDtr0;
        if ((first & 1) && (second == 0xC5 || second == 0x98))
            afterDtr0 = false;
        if (!read && !check)
            return std::nullopt;
        const int at = location;
        if (read)
            location = std::min(at + 1, 255);
        for (Hit& hit : hits) {
            if (hit.at != at || hit.check != check || (hit.used && !hit.everyTry))
                continue;
            hit.used = true;
            ++strikes;
            if (hit.kind.startsWith(QLatin1String("A3 "))) {
                const quint8 other[2] = {0xA3, quint8(hit.kind.mid(3).toInt(nullptr, 16))};
                bus.Send(other, 16, 2, false);
                location = read ? std::min(other[1] + 1, 255) : other[1];
                return std::nullopt;
            }
            if (hit.kind == QLatin1String("silent")) {
                const quint8 frame[2] = {first, second};
                bus.Send(frame, 16, 3, true);
                return int(SendResult::NoAnswer);
            }
            location = at; // the frame does not reach the unit
            if (hit.kind == QLatin1String("trash"))
                return int(SendResult::Trash);
            if (hit.kind == QLatin1String("send failed"))
                return int(SendResult::SendFailed);
            return int(SendResult::NotSent);
        }
        return std::nullopt;
    }

private:
    struct Hit {
        int at;
        bool check;
        bool everyTry;
        QString kind;
        bool used = false;
    };
    std::vector<Hit> hits;
    int location = 0; // where the unit's DTR0 stands, followed from the frames
    bool afterDtr0 = false;
    int strikes = 0;
};

// One DALI unit that holds a bank of 256 writable bytes and answers like a unit after IEC 62386-102:
// reads and writes walk DTR0, which stops at 255. Lets the tests reach locations the simulated units do
// not have. Any thread, one caller at a time.
class EchoUnit : public IDaliCommunication
{
public:
    std::array<quint8, 256> memory{};
    int dtr0 = 0;
    bool writeEnabled = false;
    QStringList frames;
    // Called with each frame's text and index before the unit sees it: a result instead, or nothing.
    std::function<std::optional<SendResult>(const QString& frame, int index)> fault;

    SendResult Send(int kind, quint32 frame, int flags) override
    {
        SimulatedBusProvider::Sent sent{kind, frame, flags};
        frames << FrameText(sent);
        if (fault) {
            if (const std::optional<SendResult> instead = fault(frames.last(), int(frames.size()) - 1))
                return *instead;
        }
        const quint8 a = quint8(frame >> 8);
        const quint8 b = quint8(frame);
        SendResult result;
        result.status = SendResult::NoAnswer;
        if (a == 0xA3) {
            dtr0 = b;
        } else if (a == 0xC7 && writeEnabled) {
            memory[size_t(dtr0)] = b;
            result = Answer(b);
            Advance();
        } else if ((a & 1) && b == 0x81) {
            writeEnabled = true;
        } else if ((a & 1) && b == 0xC5) {
            result = Answer(memory[size_t(dtr0)]);
            Advance();
        } else if ((a & 1) && b == 0x98) {
            result = Answer(quint8(dtr0));
        }
        return result;
    }
    bool IsFrameTypeSupported(int kind) override { return kind == DaliForward; }
    bool IsConnected() override { return true; }

    static SendResult Answer(quint8 byte)
    {
        SendResult result;
        result.status = SendResult::Answer;
        result.answer = byte;
        return result;
    }

private:
    void Advance()
    {
        if (dtr0 < 255)
            ++dtr0;
    }
};

inline SendResult WithStatus(int status)
{
    SendResult result;
    result.status = status;
    return result;
}

// A layout value of the tests' own.
inline std::unique_ptr<Definitions::MemoryBankValueDefinition> Definition(int at, int length, int type,
                                                                          int memory = Definitions::MemoryBankValueDefinition::Nvm)
{
    auto definition = std::make_unique<Definitions::MemoryBankValueDefinition>();
    definition->at = at;
    definition->length = length;
    definition->type = type;
    definition->memory = memory;
    return definition;
}

inline MemoryBankValue Value(const Definitions::MemoryBankValueDefinition* definition, const QByteArray& bytes)
{
    MemoryBankValue value;
    value.definition = definition;
    value.location = definition ? definition->at : 0;
    value.bytes = bytes;
    value.known = true;
    return value;
}
