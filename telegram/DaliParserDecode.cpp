/*
 * Matches a frame to its command definition and stores that, with its icon, in the log entry.
 * Decode splits the frame value into bytes, picks a table by frame type, then builds a key for the
 * lookup in that table; event frames take a path of their own from the specific event to the
 * generic one. A forced definition skips the lookup, and the table then serves only to find the
 * icon. The entry receives pointers into the parser's tables, so the parser must outlive their
 * use.
 */
#include "telegram/DaliParser.h"

#include "telegram/AddressByte.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/EventFrame.h"
#include "telegram/InstanceByte.h"

using namespace Definitions;

namespace {

// The definition of an event frame: the event of its instance type and event information, else that of
// its instance type, else the generic input notification. Frames of the reserved event scheme have none;
// the device events inside it (instance type 254) only have one when a definition file gives it.
const DaliCommand* EventDefinition(const CommandTable& table, const std::bitset<256>& namedTypes, quint32 value)
{
    // Keys 255 and 254 can't collide with an instance type read below, since five bits give at
    // most 31.
    if (EventFrame::IsPowerNotification(value))
        return table.Command(CommandKey::ForEvent(255));
    if (EventFrame::IsManualConfiguration(value))
        return table.Command(CommandKey::ForEvent(254));
    // Stays 0 when the frame carries no instance type, which leads to the generic event at the
    // end.
    int instanceType = 0;
    switch (EventFrame::AddressScheme(value)) {
    case EventFrame::ReservedScheme:
        return nullptr;
    case EventFrame::InstanceTypeAddressScheme:
        instanceType = int((value >> 17) & 0x1F);
        break;
    default:
        if (EventFrame::InstanceScheme(value) == EventFrame::InstanceTypeScheme)
            instanceType = int((value >> 10) & 0x1F);
        break;
    }
    // With instance type scheme, low bits 0x0C05 give type 3 and event information 5. The bitset
    // spares the second lookup for types without named events.
    if (namedTypes.test(size_t(instanceType))) {
        if (const DaliCommand* named = table.Command(CommandKey::ForEvent(instanceType, int(value & 0x3FF))))
            return named;
    }
    // Type 0 would use the same key as the final fallback.
    if (instanceType != 0) {
        if (const DaliCommand* typed = table.Command(CommandKey::ForEvent(instanceType)))
            return typed;
    }
    return table.Command(CommandKey::ForEvent(0));
}

// A 24-bit command frame whose address byte or instance byte is reserved means nothing to any device.
bool IsReservedCommand(quint8 addressByte, quint8 instanceByte)
{
    const AddressByte::Type kind = AddressByte::GetType(addressByte, false);
    if (kind == AddressByte::Invalid)
        return true;
    // Special addresses are exempt, so their second byte is not judged as an instance byte.
    return kind != AddressByte::Special && InstanceByte::GetType(instanceByte) == InstanceByte::Reserved;
}

} // namespace

DaliCommandEntry* DaliParser::Decode(DaliCommandEntry* entry, const DaliCommand* forced) const
{
    if (!entry)
        return nullptr;
    const quint32 value = entry->frameValue;
    const int frameType = entry->frameType;
    // A DALI-FW value 0x12345678 gives address 0x12 and command 0x34; a DALI-2 value 0x123456
    // gives address 0x12 and command 0x56.
    const quint8 commandByte = quint8(frameType == DaliFwForward ? value >> 16 : value);
    const quint8 addressByte = quint8(frameType == Dali2Forward    ? value >> 16
                                      : frameType == DaliFwForward ? value >> 24
                                                                   : value >> 8);
    const bool format16 = frameType != Dali2Forward;

    const CommandTable* table = nullptr;
    switch (frameType) {
    case DaliForward:
        // A forced definition may belong to a device type's table, whose icon mappings then apply.
        table = forced ? TableFor(forced) : daliTable.get();
        break;
    case EDaliForward: {
        const int classNumber = int((value >> 16) & 0x0F);
        // Class 15 is the fallback. Class 3 with an even address uses table 3; with an odd address
        // and command 0x20 it uses 15, and with 0x65 it uses 3 only if that cell is filled.
        int chosen = 15;
        if (classNumber != 0 && (addressByte & 1) == 0) {
            chosen = classNumber;
        } else if (classNumber == 0 || (commandByte >= 0x60 && commandByte <= 0x7F)) {
            if (eDaliTables[size_t(classNumber)]->index.Cell(commandByte, addressByte) != CommandIndex::NoCommand)
                chosen = classNumber;
        }
        table = eDaliTables[size_t(chosen)].get();
        break;
    }
    case Dali2Forward: {
        const quint8 instanceByte = quint8(value >> 8);
        // Events must be tested first, because their bits are not laid out as address and instance
        // bytes.
        if (entry->IsEvent())
            table = dali2Tables[3].get();
        else if (AddressByte::GetType(addressByte, false) == AddressByte::Special)
            table = dali2Tables[0].get();
        else if (InstanceByte::GetType(instanceByte) == InstanceByte::Device)
            table = dali2Tables[0].get();
        else if (InstanceByte::IsFeature(instanceByte))
            table = dali2Tables[2].get();
        else
            table = dali2Tables[1].get();
        break;
    }
    case DaliFwForward:
        table = daliFwTable.get();
        break;
    default:
        break;
    }

    const DaliCommand* definition = forced;
    if (!definition && table) {
        switch (frameType) {
        case Dali2Forward:
            if (entry->IsEvent()) {
                definition = EventDefinition(*table, namedEventTypes, value & 0xFFFFFF);
            } else {
                const quint8 instanceByte = quint8(value >> 8);
                // Leaves the definition null, so the frame can still match a custom command.
                if (IsReservedCommand(addressByte, instanceByte))
                    break;
                // Special commands are keyed by address byte, and only 0xC1 adds the instance
                // byte. Others are keyed by command byte, with 0xFE kept apart as a third part.
                if ((addressByte & 1) && AddressByte::GetType(addressByte, format16) == AddressByte::Special)
                    definition = table->Command(CommandKey(addressByte, -1, addressByte == 0xC1 ? instanceByte : -1));
                else
                    definition = table->Command(CommandKey(-1, commandByte, instanceByte == 0xFE ? 0xFE : -1));
            }
            break;
        case DaliFwForward:
            if (AddressByte::GetType(addressByte, true) == AddressByte::Special)
                definition = table->Command(CommandKey(addressByte, -1, -1));
            else
                definition = table->Command(CommandKey(-1, commandByte, quint8(value >> 8)));
            break;
        default: {
            const quint16 key = table->index.Cell(commandByte, addressByte);
            if (key == CommandIndex::NoCommand)
                break;
            // Key 0 means direct arc power only with an even address; with an odd one it is an
            // ordinary table key.
            if (key == 0 && (addressByte & 1) == 0)
                definition = frameType == EDaliForward ? &eDaliDapc : &daliDapc;
            else
                definition = table->Command(key);
            break;
        }
        }
    }

    if (!definition) {
        // Custom commands are matched by frame length alone; a bit count of 0 is never looked up.
        if (entry->bitCount != 0) {
            const auto custom = customCommands.constFind(int(entry->bitCount));
            if (custom != customCommands.constEnd())
                entry->customCommand = &custom.value();
        }
        return entry;
    }

    entry->definition = definition;
    if (table) {
        // Without a mapping the entry's icon fields stay as they were.
        if (const IconMapping* mapping = table->IconMappingFor(definition)) {
            entry->iconPixmap = &mapping->icon;
            entry->iconPath = mapping->path;
        }
    }
    return entry;
}
