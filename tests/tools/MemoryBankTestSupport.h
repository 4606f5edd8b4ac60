#pragma once

// Units, buses and frame texts for the tests of the memory bank procedures and window.

#include "../bus/SimulatedBusProvider.h"

#include "bus/IDaliCommunication.h"
#include "telegram/MemoryBank.h"
#include "tools/MemoryBankValue.h"

#include <QStringList>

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
