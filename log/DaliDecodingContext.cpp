/*
 * Decodes the frame of a new log row in up to two passes and keeps the DTR registers of each bus
 * line. The first pass finds the general definition, from which the registers are set and the
 * values a command uses are copied into it. The second looks at the row before: after ENABLE
 * DEVICE TYPE, or after a device type's command that is sent twice, the frame is decoded again
 * with that type's definition. Rows must come in log order, since both registers and predecessor
 * depend on it.
 */
#include "log/DaliDecodingContext.h"

#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/DaliCommandEntryText.h"
#include "telegram/DaliParser.h"

namespace {

constexpr int EnableDeviceTypeNumber = 272;
// Both ends belong to the range. ENABLE DEVICE TYPE (272) lies outside it, so a second one
// directly after the first keeps its general decoding.
constexpr int FirstApplicationExtended = 224;
constexpr int LastApplicationExtended = 255;

} // namespace

void DaliDecodingContext::Decode(DaliCommandEntry* command, const DaliCommandEntry* previous)
{
    if (!parser)
        return;
    parser->Decode(command);
    // Works on the definition of the first pass, so it has to come before the decoding by device
    // type may replace that definition.
    TrackDtr(command);
    DecodeByDeviceType(command, previous);
}

void DaliDecodingContext::DecodeByDeviceType(DaliCommandEntry* command, const DaliCommandEntry* previous)
{
    if (!previous || !previous->definition)
        return;
    // The repetition of a device type's command that is sent twice follows the command itself, not
    // ENABLE DEVICE TYPE; it is that command again.
    if (previous != lastRepetition && previous->definition->group && previous->definition->group->deviceType >= 0
        && previous->frameType == command->frameType && previous->frameValue == command->frameValue
        && previous->definition->ResolvedType() == Definitions::CommandType::Twice) {
        parser->Decode(command, previous->definition);
        // With a command X sent three times after ENABLE DEVICE TYPE, the second X is remembered
        // here; for the third, previous equals lastRepetition and the general decoding stays.
        lastRepetition = command;
        return;
    }
    if (previous->definition->number != EnableDeviceTypeNumber)
        return;
    const Definitions::DaliCommand* definition = command->definition;
    if (command->frameType != DaliForward || !definition || !definition->group
        || definition->number < FirstApplicationExtended || definition->number > LastApplicationExtended)
        return;
    const QMap<quint32, Definitions::DaliCommand>* commands = parser->DeviceTypeCommands(DaliCommandEntryText::DataByte(*previous));
    // No commands are known for this device type: the general definition found before remains.
    if (!commands)
        return;
    const auto it = commands->constFind(quint32(definition->number));
    if (it != commands->constEnd())
        parser->Decode(command, &it.value());
}

DaliDecodingContext::DtrState& DaliDecodingContext::DtrStateOf(int line)
{
    if (line != lastDtrLine || !lastDtrState) {
        auto it = dtrByLine.find(line);
        if (it == dtrByLine.end())
            it = dtrByLine.insert(line, DtrState{});
        lastDtrLine = line;
        lastDtrState = &it.value();
    }
    return *lastDtrState;
}

void DaliDecodingContext::TrackDtr(DaliCommandEntry* command)
{
    const Definitions::DaliCommand* definition = command->definition;
    if (!definition)
        return;
    DtrState& state = DtrStateOf(DaliLineTag::LineNumber(command->lineTag));
    const quint8 data = DaliCommandEntryText::DataByte(*command);
    // The cast keeps the low 8 bits after the shift: a frame value of 0xAA1234 gives 0x12.
    const quint8 middle = quint8(command->frameValue >> 8);
    if (definition == parser->DtrSetter(DaliParser::Dali2Dtr2Dtr1)) {
        state[5] = middle;
        state[4] = data;
    } else if (definition == parser->DtrSetter(DaliParser::Dali2Dtr1Dtr0)) {
        state[4] = middle;
        state[3] = data;
    }
    const Definitions::BytePattern* uses[3] = {definition->dtrPattern, definition->dtr1Pattern,
                                               definition->dtr2Pattern};
    // Registers are set before they are read, so a command that both sets and uses one would
    // record the new value.
    for (int i = 0; i < 3; ++i) {
        if (definition == parser->DtrSetter(DaliParser::DaliDtr0 + i))
            state[i] = data;
        if (definition == parser->DtrSetter(DaliParser::Dali2Dtr0 + i))
            state[3 + i] = data;
        if (uses[i])
            command->dtrValues[i] = command->frameType == Dali2Forward ? state[3 + i] : state[i];
    }
}
