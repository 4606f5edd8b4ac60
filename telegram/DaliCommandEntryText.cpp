#include "telegram/DaliCommandEntryText.h"

#include "telegram/AddressByte.h"
#include "telegram/ArcPower.h"
#include "telegram/BitPattern.h"
#include "telegram/CommandTable.h"
#include "telegram/DaliCommand.h"
#include "telegram/DaliCommandEntry.h"
#include "telegram/EDaliClassByte.h"
#include "telegram/EventFrame.h"
#include "telegram/FrameText.h"
#include "telegram/HexText.h"
#include "telegram/InstanceByte.h"

#include <QObject>

namespace DaliCommandEntryText {

namespace {

const QString& NotApplicable()
{
    static const QString text = QStringLiteral("---");
    return text;
}

void AppendField(QString& out, const QString& label, const QString& value, const char* separator)
{
    out.append(label);
    out.append(QLatin1Char('='));
    out.append(value);
    out.append(QLatin1String(separator));
}

// Each run of a pattern as "letter=value  ", the value in the entry texts' hexadecimal form.
void AppendRuns(QString& out, const QString& pattern, quint64 value, int digits)
{
    for (const VariableRun& run : VariableRuns(pattern, value))
        AppendField(out, run.letter, HexText(run.value, digits), "  ");
}

QString EntryText(const DaliCommandEntry& entry)
{
    const quint32 value = entry.frameValue;
    switch (entry.frameType) {
    case DsiFrame:
        return HexText(quint8(value), 2);
    case BackwardFrame:
        return HexText(quint8(value >> 24), 2);
    case RawBits:
        if (!entry.customCommand) {
            static const QString notDali = QObject::tr("Not DALI", "DaliCommandEntry");
            return notDali;
        }
        return QObject::tr("(%1) %2", "DaliCommandEntry")
            .arg(entry.RawBitCount())
            .arg(HexText(entry.RawBitsValue(), entry.RawBitCount() / 4));
    case DaliForward:
        return HexText(value, 4);
    default:
        return HexText(value, 6);
    }
}

QString LevelText(quint8 level)
{
    if (level == 0)
        return QStringLiteral("OFF");
    if (level == 255)
        return QStringLiteral("MASK");
    QString text = QString::number(PercentFromArcPowerLevel(level), 'f', 2);
    text.append(QLatin1Char('%'));
    return text;
}

QString RawFieldsText(const DaliCommandEntry& entry)
{
    const Definitions::CustomCommand* custom = entry.customCommand;
    if (!custom || !custom->definition)
        return NotApplicable();
    QString text;
    for (const VariableRun& run : VariableRuns(custom->definition->pattern, entry.RawBitsValue()))
        AppendField(text, run.letter, HexText(run.value, 0), " ");
    return text;
}

QString RawColumnText(const DaliCommandEntry& entry, int column)
{
    switch (column) {
    case DaliEntryColumn::Name:
        if (const Definitions::CustomCommand* custom = entry.customCommand)
            return custom->name;
        else {
            static const QString invalid = QObject::tr("Invalid number of bits", "DaliCommandEntry");
            return invalid;
        }
    case DaliEntryColumn::AdditionalData:
        return RawFieldsText(entry);
    case DaliEntryColumn::Timestamp:
        return FrameText::TimeText(entry.timestamp);
    case DaliEntryColumn::Line:
        return entry.DaliLogEntry::ColumnText(DaliEntryColumn::Line);
    default:
        return NotApplicable();
    }
}

QString QualityText(int quality)
{
    switch (quality) {
    case QualityGood:
        return QStringLiteral("Good timing");
    case QualityGreyArea:
        return QStringLiteral("Grey area");
    case QualityBad:
        return QStringLiteral("Bad");
    default:
        return NotApplicable();
    }
}

void AppendManualConfigurationFields(QString& out, quint32 frame)
{
    const int type = EventFrame::ManualConfigurationType(frame);
    const int bitNumber = EventFrame::ManualConfigurationBitNumber(frame);
    const int value = EventFrame::ManualConfigurationValue(frame);
    out.append(QObject::tr("T=%1", "DaliCommandEntry").arg(type));
    out.append(QObject::tr("A=%1", "DaliCommandEntry")
                   .arg((frame & 0x40) ? QStringLiteral("MASK") : QString::number(frame & 0x3F)));
    if (type != 3)
        out.append(QObject::tr("N=%1", "DaliCommandEntry").arg(bitNumber));
    if (type == 0 || type == 1)
        out.append(QObject::tr("I=%1", "DaliCommandEntry").arg(value));
    else if (type == 3)
        out.append(QObject::tr("P=%1", "DaliCommandEntry").arg(value));
    else if (type == 4 || type == 6)
        out.append(QObject::tr("F=%1", "DaliCommandEntry").arg(value));
}

QString EventDataText(const DaliCommandEntry& entry)
{
    const quint32 frame = entry.frameValue;
    const QVector<const Definitions::DaliCommand*> candidates = EventCandidates(entry);
    const bool several = candidates.size() > 1;
    const quint32 info = IsPowerNotification(entry) ? frame & 0x1FFF : frame & 0x3FF;
    QString text;
    for (const Definitions::DaliCommand* candidate : candidates) {
        const Definitions::BytePattern* pattern = candidate->infoPattern;
        if (!pattern || pattern->pattern.isEmpty()) {
            if (IsManualConfiguration(entry))
                AppendManualConfigurationFields(text, frame);
            continue;
        }
        if (several) {
            text.append(QLatin1Char('T'));
            TextAppend::Decimal(text, candidate->instanceType);
            text.append(QLatin1String(": "));
        }
        for (const VariableRun& run : VariableRuns(pattern->pattern, info))
            AppendField(text, run.letter, HexText(run.value, (run.length + 7) / 8 + 1), "  ");
        if (several)
            text.append(QLatin1Char('\n'));
    }
    return text;
}

// The label of a reference in the data column: its pattern's text, else its byte label, else "?".
QString ReferenceLabel(const Definitions::ParameterReference& reference)
{
    if (reference.pattern)
        return reference.pattern->pattern;
    if (!reference.byteLabel.isEmpty())
        return reference.byteLabel;
    return QStringLiteral("?");
}

} // namespace

quint8 DataByte(const DaliCommandEntry& entry)
{
    const quint32 value = entry.frameValue;
    return quint8(entry.frameType == DaliFwForward ? value >> 16 : value);
}

bool IsPowerNotification(const DaliCommandEntry& entry)
{
    return entry.IsEvent() && EventFrame::IsPowerNotification(entry.frameValue);
}

bool IsManualConfiguration(const DaliCommandEntry& entry)
{
    return entry.IsEvent() && EventFrame::IsManualConfiguration(entry.frameValue);
}

bool IsReservedEvent(const DaliCommandEntry& entry)
{
    return entry.IsEvent() && !IsPowerNotification(entry)
        && (EventFrame::AddressScheme(entry.frameValue & 0xFFFFFF) == EventFrame::ReservedScheme
            || EventFrame::IsManualConfiguration(entry.frameValue));
}

QVector<const Definitions::DaliCommand*> EventCandidates(const DaliCommandEntry& entry)
{
    QVector<const Definitions::DaliCommand*> candidates;
    const Definitions::DaliCommand* definition = entry.definition;
    if (!definition)
        return candidates;
    const quint32 frame = entry.frameValue;
    const bool generic = definition->instanceType == 0 && definition->ResolvedType() == Definitions::Event
        && EventFrame::AddressScheme(frame) != EventFrame::InstanceTypeAddressScheme
        && EventFrame::InstanceScheme(frame) != EventFrame::InstanceTypeScheme;
    if (!generic || !definition->table) {
        candidates.append(definition);
        return candidates;
    }
    for (const Definitions::DaliCommand& command : definition->table->commands) {
        if (command.ResolvedType() == Definitions::Event && command.instanceType != 255 && command.eventInfo < 0)
            candidates.append(&command);
    }
    return candidates;
}

QString ColumnText(const DaliCommandEntry& entry, int column)
{
    if (column == DaliEntryColumn::Entry)
        return EntryText(entry);
    const int type = entry.frameType;
    if (type == BackwardFrame) {
        if (column == DaliEntryColumn::Name) {
            static const QString name = QObject::tr("Backward frame", "DaliCommandEntry");
            return name;
        }
        if (column == DaliEntryColumn::AdditionalData)
            return AnswerByteText(quint8(entry.frameValue >> 24), false);
        return QString();
    }
    if (type == RawBits)
        return RawColumnText(entry, column);
    switch (column) {
    case DaliEntryColumn::Address:
        return AddressText(entry, false);
    case DaliEntryColumn::Instance:
        return type == Dali2Forward ? InstanceText(entry) : QString();
    case DaliEntryColumn::Name:
        return NameText(entry);
    case DaliEntryColumn::AdditionalData:
        return DataText(entry);
    case DaliEntryColumn::Timestamp:
        return FrameText::TimeText(entry.timestamp);
    case DaliEntryColumn::Line:
        return entry.DaliLogEntry::ColumnText(DaliEntryColumn::Line);
    case DaliEntryColumn::Extended:
        return QualityText(entry.timingQuality);
    default:
        return QString();
    }
}

QString CompactColumnText(const DaliCommandEntry& entry, int column, bool compact)
{
    // Answers and raw bits carry no address byte: their address column stays as the log shows it.
    const bool hasAddress = entry.frameType != BackwardFrame && entry.frameType != RawBits;
    if (compact && column == DaliEntryColumn::Address && hasAddress)
        return AddressText(entry, true);
    return entry.ColumnText(column);
}

FrameAddress AddressOf(const DaliCommandEntry& entry)
{
    FrameAddress address;
    const int type = entry.frameType;
    const quint32 frame = entry.frameValue;
    if (type == BackwardFrame || type == RawBits)
        return address;
    if (entry.IsEvent()) {
        const quint32 event = frame & 0xFFFFFF;
        if (EventFrame::IsPowerNotification(event)) {
            // the flags say which of the two source fields hold a value
            const bool groupValid = event & 0x1000;
            if (event & 0x40) {
                address.kind = FrameAddress::ShortAddress;
                address.number = int(event & 0x3F);
                address.lowestGroup = groupValid ? int((event >> 7) & 0x1F) : -1;
            } else if (groupValid) {
                address.kind = FrameAddress::Group;
                address.number = int((event >> 7) & 0x1F);
            }
            return address;
        }
        const int source = int((event >> 17) & ((event & 0x800000) ? 0x1F : 0x3F));
        switch (EventFrame::AddressScheme(event)) {
        case EventFrame::ShortAddressScheme:
            address.kind = FrameAddress::ShortAddress;
            break;
        case EventFrame::DeviceGroupScheme:
            address.kind = FrameAddress::Group;
            break;
        case EventFrame::InstanceTypeAddressScheme:
            address.kind = FrameAddress::InstanceType;
            break;
        case EventFrame::InstanceGroupScheme:
            address.kind = FrameAddress::InstanceGroup;
            break;
        default:
            address.kind = FrameAddress::Reserved;
            return address;
        }
        address.number = source;
        return address;
    }
    const AddressByte byte = entry.GetAddressByte();
    switch (byte.GetType()) {
    case AddressByte::ShortAddress:
        address.kind = FrameAddress::ShortAddress;
        address.number = byte.Number();
        break;
    case AddressByte::Group:
        address.kind = FrameAddress::Group;
        address.number = byte.Number();
        break;
    case AddressByte::Broadcast:
        address.kind = FrameAddress::Broadcast;
        break;
    case AddressByte::BroadcastUnaddressed:
        address.kind = FrameAddress::BroadcastUnaddressed;
        break;
    case AddressByte::Special:
        address.kind = FrameAddress::Special;
        address.number = (type == Dali2Forward && byte.value == 0xC1) ? int((frame >> 8) & 0xFF)
                                                                       : byte.SpecialCommandNumber();
        return address;
    default:
        address.kind = FrameAddress::Reserved;
        return address;
    }
    // a reserved instance byte makes the whole 24-bit frame reserved
    if (type == Dali2Forward && InstanceByte::GetType(quint8(frame >> 8)) == InstanceByte::Reserved)
        address = FrameAddress{FrameAddress::Reserved, -1, -1};
    return address;
}

QString AddressText(const DaliCommandEntry& entry, bool compact)
{
    const int type = entry.frameType;
    if (type == DsiFrame)
        return QString();
    const quint32 frame = entry.frameValue;
    const FrameAddress address = AddressOf(entry);
    QString text;
    switch (address.kind) {
    case FrameAddress::None:
        return text;
    case FrameAddress::Special:
        if (compact)
            text = QStringLiteral("SP");
        if (type == Dali2Forward && entry.GetAddressByte().value == 0xC1)
            text.append(QLatin1String("0:"));
        TextAppend::Decimal(text, address.number);
        break;
    case FrameAddress::Broadcast:
        if (compact)
            text = QStringLiteral("BC");
        break;
    case FrameAddress::BroadcastUnaddressed:
        if (compact)
            text = QStringLiteral("BU");
        break;
    case FrameAddress::Reserved:
        if (compact) {
            text = QStringLiteral("R");
        } else {
            static const QString reserved = QObject::tr("Reserved", "DaliCommandEntry");
            text = reserved;
        }
        break;
    default:
        if (compact) {
            switch (address.kind) {
            case FrameAddress::Group:
                text = QStringLiteral("G");
                break;
            case FrameAddress::InstanceType:
                text = QStringLiteral("T");
                break;
            case FrameAddress::InstanceGroup:
                text = QStringLiteral("IG");
                break;
            default:
                text = QStringLiteral("SA");
                break;
            }
        }
        TextAppend::Decimal(text, address.number);
        break;
    }
    if (type != EDaliForward)
        return text;

    const AddressByte byte = entry.GetAddressByte();
    const quint8 classByte = quint8(frame >> 16);
    QString eDali;
    switch (EDaliClassByte::ClassKind(classByte)) {
    case 0:
        eDali = text;
        break;
    case 1:
        eDali = QStringLiteral("T");
        TextAppend::Decimal(eDali, byte.value);
        break;
    case 2:
        if (address.kind == FrameAddress::ShortAddress)
            eDali = text;
        else
            eDali = address.kind == FrameAddress::Broadcast ? QStringLiteral("-") : QStringLiteral("E");
        break;
    case 3:
        if (byte.value & 1) {
            eDali = QStringLiteral("E");
        } else {
            const quint8 opcode = quint8(frame);
            eDali = (opcode & 0x10) ? QStringLiteral("SC") : QStringLiteral("F");
            TextAppend::Decimal(eDali, opcode & 0x0F);
        }
        break;
    default:
        eDali = QStringLiteral("R");
        break;
    }
    eDali.append(QLatin1String(" C"));
    TextAppend::Decimal(eDali, EDaliClassByte::ClassNumber(classByte));
    return eDali;
}

QString InstanceText(const DaliCommandEntry& entry)
{
    const quint32 frame = entry.frameValue;
    if (entry.IsEvent()) {
        // the reserved schemes carry no instance field
        if (IsReservedEvent(entry))
            return QString();
        const int scheme = EventFrame::InstanceScheme(frame);
        if (scheme != EventFrame::InstanceTypeScheme && scheme != EventFrame::InstanceNumberScheme)
            return QString();
        QString text;
        if (scheme == EventFrame::InstanceTypeScheme)
            text.append(QLatin1Char('T'));
        TextAppend::Decimal(text, (frame >> 10) & 0x1F);
        return text;
    }
    const quint8 instance = quint8(frame >> 8);
    const AddressByte address = entry.GetAddressByte();
    if (address.GetType() == AddressByte::Special)
        return address.value == 0xC1 ? QString() : HexText(instance, 2);
    const char* prefix = nullptr;
    switch (InstanceByte::GetType(instance)) {
    case InstanceByte::InstanceNumber:
        prefix = "";
        break;
    case InstanceByte::FeatureOnInstanceNumber:
        prefix = "F";
        break;
    case InstanceByte::FeatureOnInstanceType:
        prefix = "FT";
        break;
    case InstanceByte::InstanceGroup:
        prefix = "G";
        break;
    case InstanceByte::FeatureOnInstanceGroup:
        prefix = "FG";
        break;
    case InstanceByte::InstanceType:
        prefix = "T";
        break;
    case InstanceByte::FeatureBroadcast:
        return QStringLiteral("FBC");
    case InstanceByte::FeatureOnDevice:
        return QStringLiteral("FD");
    case InstanceByte::FeatureOnInstanceBroadcast:
        return QStringLiteral("FB");
    case InstanceByte::InstanceBroadcast:
        return QStringLiteral("B");
    case InstanceByte::Reserved: {
        static const QString reserved = QObject::tr("Reserved", "DaliCommandEntry");
        return reserved;
    }
    default:
        return QString();
    }
    QString text = QLatin1String(prefix);
    TextAppend::Decimal(text, instance & 0x1F);
    return text;
}

QString NameText(const DaliCommandEntry& entry)
{
    if (entry.frameType == DsiFrame) {
        const quint8 level = quint8(entry.frameValue);
        if (level == 0)
            return QStringLiteral("DSI: OFF");
        return QLatin1String("DSI: Lighting Level ") + HexText(level, 2);
    }
    if (const Definitions::DaliCommand* definition = entry.definition) {
        if (definition->ResolvedType() != Definitions::Dapc)
            return definition->DisplayName(false);
        QString text = definition->DisplayName(false);
        text.append(QLatin1String(" ("));
        text.append(LevelText(DataByte(entry)));
        text.append(QLatin1Char(')'));
        return text;
    }
    if (IsPowerNotification(entry))
        return QStringLiteral("POWER NOTIFICATION");
    if (IsReservedEvent(entry))
        return QStringLiteral("RESERVED EVENT");
    return HexText(DataByte(entry), 2);
}

QString UnrecognizedText(const DaliCommandEntry& entry)
{
    if (IsReservedEvent(entry))
        return QObject::tr("Event of a reserved event scheme", "DaliCommandEntry");
    if (!entry.IsEvent() && AddressOf(entry).kind == FrameAddress::Reserved) {
        if (entry.GetAddressByte().GetType() == AddressByte::Invalid)
            return QObject::tr("Unrecognized command: reserved address byte", "DaliCommandEntry");
        return QObject::tr("Unrecognized command: reserved instance byte", "DaliCommandEntry");
    }
    if (entry.frameType == Dali2Forward && InstanceByte::IsFeature(quint8(entry.frameValue >> 8)))
        return QObject::tr("Unrecognized feature command", "DaliCommandEntry");
    return QObject::tr("Unrecognized command", "DaliCommandEntry");
}

QString DataText(const DaliCommandEntry& entry)
{
    const Definitions::DaliCommand* definition = entry.definition;
    if (!definition)
        return NotApplicable();
    if (entry.IsEvent())
        return EventDataText(entry);
    QString text;
    if (const Definitions::ParameterList* list = definition->parameterList.get()) {
        if (!list->separate) {
            text = QStringLiteral("X=");
            text.append(HexText(qint32(list->JoinedValue(&entry)), 2 * list->references.size()));
            return text;
        }
        for (const Definitions::ParameterReference& reference : list->references)
            AppendField(text, ReferenceLabel(reference), HexText(reference.ByteValue(&entry), 2), "  ");
        return text;
    }
    const quint32 frame = entry.frameValue;
    if (const Definitions::BytePattern* address = definition->addressPattern) {
        if (!address->pattern.startsWith(QLatin1String("YAAAAAA")))
            AppendRuns(text, address->pattern, (frame >> 8) & 0xFF, 2);
    }
    if (const Definitions::BytePattern* command = definition->commandPattern)
        AppendRuns(text, command->pattern, DataByte(entry), 2);
    return text;
}

QString BinaryText(const DaliCommandEntry& entry)
{
    return FrameText::BinaryText(entry.frameType, entry.frameValue, entry.RawBitCount(),
                                 entry.RawBitsValue());
}

QString AnswerByteText(quint8 answer, bool explained)
{
    QString text = QStringLiteral("0x");
    TextAppend::Hex(text, answer, 2, false);
    text.append(QLatin1String(" ("));
    TextAppend::Decimal(text, answer);
    text.append(QLatin1Char(')'));
    if (explained)
        text.append(QLatin1String("..."));
    return text;
}

} // namespace DaliCommandEntryText
