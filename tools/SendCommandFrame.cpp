/*
 * Converts between the control values of the send tab and the raw frame value, in both directions.
 * ApplyDefinition loads a command definition into the controls, BuildSendCommandValue packs them
 * into bytes, and ReadSendCommandValue takes a raw value apart again. The byte layout depends on
 * the standard, and no state is kept between calls. A box's maximum depends on the standard and
 * address kind, so these have to be set before a value is clamped and stored.
 */
#include "tools/SendCommandFrame.h"

#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntry.h"

#include <algorithm>

using namespace Definitions;

namespace {

int Clamp(int value, int maximum)
{
    // Also turns the -1 that DecimalTextValue gives for a text that is no number into 0.
    return std::max(0, std::min(value, maximum));
}

// The command number that names a special command of a 16-bit frame in the definitions (256 for 0xA1,
// 257 for 0xA3, ...), the inverse of the address byte the builder derives from it.
int SpecialCommandNumberOfByte(quint8 addressByte)
{
    // 0xA1 is 161, and (161 + 351) / 2 = 256; 0xDF (223) gives 287. The division drops a half, so
    // only odd bytes come back unchanged from number * 2 - 351.
    return (int(addressByte) + 351) / 2;
}

} // namespace

int FrameKindOfStandard(int standard)
{
    switch (standard) {
    case Standard::EDali:
        return EDaliForward;
    case Standard::Dali103:
        return Dali2Forward;
    case Standard::Dali105:
        return DaliFwForward;
    default:
        return DaliForward;
    }
}

int RawDigitsOfStandard(int standard)
{
    // Two digits for each byte that BuildSendCommandValue packs for the standard, so the two must
    // change together.
    switch (standard) {
    case Standard::EDali:
    case Standard::Dali103:
        return 6;
    case Standard::Dali105:
        return 8;
    default:
        return 4;
    }
}

QString RawValueText(quint64 value, int digits)
{
    // The padding never cuts: 0x12345 with 4 digits stays "12345".
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

bool ReadHexValue(const QString& text, quint64& value)
{
    // Ten hexadecimal digits are at most 40 bits, so the conversion can't overflow. value is
    // written only on success.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 10)
        return false;
    bool ok = false;
    const quint64 read = trimmed.toULongLong(&ok, 16);
    if (ok)
        value = read;
    return ok;
}

// An address pattern with "AAAAAA" gives -1 too; callers test for a negative result or let Clamp
// make it 0.
int DecimalTextValue(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : -1;
}

NumberRange CommandNumberRange(int standard, int addressKind)
{
    const bool frame16 = standard != Standard::Dali103 && standard != Standard::Dali105;
    if (frame16 && addressKind == AddressByte::Special)
        return {SpecialCommandNumberOfByte(0xA1), SpecialCommandNumberOfByte(0xDF)};
    return {};
}

int CommandInRange(int command, int standard, int addressKind)
{
    const NumberRange range = CommandNumberRange(standard, addressKind);
    // For a 16-bit special command, 5 becomes 256 and 300 becomes 287. BuildSendCommandValue only
    // narrows the number to a byte, so it has to be brought into range beforehand.
    return std::max(range.minimum, std::min(command, range.maximum));
}

bool HasInstanceNumber(int kind)
{
    switch (kind) {
    case InstanceByte::InstanceNumber:
    case InstanceByte::FeatureOnInstanceNumber:
    case InstanceByte::FeatureOnInstanceType:
    case InstanceByte::InstanceGroup:
    case InstanceByte::FeatureOnInstanceGroup:
    case InstanceByte::InstanceType:
        return true;
    default:
        return false;
    }
}

quint8 InstanceByteOf(int kind, int number)
{
    const quint8 v = quint8(number);
    switch (kind) {
    case InstanceByte::FeatureOnInstanceNumber:
    case InstanceByte::FeatureOnInstanceType:
    case InstanceByte::InstanceGroup:
    case InstanceByte::FeatureOnInstanceGroup:
    case InstanceByte::InstanceType:
        // The kind holds the upper three bits and the number the lower five: kind 128 with number
        // 3 gives 0x83. A number above 31 would change the kind, hence the maximum of 31 in
        // ApplyClassRule.
        return quint8(v | kind);
    case InstanceByte::FeatureBroadcast:
    case InstanceByte::FeatureOnDevice:
    case InstanceByte::FeatureOnInstanceBroadcast:
    case InstanceByte::Device:
    case InstanceByte::InstanceBroadcast:
        // These kinds are complete bytes by themselves, so the number is ignored.
        return quint8(kind);
    default:
        return v;
    }
}

bool ApplyAddressKind(SendCommandControls& controls, int kind)
{
    // The kind is stored even when the switch then returns false; only the box's state, maximum
    // and value are left alone.
    controls.addressKind = AddressByte::Type(kind);
    switch (kind) {
    case AddressByte::ShortAddress:
        controls.addressEnabled = true;
        controls.addressMaximum = 63;
        break;
    case AddressByte::Group:
        controls.addressEnabled = true;
        controls.addressMaximum = 15;
        break;
    case AddressByte::Broadcast:
    case AddressByte::Special:
    case AddressByte::BroadcastUnaddressed:
        controls.addressEnabled = false;
        controls.addressMaximum = 255;
        break;
    default:
        return false;
    }
    // A new kind can lower the maximum: address 40 becomes 15 on a change from short address to
    // group.
    controls.address = Clamp(controls.address, controls.addressMaximum);
    return true;
}

// Leaves the maximum and the number alone; ApplyClassRule sets and clamps those.
void ApplyInstanceKind(SendCommandControls& controls, int kind)
{
    controls.instanceKind = InstanceByte::Type(kind);
    controls.classEnabled = HasInstanceNumber(kind);
}

void ApplyClassRule(SendCommandControls& controls)
{
    const bool special = controls.addressKind == AddressByte::Special;
    switch (controls.standard) {
    case Standard::EDali:
        controls.classEnabled = true;
        controls.classMaximum = 15;
        break;
    case Standard::Dali103:
        // The kind stays the same; the call restores classEnabled, which another standard may have
        // changed.
        ApplyInstanceKind(controls, controls.instanceKind);
        controls.classMaximum = special ? 255 : 31;
        break;
    default:
        controls.classEnabled = false;
        controls.classMaximum = special ? 255 : 31;
        break;
    }
    controls.classOrInstance = Clamp(controls.classOrInstance, controls.classMaximum);
}

quint32 BuildSendCommandValue(const SendCommandControls& controls, const DaliCommand* definition, quint32 old)
{
    quint8 a = 0;
    quint8 c = quint8(controls.command);
    if (controls.addressKind != AddressByte::Special) {
        a = AddressByte(controls.addressKind, quint8(controls.address), false).value;
    } else {
        // In a 16-bit special command the command field goes into the address byte, so it must not
        // fill the last byte as well.
        c = 0;
        switch (controls.standard) {
        case Standard::Dali103:
            a = quint8(controls.address);
            break;
        case Standard::Dali105: {
            // Without a definition, or with an address text that is no decimal number, the address
            // byte becomes 0.
            const int address = definition ? DecimalTextValue(definition->address) : -1;
            a = address >= 0 ? quint8(address) : 0;
            break;
        }
        default:
            // the command field holds the definition number of the special command, 256 onward
            a = quint8(controls.command * 2 - 351);
            break;
        }
    }
    switch (controls.standard) {
    case Standard::EDali:
        // Class 2, address byte 0x0B and command 0x05 give 0x020B05.
        return quint32(quint8(controls.classOrInstance)) << 16 | quint32(a) << 8 | c;
    case Standard::Dali103: {
        // The instance byte of a special command is its opcode, which no instance kind may change.
        const quint8 i = controls.addressKind == AddressByte::Special
                             ? quint8(controls.classOrInstance)
                             : InstanceByteOf(controls.instanceKind, controls.classOrInstance);
        return quint32(a) << 16 | quint32(i) << 8 | c;
    }
    case Standard::Dali105: {
        const int op2Definition = definition ? definition->Op2Value() : -1;
        const int op3Definition = definition ? definition->Op3Value() : -1;
        // An operand that the definition leaves open (negative) keeps its byte of the old value:
        // from 0x01020304, op2 stays 0x03 and op3 0x04.
        const quint8 op2 = op2Definition >= 0 ? quint8(op2Definition) : quint8(old >> 8);
        const quint8 op3 = op3Definition >= 0 ? quint8(op3Definition) : quint8(old);
        return quint32(a) << 24 | quint32(c) << 16 | quint32(op2) << 8 | op3;
    }
    default:
        return quint32(a) << 8 | c;
    }
}

SendCommandControls ReadSendCommandValue(const SendCommandControls& current, quint32 value)
{
    // The raw value doesn't tell its standard, so that comes from the current controls, as do the
    // fields that aren't read below.
    SendCommandControls controls = current;
    const int standard = controls.standard;
    const bool dali2 = standard == Standard::Dali103;
    // In eD the top byte is the class, so the address byte sits at bit 8 as in DALI, although the
    // frame has three bytes.
    const int addressShift = standard == Standard::Dali105 ? 24 : dali2 ? 16 : 8;
    const quint8 addressByte = quint8(value >> addressShift);
    const quint8 instanceByte = quint8(value >> 8);
    const AddressByte::Type kind = AddressByte::GetType(addressByte, !dali2);
    ApplyAddressKind(controls, kind);
    const bool special = kind == AddressByte::Special;
    // The middle byte of a special command is an opcode, so it must not be read as an instance
    // kind.
    if (dali2 && !special)
        ApplyInstanceKind(controls, InstanceByte::GetType(instanceByte));

    int number = AddressByte::Number(addressByte, !dali2);
    if (number < 0)
        number = AddressByte::SpecialCommandNumber(addressByte, !dali2);
    // A DALI 2 special command is built from the address byte itself, so the box keeps that byte.
    if (dali2 && special)
        number = addressByte;
    // ApplyAddressKind has set the maximum to 255 for a special command, so a byte such as 0xC1
    // (193) passes unchanged.
    controls.address = Clamp(number, controls.addressMaximum);

    // A 16-bit special command gives its definition number, not its low byte: 0xA300 gives 257,
    // from which the builder gets 0xA3 again.
    if (dali2 && special)
        controls.command = 0;
    else if (special && standard != Standard::Dali105)
        controls.command = SpecialCommandNumberOfByte(addressByte);
    else if (standard == Standard::Dali105)
        controls.command = int((value >> 16) & 0xFF);
    else
        controls.command = int(value & 0xFF);

    // Has to run before the class value is read, since the clamps below use the maximum it sets.
    ApplyClassRule(controls);
    // The lower five bits are the DALI 2 instance number, so 0x83 gives 3; a special command keeps
    // its whole byte.
    if (standard == Standard::EDali)
        controls.classOrInstance = Clamp(int((value >> 16) & 0xFF), controls.classMaximum);
    else if (dali2)
        controls.classOrInstance = Clamp(special ? instanceByte : instanceByte & 0x1F, controls.classMaximum);
    return controls;
}

int CommandFieldOfDefinition(const DaliCommand& definition)
{
    if (definition.standard == Standard::Dali105) {
        // A command text that is no decimal number falls back to the definition's number.
        const int command = DecimalTextValue(definition.command);
        if (command >= 0)
            return command;
    }
    return definition.number;
}

SendCommandControls ApplyDefinition(const SendCommandControls& current, const DaliCommand& definition, bool* twice)
{
    SendCommandControls controls = current;
    controls.standard = definition.standard;
    // Sets the class maximum of the new standard, so that the eD class below isn't clamped to the
    // limit of the previous one.
    ApplyClassRule(controls);
    controls.command = CommandFieldOfDefinition(definition);

    // A group marked "all" names no class, so the class already chosen stays.
    if (definition.standard == Standard::EDali && definition.group &&
        definition.group->classOrInstance != QLatin1String("all"))
        controls.classOrInstance = Clamp(DecimalTextValue(definition.group->classOrInstance), controls.classMaximum);

    // An addressable command only replaces the special kind; a group or broadcast chosen before is
    // kept.
    const bool addressable = definition.address.contains(QLatin1String("AAAAAA"));
    if (addressable && controls.addressKind == AddressByte::Special)
        ApplyAddressKind(controls, AddressByte::ShortAddress);
    else if (!addressable && controls.addressKind != AddressByte::Special)
        ApplyAddressKind(controls, AddressByte::Special);
    // Runs again because the address kind may have changed, and with it the maximum of 31 or 255.
    ApplyClassRule(controls);

    if (definition.standard == Standard::Dali103) {
        // Instance text "254" selects the device kind. Any other text replaces only the two device
        // kinds, so an instance group chosen before stays.
        if (definition.instance == QLatin1String("254"))
            ApplyInstanceKind(controls, InstanceByte::Device);
        else if (controls.instanceKind == InstanceByte::Device || controls.instanceKind == InstanceByte::FeatureOnDevice)
            ApplyInstanceKind(controls, definition.Namespace() == 2 ? InstanceByte::FeatureOnDevice
                                                                     : InstanceByte::InstanceNumber);
        // The definition fixes the address and instance bytes here. This comes after
        // ApplyInstanceKind, which may have enabled the class box again.
        if (controls.addressKind == AddressByte::Special) {
            controls.address = Clamp(DecimalTextValue(definition.address), controls.addressMaximum);
            controls.classMaximum = 255;
            controls.classEnabled = false;
            controls.classOrInstance = Clamp(DecimalTextValue(definition.instance), 255);
        }
    }
    // twice may be null, for a caller that doesn't need the answer.
    if (twice) {
        const CommandType type = definition.ResolvedType();
        *twice = type == Twice || type == DoubleQuery;
    }
    return controls;
}

SendFrame DtrFrame(int standard, quint8 dtr)
{
    // dtr fills the low byte: 5 gives 0xC13005 for DALI 2 and 0xA305 otherwise. eD also gets the
    // 16-bit frame here, not its own kind from FrameKindOfStandard.
    if (standard == Standard::Dali103)
        return {Dali2Forward, 0xC13000u | dtr};
    return {DaliForward, 0xA300u | dtr};
}
